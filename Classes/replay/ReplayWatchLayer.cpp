/*
 * Builds a screen from a recorded run and plays it back over the run's own map. The path goes from
 * scene, which reads the file's bytes and parses them, through create to init, which sets up
 * physics, background, level and HUD; the level reader hands each object to physicsCallback while
 * it reads. After that update drives everything from one clock: it steps the world, poses the
 * ghost, then passes the ghost's position to the terrain, camera and HUD. That position,
 * m_carPosition, stands where a driven car's would, so it has to be refreshed before the others
 * use it.
 */
#include "replay/ReplayWatchLayer.h"

#include "base/Log.h"
#include "core/Director.h"
#include "data/MapInfoLoader.h"
#include "level/CoinNode.h"
#include "level/Terrain.h"
#include "node/Label.h"
#include "node/Scene.h"
#include "node/Sprite.h"
#include "race/RaceGameNode.h"
#include "vehicle/HeroCar.h"
#include "world/Box2dCompat.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace
{
/// Z-orders in the layer, as the race has them.
constexpr int kBackgroundZ = 0;
constexpr int kHudZ = 10;
/// Zoom change per second towards the wanted zoom, and how fast the speed reading follows.
constexpr float kSpeedSmoothing = 0.1f;
} // namespace

eng::Scene* ReplayWatchLayer::scene(const std::string& path)
{
    // The bytes are loaded here and given to parse, not to CTurveloRepObj::read, because read
    // removes a file that does not parse and looks at the run no further. A watched file stays on
    // disk whatever is in it.
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        eng::log("watch: cannot open %s", path.c_str());
        return nullptr;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TURVELO::CTurveloRepObj run;
    std::string error;
    if (!run.parse(bytes.data(), bytes.size(), error))
    {
        eng::log("watch: %s is not a replay: %s", path.c_str(), error.c_str());
        return nullptr;
    }
    ReplayWatchLayer* layer = create(std::move(run));
    if (!layer)
        return nullptr;
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(layer);
    return scene;
}

