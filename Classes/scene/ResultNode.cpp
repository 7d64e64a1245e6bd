/*
 * Shows what a finished race earned and takes the player on from there. Each node factory loads a
 * scene file, and the result pieces then fill their labels from a result record. The continue
 * button of the endless and challenge pieces goes through continueWithLevelUp, which may put a
 * LevelUpNode in the piece's place; the PVP and level-up pieces go straight to
 * continueToDestination. There the piece's own continueDestination names the target and follow
 * replaces the scene. A restart needs the race, map key and car ids to be set before the button is
 * pressed.
 */
#include "scene/ResultNode.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "core/Director.h"
#include "data/GameUtil.h"
#include "data/MapInfoLoader.h"
#include "node/Label.h"
#include "node/MenuItem.h"
#include "node/Scene.h"
#include "save/DBHandler.h"
#include "save/TimeEconomy.h"
#include "scene/ChooseMapLayer.h"
#include "scene/MenuDisplay.h"
#include "scene/StartMenuLayer.h"
#include "scenefile/SceneReader.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace
{

/// An earning as the pieces show it: "+%d".
std::string plusText(int value)
{
    return "+" + std::to_string(value);
}

// A null node is skipped, so callers can pass a member whose node was never bound.
void setShown(eng::Node* node, bool shown)
{
    if (node)
    {
        node->setVisible(shown);
    }
}

/// Takes the nodes of the other outcome out of the piece and shows those of this one.
/// Shows the nodes of one outcome when `kept`, else takes them out of the piece.
void keepOutcome(bool kept, eng::Node* first, eng::Node* second)
{
    // A node taken out is not added again by a later call, so a piece can take on one outcome in
    // its life. Null nodes are passed over.
    for (eng::Node* node : {first, second})
    {
        if (node && kept)
        {
            setShown(node, true);
        }
        else if (node)
        {
            node->removeFromParent();
        }
    }
}

// Exactly one pair stays: with win true, win1 and win2 are shown and lose1 and lose2 leave their
// parents.
void showOutcome(bool win, eng::Node* win1, eng::Node* win2, eng::Node* lose1, eng::Node* lose2)
{
    keepOutcome(win, win1, win2);
    keepOutcome(!win, lose1, lose2);
}

/// Reads a piece's scene file with its loader registered under its class name; null
/// (logged) when the file cannot be read or its root is of another class.
template <class Piece> Piece* loadPiece(const char* className, eng::NodeLoader* loader, const char* sceneFile)
{
    eng::Node* root = GameUtil::ccbNodeInVisible(className, loader, sceneFile, nullptr);
    auto* piece = dynamic_cast<Piece*>(root);
    // A null root also casts to null, so this one test covers both an unreadable file and a root
    // of another class.
    if (!piece)
    {
        eng::log("%s: %s could not be read as a %s", className, sceneFile, className);
    }
    return piece;
}

eng::Scene* mapChoiceScene(bool flag)
{
    // The start menu always comes up, so the player is never left on the finished race.
    eng::Scene* scene = ChooseMapLayer::scene(flag);
    return scene ? scene : StartMenuLayer::scene(false, 0, "", false);
}

eng::Scene* startMenuScene(bool flag, int tab, const std::string& mapKey, bool flag2)
{
    return StartMenuLayer::scene(flag, tab, mapKey, flag2);
}

void playSound(const char* path)
{
    AudioHelper::getInstance()->playSoundEffect(path);
}

} // namespace

// ---- ResultNode ----

void ResultNode::setGameOverState(int state, const std::string& mapKey, const std::vector<int>& carIds)
{
    // The state decides what continueDestination answers, where kRestartState asks for a restart;
    // the map key and car ids are what follow passes to newRaceScene.
    m_gameOverState = state;
    m_mapKey = mapKey;
    m_carIds = carIds;
}

