/*
 * Runs overlays, popup windows and a balance screen inside a test host and checks which node gets
 * a touch, what a window reports and what the labels show. A full-screen counting button lies
 * below the overlays, so a touch that gets through them shows in screenPresses. The popup tests
 * load a small scene file whose names are bound to a test subclass, and follow a tap through the
 * window's handlers to a listener. The balance tests work on a database file in a temporary folder
 * and reopen it to see what was saved.
 */
#include "base/RefPtr.h"
#include "scene/PopWindow.h"
#include "core/Director.h"
#include "data/LocalLoader.h"
#include "node/Label.h"
#include "node/LayerColor.h"
#include "node/Menu.h"
#include "node/MenuItem.h"
#include "node/Scene.h"
#include "node/Sprite.h"
#include "platform/FileUtils.h"
#include "render/Texture2D.h"
#include "render/TextureCache.h"
#include "save/DBHandler.h"
#include "scene/BasicLayer.h"
#include "scene/LoadingLayer.h"
#include "scenefile/SceneBindings.h"
#include "testing/TestHost.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace eng;

namespace
{

/// A running scene whose whole screen is one button that counts its presses.
class ScreenFixture : public ::testing::Test
{
protected:
    // As a base class member it is built before, and destroyed after, the members that derived
    // fixtures add.
    TestHost host;
    int screenPresses = 0;

    void SetUp() override
    {
        host.runScene(Scene::create());
        MenuItem* button = MenuItem::create([this](Ref*) { ++screenPresses; });
        // Anchor and menu position are both zero, so the button's area runs from the origin to
        // (1136, 640) and a tap at any point used here can hit it.
        button->setAnchorPoint(Vec2());
        button->setContentSize(Size(1136.0f, 640.0f));
        Menu* menu = Menu::create({button});
        menu->setPosition(Vec2());
        host.getRunningScene()->addChild(menu);
        host.runFrames(1);
    }

    void add(Node* node)
    {
        // Order 10 puts the node above the menu, which was added without an order. The frame that
        // follows lets the node settle before a test sends touches.
        host.getRunningScene()->addChild(node, 10);
        host.runFrames(1);
    }
};

using LoadingLayerTest = ScreenFixture;

TEST_F(LoadingLayerTest, TakesTheTouchesInsideItsBoundsWhileShown)
{
    LoadingLayer* overlay = LoadingLayer::create(Size(200.0f, 100.0f), true);
    overlay->setPosition(Vec2(300.0f, 200.0f));
    add(overlay);

    // The overlay spans 300 to 500 across and 200 to 300 up. The first two taps fall inside, the
    // second one unit from the far corner; the next two miss it on the left and above, and reach
    // the button.
    host.tap(Vec2(350.0f, 250.0f));
    host.tap(Vec2(499.0f, 299.0f));
    EXPECT_EQ(screenPresses, 0);
    host.tap(Vec2(100.0f, 250.0f));
    host.tap(Vec2(350.0f, 320.0f));
    EXPECT_EQ(screenPresses, 2);

    // Hidden, the overlay is still in the scene but no longer takes touches, so a tap at a spot it
    // blocked before raises the count to 3.
    overlay->setVisible(false);
    host.tap(Vec2(350.0f, 250.0f));
    EXPECT_EQ(screenPresses, 3);
}

TEST_F(LoadingLayerTest, TurnsItsSpinnerByAnEighthEveryTwentiethOfASecond)
{
    LoadingLayer* overlay = LoadingLayer::create(Size(200.0f, 100.0f), false);
    add(overlay);
    Sprite* spinner = overlay->getSpinner();
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->getPosition(), Vec2(100.0f, 50.0f));

