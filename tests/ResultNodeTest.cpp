/*
 * Builds the pieces shown after a race from made-up results, checks what their labels and nodes
 * show, and then where their continue buttons lead. The fixture opens a running scene and fills
 * the shared map table and save, both singletons. A piece is either read straight after node(), or
 * put on the scene by show() and tapped by tapContinue(). Its state, race and level-up info have
 * to be set before the tap, since the tap acts on them. FakeRace takes the place of the race
 * scene, so a restart can be read from its recorded requests, the running scene and the energy
 * left.
 */
#include "scene/ResultNode.h"

#include "data/LocalLoader.h"
#include "data/MapInfoLoader.h"
#include "node/Label.h"
#include "node/MenuItem.h"
#include "node/Scene.h"
#include "save/DBHandler.h"
#include "scene/GameLoaders.h"
#include "scene/ChooseMapLayer.h"
#include "scenefile/NodeLoader.h"
#include "testing/TestHost.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The map row, the saved best distance and the endless results all use this key, so that a result
// finds its map and its best.
constexpr const char* kMap = "endless9";
// Written into the map row as the energy cost. The restart cases are laid around it: exactly 3,
// one short at 2, and 7 with 4 left over.
constexpr int kCost = 3;

/// The race scene as the pieces see it: records each race asked for and hands out a scene
/// holding a node named "race".
class FakeRace : public ResultRace
{
public:
    // Notes the request first, then returns a scene whose single child is the marker that inRace()
    // looks for by name.
    eng::Scene* newRaceScene(const std::string& mapKey, const std::vector<int>& carIds, int paidEnergy) override
    {
        asked.push_back({mapKey, carIds, paidEnergy});
        eng::Scene* scene = eng::Scene::create();
        eng::Node* marker = eng::Node::create();
        marker->setName("race");
        scene->addChild(marker);
        return scene;
    }

    // Holds copies, so a request can be read after the call is over. The members must keep the
    // order of newRaceScene()'s parameters, because push_back fills them by position.
    struct Ask
    {
        std::string mapKey;
        std::vector<int> carIds;
        int paidEnergy = 0;
    };
    // Grows with each call; a test that restarts several times has to clear it between cases.
    std::vector<Ask> asked;
};