// Carries out a destination by replacing the running scene. A restart that cannot go ahead, for
// want of a race, of energy or of a new scene, ends at the map choice, so the button leads
// somewhere in those cases too.
void ResultNode::follow(const ResultDestination& destination)
{
    eng::Director* director = eng::Director::getInstance();
    switch (destination.kind)
    {
    case ResultDestination::Kind::Restart:
    case ResultDestination::Kind::FreeRestart:
    {
        if (!m_pResultRace)
        {
            eng::log("%s: no race to restart on %s; going to the map choice", getName().c_str(),
                     m_mapKey.c_str());
            director->replaceScene(mapChoiceScene(false));
            return;
        }
        const bool paid = destination.kind == ResultDestination::Kind::Restart;
        // With an energyCost of 3, Restart checks for 3 and spends 3, while FreeRestart runs the
        // same steps with 0 and skips the spending.
        const int cost = paid ? MapInfoLoader::getInstance()->getMapInfoByKey(m_mapKey).energyCost : 0;
        // Checked before a race is built, so a player short of energy reaches the map choice with
        // nothing made or spent.
        if (!TimeEconomy::hasEnergyFor(cost))
        {
            director->replaceScene(mapChoiceScene(false));
            return;
        }
        eng::Scene* race = m_pResultRace->newRaceScene(m_mapKey, m_carIds, cost);
        if (!race)
        {
            // Nothing spent: the player picks the race again.
            eng::log("%s: no race could be made on %s; going to the map choice", getName().c_str(),
                     m_mapKey.c_str());
            director->replaceScene(mapChoiceScene(false));
            return;
        }
        if (paid)
        {
            // Spent after newRaceScene has succeeded; spending earlier would charge the player for
            // a race that could not be made.
            TimeEconomy::spendEnergy(cost);
        }
        director->replaceScene(race);
        return;
    }
    case ResultDestination::Kind::MapChoice:
        director->replaceScene(mapChoiceScene(destination.mapChoiceFlag));
        return;
    case ResultDestination::Kind::StartMenu:
        director->replaceScene(startMenuScene(destination.menuFlag, destination.menuTab,
                                              destination.menuMapKey, destination.menuFlag2));
        return;
    }
}

// Formats seconds as minutes and seconds with one decimal: 83.5 gives 1 minute and a rest of 23.5,
// so "01:23.5".
std::string ResultNode::raceTimeText(float seconds)
{
    const int minutes = static_cast<int>(std::floor(seconds / 60.0f));
    char text[32];
    // The width of 4 in "%04.1f" counts the point and the decimal, so a rest of 7.5 is padded to
    // "07.5".
    std::snprintf(text, sizeof text, "%02d:%04.1f", minutes, static_cast<double>(seconds - 60.0f * minutes));
    return text;
}

void ResultNode::placeAtVisibleCentre(eng::Node* piece)
{
    eng::Director* director = eng::Director::getInstance();
    const eng::Size visible = director->getVisibleSize();
    const eng::Vec2 origin = director->getVisibleOrigin();
    // The origin is added because the visible area need not start at zero: an origin of (0, 40)
    // and a size of 800 by 480 give (400, 280).
    piece->setPosition(eng::Vec2(origin.x + visible.width * 0.5f, origin.y + visible.height * 0.5f));
}

// Adds the effect of a scene file to a container. The callers here ignore the result, so a missing
// container or unreadable file costs the effect but not the piece.
bool ResultNode::loadEffect(const std::string& sceneFile, eng::Node* container)
{
    // Tested before the file is read, so no node is made that would have nowhere to go.
    if (!container)
    {
        eng::log("%s has no place to show in", sceneFile.c_str());
        return false;
    }
    eng::Node* effect = eng::SceneReader::create()->readNodeGraphFromFile(sceneFile);
    if (!effect)
    {
        return false;
    }
    effect->setPosition(eng::Vec2());
    container->addChild(effect);
    return true;
}