    // Steps of 45 degrees, three frames of 1/60 s apart, never in between.
    std::vector<float> turns;
    float last = spinner->getRotation();
    int lastFrame = 0;
    std::vector<int> gaps;
    for (int frame = 1; frame <= 60; ++frame)
    {
        host.runFrames(1);
        if (spinner->getRotation() != last)
        {
            float turn = spinner->getRotation() - last;
            // The angle wraps at a full circle: going from 315 to 0 gives -315, and adding 360
            // turns that back into 45.
            turns.push_back(turn < 0.0f ? turn + 360.0f : turn);
            gaps.push_back(frame - lastFrame);
            last = spinner->getRotation();
            lastFrame = frame;
        }
    }
    // Sixty frames hold 20 steps of three frames. If the first step comes one frame late, at frame
    // 4, the nineteenth falls on frame 58 and the count is 19.
    ASSERT_GE(turns.size(), 19u);
    ASSERT_LE(turns.size(), 20u);
    for (size_t i = 0; i < turns.size(); ++i)
    {
        EXPECT_FLOAT_EQ(turns[i], 45.0f) << i;
        // The first gap is counted from the start of the loop rather than from a turn, so it may
        // differ from 3 and is left out.
        if (i > 0)
        {
            EXPECT_EQ(gaps[i], 3) << i;
        }
    }
    EXPECT_GE(spinner->getRotation(), 0.0f);
    EXPECT_LT(spinner->getRotation(), 360.0f);
}

TEST_F(LoadingLayerTest, DimsWithBlackAtAlpha160OnlyWhenAsked)
{
    LoadingLayer* dimmed = LoadingLayer::create(Size(300.0f, 200.0f), true);
    ASSERT_NE(dimmed->getBackground(), nullptr);
    EXPECT_EQ(dimmed->getBackground()->getOpacity(), 160);
    EXPECT_EQ(dimmed->getBackground()->getColor(), Color3B::black());
    EXPECT_EQ(dimmed->getBackground()->getContentSize(), Size(300.0f, 200.0f));
    // Without dimming there is no background node at all, so a caller has to expect null.
    EXPECT_EQ(LoadingLayer::create(Size(300.0f, 200.0f), false)->getBackground(), nullptr);
}

/// A window of the pattern: one label filled on entry, the two standard buttons.
class TestPopWindow : public PopWindow,
                      public eng::BoundSelectors<TestPopWindow>,
                      public eng::BoundMembers<TestPopWindow>
{
public:
    /// Who was told of the confirm, and whether the window still had a parent then.
    struct Listener
    {
        int confirms = 0;
        // Starts as true, so that a false found after a confirm can only have been written by
        // notifyConfirm.
        bool windowHadParent = true;
    };

    static TestPopWindow* create() { return eng::createAutoreleased<TestPopWindow>(); }
    static TestPopWindow* node(Listener* listener);
    static const eng::SelectorTable<TestPopWindow>& sceneSelectors();
    static const eng::MemberTable<TestPopWindow>& sceneMembers();

    // Filled through the member table when the scene file is loaded; a window made by create()
    // alone has no label here.
    eng::RefPtr<Label> m_pTitleLabel;
    int fills = 0;

protected:
    // Uses the label without a null check, so the scene file must bind m_pTitleLabel. The text set
    // here is a lookup key that the window translates afterwards.
    void fillContent() override
    {
        ++fills;
        m_pTitleLabel->setString("Sell this car?");
    }
    // Records whether the window is still attached at the moment of the call, which shows the
    // order of closing and telling. It needs the listener that node() sets.
    void notifyConfirm() override
    {
        ++m_pListener->confirms;
        m_pListener->windowHadParent = getParent() != nullptr;
    }

private:
    // Not owned: the listener has to live for as long as the window can be confirmed.
    Listener* m_pListener = nullptr;
};
ENG_NODE_LOADER(TestPopWindow);

// The quoted names must equal the "member" and "selector" values in kWindowFile, since the scene
// file refers to the label and the handlers by these strings.
ENG_SCENE_MEMBERS(TestPopWindow, {"m_pTitleLabel", &TestPopWindow::m_pTitleLabel})
ENG_SCENE_SELECTORS(TestPopWindow, {"onCancelBtnClicked", &TestPopWindow::onCancelBtnClicked},
                    {"onConfirmBtnClicked", &TestPopWindow::onConfirmBtnClicked})