/// The staged layouts over a running scene, a save with the map's best distance, and one
/// map of energy cost kCost.
class ResultNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A running scene must exist before anything else, as show() adds its piece to it.
        host.runScene(eng::Scene::create());
        // The row reads "endless9,Badlands,endless,1,1,desert,1,3,0,0", with kCost as its eighth
        // field.
        ASSERT_TRUE(MapInfoLoader::getInstance()->initFromLines(
            {"#MAPINFOS",
             std::string(kMap) + ",Badlands,endless,1,1,desert,1," + std::to_string(kCost) + ",0,0"},
            "maps.csv"));
        ASSERT_TRUE(db()->initWithFile(host.getWritablePath() + "result.db", ""));
        MapInfo_DB map;
        map.key = kMap;
        map.bestDistance = 300;
        ASSERT_TRUE(db()->updateMap(map));
        // Kept because one test switches the language of the shared LocalLoader; TearDown() puts
        // it back.
        m_savedLanguage = LocalLoader::getInstance()->getCurrentLanguage();
    }
    // LocalLoader and DBHandler outlive the fixture, so whatever a test left in them would reach
    // the next one. The Japanese texts are emptied, the language restored and the save closed.
    void TearDown() override
    {
        LocalLoader::getInstance()->loadLanguage(LocalLoader::kJapanese, {});
        LocalLoader::getInstance()->setCurrentLanguage(m_savedLanguage);
        db()->close();
    }

    static DBHandler* db() { return DBHandler::getInstance(); }
    // queryEnergy() gives a reference to the held record: the first line changes it in memory and
    // updateEnergy() then saves it. A failed ASSERT leaves only this helper, and the calling test
    // goes on.
    void setEnergy(int energy)
    {
        db()->queryEnergy().energy = energy;
        ASSERT_TRUE(db()->updateEnergy(db()->queryEnergy()));
    }

    /// Puts a piece over the running scene and lets its opening play.
    template <class Piece> Piece* show(Piece* piece, float seconds = 0.5f)
    {
        // ASSERT returns without a value and would not compile in a function that returns one. A
        // null piece is therefore reported here and handed back, for the caller's own check to
        // stop the test.
        EXPECT_NE(piece, nullptr);
        if (piece)
        {
            ResultNode::placeAtVisibleCentre(piece);
            host.getRunningScene()->addChild(piece, 10);
            // Callers that count bursts ask for more than the default half second: 2 seconds for
            // the challenge pieces, 1 for the level-up.
            host.runFor(seconds);
        }
        return piece;
    }
    /// Taps a piece's continue button where it is drawn, then lets a frame pass.
    void tapContinue(eng::Node* piece)
    {
        // The cast gives null both when no node has that name and when the node found is not a
        // menu item, so one check covers both.
        auto* button = dynamic_cast<eng::MenuItem*>(piece->findDescendantByName("continue"));
        ASSERT_NE(button, nullptr);
        const eng::Size size = button->getContentSize();
        // The middle is worked out in the button's own space and then converted, so the touch
        // lands right wherever the piece stands. A button of 100 by 40 is touched at its own (50,
        // 20).
        host.tap(button->convertToWorldSpace(eng::Vec2(size.width * 0.5f, size.height * 0.5f)));
        host.runFrames(1);
    }
    bool onMapChoice() const { return !host.findNodesOfClass<ChooseMapLayer>().empty(); }
    bool inRace() const { return host.findNodeByName("race") != nullptr; }
    // Climbs from the node through its parents until it meets the piece. A banner that was taken
    // out can still be held by the piece's member pointer, so only the parent chain tells whether
    // it belongs to what is drawn. A null node gives false, the piece itself gives true.
    static bool inPiece(eng::Node* node, eng::Node* piece)
    {
        for (eng::Node* up = node; up; up = up->getParent())
        {
            if (up == piece)
            {
                return true;
            }
        }
        return false;
    }

    // The rewards are fixed, which is why the labels are expected to read "+37", "+2" and "+20";
    // only the reason and the distance vary between tests.
    static EndlessResult endless(int reason, int distance)
    {
        EndlessResult result;
        result.reason = reason;
        result.mapKey = kMap;
        result.coins = 37;
        result.gems = 2;
        result.exp = 20;
        result.distance = distance;
        return result;
    }

    // Declared first, so it is built before the other members and destroyed after them.
    eng::TestHost host;
    testsupport::ScopedSearchPaths searchPaths{{SB_TEST_RESOURCES}};
    // Captures from before SetUp() on, so a test can ask at its end whether a layout failed to
    // load or a member was left unbound.
    testsupport::LogCapture log;
    FakeRace race;
    int m_savedLanguage = LocalLoader::kEnglish;
};

// ---- what the pieces show ----

TEST_F(ResultNodeTest, EndlessResultShowsTheRaceAgainstTheBest)
{
    // The labels are filled by node() itself, so the piece is read without being on a scene. The
    // RefPtr keeps it alive, as no parent holds it.
    eng::RefPtr<EndlessResultNode> piece(EndlessResultNode::node(endless(1, 245)));
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->m_pDistanceLabel->getString(), "245m");
    EXPECT_EQ(piece->m_pBestdistanceLabel->getString(), "(BEST 300m)");
    EXPECT_EQ(piece->m_pPluscoinsLabel->getString(), "+37");
    EXPECT_EQ(piece->m_pPlusgemLabel->getString(), "+2");
    EXPECT_EQ(piece->m_pPlusexpLabel->getString(), "+20");
    EXPECT_FALSE(log.saw("Assertion failed")) << "every member is bound";
    EXPECT_FALSE(log.saw("could not be read"));

    struct Case
    {
        int reason;
        const char* title;
    };
    // Only 0, 2 and -1 have a title of their own. 9 is there for a reason with no title, which
    // must read the same as 1 and 3.
    const Case cases[] = {{0, "out of fuel!"}, {1, "GAME OVER!"}, {2, "Flap Dropped!"},
                          {3, "GAME OVER!"},   {-1, "FINISH"},    {9, "GAME OVER!"}};
    for (const Case& c : cases)
    {
        eng::RefPtr<EndlessResultNode> titled(EndlessResultNode::node(endless(c.reason, 10)));
        ASSERT_TRUE(titled);
        EXPECT_EQ(titled->m_pTitle->getString(), c.title) << c.reason;
    }
}