// Puts the level-up piece between the result and its destination when the race raised the level.
// The new piece gets this one's restart data, takes its place under the same parent, and its own
// continue button finishes the journey.
void ResultNode::continueWithLevelUp()
{
    if (!m_levelUp.levelUp)
    {
        continueToDestination();
        return;
    }
    playSound(SoundPaths::kLevelUp);
    LevelUpNode* levelUp =
        LevelUpNode::node(m_levelUp.newLevel, m_levelUp.mapUnlocked, m_levelUp.carUnlocked);
    // Fetched before removeFromParent below, after which this piece no longer has a parent to ask.
    eng::Node* parent = getParent();
    if (!levelUp || !parent)
    {
        // Without the piece (or a place for it) the player must still get on.
        eng::log("%s: the level-up piece cannot be shown; continuing", getName().c_str());
        continueToDestination();
        return;
    }
    // The state travels with the map key and cars, so a pending restart survives the swap.
    // LevelUpNode turns it into a free restart, so the energy cost is not charged on that path.
    if (m_gameOverState != kNoGameOverState)
    {
        levelUp->setGameOverState(m_gameOverState, m_mapKey, m_carIds);
    }
    // Without the race the level-up piece's restart would fall back to the map choice in follow.
    levelUp->setResultRace(m_pResultRace);
    placeAtVisibleCentre(levelUp);
    const eng::RefPtr<ResultNode> keepAlive(this); // the button's handler is still running
    parent->addChild(levelUp, kLevelUpZOrder);
    removeFromParent();
}

// Splits the choice from the act: the concrete piece's continueDestination decides where to go,
// and follow, shared by them all, goes there.
void ResultNode::continueToDestination()
{
    playSound(SoundPaths::kButton);
    follow(continueDestination());
}

// ---- EndlessResultNode ----

ENG_SCENE_MEMBERS(EndlessResultNode, {"m_pDistanceLabel", &EndlessResultNode::m_pDistanceLabel},
                  {"m_pBestdistanceLabel", &EndlessResultNode::m_pBestdistanceLabel},
                  {"m_pPluscoinsLabel", &EndlessResultNode::m_pPluscoinsLabel},
                  {"m_pPlusexpLabel", &EndlessResultNode::m_pPlusexpLabel},
                  {"m_pPlusgemLabel", &EndlessResultNode::m_pPlusgemLabel},
                  {"m_pTitle", &EndlessResultNode::m_pTitle})
ENG_SCENE_SELECTORS(EndlessResultNode, {"onContinueBtnClicked", &EndlessResultNode::onContinueBtnClicked})

EndlessResultNode* EndlessResultNode::create()
{
    auto* piece = eng::createAutoreleased<EndlessResultNode>();
    if (piece)
    {
        // The name is what getName puts into the log lines of follow and continueWithLevelUp,
        // telling which piece was on screen.
        piece->setName("EndlessResultNode");
    }
    return piece;
}

EndlessResultNode* EndlessResultNode::node(const EndlessResult& result)
{
    auto* piece =
        loadPiece<EndlessResultNode>("EndlessResultNode", EndlessResultNodeLoader::loader(), kSceneFile);
    if (piece)
    {
        piece->initByResult(result);
    }
    return piece;
}

// Maps the reason a race ended to its title: 0 gives "out of fuel!", 2 gives "Flap Dropped!", and
// a value outside the table, such as 7 or -2, gives "GAME OVER!". The strings are literals, so the
// returned pointer stays valid.
const char* EndlessResultNode::titleForReason(int reason)
{
    static const char* const kTitles[] = {"out of fuel!", "GAME OVER!", "Flap Dropped!", "GAME OVER!"};
    // A finished race is no failure: it shows the finish instead of a game-over title.
    if (reason == -1)
    {
        return "FINISH";
    }
    // Keeps the index inside the table. The test for -1 has to come first, or a finished race
    // would be caught here as a game over.
    if (reason < 0 || reason >= static_cast<int>(std::size(kTitles)))
    {
        return "GAME OVER!";
    }
    return kTitles[reason];
}

void EndlessResultNode::initByResult(const EndlessResult& result)
{
    // Kept whole because continueDestination needs the distance later, when the button is pressed.
    m_result = result;
    setMapKey(result.mapKey);
    MenuDisplay::setText(m_pPluscoinsLabel.get(), plusText(result.coins));
    MenuDisplay::setText(m_pPlusgemLabel.get(), plusText(result.gems));
    MenuDisplay::setText(m_pPlusexpLabel.get(), plusText(result.exp));
    MenuDisplay::setText(m_pDistanceLabel.get(), std::to_string(result.distance) + "m");

    DBHandler* save = DBHandler::getInstance();
    const auto& maps = save->getMapInfoMap();
    const auto map = maps.find(result.mapKey);
    // A map with no entry in the save shows "(BEST 0m)"; looking it up with find adds no entry.
    const int best = map != maps.end() ? map->second.bestDistance : 0;
    MenuDisplay::setText(m_pBestdistanceLabel.get(), "(BEST " + std::to_string(best) + "m)");

    MenuDisplay::setText(m_pTitle.get(), titleForReason(result.reason));
    // Comes after the labels are filled, so the title is already in place when the piece is
    // localised.
    GameUtil::localization(this, "");
}

