// Scripts played on the test host against a small screen of our own: a screen with a play
// button and two car buttons, a window over it with three more car buttons, a sheet that
// records the touches it gets.

#include "testing/ScriptRunner.h"
#include "core/Director.h"
#include "node/ClipNode.h"
#include "node/EditBox.h"
#include "node/Layer.h"
#include "node/MenuItem.h"
#include "node/Scene.h"
#include "node/Sprite.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"
#include "scenefile/SceneReader.h"
#include "testing/NodeLookup.h"
#include "testing/TestHost.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace
{

/// The screen: its buttons write what was pressed into `pressed`.
class ScriptScreen : public eng::Layer,
                     public eng::BoundSelectors<ScriptScreen>,
                     public eng::BoundMembers<ScriptScreen>
{
public:
    static ScriptScreen* create() { return eng::createAutoreleased<ScriptScreen>(); }
    static const eng::SelectorTable<ScriptScreen>& sceneSelectors();
    static const eng::MemberTable<ScriptScreen>& sceneMembers();

    void onPlayBtnClicked(eng::Ref*) { pressed.push_back("play"); }
    // The cast is unchecked: the sender must be a node. That holds here because the scene file
    // gives this selector only to menu items, whose names tell the tests which button was pressed.
    void onCarBtnClicked(eng::Ref* sender) { pressed.push_back(static_cast<eng::Node*>(sender)->getName()); }

    std::vector<std::string> pressed;
    // Filled by the scene reader from the entry whose "member" is m_pPlayButton, through the
    // member table below.
    eng::RefPtr<eng::MenuItem> m_pPlayButton;
};

// The strings in these tables are what the scene file's "member" and "selector" entries are
// matched against, so renaming one means changing kScreenFile too.
ENG_SCENE_MEMBERS(ScriptScreen, {"m_pPlayButton", &ScriptScreen::m_pPlayButton})
ENG_SCENE_SELECTORS(ScriptScreen, {"onPlayBtnClicked", &ScriptScreen::onPlayBtnClicked},
                    {"onCarBtnClicked", &ScriptScreen::onCarBtnClicked})
ENG_NODE_LOADER(ScriptScreen);

/// A window: it answers the back key, as windows do.
class ScriptWindow : public eng::Layer
{
public:
    static ScriptWindow* create() { return eng::createAutoreleased<ScriptWindow>(); }
    bool init() override
    {
        // Without this the layer would not be told about the back key, and backPresses would stay
        // 0.
        setKeypadEnabled(true);
        return Layer::init();
    }
    void keyBackClicked() override { ++backPresses; }
    int backPresses = 0;
};
ENG_NODE_LOADER(ScriptWindow);

/// Takes every touch below the menus and records where it went.
class TouchSheet : public eng::Layer
{
public:
    static TouchSheet* create() { return eng::createAutoreleased<TouchSheet>(); }
    bool init() override
    {
        setTouchMode(TouchMode::OneByOne);
        // A high number puts the sheet behind the menus in the touch order, so a tap on a button
        // presses the button and only the rest arrives here.
        setTouchPriority(100);
        setTouchEnabled(true);
        return Layer::init();
    }
    bool ccTouchBegan(eng::Touch* touch, eng::Event*) override
    {
        began.push_back(touch->getLocation());
        // Claiming the touch is what makes its later moves and its end come to this layer as well.
        return true;
    }
    void ccTouchMoved(eng::Touch* touch, eng::Event*) override { moved.push_back(touch->getLocation()); }
    void ccTouchEnded(eng::Touch* touch, eng::Event*) override { ended.push_back(touch->getLocation()); }

    // Points in the order they came. Tests match began[i] with ended[i], which works because the
    // scripts finish one touch before starting the next.
    std::vector<eng::Vec2> began, moved, ended;
};

// The window's car buttons stand out of left-to-right order in the file.
constexpr const char* kScreenFile = R"({
  "format": "scene", "version": 1,
  "root": { "type": "layer", "class": "ScriptScreen", "children": [
    { "type": "sprite", "name": "logo", "picture": "ui/play_caricon_bg1.png", "position": [568, 600] },
    { "type": "menu", "position": [0, 0], "children": [
      { "type": "menuItemImage", "name": "playBtn", "normal": "ui/pause_btn1.png", "position": [568, 320],
        "member": "m_pPlayButton", "selector": "onPlayBtnClicked" },
      { "type": "menuItemImage", "name": "s300", "normal": "ui/play_caricon_bg1.png", "position": [300, 100],
        "selector": "onCarBtnClicked" },
      { "type": "menuItemImage", "name": "s100", "normal": "ui/play_caricon_bg1.png", "position": [100, 100],
        "selector": "onCarBtnClicked" },
      { "type": "menuItemImage", "name": "ghost", "normal": "ui/play_caricon_bg1.png", "position": [900, 100],
        "visible": false, "selector": "onCarBtnClicked" },
      { "type": "menuItemImage", "name": "offscreen", "normal": "ui/play_caricon_bg1.png",
        "position": [1300, 100], "selector": "onCarBtnClicked" } ] },
    { "type": "layer", "class": "ScriptWindow", "zOrder": 10, "children": [
      { "type": "menu", "position": [0, 0], "children": [
        { "type": "menuItemImage", "name": "w800", "normal": "ui/play_caricon_bg1.png", "position": [800, 500],
          "selector": "onCarBtnClicked" },
        { "type": "menuItemImage", "name": "w400", "normal": "ui/play_caricon_bg1.png", "position": [400, 500],
          "selector": "onCarBtnClicked" },
        { "type": "menuItemImage", "name": "w600", "normal": "ui/play_caricon_bg1.png", "position": [600, 500],
          "selector": "onCarBtnClicked" } ] } ] } ] }
})";