TestPopWindow* TestPopWindow::node(Listener* listener)
{
    auto* window =
        loadWindow<TestPopWindow>("TestPopWindow", TestPopWindowLoader::loader(), "test_window.ccbi");
    // A failed load gives null, which is passed on to the caller. Otherwise the listener is set
    // before the window enters a scene, so no button can be pressed without one.
    if (window)
    {
        window->m_pListener = listener;
    }
    return window;
}

/// Buttons of 100 x 60 at (300, 300) (cancel) and (700, 300) (confirm), centred.
constexpr const char* kWindowFile = R"({
  "format": "scene", "version": 1,
  "root": { "type": "layer", "class": "TestPopWindow", "children": [
    { "type": "label", "text": "", "fontSize": 30, "member": "m_pTitleLabel", "position": [568, 500] },
    { "type": "menu", "children": [
      { "type": "menuItemImage", "normal": "test/window_button.png", "position": [300, 300],
        "selector": "onCancelBtnClicked" },
      { "type": "menuItemImage", "normal": "test/window_button.png", "position": [700, 300],
        "selector": "onConfirmBtnClicked" } ] } ] }
})";

class PopWindowTest : public ScreenFixture
{
protected:
    // The buttons cover 250 to 350 and 650 to 750 across, and 270 to 330 up. kBeside at (500, 100)
    // is therefore on neither of them, yet still over the full-screen button.
    static constexpr Vec2 kCancel{300.0f, 300.0f};
    static constexpr Vec2 kConfirm{700.0f, 300.0f};
    static constexpr Vec2 kBeside{500.0f, 100.0f};

    // Declared before searchPaths and so destroyed after it: the folder is still there when the
    // search paths object goes.
    testsupport::TempDir dir;
    testsupport::ScopedSearchPaths searchPaths;
    TestPopWindow::Listener listener;

    void SetUp() override
    {
        ScreenFixture::SetUp();
        testsupport::writeFile(dir / "test_window.ccbi", kWindowFile);
        FileUtils::getInstance()->addSearchPath(dir.string() + "/", true);
        // Cached under the very name the scene file asks for, so no image file is needed. Its 100
        // x 60 pixels of four bytes each give the buttons their size.
        Director::getInstance()->getTextureCache()->addTexture(
            "test/window_button.png",
            Texture2D::createWithPixels(std::vector<uint8_t>(100 * 60 * 4, 255), 100, 60));
        LocalLoader::getInstance()->setCurrentLanguage(LocalLoader::kEnglish);
        LocalLoader::getInstance()->loadLanguage(LocalLoader::kEnglish, {"Sell this car? = Really sell it?"});
    }

    void TearDown() override
    {
        // The language loader is shared by the whole process, so the test's translation is cleared
        // before another test can see it.
        LocalLoader::getInstance()->loadLanguage(LocalLoader::kEnglish, {});
    }

    TestPopWindow* open()
    {
        TestPopWindow* window = TestPopWindow::node(&listener);
        // A function that returns a value cannot use ASSERT_NE, so this only records the failure,
        // and callers check for null again before using the window.
        EXPECT_NE(window, nullptr);
        if (window)
        {
            add(window);
        }
        return window;
    }
};

TEST_F(PopWindowTest, FillsAndLocalisesOnEntry)
{
    TestPopWindow* window = open();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->m_pTitleLabel, nullptr);
    EXPECT_EQ(window->fills, 1);
    // The key from fillContent has been replaced by its translation, and the size of 30 from the
    // scene file has become 24.
    EXPECT_EQ(window->m_pTitleLabel->getString(), "Really sell it?");
    EXPECT_FLOAT_EQ(window->m_pTitleLabel->getFontSize(), 24.0f);
}