void EndlessResultNode::onContinueBtnClicked(eng::Ref* sender)
{
    (void)sender;
    continueWithLevelUp();
}

ResultDestination EndlessResultNode::continueDestination() const
{
    // Tested first, so a requested restart wins over the map choice.
    if (getGameOverState() == kRestartState)
    {
        return ResultDestination::restart();
    }
    // The comparison is strict: a run of exactly kFarDistance passes false, one metre more passes
    // true.
    return ResultDestination::mapChoice(m_result.distance > kFarDistance);
}

// ---- ChallengeResultNode ----

ENG_SCENE_MEMBERS(ChallengeResultNode, {"m_pWinNode1", &ChallengeResultNode::m_pWinNode1},
                  {"m_pWinNode2", &ChallengeResultNode::m_pWinNode2},
                  {"m_pLoseNode1", &ChallengeResultNode::m_pLoseNode1},
                  {"m_pLoseNode2", &ChallengeResultNode::m_pLoseNode2},
                  {"m_pRatingContainer", &ChallengeResultNode::m_pRatingContainer},
                  {"m_pTimeLabel", &ChallengeResultNode::m_pTimeLabel},
                  {"m_pPluscoinsLabel", &ChallengeResultNode::m_pPluscoinsLabel},
                  {"m_pPlusexpLabel", &ChallengeResultNode::m_pPlusexpLabel},
                  {"m_pPlusgemLabel", &ChallengeResultNode::m_pPlusgemLabel},
                  {"m_pBornPosNode1", &ChallengeResultNode::m_pBornPosNode1},
                  {"m_pBornPosNode2", &ChallengeResultNode::m_pBornPosNode2},
                  {"m_pBornPosNode3", &ChallengeResultNode::m_pBornPosNode3},
                  {"m_pBornPosNode4", &ChallengeResultNode::m_pBornPosNode4},
                  {"m_pEventInfoNode", &ChallengeResultNode::m_pEventInfoNode},
                  {"m_pNewRecordNode", &ChallengeResultNode::m_pNewRecordNode},
                  {"m_pScoreLabel", &ChallengeResultNode::m_pScoreLabel},
                  {"m_pTrophyBGNode", &ChallengeResultNode::m_pTrophyBGNode},
                  {"m_pSaveItemButton", &ChallengeResultNode::m_pSaveItemButton})
ENG_SCENE_SELECTORS(ChallengeResultNode, {"onContinueBtnClicked", &ChallengeResultNode::onContinueBtnClicked},
                    {"onWinCallback1", &ChallengeResultNode::onWinCallback1},
                    {"onWinCallback2", &ChallengeResultNode::onWinCallback2},
                    {"onWinCallback3", &ChallengeResultNode::onWinCallback3},
                    {"onWinCallback4", &ChallengeResultNode::onWinCallback4})

ChallengeResultNode* ChallengeResultNode::create()
{
    auto* piece = eng::createAutoreleased<ChallengeResultNode>();
    if (piece)
    {
        piece->setName("ChallengeResultNode");
    }
    return piece;
}

ChallengeResultNode* ChallengeResultNode::node(const ChallengeResult& result)
{
    auto* piece = loadPiece<ChallengeResultNode>("ChallengeResultNode", ChallengeResultNodeLoader::loader(),
                                                 kSceneFile);
    if (piece)
    {
        piece->initByResult(result);
    }
    return piece;
}

// Uses the same scene file as the overload for an ordinary challenge; the type of the record picks
// the initByResult that sets the piece up as an event.
ChallengeResultNode* ChallengeResultNode::node(const ChallengeEventResult& result)
{
    auto* piece = loadPiece<ChallengeResultNode>("ChallengeResultNode", ChallengeResultNodeLoader::loader(),
                                                 kSceneFile);
    if (piece)
    {
        piece->initByResult(result);
    }
    return piece;
}