// Builds the screen from kScreenFile, puts the touch sheet under it and runs both as a scene on
// the test host. Tests then play script text against it and look at what the screen, window and
// sheet recorded. Time is counted in frames of the host, so the checks on durations do not depend
// on the speed of the machine.
class ScriptRunnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        eng::NodeLoaderLibrary* library = eng::NodeLoaderLibrary::newDefaultNodeLoaderLibrary();
        // Both classes must be registered before the file is read, since the reader looks up the
        // "class" entries in this library.
        library->registerNodeLoader("ScriptScreen", ScriptScreenLoader::loader());
        library->registerNodeLoader("ScriptWindow", ScriptWindowLoader::loader());
        eng::Node* root =
            eng::SceneReader::create(library)->readNodeGraphFromString(kScreenFile, "script.ccbi");
        m_screen = dynamic_cast<ScriptScreen*>(root);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use m_screen
        // without checking it.
        ASSERT_NE(m_screen, nullptr);
        m_sheet = TouchSheet::create();
        eng::Scene* scene = eng::Scene::create();
        // Order -1 draws the sheet below the screen, which is added at the default order.
        scene->addChild(m_sheet, -1);
        scene->addChild(m_screen);
        m_host.runScene(scene);
        m_window = m_host.findNodesOfClass<ScriptWindow>().at(0);
    }

    // Makes a new runner for each script but keeps the host, scene and m_out. Presses, touches and
    // printed text therefore add up over several calls in one test unless it clears them.
    eng::ScriptResult play(const std::string& script)
    {
        eng::ScriptRunner runner(m_host, m_out);
        return runner.run(script);
    }

    /// Game seconds the test host has run.
    static double gameTime()
    {
        // Frames times the fixed frame length, not clock time; only frames the host runs move it
        // on.
        return eng::Director::getInstance()->getTotalFrames() * eng::TestHost::kFrameTime;
    }

    /// Game seconds the script took.
    double timed(const std::string& script)
    {
        const double start = gameTime();
        const eng::ScriptResult result = play(script);
        // A failed script is reported but does not stop the helper, so the caller still gets a
        // duration to compare.
        EXPECT_EQ(result.status, eng::ScriptResult::Status::Finished) << result.error;
        return gameTime() - start;
    }

    // Declared before the host, so the search paths are set first and taken back only after the
    // host is gone.
    testsupport::ScopedSearchPaths m_paths{{SB_TEST_RESOURCES}};
    eng::TestHost m_host;
    std::ostringstream m_out;
    ScriptScreen* m_screen = nullptr;
    ScriptWindow* m_window = nullptr;
    TouchSheet* m_sheet = nullptr;
};