TEST_F(PopWindowTest, SwallowsEveryTouchWhileItsButtonsStayUsable)
{
    TestPopWindow* window = open();
    ASSERT_NE(window, nullptr);
    // Closing detaches the window, which may drop the last reference to it. This one keeps it
    // alive for the getParent check after the cancel.
    eng::RefPtr<TestPopWindow> keep(window);

    host.tap(kBeside);
    host.tap(Vec2(5.0f, 5.0f));
    EXPECT_EQ(screenPresses, 0);
    // A tap beside the buttons is swallowed but is no answer, so the window stays open.
    EXPECT_EQ(window->getParent(), host.getRunningScene());

    // A drag from a button to beside it presses nothing; the screen below still sees nothing.
    host.touchDown(1, kConfirm);
    host.touchMove(1, kBeside);
    host.touchUp(1, kBeside);
    EXPECT_EQ(listener.confirms, 0);
    EXPECT_EQ(screenPresses, 0);

    // Cancel closes the window just as confirm does, but the listener hears nothing.
    host.tap(kCancel);
    EXPECT_EQ(window->getParent(), nullptr);
    EXPECT_EQ(listener.confirms, 0);

    // Gone, it blocks nothing.
    host.runFrames(1);
    host.tap(kBeside);
    EXPECT_EQ(screenPresses, 1);
}

TEST_F(PopWindowTest, ConfirmClosesTheWindowAndThenTellsTheListener)
{
    TestPopWindow* window = open();
    ASSERT_NE(window, nullptr);
    host.tap(kConfirm);
    EXPECT_EQ(listener.confirms, 1);
    EXPECT_FALSE(listener.windowHadParent);
    // Searches the scene by class instead of using the pointer, because no reference was kept and
    // the closed window may be gone.
    EXPECT_TRUE(host.findNodesOfClass<TestPopWindow>().empty());
    host.runFrames(1);
    // The same spot now belongs to the screen button again: screenPresses goes up while confirms
    // stays at 1.
    host.tap(kConfirm);
    EXPECT_EQ(listener.confirms, 1);
    EXPECT_EQ(screenPresses, 1);
}

TEST_F(PopWindowTest, OnlyTheFirstAnswerCounts)
{
    // A window answered once ignores a late second answer (a queued key, a second button
    // event): the listener would otherwise spend twice.
    TestPopWindow* window = open();
    ASSERT_NE(window, nullptr);
    // The first confirm detaches the window, and the two calls after it still need a live object.
    const eng::RefPtr<TestPopWindow> keep(window);
    window->onConfirmBtnClicked(nullptr);
    window->onConfirmBtnClicked(nullptr);
    window->onCancelBtnClicked(nullptr);
    EXPECT_EQ(listener.confirms, 1);
    EXPECT_TRUE(window->isAnswered());
}

TEST_F(PopWindowTest, AWindowOverAWindowTakesTheTouchesFirst)
{
    TestPopWindow* below = open();
    ASSERT_NE(below, nullptr);
    TestPopWindow::Listener upperListener;
    // Held by a reference so that its parent can be checked after it closes. Both windows have
    // their confirm button at the same place, so one tap shows which of them comes first.
    eng::RefPtr<TestPopWindow> above(TestPopWindow::node(&upperListener));
    ASSERT_NE(above, nullptr);
    below->addChild(above);
    host.runFrames(1);

    host.tap(kConfirm);
    EXPECT_EQ(upperListener.confirms, 1);
    EXPECT_EQ(listener.confirms, 0);
    EXPECT_EQ(above->getParent(), nullptr);
    host.runFrames(1);
    // Only the upper window closed. The lower one is still open and takes this second tap.
    host.tap(kConfirm);
    EXPECT_EQ(listener.confirms, 1);
}