void ChallengeResultNode::onNodeLoaded(eng::Node* node, eng::NodeLoader* loader)
{
    (void)node, (void)loader;
    // Neither initByResult shows this button again, so it stays hidden for ordinary challenges and
    // events alike.
    setShown(m_pSaveItemButton.get(), false);
}

void ChallengeResultNode::initByResult(const ChallengeResult& result)
{
    m_isEvent = false;
    setMapKey(result.mapKey);
    m_stars = result.stars;
    // Cleared so the win effect of an ordinary challenge depends on its stars alone.
    m_score = 0;
    // One star is enough to win; with none the lose nodes stay and the rating is left as the file
    // made it.
    showWin(result.stars >= 1);
    if (result.stars >= 1 && m_pRatingContainer)
    {
        int index = 0;
        for (eng::Node* star : m_pRatingContainer->getChildren())
        {
            // Lights the stars in child order: a result of 2 shows children 0 and 1 and hides
            // those after them. The container's children must therefore stand in the order they
            // are to be earned.
            star->setVisible(index < result.stars);
            ++index;
        }
    }
    fillEarnings(result.time, result.coins, result.exp, result.gems);
}

void ChallengeResultNode::initByResult(const ChallengeEventResult& result)
{
    m_isEvent = true;
    setMapKey(result.mapKey);
    // An event has a score instead of stars. Zero here keeps burstTrophy quiet for every trophy,
    // while onWinCallback1 still fires on the score.
    m_stars = 0;
    m_score = result.score;
    setShown(m_pTrophyBGNode.get(), false);
    setShown(m_pRatingContainer.get(), false);
    // The node is shown for a record and otherwise left in the state the file gave it.
    if (result.newRecord)
    {
        setShown(m_pNewRecordNode.get(), true);
    }
    const bool win = result.score >= 1;
    showWin(win);
    if (win)
    {
        setShown(m_pEventInfoNode.get(), true);
        MenuDisplay::setText(m_pScoreLabel.get(), std::to_string(result.score));
    }
    fillEarnings(result.time, result.coins, result.exp, result.gems);
}

void ChallengeResultNode::showWin(bool win)
{
    showOutcome(win, m_pWinNode1.get(), m_pWinNode2.get(), m_pLoseNode1.get(), m_pLoseNode2.get());
}

// The shared last step of both initByResult versions. It localises the whole piece, so text set
// earlier, such as the event score, has to be written before this call.
void ChallengeResultNode::fillEarnings(float time, int coins, int exp, int gems)
{
    m_time = time;
    m_coins = coins;
    m_exp = exp;
    m_gems = gems;
    MenuDisplay::setText(m_pTimeLabel.get(), raceTimeText(time));
    MenuDisplay::setText(m_pPluscoinsLabel.get(), plusText(coins));
    MenuDisplay::setText(m_pPlusexpLabel.get(), plusText(exp));
    MenuDisplay::setText(m_pPlusgemLabel.get(), plusText(gems));
    GameUtil::localization(this, "");
}

void ChallengeResultNode::onContinueBtnClicked(eng::Ref* sender)
{
    (void)sender;
    continueWithLevelUp();
}

// The order of the tests matters: a restart comes before the event's return to the start menu, and
// an ordinary challenge falls through to the map choice, with true when at least one star was won.
ResultDestination ChallengeResultNode::continueDestination() const
{
    if (getGameOverState() == kRestartState)
    {
        return ResultDestination::restart();
    }
    if (m_isEvent)
    {
        return ResultDestination::startMenu(true, 3, "", false);
    }
    return ResultDestination::mapChoice(m_stars >= 1);
}

void ChallengeResultNode::onWinCallback1()
{
    // Either kind of win counts: one star or more in an ordinary challenge, or a score above 0 in
    // an event.
    if (m_stars > 0 || (m_isEvent && m_score > 0))
    {
        loadEffect(kWinEffectFile, m_pBornPosNode1.get());
    }
}