using Status = eng::ScriptResult::Status;

TEST_F(ScriptRunnerTest, FindsANodeByMemberSelectorNodeOrClassName)
{
    EXPECT_EQ(m_screen->m_pPlayButton->getBindingName(), "m_pPlayButton");
    EXPECT_EQ(m_screen->getSceneClassName(), "ScriptScreen");
    for (const char* name : {"m_pPlayButton", "onPlayBtnClicked", "playBtn"})
    {
        // Cleared each round, so the check below sees exactly one press for this name and not
        // those of earlier rounds.
        m_screen->pressed.clear();
        const eng::ScriptResult result = play(std::string("tap ") + name);
        EXPECT_EQ(result.status, Status::Finished) << name << ": " << result.error;
        EXPECT_EQ(m_screen->pressed, std::vector<std::string>{"play"}) << name;
    }
    // Classes: the scene entry's class, else the C++ class without its namespace.
    EXPECT_EQ(eng::findVisibleNodes("ScriptWindow").size(), 1u);
    const std::vector<eng::Node*> sprites = eng::findVisibleNodes("Sprite");
    // Looks only for the logo among the results and does not count them, since other sprites on
    // the screen can match the class name too.
    EXPECT_NE(
        std::find_if(sprites.begin(), sprites.end(), [](eng::Node* n) { return n->getName() == "logo"; }),
        sprites.end());
    EXPECT_EQ(eng::findVisibleNodes("TouchSheet").size(), 1u);
    EXPECT_EQ(play("expect logo\nexpect Sprite\nexpect ScriptWindow").status, Status::Finished);
}

TEST_F(ScriptRunnerTest, CountsTheTopWindowsNodesFirstThenLeftToRight)
{
    // The window is on top, so its buttons count first by x: w400, w600, w800 are 1 to 3. The
    // screen's follow: s100 is 4 and s300 is 5. A tap without a number takes the first, so counts
    // 3, none, 2, 5, 4 give the order expected below.
    ASSERT_EQ(play("tap onCarBtnClicked 3\n"
                   "tap onCarBtnClicked\n"
                   "tap onCarBtnClicked 2\n"
                   "tap onCarBtnClicked 5\n"
                   "tap onCarBtnClicked 4\n")
                  .status,
              Status::Finished);
    EXPECT_EQ(m_screen->pressed, (std::vector<std::string>{"w800", "w400", "w600", "s300", "s100"}));

    // Hidden and off-screen buttons are not counted; a hidden window's buttons neither.
    EXPECT_EQ(eng::findVisibleNodes("onCarBtnClicked").size(), 5u);
    m_window->setVisible(false);
    const std::vector<eng::Node*> screenCars = eng::findVisibleNodes("onCarBtnClicked");
    ASSERT_EQ(screenCars.size(), 2u);
    // With the window hidden the counting starts at the screen's own buttons, and s100 at x 100
    // comes before s300 although the file lists it later.
    EXPECT_EQ(screenCars[0]->getName(), "s100");
}