TEST_F(PopWindowTest, AMissingSceneFileGivesNoWindow)
{
    // SetUp wrote this file, so removing it leaves the loader with nothing to read, and node()
    // must return null.
    std::filesystem::remove(dir / "test_window.ccbi");
    EXPECT_EQ(TestPopWindow::node(&listener), nullptr);
}

/// A coin-and-gem screen whose labels are made in code.
class TestScreen : public BasicLayer
{
public:
    static TestScreen* create() { return eng::createAutoreleased<TestScreen>(); }
    // The labels are members of the base class and are set before its init runs, so that it does
    // not meet null labels.
    bool init() override
    {
        m_pCoinLabel = Label::create("", "", 20.0f);
        m_pGemLabel = Label::create("", "", 20.0f);
        return BasicLayer::init();
    }
    Label* coins() const { return m_pCoinLabel.get(); }
    Label* gems() const { return m_pGemLabel.get(); }
};

class BasicLayerTest : public ::testing::Test
{
protected:
    TestHost host;
    testsupport::TempDir dir;

    void SetUp() override
    {
        // The database has to be open before the user record is touched; an assertion that fails
        // in SetUp keeps the test body from running.
        ASSERT_TRUE(reopen());
        // A reference to the handler's own record: the fields are changed in place, and updateUser
        // then saves them.
        UserInfo_DB& user = db()->getUserInfo();
        user.coin = 120;
        user.gem = 7;
        ASSERT_TRUE(db()->updateUser(user));
        host.runScene(Scene::create());
    }
    // Runs before the fixture's members are destroyed, so the database is closed by the time its
    // temporary folder is removed.
    void TearDown() override { db()->close(); }

    static DBHandler* db() { return DBHandler::getInstance(); }
    // Uses the same path on each call, so a call in the middle of a test reads back what reached
    // the file.
    bool reopen() { return db()->initWithFile((dir / DBHandler::kFileName).string(), ""); }
};

TEST_F(BasicLayerTest, ShowsTheSavedBalancesOnEntry)
{
    TestScreen* screen = TestScreen::create();
    host.getRunningScene()->addChild(screen);
    // No frame is run first: adding a node to a running scene makes it enter at once, and the
    // labels are filled by then.
    EXPECT_EQ(screen->coins()->getString(), "120");
    EXPECT_EQ(screen->gems()->getString(), "7");
}

TEST_F(BasicLayerTest, TheDayBonusPaysFiftyGemsOncePerRow)
{
    TestScreen* screen = TestScreen::create();
    host.getRunningScene()->addChild(screen);

    // No row yet: nothing to claim.
    screen->onDayBonusConfirm();
    EXPECT_EQ(db()->getUserRealGems(), 7);

    DayBonus_DB today;
    today.id = 1;
    today.bonusDayNet = 20454;
    ASSERT_TRUE(db()->updateDayBonus(today));
    screen->onDayBonusConfirm();
    // The saved 7 gems plus the bonus of 50 make 57, and the label follows without the screen
    // entering again.
    EXPECT_EQ(db()->getUserRealGems(), 57);
    EXPECT_EQ(screen->gems()->getString(), "57");
    // The row is now marked as claimed, so a second confirm pays nothing.
    screen->onDayBonusConfirm();
    EXPECT_EQ(db()->getUserRealGems(), 57);

    // Both the player and the claimed row were saved.
    ASSERT_TRUE(reopen());
    EXPECT_EQ(db()->getUserRealGems(), 57);
    EXPECT_EQ(db()->getUserRealCoins(), 120);
    EXPECT_TRUE(db()->queryLastDayBonus().claimed);

    // The next day's row can be claimed again.
    DayBonus_DB tomorrow;
    tomorrow.id = 2;
    tomorrow.bonusDayNet = 20455;
    ASSERT_TRUE(db()->updateDayBonus(tomorrow));
    screen->onDayBonusConfirm();
    // The new row is unclaimed and has become the last one, so another 50 is added to 57.
    EXPECT_EQ(db()->getUserRealGems(), 107);
}

} // namespace