// Plays the trophy effect when at least `star` stars were won. The callbacks are numbered one
// ahead of their star: with 2 stars, onWinCallback2 and onWinCallback3 burst and onWinCallback4
// does nothing.
void ChallengeResultNode::burstTrophy(int star, eng::Node* position)
{
    if (m_stars >= star)
    {
        loadEffect(kTrophyEffectFile, position);
    }
}

void ChallengeResultNode::onWinCallback2()
{
    burstTrophy(1, m_pBornPosNode2.get());
}

void ChallengeResultNode::onWinCallback3()
{
    burstTrophy(2, m_pBornPosNode3.get());
}

void ChallengeResultNode::onWinCallback4()
{
    burstTrophy(3, m_pBornPosNode4.get());
}

// ---- PVPEventResultNode ----

ENG_SCENE_MEMBERS(PVPEventResultNode, {"m_pWinNode1", &PVPEventResultNode::m_pWinNode1},
                  {"m_pWinNode2", &PVPEventResultNode::m_pWinNode2},
                  {"m_pLoseNode1", &PVPEventResultNode::m_pLoseNode1},
                  {"m_pLoseNode2", &PVPEventResultNode::m_pLoseNode2},
                  {"m_pPracticeNode", &PVPEventResultNode::m_pPracticeNode},
                  {"m_pLuckyScoreNode", &PVPEventResultNode::m_pLuckyScoreNode},
                  {"m_pPointsNode", &PVPEventResultNode::m_pPointsNode},
                  {"m_pLuckyScoreLabel", &PVPEventResultNode::m_pLuckyScoreLabel},
                  {"m_pAddScoreLabel", &PVPEventResultNode::m_pAddScoreLabel},
                  {"m_pTimeLabel", &PVPEventResultNode::m_pTimeLabel},
                  {"m_pPluscoinsLabel", &PVPEventResultNode::m_pPluscoinsLabel},
                  {"m_pPlusexpLabel", &PVPEventResultNode::m_pPlusexpLabel},
                  {"m_pPlusgemLabel", &PVPEventResultNode::m_pPlusgemLabel})
ENG_SCENE_SELECTORS(PVPEventResultNode, {"onContinueBtnClicked", &PVPEventResultNode::onContinueBtnClicked})

PVPEventResultNode* PVPEventResultNode::create()
{
    auto* piece = eng::createAutoreleased<PVPEventResultNode>();
    if (piece)
    {
        piece->setName("PVPEventResultNode");
    }
    return piece;
}

PVPEventResultNode* PVPEventResultNode::node(const PVPEventResult& result)
{
    auto* piece =
        loadPiece<PVPEventResultNode>("PVPEventResultNode", PVPEventResultNodeLoader::loader(), kSceneFile);
    if (piece)
    {
        piece->initByResult(result);
    }
    return piece;
}

// Fills the piece for a head-to-head race. A score of 1 or more is a win and anything lower a
// loss, unless the race was practice.
void PVPEventResultNode::initByResult(const PVPEventResult& result)
{
    m_result = result;
    setMapKey(result.mapKey);
    const bool win = result.score >= 1;
    // A practice race has neither banner.
    keepOutcome(win && !result.practice, m_pWinNode1.get(), m_pWinNode2.get());
    // Both calls get false for practice, which removes both pairs; showOutcome would not do here,
    // as it keeps one of them.
    keepOutcome(!win && !result.practice, m_pLoseNode1.get(), m_pLoseNode2.get());
    setShown(m_pPracticeNode.get(), result.practice);
    const bool lucky = result.luckyScore != 0;
    setShown(m_pLuckyScoreNode.get(), lucky);
    // With no lucky score beside it the points node moves to x 0 in its parent; otherwise it keeps
    // its place from the file.
    if (m_pPointsNode && !lucky)
    {
        m_pPointsNode->setPositionX(0.0f);
    }
    MenuDisplay::setText(m_pTimeLabel.get(), raceTimeText(result.time));
    MenuDisplay::setText(m_pPluscoinsLabel.get(), plusText(result.coins));
    MenuDisplay::setText(m_pPlusexpLabel.get(), plusText(result.exp));
    MenuDisplay::setText(m_pPlusgemLabel.get(), plusText(result.gems));
    // The plus sign is for wins: 12 reads "+12", while 0 reads "0" and -5 reads "-5" rather than
    // "+-5".
    MenuDisplay::setText(m_pAddScoreLabel.get(), win ? plusText(result.score) : std::to_string(result.score));
    MenuDisplay::setText(m_pLuckyScoreLabel.get(), plusText(result.luckyScore));
    GameUtil::localization(this, "");
}