ReplayWatchLayer* ReplayWatchLayer::create(TURVELO::CTurveloRepObj run)
{
    auto* layer = new ReplayWatchLayer();
    // Until init succeeds the layer is outside the autorelease pool, so a failed one is deleted
    // directly; autorelease comes only on the success path.
    if (!layer->init(std::move(run)))
    {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool ReplayWatchLayer::init(TURVELO::CTurveloRepObj run)
{
    if (!eng::Layer::init())
        return false;
    // The run names its map only by key. Theme, background and physics factor come from the
    // catalogue, so a run of an unlisted map cannot be watched.
    const MapInfo* info = MapInfoLoader::getInstance()->findMapInfo(run.getMapKey());
    if (!info)
    {
        eng::log("watch: the run's map '%s' is not in the map catalogue", run.getMapKey().c_str());
        return false;
    }
    m_mapKey = run.getMapKey();
    m_theme = info->mapText;
    // The physics world has to exist before the level is read: the parser below receives
    // getWorld() and builds its bodies there.
    initPhysics(info->mapFactor);
    initWorldLayer();
    m_background = BackGroundLayer::node(this, info->mapText + ".ccbi");
    if (m_background)
        addChild(m_background.get(), kBackgroundZ);

    const std::string path = RaceGameNode::getMapPath(run.getMapKey());
    auto* parser = new SVGParser();
    parser->autorelease();
    if (path.empty() || !parser->initWithSVGFilename(path, getWorld(), SVGParserSettings(), this, true))
    {
        eng::log("watch: cannot read the level '%s'", path.c_str());
        return false;
    }
    // The level's size and ground points are known only once the parser has run, while the terrain
    // nodes were made during that reading, in physicsCallback. They therefore get their points
    // here. A map without a second terrain leaves m_terrain2 null and is skipped.
    m_camera.setLevelSize(parser->getSvgSize());
    for (Terrain* terrain : {m_terrain.get(), m_terrain2.get()})
    {
        if (!terrain)
            continue;
        terrain->setTerrainPoints(terrain == m_terrain2.get() ? parser->getTerrain2Points() : parser->getTerrainPoints());
    }
    if (m_terrain)
        m_terrain->setStonePositions(parser->getStonePositions());

    // The run is moved into the player, so from here on it is read through m_player->getRun() and
    // no longer through the parameter.
    m_player = std::make_unique<CRepPlayer>(std::move(run), getWorldLayer());
    if (!m_player->isLoaded())
    {
        eng::log("watch: the run holds no sample");
        return false;
    }
    // Takes the pose of the first sample, so the first update measures its speed from the car's
    // real start and not from the origin. Without a shown picture the position keeps its default.
    m_player->getCarPosition(m_carPosition);

    m_hud = PlayUILayer::node(this, {}, false);
    if (m_hud)
    {
        addChild(m_hud.get(), kHudZ);
        // Both ends of the road were set while the level was read, the start by the first car
        // marker and the end by setEndPosition, so the HUD is filled after it.
        m_hud->setRoadLength(m_endX - m_startX);
        m_hud->setGhostFlagVisible(true);
        hideDrivingControls(*m_hud);
    }
    scheduleUpdateWithPriority(0);
    return true;
}

void ReplayWatchLayer::physicsCallback(const BodyAttr& attr)
{
    LevelObjectData data;
    if (!parseLevelObjectData(attr.gameData, data))
        return;
    // A later car marker leaves m_startX alone: with markers at 5 m and 80 m the start stays 5.
    // Every marker's body is removed, since no car will take it over.
    if (data.type == "herocar")
    {
        // Where the run's first car started: the road bar's start. No car is built.
        if (!m_seenCarMarker)
            m_startX = attr.body->GetPosition().x;
        m_seenCarMarker = true;
        removeB2Body(attr.body);
        return;
    }
    BodyNode* node = makeLevelObject(data.type, data.hasParameters ? &data.parameters : nullptr);
    if (!node)
        return;
    if (auto* terrain = dynamic_cast<Terrain*>(node))
    {
        terrain->setTheme(m_theme);
        terrain->setMapName(m_mapKey);
        // Choosing by type lets the loop in init give each terrain its own list of points.
        terrain->setObjectMakers(&CoinNode::createWithValue, &RaceGameNode::makeStone);
        (data.type == "terrain2" ? m_terrain2 : m_terrain) = terrain;
        // Called for each terrain as it arrives, so the last call passes both, in whichever order
        // the level lists them.
        m_camera.setGround(m_terrain.get(), m_terrain2.get(), nullptr);
    }
    addLevelObject(node, data.type, attr.body);
}

void ReplayWatchLayer::hideDrivingControls(PlayUILayer& hud)
{
    // Nobody drives a watched run and the run holds no fuel, coins or best: showing them
    // would show figures that are not the run's.
    std::vector<eng::Node*> controls = {hud.m_pBrake.get(),       hud.m_pAccelerator.get(), hud.m_pGasProgressContainer.get(),
                                        hud.m_pGasWarmNode.get(), hud.m_pBestLabel.get(),   hud.m_pCoinLabel.get()};
    for (const char* name : {"fuelFrame", "fuelCaption", "bestCaption", "coinPlate", "coinIcon"})
        controls.push_back(hud.getChildByName(name));
    // A control can be null, as when the HUD has no child of that name, hence the test.
    for (eng::Node* node : controls)
    {
        if (node)
            node->setVisible(false);
    }
}

// Points are turned into metres before the start is taken off: a ghost 25 m into a level whose
// start is at 5 m has gone 20 m.
float ReplayWatchLayer::getRacingDistance() const { return m_carPosition.x / kPTMRatio - m_startX; }

void ReplayWatchLayer::showPauseResult(const PauseResult&) { eng::Director::getInstance()->end(); }

void ReplayWatchLayer::update(float dt)
{
    // Runs before the early return, so bodies are removed even while the race is paused or the
    // watch is over.
    removeB2Bodies();
    if (m_state != PlayRace::kRaceRunning || m_over)
        return;
    m_time += dt;
    m_accumulator += dt;
    // The world moves in steps of fixed length whatever the frame rate. Time short of a whole step
    // stays in m_accumulator for the next frame.
    while (m_accumulator >= kPhysicsStep)
    {
        m_accumulator -= kPhysicsStep;
        getWorld()->Step(kPhysicsStep, kVelocityIterations, kPositionIterations);
    }
    removeB2Bodies();
    updateSprites();

    // Posed before the position is read, so terrain, camera and HUD below all work with this
    // frame's pose.
    m_player->updateRepFrame(m_time);
    const eng::Vec2 before = m_carPosition;
    m_player->getCarPosition(m_carPosition);
    // A frame of no length would divide by zero. The speed moves a tenth of the way to the new
    // reading each frame: from 0 towards a steady 10 m/s it reads 1, 1.9, then 2.71, which keeps
    // the zoom from jumping.
    if (dt > 0.0f)
    {
        const eng::Vec2 moved = m_carPosition - before;
        const float speed = std::sqrt(moved.x * moved.x + moved.y * moved.y) / kPTMRatio / dt;
        m_speed += (speed - m_speed) * kSpeedSmoothing;
    }
    updateBodyNodeActiveFlag(m_carPosition);
    for (Terrain* terrain : {m_terrain.get(), m_terrain2.get()})
    {
        if (!terrain)
            continue;
        terrain->setCarPosition(m_carPosition);
        terrain->update(dt);
    }
    if (m_background)
        m_background->update(dt);
    updateCamera(dt);

    if (m_hud)
    {
        const float metres = getRacingDistance();
        // The clock stops at the run's duration while m_time runs on through the final hold.
        m_hud->setGamePlayTime(std::min(m_time, m_player->getRun().getDuration()));
        // Adding a half before the cut rounds to the nearest metre: 12.6 shows as 13.
        m_hud->setCurCarDistanceMeter(static_cast<int>(metres + 0.5f));
        m_hud->setFlagDistance(metres);
        m_hud->setGhostFlagDistance(metres);
    }
    // With a last sample at 30 s and a hold of 1.5 s the watch ends once m_time passes 31.5.
    // Setting m_over makes later updates return early, so the end is asked for once.
    if (m_time > m_player->getRun().getDuration() + kEndHold)
    {
        m_over = true;
        eng::log("watch: the run of %s ended after %.2f s", getMapKey().c_str(),
                 static_cast<double>(m_player->getRun().getDuration()));
        eng::Director::getInstance()->end();
    }
}

void ReplayWatchLayer::updateCamera(float dt)
{
    m_camera.update(dt, HeroCar::sceneScaleForSpeed(m_speed), m_carPosition, getWorldLayer());
}