TEST_F(ResultNodeTest, TheTitleIsLocalisedAfterItIsSet)
{
    LocalLoader* texts = LocalLoader::getInstance();
    // Each line is the English text, an equals sign and its translation. "GAME OVER!" is left out
    // on purpose, so that one of the two titles below has no translation.
    texts->loadLanguage(LocalLoader::kJapanese, {"Flap Dropped! = Flap weg!", "CONTINUE = Weiter"});
    texts->setCurrentLanguage(LocalLoader::kJapanese);
    eng::RefPtr<EndlessResultNode> plain(EndlessResultNode::node(endless(1, 10)));
    eng::RefPtr<EndlessResultNode> piece(EndlessResultNode::node(endless(2, 10)));
    ASSERT_TRUE(plain && piece);

    EXPECT_EQ(piece->m_pTitle->getString(), "Flap weg!");
    // The untranslated piece serves as the measure: if its title were 50 high, the flap title
    // would have to be 40.
    EXPECT_FLOAT_EQ(piece->m_pTitle->getFontSize(), plain->m_pTitle->getFontSize() * 0.8f);
    EXPECT_EQ(plain->m_pTitle->getString(), "GAME OVER!") << "no translation: the text stays";
}

TEST(ResultNodeText, RaceTimeShowsMinutesAndTenths)
{
    // 75.3 seconds are one minute and 15.3 seconds; both parts are padded to two digits.
    EXPECT_EQ(ResultNode::raceTimeText(75.3f), "01:15.3");
    EXPECT_EQ(ResultNode::raceTimeText(9.0f), "00:09.0");
    EXPECT_EQ(ResultNode::raceTimeText(0.0f), "00:00.0");
    // 600.25 lies exactly between two tenths and must show .2, not .3. It also gives a two-digit
    // minute.
    EXPECT_EQ(ResultNode::raceTimeText(600.25f), "10:00.2");
}

TEST_F(ResultNodeTest, ChallengeResultShowsTheStarsAndBurstsOnePerStar)
{
    // Runs through zero to three stars, so both the lost banner and each step of the rating are
    // covered.
    for (int stars = 0; stars <= 3; ++stars)
    {
        SCOPED_TRACE(testing::Message() << stars << " stars");
        ChallengeResult result;
        result.mapKey = "challenge9";
        result.stars = stars;
        result.coins = 12;
        result.exp = 30;
        result.gems = 1;
        result.time = 75.3f;
        // Two seconds on the scene are enough for the bursts counted below to have been added.
        eng::RefPtr<ChallengeResultNode> piece(show(ChallengeResultNode::node(result), 2.0f));
        ASSERT_TRUE(piece);

        const bool win = stars >= 1;
        // The banners that do not apply must be out of the piece altogether, not merely hidden, so
        // the parent chain is checked and not the visibility.
        EXPECT_EQ(inPiece(piece->m_pWinNode1.get(), piece.get()), win);
        EXPECT_EQ(inPiece(piece->m_pWinNode2.get(), piece.get()), win);
        EXPECT_EQ(inPiece(piece->m_pLoseNode1.get(), piece.get()), !win);
        EXPECT_EQ(inPiece(piece->m_pLoseNode2.get(), piece.get()), !win);
        // Only the banner that stayed in the piece is asked whether it is visible.
        EXPECT_TRUE(win ? piece->m_pWinNode1->isVisible() : piece->m_pLoseNode1->isVisible());
        const auto& ratings = piece->m_pRatingContainer->getChildren();
        ASSERT_EQ(ratings.size(), 3u);
        for (int i = 0; i < 3; ++i)
        {
            // With two stars, the nodes at 0 and 1 show and the one at 2 does not.
            EXPECT_EQ(ratings[i]->isVisible(), i < stars) << "star " << i;
        }

        // The first place holds the burst for winning, the next three one for each star. Two stars
        // give 1, 1, 1, 0 and no stars give four empty places.
        EXPECT_EQ(piece->m_pBornPosNode1->getChildrenCount(), win ? 1u : 0u) << "win burst";
        EXPECT_EQ(piece->m_pBornPosNode2->getChildrenCount(), stars > 0 ? 1u : 0u);
        EXPECT_EQ(piece->m_pBornPosNode3->getChildrenCount(), stars > 1 ? 1u : 0u);
        EXPECT_EQ(piece->m_pBornPosNode4->getChildrenCount(), stars > 2 ? 1u : 0u);

        EXPECT_EQ(piece->m_pTimeLabel->getString(), "01:15.3");
        EXPECT_EQ(piece->m_pPluscoinsLabel->getString(), "+12");
        EXPECT_EQ(piece->m_pPlusexpLabel->getString(), "+30");
        EXPECT_EQ(piece->m_pPlusgemLabel->getString(), "+1");
        EXPECT_FALSE(piece->m_pSaveItemButton->isVisible());
        EXPECT_FALSE(piece->m_pEventInfoNode->isVisible());
        // Takes the piece off the scene so that the next round does not stack another on top of
        // it. The RefPtr holds it until the round ends.
        piece->removeFromParent();
    }
    EXPECT_FALSE(log.saw("Assertion failed"));
}