void PVPEventResultNode::onContinueBtnClicked(eng::Ref* sender)
{
    (void)sender;
    // Goes straight to the destination without looking at m_levelUp, so no level-up piece follows
    // this result.
    continueToDestination();
}

ResultDestination PVPEventResultNode::continueDestination() const
{
    if (getGameOverState() == kRestartState)
    {
        return ResultDestination::restart();
    }
    // The start menu opens the head-to-head window (not the timed event's) with the map just
    // raced, whose run the window's opening uploads.
    return ResultDestination::startMenu(true, kHeadToHeadTab, getMapKey(), true);
}

// ---- LevelUpNode ----

ENG_SCENE_MEMBERS(LevelUpNode, {"m_pLevelLabel", &LevelUpNode::m_pLevelLabel},
                  {"m_pMapUnlockedNode", &LevelUpNode::m_pMapUnlockedNode},
                  {"m_pCarUnlockedNode", &LevelUpNode::m_pCarUnlockedNode},
                  {"m_pEffectContainer", &LevelUpNode::m_pEffectContainer})
ENG_SCENE_SELECTORS(LevelUpNode, {"onContinueBtnClicked", &LevelUpNode::onContinueBtnClicked},
                    {"onCallback1", &LevelUpNode::onCallback1})

LevelUpNode* LevelUpNode::create()
{
    auto* piece = eng::createAutoreleased<LevelUpNode>();
    if (piece)
    {
        piece->setName("LevelUpNode");
    }
    return piece;
}

LevelUpNode* LevelUpNode::node(int newLevel, bool mapUnlocked, bool carUnlocked)
{
    auto* piece = loadPiece<LevelUpNode>("LevelUpNode", LevelUpNodeLoader::loader(), kSceneFile);
    if (piece)
    {
        piece->fill(newLevel, mapUnlocked, carUnlocked);
    }
    return piece;
}

void LevelUpNode::fill(int newLevel, bool mapUnlocked, bool carUnlocked)
{
    m_newLevel = newLevel;
    // Both unlock nodes are set either way, so what shows does not depend on their state in the
    // file. One level can show both, one or neither.
    setShown(m_pMapUnlockedNode.get(), mapUnlocked);
    setShown(m_pCarUnlockedNode.get(), carUnlocked);
    MenuDisplay::setText(m_pLevelLabel.get(), std::to_string(newLevel));
    GameUtil::localization(this, "");
}

void LevelUpNode::onContinueBtnClicked(eng::Ref* sender)
{
    (void)sender;
    // Skips continueWithLevelUp, so one level-up piece cannot lead to another.
    continueToDestination();
}

ResultDestination LevelUpNode::continueDestination() const
{
    if (getGameOverState() == kRestartState)
    {
        // The restart is free at this point: follow takes the cost as 0 and spends nothing, unlike
        // the paid restart a result piece asks for.
        return ResultDestination::freeRestart();
    }
    return ResultDestination::mapChoice(false);
}

void LevelUpNode::onCallback1()
{
    // If the effect cannot be loaded, the level and unlock nodes are still shown and the button
    // still works.
    loadEffect(kEffectFile, m_pEffectContainer.get());
}

// ---- NewRecordNode ----

NewRecordNode* NewRecordNode::create()
{
    auto* piece = eng::createAutoreleased<NewRecordNode>();
    if (piece)
    {
        piece->setName("NewRecordNode");
    }
    return piece;
}

NewRecordNode* NewRecordNode::node()
{
    auto* piece = loadPiece<NewRecordNode>("NewRecordNode", NewRecordNodeLoader::loader(), kSceneFile);
    if (piece)
    {
        // This piece has no record to fill in, so localising it is all that is left after loading.
        GameUtil::localization(piece, "");
    }
    return piece;
}