TEST_F(ScriptRunnerTest, NodesOutsideAClipAreNotVisible)
{
    eng::ClipNode* clip = eng::ClipNode::create(eng::Rect(0, 0, 200, 200));
    // The clip now spans x 700 to 900. The tile at 100 lands at 800, inside it; the one at 300
    // lands at 1000, still on the 1136 wide screen, so only the clip can hide it.
    clip->setPosition(eng::Vec2(700, 100));
    for (float x : {100.0f, 300.0f})
    {
        eng::Node* tile = eng::Node::create();
        tile->setName("tile");
        tile->setPosition(eng::Vec2(x, 100.0f));
        clip->addChild(tile);
    }
    m_screen->addChild(clip);
    const std::vector<eng::Node*> tiles = eng::findVisibleNodes("tile");
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_FLOAT_EQ(eng::nodeWorldCentre(*tiles[0]).x, 800.0f);
}

TEST_F(ScriptRunnerTest, TapWaitsInGameTimeForItsNodeAndTapQuestionSkips)
{
    m_screen->m_pPlayButton->setVisible(false);
    // Shows the button after 2 s of game time, while the script's last tap is already waiting for
    // it. This is well within the 5 s a tap waits before it fails.
    m_screen->scheduleOnce(
        "show", [this](float) { m_screen->m_pPlayButton->setVisible(true); }, 2.0f);
    const double took = timed("tap? playBtn\n"
                              "tap? ghost\n"
                              "tap playBtn\n");
    EXPECT_EQ(m_screen->pressed, std::vector<std::string>{"play"}) << "tap? skipped the hidden button";
    EXPECT_GT(took, 2.0);
    // The upper bound shows that neither "tap?" waited: a single 5 s wait for the ghost would go
    // far past it.
    EXPECT_LT(took, 2.2);
}

TEST_F(ScriptRunnerTest, AFailingStepStopsTheRunWithItsLine)
{
    struct Case
    {
        const char* script;
        const char* error;
        double seconds; ///< game time it takes to fail
    };
    const Case cases[] = {
        {"tap playBtn\n# then\n\ntap ghost\ntap playBtn\n", "script line 4: no visible node ghost after 5 s",
         5.0},
        {"tap onCarBtnClicked 6",
         "script line 1: no visible node onCarBtnClicked number 6 (5 visible) after 5 s", 5.0},
        {"wait 0.5\nexpect offscreen", "script line 2: expected a visible node offscreen after 5 s", 5.5},
        {"key f11 press", "script line 1: key f11 does nothing on this host", 0.0},
        {"print\nscreenshot shot.png", "script line 2: cannot save the screenshot shot.png", 0.0},
    };
    for (const Case& c : cases)
    {
        m_screen->pressed.clear();
        const double start = gameTime();
        const eng::ScriptResult result = play(c.script);
        EXPECT_EQ(result.status, Status::Failed) << c.script;
        EXPECT_EQ(result.error, c.error) << c.script;
        // The tolerance leaves room for the frames run between steps and for the tap itself.
        EXPECT_NEAR(gameTime() - start, c.seconds, 0.1) << c.script;
        // Only the first script presses anything before it fails. Its last line would press the
        // play button a second time.
        EXPECT_LE(m_screen->pressed.size(), 1u) << "nothing after the failing step runs: " << c.script;
    }
}

TEST_F(ScriptRunnerTest, ABadLineFailsBeforeAnythingRuns)
{
    struct Case
    {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"tap playBtn\ntapp playBtn", "script line 2: unknown step \"tapp\""},
        {"# waits\n\nwait soon", "script line 3: wait takes SECONDS (a number, not negative)"},
        {"wait -1", "script line 1: wait takes SECONDS (a number, not negative)"},
        {"tap onCarBtnClicked 0", "script line 1: \"0\" is not a count from 1"},
        {"expect logo 1.5", "script line 1: \"1.5\" is not a count from 1"},
        {"key jump press", "script line 1: unknown key \"jump\" (back, menu, right, left, f11, f12)"},
        {"key back hold", "script line 1: key takes down, up or press, not \"hold\""},
        {"drag 1 2 3 4", "script line 1: wrong arguments for drag"},
        {"drag 1 2 3 four 1",
         "script line 1: drag takes X1 Y1 X2 Y2 SECONDS (numbers, SECONDS not negative)"},
        {"print now", "script line 1: wrong arguments for print"},
        {"tap", "script line 1: wrong arguments for tap"},
        {"screenshot", "script line 1: wrong arguments for screenshot"},
    };
    for (const Case& c : cases)
    {
        const double start = gameTime();
        const eng::ScriptResult result = play(c.script);
        EXPECT_EQ(result.status, Status::Failed) << c.script;
        EXPECT_EQ(result.error, c.error) << c.script;
        // Compared exactly, because game time is a frame count times a constant and an unchanged
        // count gives the same number.
        EXPECT_EQ(gameTime(), start) << "no frame ran: " << c.script;
    }
    // Nothing clears the list between cases, so this covers all of them together.
    EXPECT_TRUE(m_screen->pressed.empty());
}

