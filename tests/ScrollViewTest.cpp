/*
 * Plays touches and frames against a live scroll view and checks where its content ends up. A new
 * view is put into a running scene before a test starts. The drag helper presses and moves a
 * finger, the test lifts it at the point drag returns, and the frames run after that play out the
 * glide or the spring back. Cases that share one view run extra frames before the next case, so
 * that leftover motion cannot shift the offset it sets.
 */
#include "scene/ScrollView.h"
#include "base/RefPtr.h"
#include "core/Director.h"
#include "node/LayerColor.h"
#include "node/Menu.h"
#include "node/MenuItem.h"
#include "node/Scene.h"
#include "render/NullRenderer.h"
#include "scene/PopWindow.h"
#include "testing/TestHost.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace eng;

namespace
{

/// A 400 x 300 view at (100, 100) of a 1136 x 640 screen, over a 2000 x 2000 container.
class ScrollViewTest : public ::testing::Test
{
protected:
    static constexpr float kScreenWidth = 1136.0f;
    static constexpr float kScreenHeight = 640.0f;
    static constexpr Vec2 kViewOrigin{100.0f, 100.0f};
    /// A point well inside the view.
    static constexpr Vec2 kInside{300.0f, 250.0f};

    TestHost host;
    // Not owned here: the running scene holds the view once SetUp has added it, so a test that
    // takes it out of its parent must keep a reference.
    ScrollView* view = nullptr;

    void SetUp() override
    {
        host.runScene(Scene::create());
        Node* container = Node::create();
        container->setContentSize(Size(2000.0f, 2000.0f));
        view = ScrollView::create(Size(400.0f, 300.0f), container);
        view->setPosition(kViewOrigin);
        view->setTouchPriority(-129);
        host.getRunningScene()->addChild(view);
        host.runFrames(1);
    }

    /// Down at `from`, then one move per frame along `moves` (relative steps), finger kept down.
    Vec2 drag(const Vec2& from, std::initializer_list<Vec2> moves)
    {
        // Velocity is worked out from the movement in one frame, so a step and the frame before it
        // must stay paired: -20 points in a frame of 1/60 second is -1200 points per second.
        host.touchDown(1, from);
        Vec2 at = from;
        for (const Vec2& step : moves)
        {
            host.runFrames(1);
            at += step;
            host.touchMove(1, at);
        }
        // The last move has no frame after it, so a release at this point still carries that
        // step's speed. End the list with a zero step to get a release without speed.
        return at;
    }

