/*
 * Feeds made-up fingers and back keys through the engine's input classes and checks who hears
 * them, in what order, and who is left out. The first half drives a bare dispatcher with recorders
 * that append to one shared log, so a single comparison covers both the calls and their order. The
 * second half runs a scene in a test host and taps real menus and layers, whose registration
 * follows the scene tree. Many tests change the dispatcher or the tree from inside a callback,
 * since a button that closes its own window does just that.
 */
#include "base/Ref.h"
#include "core/Director.h"
#include "core/KeypadDispatcher.h"
#include "core/TouchDispatcher.h"
#include "core/TouchInput.h"
#include "node/Layer.h"
#include "node/LayerColor.h"
#include "node/Menu.h"
#include "node/MenuItem.h"
#include "node/Scene.h"
#include "render/NullRenderer.h"
#include "testing/TestHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace eng;

namespace
{

using Phase = TouchDispatcher::Phase;
using Log = std::vector<std::string>;

/// A handler that writes "name:phase" for every call it gets and claims as told.
class Recorder : public TargetedTouchDelegate, public StandardTouchDelegate
{
public:
    // The log is held by reference and shared between recorders, so calls to different handlers
    // end up interleaved in the order they happened. It has to outlive the recorder.
    Recorder(std::string name, Log& log, bool claims = true) : m_name(std::move(name)), m_log(log), m_claims(claims) {}

    bool ccTouchBegan(Touch* touch, Event*) override
    {
        note("began");
        // The hook runs after the note, so whatever it sets off is logged behind this handler's
        // own entry.
        if (onBegan)
        {
            onBegan(touch);
        }
        return claimWhen ? claimWhen(touch) : m_claims;
    }
    void ccTouchMoved(Touch* touch, Event*) override
    {
        note("moved");
        if (onMoved)
        {
            // ClaimTouchCancelsEveryOtherClaimant depends on this place after the note: its hook
            // cancels the button, and "button:cancelled" must follow "scroll:moved".
            onMoved(touch);
        }
    }
    void ccTouchEnded(Touch*, Event*) override { note("ended"); }
    void ccTouchCancelled(Touch*, Event*) override { note("cancelled"); }
    void ccTouchesBegan(const std::vector<Touch*>& touches, Event*) override { noteAll("Began", touches); }
    void ccTouchesMoved(const std::vector<Touch*>& touches, Event*) override { noteAll("Moved", touches); }
    void ccTouchesEnded(const std::vector<Touch*>& touches, Event*) override { noteAll("Ended", touches); }

    std::function<void(Touch*)> onBegan;
    /// Overrides the fixed answer to `ccTouchBegan` when set.
    std::function<bool(Touch*)> claimWhen;
    std::function<void(Touch*)> onMoved;

private:
    void note(const char* phase) { m_log.push_back(m_name + ":" + phase); }
    void noteAll(const char* phase, const std::vector<Touch*>& touches)
    {
        // The count shows how many touches came in one call: a recorder "std" given one new touch
        // writes "std:touchesBeganx1".
        m_log.push_back(m_name + ":touches" + phase + "x" + std::to_string(touches.size()));
    }

    std::string m_name;
    Log& m_log;
    bool m_claims;
};

/// A dispatcher fed through the same input path the hosts use.
class DispatcherTest : public ::testing::Test
{
protected:
    TouchDispatcher dispatcher;
    TouchInput input{&dispatcher};
    Log log;