TEST_F(ScriptRunnerTest, WaitsRunGameTimeAndStepsHaveAFrameBetween)
{
    EXPECT_NEAR(timed("wait 1.5"), 1.5, 1e-3);
    EXPECT_NEAR(timed("wait 0"), 0.0, 1e-9);
    // Three steps, two frames between them; the comment and blank lines are no steps.
    EXPECT_NEAR(timed("print # state\n\n   \nprint\n# end\nprint"), 2 * eng::TestHost::kFrameTime, 1e-6);
}

TEST_F(ScriptRunnerTest, TapsAtPointsAndDragsFrameByFrame)
{
    // Two numbers after tap are a point on the screen; a name with a number, as in the counting
    // test, is a node and its count. The point 50, 600 has no button on it, so the sheet gets the
    // touch.
    ASSERT_EQ(play("tap 50 600\ndrag 100 250 500 250 0.5").status, Status::Finished);
    ASSERT_EQ(m_sheet->began.size(), 2u);
    EXPECT_EQ(m_sheet->began[0], eng::Vec2(50, 600));
    EXPECT_EQ(m_sheet->began[1], eng::Vec2(100, 250));
    ASSERT_EQ(m_sheet->ended.size(), 2u);
    EXPECT_EQ(m_sheet->ended[1], eng::Vec2(500, 250));
    // One move a frame for half a second, each further along.
    ASSERT_GE(m_sheet->moved.size(), 29u);
    // Half a second gives about 30 moves; one more or less is accepted for rounding at the ends.
    ASSERT_LE(m_sheet->moved.size(), 31u);
    for (size_t i = 1; i < m_sheet->moved.size(); ++i)
    {
        EXPECT_GT(m_sheet->moved[i].x, m_sheet->moved[i - 1].x);
    }
    // The last move reaches the end point itself, so the touch does not jump when it is let go.
    EXPECT_EQ(m_sheet->moved.back(), eng::Vec2(500, 250));
}

TEST_F(ScriptRunnerTest, KeysGoWhereTheKeyboardsWould)
{
    // The back key goes to the window, while the right key becomes a touch on the right side of
    // the screen. With no "up" in this script, that touch is still held when the script ends.
    ASSERT_EQ(play("key back press\nkey right down\nwait 0.2").status, Status::Finished);
    EXPECT_EQ(m_window->backPresses, 1);
    ASSERT_EQ(m_sheet->began.size(), 1u);
    EXPECT_EQ(m_sheet->began[0], eng::Vec2(1136 * eng::kRightSideX, 320));
    EXPECT_TRUE(m_sheet->ended.empty()) << "held until let go";
    ASSERT_EQ(play("key right up\nkey left press").status, Status::Finished);
    // The sheet's lists carry over from the first script. The left press adds the second touch;
    // the two ends are the right key let go and the left key's own release.
    ASSERT_EQ(m_sheet->began.size(), 2u);
    EXPECT_EQ(m_sheet->began[1], eng::Vec2(1136 * eng::kLeftSideX, 320));
    EXPECT_EQ(m_sheet->ended.size(), 2u);
}