TEST_F(ResultNodeTest, EventResultShowsTheScoreAndTheNewRecord)
{
    struct Case
    {
        int score;
        bool newRecord;
    };
    // The first case pairs a lost event with a new record, so the record sign has to follow
    // newRecord alone, while the banners and the score line follow the score.
    for (const Case c : {Case{0, true}, Case{57, false}, Case{57, true}})
    {
        SCOPED_TRACE(testing::Message() << "score " << c.score << (c.newRecord ? ", new record" : ""));
        ChallengeEventResult result;
        result.mapKey = "eventMap1";
        result.score = c.score;
        result.newRecord = c.newRecord;
        result.time = 9.0f;
        // The result's type picks the event form of node(). It yields the same class as a
        // challenge, told apart by isEventResult().
        eng::RefPtr<ChallengeResultNode> piece(show(ChallengeResultNode::node(result), 2.0f));
        ASSERT_TRUE(piece);

        const bool win = c.score >= 1;
        EXPECT_TRUE(piece->isEventResult());
        EXPECT_EQ(inPiece(piece->m_pWinNode1.get(), piece.get()), win);
        EXPECT_EQ(inPiece(piece->m_pLoseNode1.get(), piece.get()), !win);
        EXPECT_EQ(piece->m_pNewRecordNode->isVisible(), c.newRecord);
        EXPECT_EQ(piece->m_pEventInfoNode->isVisible(), win);
        EXPECT_EQ(piece->m_pScoreLabel->getString(), win ? "57" : "0") << "a lost event shows no score";
        EXPECT_FALSE(piece->m_pTrophyBGNode->isVisible());
        EXPECT_FALSE(piece->m_pRatingContainer->isVisible());
        EXPECT_EQ(piece->m_pTimeLabel->getString(), "00:09.0");
        EXPECT_EQ(piece->m_pBornPosNode1->getChildrenCount(), win ? 1u : 0u);
        EXPECT_EQ(piece->m_pBornPosNode2->getChildrenCount(), 0u) << "no stars in an event";
        piece->removeFromParent();
    }
}

TEST_F(ResultNodeTest, HeadToHeadResultShowsThePointsWonOrLost)
{
    enum class Banner
    {
        Win,
        Lose,
        Practice,
    };
    struct Case
    {
        const char* what;
        int score;
        bool practice;
        int luckyScore;
        const char* shown;
        Banner banner;
    };
    // The practice race has the same score of 0 as "nothing won", so the banner cannot be chosen
    // from the score alone.
    const Case cases[] = {
        {"a loss", -10, false, 0, "-10", Banner::Lose},
        {"nothing won", 0, false, 0, "0", Banner::Lose},
        {"a win", 153, false, 0, "+153", Banner::Win},
        {"a win with a lucky car's points", 153, false, 5, "+153", Banner::Win},
        {"a practice race, without a rival", 0, true, 0, "0", Banner::Practice},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PVPEventResult result;
        result.mapKey = "pvpMap2";
        result.score = c.score;
        result.practice = c.practice;
        result.luckyScore = c.luckyScore;
        result.coins = 40;
        result.exp = 8;
        result.gems = 0;
        result.time = 75.3f;
        eng::RefPtr<PVPEventResultNode> piece(PVPEventResultNode::node(result));
        ASSERT_TRUE(piece);
        // Only a gain gets a plus sign: 153 becomes "+153", while 0 stays "0" and a loss brings
        // its own minus.
        EXPECT_EQ(piece->m_pAddScoreLabel->getString(), c.shown);
        // In a practice race both comparisons are false, so neither the winning nor the losing
        // banner may be left in the piece.
        EXPECT_EQ(inPiece(piece->m_pWinNode1.get(), piece.get()), c.banner == Banner::Win);
        EXPECT_EQ(inPiece(piece->m_pWinNode2.get(), piece.get()), c.banner == Banner::Win);
        EXPECT_EQ(inPiece(piece->m_pLoseNode1.get(), piece.get()), c.banner == Banner::Lose);
        EXPECT_EQ(inPiece(piece->m_pLoseNode2.get(), piece.get()), c.banner == Banner::Lose);
        ASSERT_NE(piece->m_pPracticeNode, nullptr);
        // Unlike those banners, the practice node is checked by its visibility.
        EXPECT_EQ(piece->m_pPracticeNode->isVisible(), c.banner == Banner::Practice);
        // No lucky car's points: the line says nothing rather than "+0".
        ASSERT_NE(piece->m_pLuckyScoreNode, nullptr);
        EXPECT_EQ(piece->m_pLuckyScoreNode->isVisible(), c.luckyScore != 0);
        // Compares two truths: without lucky points the node must stand at exactly x = 0, with
        // them anywhere else.
        EXPECT_EQ(piece->m_pPointsNode->getPositionX() == 0.0f, c.luckyScore == 0) << "alone, the points take the middle";
        if (c.luckyScore != 0)
        {
            EXPECT_EQ(piece->m_pLuckyScoreLabel->getString(), "+5");
        }
        EXPECT_EQ(piece->m_pTimeLabel->getString(), "01:15.3");
        EXPECT_EQ(piece->m_pPluscoinsLabel->getString(), "+40");
        EXPECT_EQ(piece->m_pPlusexpLabel->getString(), "+8");
        // The reward labels keep their plus sign at zero, unlike the score.
        EXPECT_EQ(piece->m_pPlusgemLabel->getString(), "+0");
    }
    EXPECT_FALSE(log.saw("Assertion failed"));
}