    // Down and up share one position, so a tap never produces a move entry.
    void tap(int id = 1, const Vec2& at = Vec2(10.0f, 10.0f))
    {
        input.touchDown(id, at);
        input.touchUp(id, at);
    }
};

// All four refuse the touch, so none can hide it and the log shows the full asking order. By
// priority b (-10) leads and d (5) is last; between a and c, both at 0, the later added c goes
// first.
TEST_F(DispatcherTest, AsksByAscendingPriorityAndNewestFirstAmongEquals)
{
    Recorder a("a", log, false), b("b", log, false), c("c", log, false), d("d", log, false);
    dispatcher.addTargetedDelegate(&a, 0, false);
    dispatcher.addTargetedDelegate(&b, -10, false);
    dispatcher.addTargetedDelegate(&c, 0, false);
    dispatcher.addTargetedDelegate(&d, 5, false);

    input.touchDown(1, Vec2());
    EXPECT_EQ(log, (Log{"b:began", "c:began", "a:began", "d:began"}));

    // A moved handler keeps the age it was added with: a (older) comes after b at -10.
    log.clear();
    dispatcher.setPriority(-10, &a);
    dispatcher.setPriority(-20, &d);
    // The first finger is still down, so this one needs another id. By now d is at -20, b and a
    // share -10, and c remains at 0.
    input.touchDown(2, Vec2());
    EXPECT_EQ(log, (Log{"d:began", "b:began", "a:began", "c:began"}));
}

// The same press and release runs against three kinds of first handler. The last case matters
// most: the swallow flag has no effect on a touch its owner refused, so the second handler and the
// standard one still hear it, while the refuser gets no end.
TEST_F(DispatcherTest, OnlyAClaimingSwallowerHidesTheTouchFromLaterHandlers)
{
    struct Case
    {
        const char* name;
        bool firstClaims;
        bool firstSwallows;
        Log expected;
    };
    const Case cases[] = {
        {"claims and swallows", true, true, {"first:began", "first:ended"}},
        {"claims, lets through", true, false,
         {"first:began", "second:began", "std:touchesBeganx1", "first:ended", "second:ended", "std:touchesEndedx1"}},
        {"refuses, would swallow", false, true,
         {"first:began", "second:began", "std:touchesBeganx1", "second:ended", "std:touchesEndedx1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new dispatcher for each case keeps registrations of the previous case's recorders,
        // which are gone by then, out of this one.
        TouchDispatcher local;
        TouchInput localInput(&local);
        Log got;
        Recorder first("first", got, c.firstClaims), second("second", got, true), standard("std", got);
        local.addStandardDelegate(&standard, -100); // standard handlers always come after targeted ones
        // The second handler is added before the first, so the expected order can come only from
        // the priorities, -1 before 0, and not from the order of adding.
        local.addTargetedDelegate(&second, 0, false);
        local.addTargetedDelegate(&first, -1, c.firstSwallows);
        localInput.touchDown(1, Vec2());
        localInput.touchUp(1, Vec2());
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(DispatcherTest, MovesAndEndsGoOnlyToTheHandlerThatClaimedThatTouch)
{
    Recorder picky("picky", log, false), taker("taker", log, true);
    dispatcher.addTargetedDelegate(&picky, -1, false);
    dispatcher.addTargetedDelegate(&taker, 0, true);
    input.touchDown(1, Vec2(1.0f, 1.0f));
    input.touchMove(1, Vec2(2.0f, 2.0f));
    input.touchUp(1, Vec2(3.0f, 3.0f));
    EXPECT_EQ(log, (Log{"picky:began", "taker:began", "taker:moved", "taker:ended"}));

    // Two fingers: a handler that claimed only the first hears nothing of the second.
    log.clear();
    // With both fingers down, taker is asked about each but accepts only id 1. The move and the up
    // of finger 2 therefore leave no entry, and the single "taker:moved" comes from finger 1.
    taker.claimWhen = [](Touch* touch) { return touch->getID() == 1; };
    input.touchDown(1, Vec2());
    input.touchDown(2, Vec2());
    input.touchMove(2, Vec2(5.0f, 0.0f));
    input.touchMove(1, Vec2(5.0f, 0.0f));
    input.touchUp(2, Vec2());
    EXPECT_EQ(log, (Log{"picky:began", "taker:began", "picky:began", "taker:began", "taker:moved"}));
}

// Plays a list that scrolls under a button. The scroller sits one step ahead of the button and
// does not swallow, so both claim the press; when the finger has travelled far enough the scroller
// takes the touch over and the button is cancelled.
TEST_F(DispatcherTest, ClaimTouchCancelsEveryOtherClaimant)
{
    Recorder scroller("scroll", log, true), button("button", log, true), standard("std", log);
    dispatcher.addStandardDelegate(&standard, 0);
    dispatcher.addTargetedDelegate(&button, -128, true);
    dispatcher.addTargetedDelegate(&scroller, -129, false);
    scroller.onMoved = [&](Touch* touch) {
        // The distance is measured from where the finger went down, not from the last move. At 5
        // nothing happens, at 15 the claim cancels the button before it hears that move, and at 20
        // the claim is repeated without a second cancel.
        if (touch->getLocation().distance(touch->getStartLocation()) > 10.0f)
        {
            dispatcher.claimTouch(touch, &scroller);
        }
    };

    input.touchDown(1, Vec2());
    input.touchMove(1, Vec2(5.0f, 0.0f));
    input.touchMove(1, Vec2(15.0f, 0.0f));
    input.touchMove(1, Vec2(20.0f, 0.0f));
    input.touchUp(1, Vec2(20.0f, 0.0f));
    // Once the swallowing button lost the touch, nothing hides it from standard handlers.
    EXPECT_EQ(log, (Log{"scroll:began", "button:began", "scroll:moved", "button:moved", "scroll:moved",
                        "button:cancelled", "std:touchesMovedx1", "scroll:moved", "std:touchesMovedx1",
                        "scroll:ended", "std:touchesEndedx1"}));
}

// The first handler changes the list while it is being walked. The victim, next in line, is
// skipped at once, whereas the late handler is not asked about the touch under way. Queries
// already answer with the new state inside the callback.
TEST_F(DispatcherTest, HandlersAddedOrRemovedDuringADispatchChangeOnlyAfterIt)
{
    Recorder first("first", log, false), victim("victim", log, true), late("late", log, false);
    dispatcher.addTargetedDelegate(&victim, 0, false);
    dispatcher.addTargetedDelegate(&first, -1, false);
    first.onBegan = [&](Touch*) {
        dispatcher.removeDelegate(&victim);
        dispatcher.addTargetedDelegate(&late, -5, false);
        EXPECT_TRUE(dispatcher.isRegistered(&late));
        EXPECT_FALSE(dispatcher.isRegistered(&victim));
    };
    tap(1);
    EXPECT_EQ(log, (Log{"first:began"}));

    log.clear();
    // Without this reset the second tap would repeat the removal and the adding. Now both
    // remaining handlers are asked, late at -5 before first at -1.
    first.onBegan = nullptr;
    tap(2);
    EXPECT_EQ(log, (Log{"late:began", "first:began"}));
}

// Both handlers hold the touch when the remover, served first, empties the dispatcher. Neither
// hears anything after that, not even the end, and the fresh handler gets nothing either because
// it never claimed this touch. Its registration still survives the clearing that came just before
// it.
TEST_F(DispatcherTest, AClaimantRemovedMidTouchGetsNothingMoreAndRemoveAllCanBeFollowedByAdds)
{
    Recorder remover("remover", log, true), claimant("claimant", log, true), fresh("fresh", log, false);
    dispatcher.addTargetedDelegate(&claimant, 0, false);
    dispatcher.addTargetedDelegate(&remover, -1, false);
    remover.onMoved = [&](Touch*) {
        dispatcher.removeAllDelegates();
        dispatcher.addTargetedDelegate(&fresh, 0, false);
    };
    input.touchDown(1, Vec2());
    input.touchMove(1, Vec2(1.0f, 0.0f));
    input.touchUp(1, Vec2(1.0f, 0.0f));
    EXPECT_EQ(log, (Log{"remover:began", "claimant:began", "remover:moved"}));
    EXPECT_EQ(dispatcher.getDelegateCount(), 1u);
    EXPECT_TRUE(dispatcher.isRegistered(&fresh));
}

TEST_F(DispatcherTest, AnObjectWithBothInterfacesIsFoundByAnyOfItsPointers)
{
    Recorder both("both", log);
    TargetedTouchDelegate* asTargeted = &both;
    StandardTouchDelegate* asStandard = &both;
    // The two base parts of one object lie at different addresses. If they were equal, a plain
    // address comparison would pass and the checks below would prove nothing.
    ASSERT_NE(static_cast<const void*>(asTargeted), static_cast<const void*>(asStandard));

    dispatcher.addStandardDelegate(&both, 0);
    EXPECT_TRUE(dispatcher.isRegistered(asTargeted));
    // Removes through the targeted pointer what was added as a standard handler.
    dispatcher.removeDelegate(asTargeted);
    EXPECT_FALSE(dispatcher.isRegistered(&both));

    dispatcher.addTargetedDelegate(&both, 0, true);
    dispatcher.addStandardDelegate(&both, 3); // replaces, never doubles
    EXPECT_EQ(dispatcher.getDelegateCount(), 1u);
    dispatcher.removeDelegate(static_cast<const void*>(&both));
    EXPECT_EQ(dispatcher.getDelegateCount(), 0u);
}

// Follows the bookkeeping of ids. Events for an id that is not down are dropped, and a second down
// on a live id first cancels the old touch and then begins a new one. That leaves ids 1 and 2
// active, which accounts for the last two cancels in the log.
TEST_F(DispatcherTest, InputKeepsOneTouchPerIdAndCancelsWhatIsLeft)
{
    Recorder r("r", log, true);
    dispatcher.addTargetedDelegate(&r, 0, true);

    input.touchMove(7, Vec2()); // never went down
    input.touchUp(7, Vec2());
    EXPECT_TRUE(log.empty());

    input.touchDown(1, Vec2(1.0f, 2.0f));
    // Fetched before the move but read after it, so the test also shows that a move updates the
    // same object: from (1, 2) to (4, 6) gives a delta of (3, 4) and leaves the start as it was.
    Touch* touch = input.getTouch(1);
    ASSERT_NE(touch, nullptr);
    input.touchMove(1, Vec2(4.0f, 6.0f));
    EXPECT_EQ(touch->getStartLocation(), Vec2(1.0f, 2.0f));
    EXPECT_EQ(touch->getDelta(), Vec2(3.0f, 4.0f));

    input.touchDown(1, Vec2(9.0f, 9.0f)); // the up of the first was lost
    input.touchDown(2, Vec2());
    EXPECT_EQ(input.getActiveCount(), 2u);
    input.cancelAll();
    EXPECT_EQ(input.getActiveCount(), 0u);
    EXPECT_EQ(log, (Log{"r:began", "r:moved", "r:cancelled", "r:began", "r:began", "r:cancelled", "r:cancelled"}));
}

// ---------------------------------------------------------------- scenes

/// A screen-wide layer that takes every touch, as the race and the pop windows do.
class TouchLayer : public Layer
{
public:
    static TouchLayer* create(int priority)
    {
        TouchLayer* layer = createAutoreleased<TouchLayer>();
        if (layer)
        {
            layer->setTouchMode(TouchMode::OneByOne);
            layer->setTouchPriority(priority);
            layer->setTouchEnabled(true);
        }
        return layer;
    }
    bool ccTouchBegan(Touch*, Event*) override
    {
        // Counts only touches that reached this layer, so a zero proves that something ahead of it
        // swallowed them.
        ++began;
        return true;
    }
    int began = 0;
};

/// Items stand on plain nodes of the item's size, so no picture files are needed.
MenuItemSprite* makeButton(const Rect& area, int& presses, Ref** sender = nullptr)
{
    Node* picture = Node::create();
    picture->setContentSize(area.size);
    // The counter is captured by reference and must outlive the item. The sender address may be
    // null, in which case only the press is counted.
    MenuItemSprite* item = MenuItemSprite::create(picture, nullptr, [&presses, sender](Ref* from) {
        ++presses;
        if (sender)
        {
            *sender = from;
        }
    });
    // For the area at (100, 100) sized 100 by 40 this is (150, 120), the very point
    // kOnScreenButton taps.
    item->setPosition(Vec2(area.getMidX(), area.getMidY()));
    return item;
}

class SceneTouchTest : public ::testing::Test
{
protected:
    TestHost host;
    TouchInput input; // feeds the director's dispatcher, as the hosts do
    Scene* scene = nullptr;

    void SetUp() override
    {
        scene = Scene::create();
        host.runScene(scene);
    }
    // Ends fingers a test left down while the host and its scene still exist.
    void TearDown() override { input.cancelAll(); }

    void tap(const Vec2& at)
    {
        input.touchDown(1, at);
        input.touchUp(1, at);
    }
};

const Rect kWindowButton(500.0f, 300.0f, 100.0f, 40.0f);
const Rect kScreenButton(100.0f, 100.0f, 100.0f, 40.0f);
const Vec2 kOnWindowButton(550.0f, 320.0f);
const Vec2 kOnScreenButton(150.0f, 120.0f);

// The window's layer and its menu share one priority, so the tie goes to whichever registered
// later, here the menu. Touches that miss its buttons fall to the layer, which takes them before
// the screen below: two outside taps give the window 2 and the screen 0.
TEST_F(SceneTouchTest, AModalWindowTakesEveryTouchOutsideItsButtonsAndItsButtonsWork)
{
    TouchLayer* screen = TouchLayer::create(0);
    int screenPresses = 0;
    screen->addChild(Menu::create({makeButton(kScreenButton, screenPresses)}));
    scene->addChild(screen);

    TouchLayer* window = TouchLayer::create(Menu::kDefaultTouchPriority);
    int confirms = 0;
    int closes = 0;
    MenuItemSprite* close = makeButton(Rect(700.0f, 300.0f, 50.0f, 50.0f), closes);
    // This replaces the callback made by makeButton, so the count has to be raised here again.
    close->setCallback([&](Ref*) {
        ++closes;
        window->removeFromParent(); // closing from its own button, mid-dispatch
    });
    window->addChild(Menu::create({makeButton(kWindowButton, confirms), close}));
    screen->addChild(window, 10);

    tap(kOnWindowButton);
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(window->began, 0) << "the window's own menu answers first";

    tap(kOnScreenButton);
    tap(Vec2(900.0f, 600.0f));
    EXPECT_EQ(screenPresses, 0);
    EXPECT_EQ(screen->began, 0);
    EXPECT_EQ(window->began, 2);

    // Lies inside the close button, which spans 700 to 750 across and 300 to 350 up. The window is
    // not used after this tap, as its parent has let it go.
    tap(Vec2(720.0f, 320.0f));
    EXPECT_EQ(closes, 1);
    tap(kOnScreenButton);
    EXPECT_EQ(screenPresses, 1) << "with the window gone the screen works again";
    EXPECT_EQ(confirms, 1);
}

// The overlay has the same priority as both menus but is added last, so it is asked first and
// takes both taps.
TEST_F(SceneTouchTest, AWaitingOverlayBlocksTheWindowsMenusExceptOneWithALowerPriority)
{
    TouchLayer* window = TouchLayer::create(Menu::kDefaultTouchPriority);
    int collects = 0;
    int closes = 0;
    window->addChild(Menu::create({makeButton(kWindowButton, collects)}));
    Menu* closeMenu = Menu::create({makeButton(kScreenButton, closes)});
    window->addChild(closeMenu);
    scene->addChild(window);

    TouchLayer* overlay = TouchLayer::create(Menu::kDefaultTouchPriority);
    window->addChild(overlay, 5);

    tap(kOnWindowButton);
    tap(kOnScreenButton);
    EXPECT_EQ(collects, 0);
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(overlay->began, 2);

    // One step lower puts the close menu ahead of the overlay even though it is already running.
    // Its tap no longer reaches the overlay, so only the following tap on the window button raises
    // the overlay's count, from 2 to 3.
    closeMenu->setTouchPriority(Menu::kDefaultTouchPriority - 1);
    tap(kOnScreenButton);
    tap(kOnWindowButton);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(collects, 0);
    EXPECT_EQ(overlay->began, 3);
}

// Each case presses on the button, follows its moves and then lifts or cancels. What decides is
// where the finger is lifted: off and back on still counts as a press, off alone does not. The
// highlight must be gone afterwards in every case.
TEST_F(SceneTouchTest, AMenuItemFiresOnlyWhenEnabledAndReleasedOnIt)
{
    struct Case
    {
        const char* name;
        bool enabled;
        std::vector<Vec2> moves;
        bool cancel;
        int presses;
    };
    const Vec2 on = kOnScreenButton;
    const Vec2 off(400.0f, 400.0f);
    const Case cases[] = {
        {"tap", true, {}, false, 1},
        {"disabled", false, {}, false, 0},
        {"moved off, released off", true, {off}, false, 0},
        {"moved off and back", true, {off, on}, false, 1},
        {"cancelled", true, {}, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int presses = 0;
        Ref* sender = nullptr;
        MenuItemSprite* item = makeButton(kScreenButton, presses, &sender);
        item->setEnabled(c.enabled);
        Menu* menu = Menu::create({item});
        scene->addChild(menu);

        input.touchDown(1, on);
        EXPECT_EQ(item->isSelected(), c.enabled);
        for (const Vec2& p : c.moves)
        {
            input.touchMove(1, p);
        }
        if (c.cancel)
        {
            input.cancelAll();
        }
        else
        {
            // The finger lifts where it last was, so the release itself adds no jump to another
            // place.
            input.touchUp(1, c.moves.empty() ? on : c.moves.back());
        }
        EXPECT_EQ(presses, c.presses);
        EXPECT_FALSE(item->isSelected());
        if (c.presses > 0)
        {
            EXPECT_EQ(sender, item);
        }
        // The item's callback refers to this round's counter, and a leftover button would cover
        // the same spot in the next case.
        menu->removeFromParent();
    }
}

// Two buttons cover the same area and the later one in the list lies on top. Hiding it lets the
// tap through to the lower one, so each has one press when the sum of 2 is checked at the end.
TEST_F(SceneTouchTest, AMenuPicksTheTopmostItemAndIgnoresTouchesWhileHidden)
{
    int under = 0;
    int over = 0;
    MenuItemSprite* top = makeButton(kScreenButton, over);
    Menu* menu = Menu::create({makeButton(kScreenButton, under), top});
    Node* holder = Node::create();
    holder->addChild(menu);
    scene->addChild(holder);

    tap(kOnScreenButton);
    EXPECT_EQ(over, 1);
    EXPECT_EQ(under, 0);

    top->setVisible(false);
    tap(kOnScreenButton);
    EXPECT_EQ(under, 1);

    // Hides the parent, not the menu, to show that an invisible ancestor is enough to silence it.
    holder->setVisible(false);
    tap(kOnScreenButton);
    // Disabled before the parent is shown again, so the last tap fails for this reason alone.
    menu->setEnabled(false);
    holder->setVisible(true);
    tap(kOnScreenButton);
    EXPECT_EQ(under + over, 2);
}

// Listening stops and resumes while the finger is down. The highlight goes at once, and the
// release that follows must not fire the item, although it lands on the button and the menu is
// listening again.
TEST_F(SceneTouchTest, AMenuThatStopsListeningMidPressForgetsThePress)
{
    int presses = 0;
    MenuItemSprite* item = makeButton(kScreenButton, presses);
    Menu* menu = Menu::create({item});
    scene->addChild(menu);

    input.touchDown(1, kOnScreenButton);
    menu->setTouchEnabled(false);
    EXPECT_FALSE(item->isSelected());
    menu->setTouchEnabled(true);
    input.touchUp(1, kOnScreenButton);
    EXPECT_EQ(presses, 0);

    tap(kOnScreenButton);
    EXPECT_EQ(presses, 1) << "the lost press must not block later ones";
}

// Enabling touches on a layer outside a running scene only stores the wish; the dispatcher learns
// of it when the layer enters, and forgets it when the layer is disabled or removed.
TEST_F(SceneTouchTest, ALayerIsRegisteredOnlyWhileItRunsAndInTheModeItAsks)
{
    TouchDispatcher* dispatcher = Director::getInstance()->getTouchDispatcher();
    Layer* layer = Layer::create();
    layer->setTouchEnabled(true);
    EXPECT_FALSE(dispatcher->isRegistered(layer));

    scene->addChild(layer);
    EXPECT_TRUE(dispatcher->isRegistered(layer));
    layer->setTouchEnabled(false);
    EXPECT_FALSE(dispatcher->isRegistered(layer));

    // One-by-one: a plain layer claims nothing, so a standard handler behind it still hears the touch.
    Log log;
    Recorder behind("behind", log);
    dispatcher->addStandardDelegate(&behind, 0);
    layer->setTouchEnabled(true);
    layer->setTouchMode(Layer::TouchMode::OneByOne);
    // One entry for the layer and one for the recorder: changing the mode of a registered layer
    // must not leave its old entry behind.
    EXPECT_EQ(dispatcher->getDelegateCount(), 2u);
    tap(kOnScreenButton);
    EXPECT_EQ(log, (Log{"behind:touchesBeganx1", "behind:touchesEndedx1"}));

    layer->removeFromParent();
    EXPECT_FALSE(dispatcher->isRegistered(layer));
    // The dispatcher belongs to the director and outlasts this test, while the recorder lives on
    // the stack.
    dispatcher->removeDelegate(&behind);
}

TEST_F(SceneTouchTest, TheBackKeyGoesToTheNewestRunningLayerThatAsked)
{
    struct BackLayer : Layer
    {
        int backs = 0;
        std::function<void()> onBack;
        void keyBackClicked() override
        {
            ++backs;
            if (onBack)
            {
                onBack();
            }
        }
    };
    KeypadDispatcher* keys = KeypadDispatcher::getInstance();
    // The keypad dispatcher is shared by the whole process, so layers registered elsewhere could
    // otherwise take the key.
    keys->removeAllDelegates();
    auto* screen = createAutoreleased<BackLayer>();
    auto* window = createAutoreleased<BackLayer>();
    screen->setKeypadEnabled(true);
    window->setKeypadEnabled(true);
    // The window leaves the tree while its own key is being dispatched. The screen must not
    // receive that same press, only the next one.
    window->onBack = [window] { window->removeFromParent(); }; // closes itself on back
    scene->addChild(screen);
    screen->addChild(window);

    EXPECT_TRUE(keys->dispatchKey(KeypadDispatcher::Key::Back));
    EXPECT_EQ(window->backs, 1);
    EXPECT_EQ(screen->backs, 0);
    EXPECT_TRUE(keys->dispatchKey(KeypadDispatcher::Key::Back));
    EXPECT_EQ(screen->backs, 1);

    screen->removeFromParent();
    // With no layer left to take it, the key is reported as unhandled.
    EXPECT_FALSE(keys->dispatchKey(KeypadDispatcher::Key::Back));
}

TEST_F(SceneTouchTest, AColourLayerDrawsOneFlatQuadOverItsArea)
{
    LayerColor* dim = LayerColor::create(Color4B{0, 0, 0, 160}, 200.0f, 100.0f);
    dim->setPosition(Vec2(10.0f, 20.0f));
    scene->addChild(dim);
    host.runFrames(1);

    // The cast is unchecked and holds only as long as the test host installs a NullRenderer.
    auto* renderer = static_cast<NullRenderer*>(Director::getInstance()->getRenderer());
    const auto& calls = renderer->getLastFrameDrawCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].texture, nullptr);
    ASSERT_EQ(calls[0].vertices.size(), 4u);
    EXPECT_EQ(calls[0].vertices[0].x, 10.0f);
    EXPECT_EQ(calls[0].vertices[0].y, 20.0f);
    // The last vertex is the corner opposite the first: 10 + 200 across and 20 + 100 up give (210,
    // 120).
    EXPECT_EQ(calls[0].vertices[3].x, 210.0f);
    EXPECT_EQ(calls[0].vertices[3].y, 120.0f);
    EXPECT_TRUE((calls[0].vertices[3].color == Color4B{0, 0, 0, 160}));

    // A fully transparent layer is skipped altogether, so the next frame has no draw call at all,
    // not merely an invisible quad.
    dim->setOpacity(0);
    host.runFrames(1);
    EXPECT_TRUE(renderer->getLastFrameDrawCalls().empty());
}

} // namespace
