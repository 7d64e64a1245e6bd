/*
 * Runs one race, from reading the level to handing over its result. init builds the physics world
 * and then reads the level, whose objects arrive one by one in physicsCallback and fill the lists
 * of cars, grounds and obstacles. After that, update drives each frame in a fixed order: pedals,
 * physics steps, level objects, camera, HUD and effects, car handover, race clock. Pick-ups and
 * crashes only set flags or queue entries, which a later part of the frame acts on. The race
 * passes from running through a short ending to over, where the result is made.
 */
#include "race/RaceGameNode.h"

#include "app/AppDelegate.h"
#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/TouchDispatcher.h"
#include "data/GameUtil.h"
#include "data/MapInfoLoader.h"
#include "level/AutoTerrain.h"
#include "level/BridgeNode.h"
#include "level/CaveTheme.h"
#include "level/CoinNode.h"
#include "level/StoneNode.h"
#include "level/Terrain.h"
#include "net/PVPMatch.h"
#include "node/Scene.h"
#include "platform/FileUtils.h"
#include "race/AutoDriver.h"
#include "save/DBHandler.h"
#include "save/TimeEconomy.h"
#include "scene/CountDownNode.h"
#include "world/BodyNodeFactory.h"
#include "world/Box2dCompat.h"
#include "world/MyQueryCallback.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

/// Level folders by map type; other types name their level by the key itself.
const std::map<MAPTYPE, std::string> kLevelFolders = {
    {MAPTYPE::Challenge, "gameLevel/challengeMode_svg/"},
    {MAPTYPE::Endless, "gameLevel/endlessMode_svg/"},
    {MAPTYPE::Event, "gameLevel/eventMode_svg/"},
    {MAPTYPE::Pvp, "gameLevel/pvpMode_svg/"},
};

eng::Vec2 visibleCentre()
{
    const eng::Director* director = eng::Director::getInstance();
    const eng::Size size = director->getVisibleSize();
    return director->getVisibleOrigin() + eng::Vec2(size.width * 0.5f, size.height * 0.5f);
}

void playEffect(const char* path) { AudioHelper::getInstance()->playSoundEffect(path); }

/// The sounds a race plays while the car is driven: decoded when the race is made, so that
/// no frame of the race decodes one.
constexpr const char* kRaceSounds[] = {SoundPaths::kUseCoin, SoundPaths::kDrinkPower, SoundPaths::kFlagCrack,
                                       SoundPaths::kTreeCrack, SoundPaths::kEngineMotor};

/// Drops every entry of `list` standing more than `distance` behind `carX` (points; the
/// entry's x by `xOf`), after `drop(entry)` has let it go.
template <class Entry, class XOf, class Drop>
void dropBehind(std::vector<Entry>& list, float carX, float distance, XOf xOf, Drop drop)
{
    std::erase_if(list, [&](const Entry& entry) {
        // An entry at x 100 with a distance of 50 stays while the car is at 150 or less and goes
        // at 151. The drop call sits inside the test, so it runs once for each entry that leaves
        // and must not touch the list itself.
        if (carX <= xOf(entry) + distance)
            return false;
        drop(entry);
        return true;
    });
}

constexpr auto kEntryX = [](const auto& entry) { return entry.position.x; };

} // namespace

// ---- creation ----

eng::Scene* RaceGameNode::scene(const std::string& mapKey, const std::vector<int>& carIds, int paidEnergy)
{
    RaceGameNode* race = RaceGameNode::create(mapKey, carIds);
    // A level that cannot be read gives no scene at all, so callers have to be ready for null.
    if (!race)
        return nullptr;
    race->setPaidEnergy(paidEnergy);
    const AppDelegate* app = AppDelegate::m_instance;
    if (app && app->getLaunchOptions().autoDrive)
    {
        race->setAutoDriver(std::make_unique<AutoDriver>());
    }
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(race);
    return scene;
}

std::string RaceGameNode::getMapPath(const std::string& mapKey)
{
    const MapInfo* info = MapInfoLoader::getInstance()->findMapInfo(mapKey);
    // The empty string stands for an unknown map; initLevel takes it as a failure before the
    // parser is asked to open anything.
    if (!info)
        return std::string();
    const auto folder = kLevelFolders.find(info->mapType);
    return folder == kLevelFolders.end() ? mapKey : folder->second + mapKey + ".svg";
}

BodyNode* RaceGameNode::makeStone()
{
    return makeBodyNode<StoneNode>();
}