TEST_F(ResultNodeTest, LevelUpShowsTheLevelWhatItUnlockedAndItsBurst)
{
    // The two flags are the unlocked map and the unlocked car, in that order. The second piece
    // below swaps them, so a mix-up would show.
    eng::RefPtr<LevelUpNode> piece(show(LevelUpNode::node(7, true, false), 1.0f));
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->m_pLevelLabel->getString(), "7");
    EXPECT_TRUE(piece->m_pMapUnlockedNode->isVisible());
    EXPECT_FALSE(piece->m_pCarUnlockedNode->isVisible());
    EXPECT_EQ(piece->m_pEffectContainer->getChildrenCount(), 1u);

    eng::RefPtr<LevelUpNode> car(LevelUpNode::node(3, false, true));
    EXPECT_FALSE(car->m_pMapUnlockedNode->isVisible());
    EXPECT_TRUE(car->m_pCarUnlockedNode->isVisible());
}

TEST_F(ResultNodeTest, NewRecordBannerPopsAndGoes)
{
    eng::RefPtr<NewRecordNode> banner(show(NewRecordNode::node(), 0.5f));
    ASSERT_TRUE(banner);
    eng::Node* inner = banner->findDescendantByName("banner");
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(inner->isVisible());
    // With the half second from show(), this is 2.5 seconds after the banner appeared, by when its
    // inner node must be hidden again.
    host.runFor(2.0f);
    EXPECT_FALSE(inner->isVisible());
}

TEST(ResultNodeLoaders, EveryPieceIsRegisteredByName)
{
    // Needs neither a host nor a save: the names are looked up in a freshly made library, and a
    // null loader means the name was not registered.
    eng::RefPtr<eng::NodeLoaderLibrary> library(GameLoaders::newLibrary());
    for (const char* name :
         {"EndlessResultNode", "ChallengeResultNode", "PVPEventResultNode", "LevelUpNode", "NewRecordNode"})
    {
        EXPECT_NE(library->getNodeLoader(name), nullptr) << name;
    }
}

// ---- where the continue buttons lead ----