    float x() const { return view->getContentOffset().x; }
    float y() const { return view->getContentOffset().y; }
};

/// (1 - overshoot / screen)^5, the share of a move kept beyond a limit.
float damping(float overshoot, float screen)
{
    // With 40 points of overshoot on a screen 1136 wide the share is about 0.836, and on one 640
    // high about 0.724; with none it is 1.
    return std::pow(1.0f - overshoot / screen, 5.0f);
}

TEST_F(ScrollViewTest, ShortDragLeavesTheTouchWithTheButtonLongDragTakesIt)
{
    struct Case
    {
        float distance;
        bool buttonActivated;
    };
    for (const Case& c : {Case{8.0f, true}, Case{10.0f, true}, Case{15.0f, false}})
    {
        SCOPED_TRACE(c.distance);
        int activations = 0;
        MenuItem* item = MenuItem::create([&](Ref*) { ++activations; });
        item->setContentSize(Size(200.0f, 200.0f));
        // With the anchor and the menu at zero, the item's position is its lower left corner in
        // the container. On screen that is 300 - 200 + 100 = 200 across and 50 + 0 + 100 = 150 up.
        item->setAnchorPoint(Vec2());
        item->setPosition(Vec2(300.0f, 50.0f)); // (200, 150) to (400, 350) on screen
        Menu* menu = Menu::create({item});
        menu->setPosition(Vec2());
        view->getContainer()->removeAllChildren();
        view->getContainer()->addChild(menu);
        view->setContentOffset(Vec2(-200.0f, 0.0f));
        host.runFrames(1);

        const Vec2 end = drag(kInside, {Vec2(-c.distance, 0.0f)});
        // Checked while the finger is still down: once the view has taken the drag, the button
        // must have lost its selection already, not just miss its activation later.
        EXPECT_EQ(item->isSelected(), c.buttonActivated);
        host.touchUp(1, end);

        EXPECT_EQ(activations, c.buttonActivated ? 1 : 0);
        EXPECT_FALSE(item->isSelected());
        // The content follows the finger either way.
        EXPECT_FLOAT_EQ(x(), -200.0f - c.distance);
        host.runFrames(60);
    }
}

TEST_F(ScrollViewTest, ReleasedBeyondItsLimitWithoutVelocitySpringsBackInAFifthOfASecond)
{
    // The first 40 points start at the limit and count in full; the next 40 are damped to about
    // 33.4, which leaves the content near 73.4. The closing zero step clears the velocity, so the
    // release springs back and does not fling.
    const Vec2 end = drag(kInside, {Vec2(40.0f, 0.0f), Vec2(40.0f, 0.0f), Vec2()});
    EXPECT_EQ(view->getVelocity(), Vec2());
    host.touchUp(1, end);
    const float released = x();
    ASSERT_GT(released, 40.0f);

    // A constant speed: half way after six of the twelve frames.
    host.runFrames(6);
    EXPECT_NEAR(x(), released * 0.5f, 0.01f);
    host.runFrames(5);
    EXPECT_GT(x(), 0.0f);
    host.runFrames(1);
    EXPECT_EQ(x(), 0.0f);
    host.runFrames(30);
    EXPECT_EQ(x(), 0.0f);
    EXPECT_EQ(y(), 0.0f);
}

TEST_F(ScrollViewTest, AFlingGlidesOnLosingEightPercentPerFrameAndStops)
{
    view->setContentOffset(Vec2(-500.0f, -500.0f));
    const Vec2 end = drag(kInside, {Vec2(-10.0f, 0.0f), Vec2(-20.0f, 0.0f)});
    host.touchUp(1, end);
    ASSERT_FLOAT_EQ(x(), -530.0f);
    // Just the last step sets the speed: 20 points x 60 frames, not an average with the 10 points
    // before it.
    EXPECT_NEAR(view->getVelocity().x, -1200.0f, 1.0f);

    host.runFrames(1);
    // The speed is cut before the content moves: 1200 x 0.92 = 1104, so the first frame adds 1104
    // / 60 = 18.4 points and not 20.
    EXPECT_NEAR(view->getVelocity().x, -1104.0f, 1.0f);
    EXPECT_NEAR(x(), -530.0f - 1104.0f / 60.0f, 0.02f);

    // The glide adds up to 20 points x 0.92 / 0.08 beyond the release point.
    host.runFrames(400);
    EXPECT_EQ(view->getVelocity(), Vec2());
    EXPECT_NEAR(x(), -530.0f - 20.0f * 11.5f, 0.5f);
    EXPECT_FLOAT_EQ(y(), -500.0f);
    const float rest = x();
    host.runFrames(10);
    EXPECT_EQ(x(), rest);
}

TEST_F(ScrollViewTest, DragsOnlyAlongItsDirection)
{
    struct Case
    {
        ScrollView::Direction direction;
        Vec2 moved;
    };
    const Vec2 step(-30.0f, -20.0f);
    for (const Case& c :
         {Case{ScrollView::Direction::Horizontal, Vec2(-30.0f, 0.0f)},
          Case{ScrollView::Direction::Vertical, Vec2(0.0f, -20.0f)}, Case{ScrollView::Direction::Both, step}})
    {
        SCOPED_TRACE(static_cast<int>(c.direction));
        view->setDirection(c.direction);
        view->setContentOffset(Vec2(-500.0f, -500.0f));
        const Vec2 end = drag(kInside, {step});
        EXPECT_EQ(view->getContentOffset(), Vec2(-500.0f, -500.0f) + c.moved);
        EXPECT_NEAR(view->getVelocity().x, c.moved.x * 60.0f, 1.0f);
        EXPECT_NEAR(view->getVelocity().y, c.moved.y * 60.0f, 1.0f);
        host.touchUp(1, end);
        host.runFrames(120);
    }
}

TEST_F(ScrollViewTest, MovesBeyondALimitAreDampedByTheOvershootToTheFifthPower)
{
    struct Case
    {
        const char* name;
        Vec2 start;
        Vec2 step;
        float screen;
    };
    // The smallest offset is view size - container size: (-1600, -1700).
    const Case cases[] = {
        {"past the left end", Vec2(0.0f, -500.0f), Vec2(40.0f, 0.0f), kScreenWidth},
        {"past the right end", Vec2(-1600.0f, -500.0f), Vec2(-40.0f, 0.0f), kScreenWidth},
        {"past the bottom", Vec2(-500.0f, 0.0f), Vec2(0.0f, 40.0f), kScreenHeight},
        {"past the top", Vec2(-500.0f, -1700.0f), Vec2(0.0f, -40.0f), kScreenHeight},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        view->setContentOffset(c.start);
        // The first step starts at the limit and is kept whole; the second is damped; the
        // way back in is not.
        const Vec2 end = drag(kInside, {c.step, c.step});
        const float keep = damping(40.0f, c.screen);
        const Vec2 expected = c.start + c.step + c.step * keep;
        EXPECT_NEAR(x(), expected.x, 1e-3f);
        EXPECT_NEAR(y(), expected.y, 1e-3f);
        host.runFrames(1);
        // The finger goes back by 40 and the content follows in full, in the first case from about
        // 73.4 to 33.4. That is still past the limit, so damping depends on the direction of the
        // move as well as on the overshoot.
        host.touchMove(1, end - c.step);
        EXPECT_NEAR(x(), expected.x - c.step.x, 1e-3f);
        EXPECT_NEAR(y(), expected.y - c.step.y, 1e-3f);
        // Held still before the release: no fling, only the spring back.
        host.runFrames(1);
        host.touchMove(1, end - c.step);
        host.touchUp(1, end - c.step);
        host.runFrames(120);
        EXPECT_EQ(view->getContentOffset(), c.start);
    }
}

TEST_F(ScrollViewTest, WithoutBounceTheContentStopsAtItsLimits)
{
    view->setBounceable(false);
    const Vec2 end = drag(kInside, {Vec2(40.0f, 30.0f), Vec2(40.0f, 30.0f)});
    EXPECT_EQ(view->getContentOffset(), Vec2());
    host.touchUp(1, end);
    // An offset set by code is held too, and per axis: -5000 rises to -1600 while 100 drops to 0.
    view->setContentOffset(Vec2(-5000.0f, 100.0f));
    EXPECT_EQ(view->getContentOffset(), Vec2(-1600.0f, 0.0f));
}

TEST_F(ScrollViewTest, APinchZoomsWithinTheRangeAroundTheFingers)
{
    // The default range 1..1 makes a pinch do nothing.
    host.touchDown(1, Vec2(250.0f, 250.0f));
    host.touchDown(2, Vec2(350.0f, 250.0f));
    host.touchMove(2, Vec2(450.0f, 250.0f));
    EXPECT_EQ(view->getZoomScale(), 1.0f);
    host.touchUp(1, Vec2(250.0f, 250.0f));
    host.touchUp(2, Vec2(450.0f, 250.0f));

    view->setMinScale(0.5f);
    view->setMaxScale(2.0f);
    view->setContentOffset(Vec2(-500.0f, -500.0f));
    host.touchDown(1, Vec2(250.0f, 250.0f));
    host.touchDown(2, Vec2(350.0f, 250.0f));
    // The content point under the fingers' new midpoint stays under it.
    const Vec2 middle = view->getContainer()->convertToNodeSpace(Vec2(325.0f, 250.0f));
    // 150 points apart against 100 at the start gives 1.5. The content point was looked up before
    // this move because the move changes the container's transform; 325 is the midpoint of 250 and
    // 400.
    host.touchMove(2, Vec2(400.0f, 250.0f));
    EXPECT_FLOAT_EQ(view->getZoomScale(), 1.5f);
    EXPECT_TRUE(view->getContainer()->convertToWorldSpace(middle).equals(Vec2(325.0f, 250.0f), 1e-2f));
    host.touchMove(1, Vec2(200.0f, 250.0f));
    EXPECT_FLOAT_EQ(view->getZoomScale(), 2.0f);
    host.touchMove(2, Vec2(500.0f, 250.0f)); // three times apart: held at the maximum
    EXPECT_FLOAT_EQ(view->getZoomScale(), 2.0f);
    host.touchMove(2, Vec2(250.0f, 250.0f));
    // Finger 1 passes finger 2 and ends 50 points away from it again, so the scale depends on the
    // distance and not on which finger is on the left.
    host.touchMove(1, Vec2(300.0f, 250.0f));
    EXPECT_FLOAT_EQ(view->getZoomScale(), 0.5f);
    host.touchUp(1, Vec2(300.0f, 250.0f));
    host.touchUp(2, Vec2(250.0f, 250.0f));

    view->setZoomScale(1.5f);
    EXPECT_FLOAT_EQ(view->getZoomScale(), 1.5f);
    view->setZoomScale(9.0f);
    EXPECT_FLOAT_EQ(view->getZoomScale(), 2.0f);
}

TEST_F(ScrollViewTest, AnimatedOffsetsArriveOnTime)
{
    view->setContentOffset(Vec2(-300.0f, -150.0f), true);
    host.runFrames(4);
    EXPECT_GT(x(), -300.0f);
    EXPECT_LT(x(), 0.0f);
    host.runFrames(6);
    EXPECT_EQ(view->getContentOffset(), Vec2(-300.0f, -150.0f));

    view->setContentOffsetInDuration(Vec2(-900.0f, -150.0f), 1.0f);
    host.runFrames(30);
    EXPECT_NEAR(x(), -600.0f, 0.5f);
    // One frame more than the 30 that remain, since the added-up frame times may fall just short
    // of a second.
    host.runFrames(31);
    EXPECT_EQ(view->getContentOffset(), Vec2(-900.0f, -150.0f));
}

TEST_F(ScrollViewTest, ShowsOnlyWhatLiesInItsViewAndClipsDrawingToIt)
{
    LayerColor* shown = LayerColor::create(Color4B{255, 0, 0, 255}, 100.0f, 100.0f);
    shown->setPosition(Vec2(1000.0f, 1000.0f));
    LayerColor* hidden = LayerColor::create(Color4B{0, 255, 0, 255}, 100.0f, 100.0f);
    hidden->setPosition(Vec2(1500.0f, 1000.0f));
    view->getContainer()->addChild(shown);
    view->getContainer()->addChild(hidden);
    // The view now covers 950 to 1350 across and 950 to 1250 up in the container, so the layer at
    // 1000 is in it and the one at 1500 is not.
    view->setContentOffset(Vec2(-950.0f, -950.0f));
    EXPECT_TRUE(view->isNodeVisible(shown));
    EXPECT_FALSE(view->isNodeVisible(hidden));
    view->setContentOffset(Vec2(-1450.0f, -950.0f));
    EXPECT_FALSE(view->isNodeVisible(shown));
    EXPECT_TRUE(view->isNodeVisible(hidden));

    host.runFrames(1);
    auto* renderer = dynamic_cast<NullRenderer*>(Director::getInstance()->getRenderer());
    ASSERT_NE(renderer, nullptr);
    const auto& calls = renderer->getLastFrameDrawCalls();
    // Without a draw call the loop below would check nothing and pass.
    ASSERT_FALSE(calls.empty());
    for (const auto& call : calls)
    {
        EXPECT_TRUE(call.clipped);
        EXPECT_EQ(call.clip, Rect(100.0f, 100.0f, 400.0f, 300.0f));
    }
}

TEST_F(ScrollViewTest, RefusesTouchesOutsideItsViewOrWhileHidden)
{
    host.touchDown(1, Vec2(50.0f, 50.0f));
    EXPECT_FALSE(view->isDragging());
    host.touchUp(1, Vec2(50.0f, 50.0f));
    view->setVisible(false);
    host.touchDown(1, kInside);
    EXPECT_FALSE(view->isDragging());
    host.touchUp(1, kInside);
    view->setVisible(true);
    // The same point is taken once the view shows again, so the refusal before it came from the
    // view being hidden.
    host.touchDown(1, kInside);
    EXPECT_TRUE(view->isDragging());
    host.touchUp(1, kInside);
}

} // namespace

namespace
{

TEST_F(ScrollViewTest, AWindowOverTheScreenKeepsItsContentStill)
{
    // A plain window over the whole screen, as the unlock and not-enough windows are.
    PopWindow* window = createAutoreleased<PopWindow>();
    host.getRunningScene()->addChild(window, 10);
    host.runFrames(1);
    view->setContentOffset(Vec2(-500.0f, -500.0f));
    Vec2 end = drag(kInside, {Vec2(-40.0f, 0.0f), Vec2(-40.0f, 0.0f)});
    host.touchUp(1, end);
    host.runFrames(30);
    EXPECT_EQ(view->getContentOffset(), Vec2(-500.0f, -500.0f)) << "the finger was on the window";

    // A view inside the window is the window's own and scrolls.
    const RefPtr<ScrollView> keep(view);
    view->removeFromParent();
    window->addChild(view);
    host.runFrames(1);
    end = drag(kInside, {Vec2(-40.0f, 0.0f), Vec2(-40.0f, 0.0f)});
    host.touchUp(1, end);
    host.runFrames(1);
    EXPECT_LT(view->getContentOffset().x, -500.0f);
}

} // namespace