TEST_F(ScriptRunnerTest, PrintWritesTheHostsStateLine)
{
    int asked = 0;
    // Numbers its own calls, so the output shows that the host asks again for each print and
    // writes each answer on a line of its own.
    m_host.setStateDescriber([&] { return "{\"screen\":\"x\",\"n\":" + std::to_string(++asked) + "}"; });
    ASSERT_EQ(play("print\nprint").status, Status::Finished);
    EXPECT_EQ(m_out.str(), "{\"screen\":\"x\",\"n\":1}\n{\"screen\":\"x\",\"n\":2}\n");
}

TEST_F(ScriptRunnerTest, TypesIntoTheBoxATapStartedEditing)
{
    eng::EditBox* box = eng::EditBox::create(eng::Size(300, 60));
    box->setName("nameBox");
    box->setPosition(eng::Vec2(568, 200));
    // "Al ba" takes 5 of the 8 places, so only "Bru" of the second text still fits. Had the two
    // blanks before the comment been kept, just one letter would have.
    box->setMaxLength(8);
    m_screen->addChild(box);

    const eng::ScriptResult early = play("print\ntype Alba");
    EXPECT_EQ(early.status, Status::Failed);
    EXPECT_EQ(early.error,
              "script line 2: no edit box is being edited to type \"Alba\" into (tap one first)");

    // Blanks inside the text are kept, the comment is not; the box's own limit still holds.
    ASSERT_EQ(play("tap nameBox\ntype  Al ba  # a name\ntype Bruno Carlos").status, Status::Finished)
        << box->getText();
    EXPECT_EQ(box->getText(), "Al baBru");
    // A tap elsewhere ends editing: nothing more goes in.
    EXPECT_EQ(play("tap 50 600\ntype x").status, Status::Failed);
    EXPECT_EQ(box->getText(), "Al baBru");

    std::string error;
    // Parsing alone is enough here: a type step without text is refused before there is any box to
    // look for.
    EXPECT_FALSE(eng::ScriptRunner::parse("type", error));
    EXPECT_EQ(error, "script line 1: wrong arguments for type");
}

TEST(SceneNames, ANestedFilesRootKeepsTheMemberNameItIsBoundUnderAndItsClass)
{
    testsupport::TempDir dir;
    testsupport::ScopedSearchPaths paths({dir.string()});
    eng::TestHost host;
    testsupport::writeFile(dir / "booth.ccbi", R"({ "format": "scene", "version": 1,
      "root": { "type": "node", "class": "BoothNode", "children": [
        { "type": "menu", "children": [ { "type": "menuItemImage", "normal": "none.png",
          "selector": "onBuyBtnClicked" } ] } ] } })");
    testsupport::LogCapture log; // the missing picture and the unknown class are logged
    // Read with the default loaders and no class of our own, so nothing knows BoothNode or has a
    // place for m_pBoothNode or onBuyBtnClicked. The names must still be recorded on the nodes,
    // since scripts find nodes by them.
    eng::Node* root = eng::SceneReader::create()->readNodeGraphFromString(
        R"({ "format": "scene", "version": 1, "root": { "type": "layer", "children": [
          { "type": "sceneFile", "file": "booth.ccbi", "member": "m_pBoothNode" } ] } })",
        "outer.ccbi");
    ASSERT_NE(root, nullptr);
    // The nested file's root stands where the "sceneFile" entry was, so one node carries both the
    // outer entry's member name and the inner file's class name.
    eng::Node* booth = root->getChildren().at(0);
    EXPECT_EQ(booth->getBindingName(), "m_pBoothNode") << "recorded although no target took it";
    EXPECT_EQ(booth->getSceneClassName(), "BoothNode");
    // The way down is booth, its menu, then the menu's only item.
    const auto* item = dynamic_cast<eng::MenuItem*>(booth->getChildren().at(0)->getChildren().at(0));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getSelectorName(), "onBuyBtnClicked") << "recorded although nothing resolved it";
}

} // namespace