TEST_F(ResultNodeTest, ContinueDestinationsFollowThePieceAndItsState)
{
    using D = ResultDestination;
    // Asks the piece for its destination without tapping, so no scene changes and no energy is
    // involved.
    auto endlessAt = [](int distance, int state)
    {
        eng::RefPtr<EndlessResultNode> piece(EndlessResultNode::node(endless(1, distance)));
        piece->setGameOverState(state, kMap, {1});
        return piece->continueDestination();
    };
    // The limit lies above 1000: a distance of 1001 gives mapChoice(true), exactly 1000 gives
    // mapChoice(false).
    EXPECT_EQ(endlessAt(1001, -1), D::mapChoice(true));
    EXPECT_EQ(endlessAt(1000, -1), D::mapChoice(false));
    EXPECT_EQ(endlessAt(1001, 5), D::mapChoice(true)) << "a leave goes to the map choice too";
    // State 2 asks for a restart and wins over the distance, which on its own would lead to the
    // map choice.
    EXPECT_EQ(endlessAt(1001, 2), D::restart());

    auto challengeWith = [](int stars, int state)
    {
        ChallengeResult result;
        result.stars = stars;
        eng::RefPtr<ChallengeResultNode> piece(ChallengeResultNode::node(result));
        piece->setGameOverState(state, "challenge9", {1});
        return piece->continueDestination();
    };
    // For a challenge one star is enough for mapChoice(true); none gives false.
    EXPECT_EQ(challengeWith(1, -1), D::mapChoice(true));
    EXPECT_EQ(challengeWith(0, -1), D::mapChoice(false));
    EXPECT_EQ(challengeWith(3, 2), D::restart());

    ChallengeEventResult event;
    event.score = 40;
    eng::RefPtr<ChallengeResultNode> eventPiece(ChallengeResultNode::node(event));
    // No state was set on this piece, so this is where an event leads by default: to the start
    // menu and not the map choice.
    EXPECT_EQ(eventPiece->continueDestination(), D::startMenu(true, 3, "", false));

    PVPEventResult pvp;
    pvp.mapKey = "pvpMap2";
    eng::RefPtr<PVPEventResultNode> pvpPiece(PVPEventResultNode::node(pvp));
    // The head-to-head piece hands its map key on to the start menu; the event piece above passes
    // an empty one.
    EXPECT_EQ(pvpPiece->continueDestination(), D::startMenu(true, 0, "pvpMap2", true));
    pvpPiece->setGameOverState(2, "pvpMap2", {1});
    EXPECT_EQ(pvpPiece->continueDestination(), D::restart());

    eng::RefPtr<LevelUpNode> levelUp(LevelUpNode::node(2, false, false));
    EXPECT_EQ(levelUp->continueDestination(), D::mapChoice(false));
    levelUp->setGameOverState(2, kMap, {1});
    // A restart from the level-up piece is a destination of its own, because it takes no energy.
    EXPECT_EQ(levelUp->continueDestination(), D::freeRestart());
}

TEST_F(ResultNodeTest, ContinueAfterARaceGoesToTheMapChoice)
{
    // No state is set, so the default one applies. The race is still handed over, which shows that
    // it was available and not asked for.
    eng::RefPtr<EndlessResultNode> piece(show(EndlessResultNode::node(endless(1, 1200))));
    piece->setResultRace(&race);
    tapContinue(piece.get());
    EXPECT_TRUE(onMapChoice());
    EXPECT_TRUE(race.asked.empty());
}

TEST_F(ResultNodeTest, RestartTakesTheEnergyWhenItIsEnoughElseGoesToTheMapChoice)
{
    struct Case
    {
        int energy;
        bool races;
        int energyAfter;
    };
    // With a cost of 3: 3 leaves 0, 2 is too little and stays 2, and 7 leaves 4.
    for (const Case c : {Case{kCost, true, 0}, Case{kCost - 1, false, kCost - 1}, Case{kCost + 4, true, 4}})
    {
        SCOPED_TRACE(testing::Message() << "energy " << c.energy);
        // The round before ended in a race or on the map choice. A new scene and one frame clear
        // that away, or inRace() and onMapChoice() could still find its nodes.
        host.runScene(eng::Scene::create());
        host.runFrames(1);
        setEnergy(c.energy);
        race.asked.clear();
        eng::RefPtr<EndlessResultNode> piece(show(EndlessResultNode::node(endless(1, 50))));
        piece->setGameOverState(ResultNode::kRestartState, kMap, {3, 5});
        piece->setResultRace(&race);
        tapContinue(piece.get());

        ASSERT_EQ(race.asked.size(), c.races ? 1u : 0u);
        if (c.races)
        {
            EXPECT_EQ(race.asked[0].mapKey, kMap);
            EXPECT_EQ(race.asked[0].carIds, (std::vector<int>{3, 5}));
            EXPECT_EQ(race.asked[0].paidEnergy, kCost) << "what a new best may give back";
        }
        EXPECT_EQ(inRace(), c.races);
        EXPECT_EQ(onMapChoice(), !c.races);
        // Opens the save again, so that the energy is compared after a fresh load and not with
        // what was held in memory.
        ASSERT_TRUE(db()->initWithFile(host.getWritablePath() + "result.db", ""));
        EXPECT_EQ(db()->queryEnergy().energy, c.energyAfter);
    }
}