RaceGameNode* RaceGameNode::create(const std::string& mapKey, const std::vector<int>& carIds)
{
    // Built in two phases: init can fail half way, and the node is then deleted directly because
    // it has not been given to the autorelease pool yet. The destructor therefore also has to cope
    // with a race that was only partly set up.
    auto* node = new RaceGameNode();
    if (!node->init(mapKey, carIds))
    {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

RaceGameNode::~RaceGameNode()
{
    stopMotorSound();
    // The joint belongs to the physics world, so it is destroyed through the world and only while
    // there is one.
    if (m_dragJoint && getWorld())
        getWorld()->DestroyJoint(m_dragJoint);
    releaseLevelObjects();
}

void RaceGameNode::releaseLevelObjects()
{
    // The lists hold references of their own, so clearing them is not enough: each node is first
    // taken out of its parent or told to remove its body, and only then is the reference dropped.
    for (const eng::RefPtr<RaceEffectNode>& effect : m_effects)
        effect->removeFromParent();
    m_effects.clear();
    m_standingEffects.clear();
    for (const BodyNodePosInfo& watched : m_watchList)
        watched.node->removeBodyNode();
    m_watchList.clear();
    m_releasedTreeBodies.clear();
    for (const CoinPosInfo& info : m_coins)
        info.coin->removeBodyNode();
    m_coins.clear();
    m_collectedCoins.clear();
    for (const CheckPointImageInfo& info : m_checkPointImages)
        info.sign->removeFromParent();
    m_checkPointImages.clear();
}

// When set, init seeds the drand48 family with it, so that what is drawn from that generator
// repeats from one run to the next. When empty, the generator is left as it stands.
std::optional<long> RaceGameNode::s_runSeed;

bool RaceGameNode::init(const std::string& mapKey, const std::vector<int>& carIds)
{
    AudioHelper* audio = AudioHelper::getInstance();
    audio->stopBackgroundMusic();
    for (const char* sound : kRaceSounds)
        audio->preloadSoundEffect(sound);
    m_carIds = carIds;
    if (!eng::Layer::init())
        return false;

    const MapInfo* info = MapInfoLoader::getInstance()->findMapInfo(mapKey);
    if (!info)
    {
        eng::log("GameNode: no map '%s' in the map catalogue", mapKey.c_str());
        return false;
    }
    m_mapKey = mapKey;
    m_mapType = info->mapType;
    m_theme = info->mapText;

    setTouchMode(TouchMode::OneByOne);
    setTouchEnabled(true);

    if (s_runSeed)
        srand48(*s_runSeed); // before the level draws anything
    // The world and its layer have to exist before initLevel: the parser is given the world, and
    // physicsCallback adds the cars to the layer while the level is being read.
    initPhysics(info->mapFactor);
    initWorldLayer();
    m_background = BackGroundLayer::node(this, m_theme + ".ccbi");
    if (m_background)
        addChild(m_background.get(), kBackgroundZ);
    else
        eng::log("GameNode: no background '%s.ccbi'", m_theme.c_str());

    if (!initLevel())
        return false;
    m_pieces.readPieces(m_heroes.size() > 1);

    // initLevel has refused a level without cars, so the first entry exists. m_nextHeroIndex names
    // the car that a handover would bring in, hence 1 from here on.
    setHero(m_heroes[0].get());
    m_nextHeroIndex = 1;
    if (m_autoTerrain)
        m_autoTerrain->initCheckPointPosIndex();

    DBHandler* save = DBHandler::getInstance();
    const auto best = save->getMapInfoMap().find(mapKey);
    // A map without a saved record gets 0, which updateGameData takes as having no record to beat,
    // so no banner appears on a first run.
    m_bestDistance = best == save->getMapInfoMap().end() ? 0 : best->second.bestDistance;
    FlurryInfo_DB flurry = save->queryFlurryInfo();
    ++flurry.totalStart;
    save->updateFlurryInfo(flurry);
    if (m_mapType != MAPTYPE::Endless)
        RaceOutcome::setFlurryInfo("start_challenge_any", m_mapKey, m_carKey, false);

    initHud();
    // Comes after initHud because it is handed the HUD, and after initLevel because it needs the
    // cars and the first car's start.
    m_replay.start(m_mapKey, m_mapType, m_heroes, getPVPFlag(), this, m_hud.get(), m_carStartPosition.x);
    if (getPVPFlag())
        chargePVPStart();
    scheduleUpdateWithPriority(0);
    return true;
}

void RaceGameNode::chargePVPStart()
{
    // The points at stake are those of the match the download service holds.
    m_pvpStake = PVPMatch::chargeRaceStart(m_mapKey);
    TimeEconomy::spendHeadToHeadEnergy();
}

bool RaceGameNode::initLevel()
{
    const std::string path = getMapPath(m_mapKey);
    const SVGParserSettings settings; // the race's defaults
    auto* parser = new SVGParser();
    parser->autorelease();
    // The objects of the level are delivered to physicsCallback during this call. By the time it
    // returns, the cars, grounds and bridge decks are collected and m_levelFailed tells whether
    // one of them could not be made.
    if (path.empty() || !parser->initWithSVGFilename(path, getWorld(), settings, this, true))
    {
        eng::log("GameNode: cannot read the level '%s'", path.c_str());
        return false;
    }
    if (m_levelFailed)
        return false;
    if (m_heroes.empty())
    {
        eng::log("GameNode: the level '%s' has no herocar marker", path.c_str());
        return false;
    }
    m_levelSize = parser->getSvgSize();
    m_camera.setLevelSize(m_levelSize);
    eng::log("pSvgParser->getSvgSize():%.2f, %.2f, terrainPoints: %d, stones:%d", m_levelSize.width,
             m_levelSize.height, static_cast<int>(parser->getTerrainPoints().size()),
             static_cast<int>(parser->getStonePositions().size()));
    // A drawn level gets its ground from the points in the file, while an endless one generates
    // its own and only needs the start edge that made the autoTerrain object.
    if (m_mapType != MAPTYPE::Endless)
        handTerrainOver(*parser);
    else if (!m_autoTerrain)
    {
        eng::log("GameNode: the endless level '%s' has no autoTerrain start edge", path.c_str());
        return false;
    }
    return true;
}

void RaceGameNode::handTerrainOver(const SVGParser& parser)
{
    if (m_terrain)
    {
        // Handed over only once the whole file is read, because a bridge may come after the
        // terrain in it and its deck would otherwise be missing from the list.
        m_terrain->setBridgeDecks(m_bridgeDecks);
        m_terrain->setTerrainPoints(parser.getTerrainPoints());
        m_terrain->setStonePositions(parser.getStonePositions());
    }
    if (m_terrain2)
        m_terrain2->setTerrainPoints(parser.getTerrain2Points());
}

void RaceGameNode::initHud()
{
    m_hud = PlayUILayer::node(this, m_carIds, m_mapType == MAPTYPE::Endless);
    if (m_hud)
        addChild(m_hud.get(), kHudZ);
    else
        eng::log("GameNode: the race goes on without its HUD");
    // The road bar runs from the first car's start to the finish line.
    if (m_hud && m_mapType != MAPTYPE::Endless)
        m_hud->setRoadLength(m_endPosition.x - m_carStartPosition.x);

    // A player with at most one map on record sees the guide first. The countdown then waits for
    // dismissGuide, which a touch or the automatic driver calls.
    m_guideShowing = DBHandler::getInstance()->getMapInfoMap().size() <= 1;
    if (m_hud)
        m_hud->showGuide(m_guideShowing);
    if (!m_guideShowing)
        startCountDown();
}

void RaceGameNode::dismissGuide()
{
    m_guideShowing = false;
    if (m_hud)
        m_hud->showGuide(false);
    startCountDown();
}

void RaceGameNode::startCountDown()
{
    if (CountDownNode* countDown = CountDownNode::node(this))
        addChild(countDown, kCountDownZ);
}

// ---- the level reader ----

void RaceGameNode::physicsCallback(const BodyAttr& attr)
{
    LevelObjectData data;
    // After the first failure the remaining objects are ignored; initLevel sees the flag when the
    // parser returns and gives the race up.
    if (m_levelFailed || !parseLevelObjectData(attr.gameData, data))
        return;
    const BodyNodeParameters* parameters = data.hasParameters ? &data.parameters : nullptr;

    if (data.type == "herocar")
    {
        // Markers take the chosen cars in the order they are read: the first marker gets
        // carIds[0], the second carIds[1]. More markers than cars fails the level, while cars left
        // over without a marker are simply not created.
        if (m_nextCarIdIndex >= m_carIds.size())
        {
            eng::log("GameNode: the level has more herocar markers than the %d cars given",
                     static_cast<int>(m_carIds.size()));
            m_levelFailed = true;
            return;
        }
        HeroCar* car = HeroCar::create(m_carIds[m_nextCarIdIndex++]);
        eng::log("herocar nodeType %d", car->getBodyNodeType());
        if (parameters)
            car->setParameters(*parameters);
        // Only the first car sets the start. Road distances, the HUD's road bar and the comparison
        // with a recorded run are all measured from it, even after a change of car.
        if (m_heroes.empty())
            m_carStartPosition = attr.body->GetPosition();
        if (!car->initWithBody(attr.body, this))
        {
            m_levelFailed = true; // the car logged why
            return;
        }
        // Cars wait inactive where the level put them until setHero wakes them, so only one is
        // driven at a time.
        car->setCarActive(false);
        getWorldLayer()->addChild(car, 0);
        m_heroes.emplace_back(car);
        return;
    }

    BodyNode* node = makeLevelObject(data.type, parameters);
    if (!node)
        return;
    b2Vec2 deckStart;
    b2Vec2 deckEnd;
    if (dynamic_cast<BridgeNode*>(node) && BridgeNode::readLine(attr.body, deckStart, deckEnd))
        m_bridgeDecks.emplace_back(eng::Vec2(deckStart.x, deckStart.y), eng::Vec2(deckEnd.x, deckEnd.y));
    if (auto* terrain = dynamic_cast<Terrain*>(node))
    {
        // The object comes from its maker uninitialised, so the theme, map name and makers have to
        // be in place before addLevelObject is given the body.
        terrain->setTheme(m_theme);
        terrain->setMapName(m_mapKey);
        terrain->setObjectMakers(&CoinNode::createWithValue, &RaceGameNode::makeStone);
        (data.type == "terrain2" ? m_terrain2 : m_terrain) = terrain;
    }
    auto* autoTerrain = dynamic_cast<AutoTerrain*>(node);
    if (autoTerrain)
    {
        autoTerrain->setTheme(m_theme);
        autoTerrain->setStoneMaker(&RaceGameNode::makeStone);
        m_autoTerrain = autoTerrain;
    }
    // Repeated for each object read, so the camera knows whichever grounds exist so far, in
    // whatever order the file lists them.
    m_camera.setGround(m_terrain.get(), m_terrain2.get(), m_autoTerrain.get());
    addLevelObject(node, data.type, attr.body);
    // Can be asked only after addLevelObject, which is where the ground gets its body.
    if (autoTerrain && !autoTerrain->isGenerated())
        m_levelFailed = true; // the generator logged why
}

// ---- the driven car ----

void RaceGameNode::setHero(HeroCar* car)
{
    // A null car is ignored and the present one kept. Otherwise the replay is told of the change
    // together with the race time at which it happened.
    if (!car)
        return;
    car->setCarActive(true);
    m_hero = car;
    m_carKey = car->getCarKey();
    m_replay.carChanged(m_carKey, m_raceTime);
}

// With two cars, m_nextHeroIndex is 1 during the first, so a change is possible; once the second
// has taken over it is 2 and no further change is.
bool RaceGameNode::canChangeCar() const { return m_hero && m_nextHeroIndex < m_heroes.size(); }

void RaceGameNode::ChangeCar()
{
    if (!canChangeCar())
        return; // no further car: keep driving this one
    m_hero->stopMotorSound();
    m_hero->setCarActive(false);
    // The handover takes more than this call: the old car is only marked for release and remains
    // m_hero until it reports that it is released. takeNextHeroIfReleased then brings in the next
    // one.
    releaseHeroCar();
}

void RaceGameNode::releaseHeroCar()
{
    if (m_dragJoint)
    {
        // The drag may be holding a part of this car. Box2D destroys a joint along with either of
        // its bodies, which would leave m_dragJoint pointing at freed memory, so the joint goes
        // first.
        getWorld()->DestroyJoint(m_dragJoint);
        m_dragJoint = nullptr;
    }
    if (m_hero)
        m_hero->setCarReleaseFlag(true);
}

void RaceGameNode::takeNextHeroIfReleased()
{
    if (!m_hero || !m_hero->isReleased())
        return;
    // Leaves the layer here but stays alive, since m_heroes still holds a reference.
    m_hero->removeFromParent();
    m_hero = nullptr;
    if (m_nextHeroIndex >= m_heroes.size())
        return;
    setHero(m_heroes[m_nextHeroIndex].get());
    if (m_hud)
        m_hud->setCarActiveIndex(static_cast<int>(m_nextHeroIndex));
    ++m_nextHeroIndex;
}

void RaceGameNode::stopMotorSound()
{
    if (m_hero)
        m_hero->stopMotorSound();
}

float RaceGameNode::getRacingDistance() const { return m_hero ? m_hero->getRacingDistance() : 0.0f; }

eng::Vec2 RaceGameNode::getSmoothCarPosition() const
{
    return m_hero ? m_hero->getSmoothCarPosition() : eng::Vec2();
}

bool RaceGameNode::getPVPFlag() const
{
    // A head-to-head map that is not unlocked is raced without a stake: init charges points and
    // energy only when this is true.
    return m_mapType == MAPTYPE::Pvp && DBHandler::getInstance()->isMapUnlocked(m_mapKey);
}

// ---- the end of the race ----

void RaceGameNode::carDie()
{
    m_finished = false;
    m_endCause = kEndCrashed;
    // The race is not over yet: update keeps the physics running for kEndDelay seconds, so the
    // crash plays out before the result is made.
    m_raceState = kEnding;
}

void RaceGameNode::carOutOfGas()
{
    m_finished = false;
    m_endCause = kEndOutOfGas;
    m_raceState = kEnding;
    m_endTimer = 100000.0f; // over on the next frame
}

void RaceGameNode::EndNodeTouchedByHero()
{
    m_finished = true;
    m_raceState = kEnding;
}

void RaceGameNode::gameOver(bool finished)
{
    RaceResultRecord record;
    record.mapKey = m_mapKey;
    record.mapType = m_mapType;
    record.endCause = m_endCause;
    record.finished = finished;
    record.distance = getRacingDistance();
    // Measured along x from the first car's start, in metres, unlike the distance above, which the
    // car counts itself.
    record.roadDistance = m_hero ? Box2dCompat::toMeters(m_hero->getPosition()).x - m_carStartPosition.x : 0.0f;
    record.coins = m_earnings.coins;
    record.exp = m_earnings.exp;
    record.raceTime = m_raceTime;
    record.carKey = m_carKey;
    record.carIds = m_carIds;
    record.paidEnergy = m_paidEnergy;
    record.ghost = getGhostFinish();
    if (m_mapType == MAPTYPE::Pvp)
    {
        TURVELO::CTurveloRepObj kept;
        // A kept run that cannot be read leaves ownRun at its defaults, which say that it was not
        // raced.
        if (kept.read(eng::FileUtils::getInstance()->getWritablePath() + PVPMatch::ownRunFileName(m_mapKey)))
            record.ownRun = GhostFinish::of(kept, m_carStartPosition.x, m_endPosition.x);
    }
    RaceOutcome::gameOver(record, *this);
}

GhostFinish RaceGameNode::getGhostFinish() const
{
    const CRepPlayer* ghost = m_replay.getGhost();
    // Without a loaded opponent the result has `raced` false, and beatenBy then answers false
    // whatever the player did.
    if (!ghost || !ghost->isLoaded())
        return GhostFinish();
    return GhostFinish::of(ghost->getRun(), m_carStartPosition.x, m_endPosition.x);
}

void RaceGameNode::setAutoDriver(std::unique_ptr<AutoDriver> driver)
{
    // The old driver's pedal is let go first, or it would stay in the stack with nobody left to
    // release it. A null driver hands the pedals back to touch alone.
    popCommand(m_autoCommand);
    m_autoCommand = kNoCommand;
    m_autoDriver = std::move(driver);
}

void RaceGameNode::applyAutoDriver()
{
    if (!m_autoDriver || !m_hero)
        return;
    // Nobody touches the screen in an unattended run, so the guide is closed here and the
    // countdown can begin.
    if (m_guideShowing)
        dismissGuide();
    const bool driving = m_raceState == kRunning && !m_countingDown;
    // During the countdown and the ending the choice is no command, which releases whatever pedal
    // the driver still holds.
    const int command = driving ? m_autoDriver->chooseCommand(*m_hero) : kNoCommand;
    if (command == m_autoCommand)
        return;
    // Reached only when the choice changes. The old pedal is popped before the new one is pushed,
    // so the driver never holds both at once.
    popCommand(m_autoCommand);
    pushCommand(command);
    m_autoCommand = command;
}

void RaceGameNode::save() { m_replay.save(); }

eng::Scene* RaceGameNode::newRaceScene(const std::string& mapKey, const std::vector<int>& carIds, int paidEnergy)
{
    return scene(mapKey, carIds, paidEnergy);
}

void RaceGameNode::saveRaceProgress()
{
    m_earnings.SavePlayerInfo();
    RaceOutcome::reportFinish(m_mapKey, m_earnings.coins, RaceOutcome::roundDistance(getRacingDistance()),
                              m_carKey);
    RaceOutcome::addEarnedCoins(m_earnings.coins);
}

void RaceGameNode::showPauseResult(const PauseResult& result)
{
    // Given up: the loss charged at the start stands, and nothing can pay this race later.
    PVPMatch::settleRace(m_pvpStake, false);
    ResultNode* piece = nullptr;
    if (result.mapType == MAPTYPE::Event)
    {
        ChallengeEventResult event;
        // Copies just the part that the two results share through RaceEarnings; the fields of its
        // own are filled in one by one below.
        static_cast<RaceEarnings&>(event) = result;
        event.score = result.score;
        event.newRecord = result.newRecord;
        event.time = static_cast<float>(result.time);
        piece = ChallengeResultNode::node(event);
    }
    else if (result.mapType == MAPTYPE::Pvp)
    {
        PVPEventResult pvp;
        static_cast<RaceEarnings&>(pvp) = result;
        pvp.score = result.score;
        // No stake charged at the start means that nothing was at risk.
        pvp.practice = !m_pvpStake.charged;
        pvp.time = static_cast<float>(result.time);
        piece = PVPEventResultNode::node(pvp);
    }
    else
    {
        EndlessResult endless;
        static_cast<RaceEarnings&>(endless) = result;
        endless.reason = result.reason;
        endless.distance = result.distance;
        piece = EndlessResultNode::node(endless);
    }
    if (!piece)
        return; // the piece logged its missing file
    piece->setGameOverState(result.gameOverState, result.mapKey, result.carIds);
    piece->setResultRace(this);
    piece->setPosition(visibleCentre());
    addChild(piece, RaceOutcome::kResultZOrder);
}

// ---- pickups ----

void RaceGameNode::addCoinPosInfo(CoinNode* coin, const eng::Vec2& position) { m_coins.push_back({coin, position}); }

// The coin is only queued here, with a reference that keeps it alive; cleanUpBehind takes it out
// of m_coins later in the frame.
void RaceGameNode::addCollectedCoin(CoinNode* coin) { m_collectedCoins.emplace_back(coin); }

void RaceGameNode::setCoinPicked(const eng::Vec2& position)
{
    // One flag serves the whole frame: two coins picked up between two updates give a single sound
    // and one effect, at the position of the later coin.
    m_coinPicked = true;
    m_coinPosition = position;
}

bool RaceGameNode::AddGas(int amount)
{
    m_gasPicked = true;
    // Passes on the car's own answer, and false when there is no car to fill.
    return m_hero ? m_hero->addFuel(static_cast<float>(amount)) : false;
}

void RaceGameNode::addCheckPointImageInfo(eng::Node* sign, const eng::Vec2& position)
{
    m_checkPointImages.push_back({sign, position});
}

eng::Node* RaceGameNode::takeCoinFigure(int value) { return m_pieces.takeCoinFigure(value); }

void RaceGameNode::returnCoinFigure(eng::Node* figure)
{
    if (auto* coin = dynamic_cast<CoinSprite*>(figure))
        m_pieces.returnCoinFigure(coin);
}

bool RaceGameNode::isCaveRace() const { return CaveTheme::isCaveGround(m_terrain.get(), m_autoTerrain.get()); }

void RaceGameNode::addWatchNode(BodyNode* node, const eng::Vec2& position)
{
    if (node)
        m_watchList.push_back({node, position});
}

// ---- the frame ----

void RaceGameNode::update(float dt)
{
    // The rest of the frame uses m_hero without asking, which holds because only
    // takeNextHeroIfReleased clears it, near the end.
    if (m_raceState == kOver || !m_hero)
        return;
    if (m_raceState == kEnding)
    {
        m_endTimer += dt;
        if (m_endTimer > kEndDelay)
        {
            m_raceState = kOver;
            m_endTimer = 0.0f;
            m_hero->stopMotorSound();
            gameOver(m_finished);
            return;
        }
    }
    // Chosen ahead of the physics steps, so the pedal already counts in this frame.
    applyAutoDriver();
    if (m_background)
        m_background->update(dt);
    if (m_raceState == kRunning || m_raceState == kEnding)
    {
        stepPhysics(dt);
        updateLevelObjects(dt);
    }
    if (m_raceState != kRunning)
        m_hero->stopMotorSound();

    updateBodyNodeActiveFlag(m_hero->getPosition());
    // Bodies are removed here, between steps, because Box2D does not allow destroying them while
    // the world is stepping, such as from a contact callback.
    removeB2Bodies();
    updateSprites();
    // The view stands still once the race is ending, although the physics goes on.
    if (m_raceState == kRunning)
        updateCamera(dt);
    updateGameData();
    // Follows updateGameData, which may have asked for the change and still needs the old car.
    // From here on m_hero may be another car or null.
    takeNextHeroIfReleased();
    advanceRaceClock(dt);
    // After the clock: the ghost stands where the run was at the time the car is drawn at.
    if (m_raceState == kRunning)
        m_replay.updateGhost(m_raceTime);
}

void RaceGameNode::stepPhysics(float dt)
{
    m_accumulator += dt;
    // The physics advances in equal steps whatever the frame rate, and the remainder is carried
    // over. With a step of 0.01 s, a frame of 0.025 s runs two steps and leaves 0.005 s for the
    // next.
    while (m_accumulator >= kPhysicsStep)
    {
        m_accumulator -= kPhysicsStep;
        getWorld()->Step(kPhysicsStep, kVelocityIterations, kPositionIterations);
        m_releasedTreeBodies.age(kPhysicsStep, *this);
    }
}

void RaceGameNode::updateLevelObjects(float dt)
{
    for (Terrain* terrain : {m_terrain.get(), m_terrain2.get()})
    {
        if (!terrain)
            continue;
        // The grounds get the car's position after this frame's steps and before their own update,
        // so they work from where it is now.
        terrain->setCarPosition(m_hero->getPosition());
        terrain->update(dt);
    }
    if (m_autoTerrain)
    {
        m_autoTerrain->setCarPosition(m_hero->getPosition());
        m_autoTerrain->update(dt);
    }
    m_hero->update(dt);
}

void RaceGameNode::updateCamera(float dt)
{
    m_camera.update(dt, m_hero->getSceneScale(), m_hero->getPosition(), getWorldLayer());
}

void RaceGameNode::updateGameData()
{
    // Rounds to the nearest metre: 12.4 gives 12 and 12.5 gives 13.
    const int distance = static_cast<int>(m_hero->getRacingDistance() + 0.5f);
    if (m_hud)
    {
        m_hud->setCoinCount(m_earnings.coins);
        m_hud->setGamePlayTime(m_raceTime);
        m_hud->setCurCarDistanceMeter(distance);
        m_hud->setBestDistance(std::max(m_bestDistance, distance));
        m_hud->setGasPercentage(m_hero->getFuelPercent());
        m_hud->setFlagDistance(Box2dCompat::toMeters(m_hero->getPosition()).x - m_carStartPosition.x);
    }
    if (!m_newRecordShown && m_bestDistance > 0 && m_bestDistance < distance)
    {
        // Set before the banner is made, so a banner that cannot be loaded is not tried again
        // every frame.
        m_newRecordShown = true;
        if (NewRecordNode* banner = NewRecordNode::node())
        {
            banner->setPosition(visibleCentre());
            addChild(banner, kNewRecordZ);
        }
    }
    if (m_coinPicked)
    {
        m_coinPicked = false;
        playEffect(SoundPaths::kUseCoin);
        showEffect<PickCoinEffectNode>(&RacePieceKit::makePickCoinEffect, m_coinPosition, kCoinEffectZ);
    }
    if (m_gasPicked)
    {
        m_gasPicked = false;
        playEffect(SoundPaths::kDrinkPower);
        showEffect<PickGasEffectNode>(&RacePieceKit::makePickGasEffect, m_gasPosition, kGasEffectZ);
    }
    if (m_changeCar)
    {
        m_changeCar = false;
        // The flash marks a handover; a station past the last car changes nothing.
        if (canChangeCar())
            showEffect<ChangeCarEffectNode>(&RacePieceKit::makeChangeCarEffect, m_hero->getPosition(),
                                            kChangeCarEffectZ);
        ChangeCar();
    }
    if (m_headHit)
    {
        m_headHit = false;
        playEffect(SoundPaths::kFlagCrack);
    }
    if (m_treeCracked)
    {
        m_treeCracked = false;
        playEffect(SoundPaths::kTreeCrack);
    }
    cleanUpBehind(m_hero->getPosition());
}

template <class Effect>
void RaceGameNode::showEffect(Effect* (RacePieceKit::*make)(), const eng::Vec2& position, int z)
{
    // One that played to its end plays again here, drawn over the effects shown before it
    // as a new one would be.
    for (const eng::RefPtr<RaceEffectNode>& shown : m_effects)
    {
        // Looks for an effect of the same kind that has finished; one still playing is left alone,
        // and if none is free a new one is made below.
        if (!dynamic_cast<Effect*>(shown.get()) || !shown->canReplay())
            continue;
        // An effect off the layer has dropped out of m_standingEffects and must be listed again,
        // or cleanUpBehind would not see it. One that still has a parent is listed already and
        // would otherwise be entered twice.
        if (!shown->getParent())
            m_standingEffects.push_back(shown.get());
        // Taken off without cleanup because it is about to play again; the reference in m_effects
        // keeps it alive while it has no parent.
        shown->removeFromParentAndCleanup(false);
        getWorldLayer()->addChild(shown.get(), z);
        shown->replay();
        shown->setPosition(position);
        return;
    }
    showEffect((m_pieces.*make)(), position, z);
}

void RaceGameNode::showEffect(RaceEffectNode* effect, const eng::Vec2& position, int z)
{
    if (!effect)
        return; // the piece logged its file
    effect->setPosition(position);
    getWorldLayer()->addChild(effect, z);
    // m_effects owns the effect for as long as it may be replayed, while m_standingEffects only
    // points to those on the layer. An effect must therefore leave the second list whenever it
    // leaves the first.
    m_effects.emplace_back(effect);
    m_standingEffects.push_back(effect);
}

void RaceGameNode::cleanUpBehind(const eng::Vec2& car)
{
    // Far behind, an effect that played out leaves the layer but waits, hidden, for the next
    // pick-up of its kind to play it again; one that cannot play again goes. Only effects
    // on the layer are asked (canReplay looks the timeline up by name): one off it waits,
    // and the pool of those waiting is not walked each frame.
    std::erase_if(m_standingEffects, [this, &car](RaceEffectNode* effect) {
        if (!effect->getParent())
            return true;
        if (car.x <= effect->getPositionX() + kObjectCleanupDistance)
            return false;
        if (effect->canReplay())
        {
            effect->removeFromParentAndCleanup(false);
            return true;
        }
        effect->removeFromParent();
        // This may drop the last reference, so it comes after the final use of the effect, and
        // returning true removes the bare pointer in the same pass.
        std::erase_if(m_effects, [effect](const eng::RefPtr<RaceEffectNode>& kept) { return kept.get() == effect; });
        return true;
    });
    dropBehind(m_watchList, car.x, kObjectCleanupDistance, kEntryX, [this](const BodyNodePosInfo& watched) {
        // The node leaves the lists that switch bodies on and off before its body is removed, so
        // none of them can reach for a body that is gone.
        stopActivating(watched.node.get());
        watched.node->removeBodyNode();
    });

    // Coins already collected are taken out ahead of the distance check below, which would
    // otherwise call removeBodyNode on them as on coins the car missed.
    for (const eng::RefPtr<CoinNode>& collected : m_collectedCoins)
        std::erase_if(m_coins, [&](const CoinPosInfo& info) { return info.coin.get() == collected.get(); });
    m_collectedCoins.clear();

    dropBehind(m_coins, car.x, kCoinCleanupDistance, kEntryX,
               [](const CoinPosInfo& info) { info.coin->removeBodyNode(); });
    dropBehind(m_checkPointImages, car.x, kCoinCleanupDistance, kEntryX,
               [](const CheckPointImageInfo& info) { info.sign->removeFromParent(); });
}

void RaceGameNode::stopActivating(BodyNode* node)
{
    // The one place a watched obstacle leaves the distance switching: the endless ground's
    // list and the node's falling tree pieces belong here as well.
    removeFromActivationList(node);
    m_releasedTreeBodies.dropTree(node);
    if (m_autoTerrain)
        m_autoTerrain->removeNodePosInfo(node);
}

void RaceGameNode::advanceRaceClock(float dt)
{
    // The clock counts driving time only: the guide, the countdown and the ending add nothing, and
    // no replay frames are recorded during them either.
    if (m_raceState == kRunning && !m_countingDown && !m_guideShowing)
    {
        m_raceTime += dt;
        m_replay.recordFrame(dt, m_raceTime, m_hero.get());
    }
}

// ---- touches ----

void RaceGameNode::registerWithTouchDispatcher()
{
    eng::Director::getInstance()->getTouchDispatcher()->addTargetedDelegate(this, 0, true);
}

int RaceGameNode::commandForX(float x)
{
    const float width = eng::Director::getInstance()->getVisibleSize().width;
    // The strip between the two zones, including a touch exactly on either border, presses
    // nothing.
    if (x > kAccelerateZone * width)
        return kAccelerate;
    if (x < kBrakeZone * width)
        return kBrake;
    return kNoCommand;
}

void RaceGameNode::pushCommand(int command)
{
    // Each pedal stands in the stack at most once, in the order of pressing, and the newest one
    // rules.
    if (command == kNoCommand || std::find(m_commandStack.begin(), m_commandStack.end(), command) != m_commandStack.end())
        return;
    m_commandStack.push_back(command);
    m_currentCommand = command;
    if (!m_hud)
        return;
    if (command == kAccelerate)
        m_hud->acceleratorPressed();
    else
        m_hud->brakePressed();
}

void RaceGameNode::popCommand(int command)
{
    if (command == kNoCommand)
        return;
    if (m_hud)
    {
        if (command == kAccelerate)
            m_hud->acceleratorReleased();
        else
            m_hud->brakeReleased();
    }
    std::erase(m_commandStack, command);
    // The pedal pressed before takes over again: hold accelerate, press brake, and the stack is
    // accelerate, brake with brake in force; release the brake and accelerate is back. An empty
    // stack means no command.
    m_currentCommand = m_commandStack.empty() ? kNoCommand : m_commandStack.back();
}

b2Vec2 RaceGameNode::touchToWorld(eng::Touch* touch) const
{
    // Goes through the world layer, so the camera's zoom and position are taken out before the
    // point is turned into metres.
    return Box2dCompat::toMeters(getWorldLayer()->convertToNodeSpace(touch->getLocation()));
}

bool RaceGameNode::ccTouchBegan(eng::Touch* touch, eng::Event* event)
{
    (void)event;
    // The touch is accepted even while the guide is up, so that its end can dismiss the guide, but
    // it presses no pedal and grabs nothing.
    if (!m_hero || m_guideShowing)
        return true;
    pushCommand(commandForX(convertToNodeSpace(touch->getLocation()).x));
    mouseDown(touchToWorld(touch));
    return true;
}

void RaceGameNode::ccTouchMoved(eng::Touch* touch, eng::Event* event)
{
    (void)event;
    mouseMove(touchToWorld(touch));
}

void RaceGameNode::ccTouchEnded(eng::Touch* touch, eng::Event* event)
{
    (void)event;
    if (m_guideShowing)
        dismissGuide();
    if (!m_hero)
    {
        // Without a car there is nothing to steer, so all held pedals are forgotten together.
        m_currentCommand = kNoCommand;
        m_commandStack.clear();
    }
    else
    {
        // Uses the place where the touch began, not where it ended: a finger that pressed
        // accelerate and slid to the other side must release accelerate.
        popCommand(commandForX(touch->getStartLocation().x));
    }
    mouseUp();
}

void RaceGameNode::ccTouchCancelled(eng::Touch* touch, eng::Event* event) { ccTouchEnded(touch, event); }

// ---- dragging ----

void RaceGameNode::mouseDown(const b2Vec2& point)
{
    // One drag at a time: a second finger does not take over the joint, which would lose the
    // pointer to the first.
    if (m_dragJoint)
        return;
    // The query needs a box, so the point is widened to one 2 mm across; the callback gets the
    // exact point as well.
    const b2Vec2 margin(0.001f, 0.001f);
    b2AABB box;
    box.lowerBound = point - margin;
    box.upperBound = point + margin;
    MyQueryCallback callback(point);
    getWorld()->QueryAABB(&callback, box);
    b2Fixture* fixture = callback.getFixture();
    if (!fixture)
        return;
    b2Body* body = fixture->GetBody();
    BodyNode* node = Box2dCompat::bodyNodeOf(body);
    // Only bodies that belong to a touchable node can be dragged; ground and scenery without one
    // are left alone.
    if (!node || !node->getTouchable())
        return;
    b2MouseJointDef def;
    // A Box2D mouse joint pulls bodyB towards the target; bodyA only serves as a fixed partner,
    // for which the ground body is used.
    def.bodyA = getGroundBody();
    def.bodyB = body;
    def.target = point;
    // The limit grows with the mass, so heavy and light parts follow the finger alike: twice the
    // mass is allowed twice the force.
    def.maxForce = kDragForcePerKg * body->GetMass();
    def.collideConnected = false;
    Box2dCompat::setMouseSpring(def, kDragFrequency, kDragDampingRatio);
    m_dragJoint = static_cast<b2MouseJoint*>(getWorld()->CreateJoint(&def));
    // A sleeping body would not respond to the new joint until something else woke it.
    body->SetAwake(true);
}

void RaceGameNode::mouseMove(const b2Vec2& point)
{
    // The joint can be gone while the finger is still down, since releaseHeroCar ends the drag
    // too; the same check in mouseUp keeps it from being destroyed twice.
    if (m_dragJoint)
        m_dragJoint->SetTarget(point);
}

void RaceGameNode::mouseUp()
{
    if (m_dragJoint)
    {
        getWorld()->DestroyJoint(m_dragJoint);
        m_dragJoint = nullptr;
    }
}