TEST_F(ResultNodeTest, RestartWithoutARaceSceneGoesToTheMapChoice)
{
    setEnergy(kCost);
    // setResultRace() is left out on purpose. The energy is enough, so the missing race is the
    // only thing that can turn the restart away.
    eng::RefPtr<PVPEventResultNode> piece(show(PVPEventResultNode::node(PVPEventResult{})));
    piece->setGameOverState(ResultNode::kRestartState, kMap, {1});
    tapContinue(piece.get());
    EXPECT_TRUE(onMapChoice());
    EXPECT_EQ(db()->queryEnergy().energy, kCost) << "no race, no energy taken";
}

TEST_F(ResultNodeTest, ALevelUpShowsTheLevelUpPieceWhichRestartsWithoutEnergy)
{
    setEnergy(kCost);
    eng::RefPtr<EndlessResultNode> piece(show(EndlessResultNode::node(endless(1, 50))));
    // Read before the tap, because the tap takes the piece off its parent.
    eng::Node* parent = piece->getParent();
    piece->setGameOverState(ResultNode::kRestartState, kMap, {3, 5});
    piece->setResultRace(&race);
    // The level-up piece must take over from here: level 4 and an unlocked car, both checked after
    // the tap.
    piece->setLevelUpInfo(LevelUpInfo{true, 4, false, true});
    tapContinue(piece.get());

    EXPECT_EQ(piece->getParent(), nullptr) << "the result piece makes way";
    const std::vector<LevelUpNode*> levelUps = host.findNodesOfClass<LevelUpNode>();
    ASSERT_EQ(levelUps.size(), 1u);
    // The search returns plain pointers. The RefPtr keeps the piece alive when the second tap
    // replaces the scene.
    eng::RefPtr<LevelUpNode> levelUp(levelUps[0]);
    EXPECT_EQ(levelUp->getParent(), parent);
    EXPECT_EQ(levelUp->getZOrder(), ResultNode::kLevelUpZOrder);
    EXPECT_EQ(levelUp->getNewLevel(), 4);
    EXPECT_TRUE(levelUp->m_pCarUnlockedNode->isVisible());
    // The state and the cars have to be passed on from the result piece, or the second tap would
    // not know that a restart was wanted or with which cars.
    EXPECT_EQ(levelUp->getGameOverState(), ResultNode::kRestartState);
    EXPECT_EQ(levelUp->getCarIds(), (std::vector<int>{3, 5}));
    // The first tap may only bring up the level-up piece; the race has to wait for the second.
    EXPECT_TRUE(race.asked.empty());

    // This piece was added by the tap and not by show(), so its opening gets its half second here
    // before it is tapped.
    host.runFor(0.5f);
    tapContinue(levelUp.get());
    ASSERT_EQ(race.asked.size(), 1u);
    EXPECT_EQ(race.asked[0].mapKey, kMap);
    EXPECT_EQ(race.asked[0].paidEnergy, 0) << "a race taken for free gives nothing back";
    EXPECT_TRUE(inRace());
    EXPECT_EQ(db()->queryEnergy().energy, kCost) << "the level-up's restart takes no energy";
}

TEST_F(ResultNodeTest, ALevelUpAfterARaceLeadsToTheMapChoice)
{
    eng::RefPtr<EndlessResultNode> piece(show(EndlessResultNode::node(endless(1, 50))));
    piece->setResultRace(&race);
    piece->setLevelUpInfo(LevelUpInfo{true, 2, false, false});
    tapContinue(piece.get());
    const std::vector<LevelUpNode*> levelUps = host.findNodesOfClass<LevelUpNode>();
    ASSERT_EQ(levelUps.size(), 1u);
    // With no state set on the result piece, the level-up piece must take over that same lack of
    // one; this is what sends its button to the map choice.
    EXPECT_EQ(levelUps[0]->getGameOverState(), ResultNode::kNoGameOverState);

    eng::RefPtr<LevelUpNode> levelUp(levelUps[0]);
    host.runFor(0.5f);
    tapContinue(levelUp.get());
    EXPECT_TRUE(onMapChoice());
    EXPECT_TRUE(race.asked.empty());
}

} // namespace
