/*
 * Checks how actions change nodes over time: timing, exact end values, lifetime, pausing, tags,
 * easing, cloning and reversing. The fixture builds a running scene for each of its tests, which
 * add nodes, give them actions and move time by calling the action manager, or the whole main
 * loop, with a chosen frame length. The first step of an action that takes time only starts its
 * clock, so many tests call step(0.0f) before they measure. The stepping helpers drain the release
 * pool at the end, so an object held only by the pool is gone before the next check. The curve
 * test needs no scene and calls easeProgress directly.
 */
#include "action/Actions.h"
#include "base/Ref.h"
#include "base/RefPtr.h"
#include "core/Director.h"
#include "node/Node.h"
#include "node/ProgressTimer.h"
#include "node/Scene.h"
#include "node/Sprite.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace eng;

namespace
{
constexpr float kFrame = 1.0f / 60.0f;

/// A node that reports its destruction.
class WatchedNode : public Node
{
public:
    // The bool is borrowed and written by the destructor, so it must outlive the node. The node
    // comes back autoreleased: a test has to add it to a parent before the pool is drained.
    static WatchedNode* create(bool* destroyed)
    {
        WatchedNode* node = createAutoreleased<WatchedNode>();
        node->m_destroyed = destroyed;
        return node;
    }
    ~WatchedNode() override
    {
        if (m_destroyed)
        {
            *m_destroyed = true;
        }
    }

private:
    bool* m_destroyed = nullptr;
};

using testsupport::LogCapture;

/// A running scene with nodes in it; time moves by stepping the action manager (or the
/// whole main loop where the test is about the frame).
class ActionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_scene = Scene::create();
        director()->runWithScene(m_scene);
        // A pass of zero length lets the director take up the scene without any time going by, so
        // nodes added by a test enter a scene that is already running.
        director()->mainLoop(0.0f);
        ASSERT_TRUE(m_scene->isRunning());
    }
    void TearDown() override
    {
        // The director goes first, giving up its hold on the scene and the actions; the drain then
        // frees what only the pool still holds, so nothing carries over into the next test.
        Director::destroyInstance();
        ReleasePool::getInstance()->drain();
    }

    // Asked for on each call and not stored, because TearDown destroys the instance after every
    // test.
    static Director* director() { return Director::getInstance(); }
    static ActionManager& actions() { return *director()->getActionManager(); }

    Node* addNode(const Vec2& position = Vec2())
    {
        Node* node = Node::create();
        node->setPosition(position);
        m_scene->addChild(node);
        return node;
    }
    /// Steps the action manager `frames` times by `dt` (the first step of a fresh action
    /// only starts its clock).
    static void step(float dt, int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
        {
            actions().update(dt);
        }
        // Drained once after all the steps, not after each one, so an object released into the
        // pool by an early step lives until the call ends.
        ReleasePool::getInstance()->drain();
    }
    /// Steps until `node` has no running actions; returns the number of steps.
    static int runToEnd(Node* node, float dt, int limit = 100000)
    {
        int frames = 0;
        // The limit ends the loop for an action that never finishes; the result is then the limit
        // itself. The node is read before each step, so it must outlive its actions.
        while (node->getNumberOfRunningActions() > 0 && frames < limit)
        {
            actions().update(dt);
            ++frames;
        }
        ReleasePool::getInstance()->drain();
        return frames;
    }

    // Not a counted reference: the director that runs the scene keeps it alive.
    Scene* m_scene = nullptr;
};

// ---------------------------------------------------------------- timing

struct DelayCallCase
{
    float dt;
    int framesAfterFirst; // first frame (after the starting one) where >= 0.05 s elapsed
};

class DelayThenCall : public ActionTest, public ::testing::WithParamInterface<DelayCallCase>
{
};

TEST_P(DelayThenCall, CallsOnceOnTheFirstFrameWhereTheDelayHasPassed)
{
    const DelayCallCase c = GetParam();
    Node* node = addNode();
    int calls = 0;
    node->runAction(Sequence::create({DelayTime::create(0.05f), CallFunc::create([&] { ++calls; })}));
    director()->mainLoop(c.dt); // the first step starts the clock
    // Covers the frames on which the delay is still running: two of them for a count of 3, none
    // for a count of 1.
    for (int frame = 1; frame < c.framesAfterFirst; ++frame)
    {
        director()->mainLoop(c.dt);
        ASSERT_EQ(calls, 0) << "frame " << frame;
    }
    director()->mainLoop(c.dt);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    // A finished sequence must be gone for good, so ten more frames may not call again.
    for (int frame = 0; frame < 10; ++frame)
    {
        director()->mainLoop(c.dt);
    }
    EXPECT_EQ(calls, 1);
}

// Each count is the delay divided by the step, rounded up. With 0.013 s, three steps give 0.039 s
// and the fourth gives 0.052 s, so the count is 4. Steps of 1/60, 0.01 and 0.05 s land right on
// the delay, where a rounding error in the summed time would cost a frame.
INSTANTIATE_TEST_SUITE_P(FrameSteps, DelayThenCall,
                         ::testing::Values(DelayCallCase{1.0f / 60.0f, 3}, DelayCallCase{1.0f / 30.0f, 2},
                                           DelayCallCase{0.01f, 5}, DelayCallCase{0.02f, 3},
                                           DelayCallCase{0.013f, 4}, DelayCallCase{0.05f, 1},
                                           DelayCallCase{0.3f, 1}),
                         [](const ::testing::TestParamInfo<DelayCallCase>& param) {
                             // Test names may hold only letters, digits and underscores, so the
                             // step is written in whole microseconds: 1/60 s becomes dt16667us.
                             return "dt" + std::to_string(std::lround(param.param.dt * 1e6f)) + "us";
                         });

TEST_F(ActionTest, SplashDelayReplacesTheSceneOnce)
{
    int replacements = 0;
    // Nothing else holds the new scene until the callback runs, and the frames before that would
    // otherwise let it be freed.
    RefPtr<Scene> next = Scene::create();
    m_scene->runAction(Sequence::create({DelayTime::create(0.05f), CallFunc::create([&] {
                                             ++replacements;
                                             director()->replaceScene(next);
                                         })}));
    // Ten frames are about 0.17 s, well past the delay, which leaves time for a second replacement
    // to show up if the old scene's sequence ran on.
    for (int frame = 0; frame < 10; ++frame)
    {
        director()->mainLoop(kFrame);
    }
    EXPECT_EQ(replacements, 1);
    EXPECT_EQ(director()->getRunningScene(), next);
}

TEST_F(ActionTest, FirstStepStartsTheClockThenTimeAddsUp)
{
    Node* node = addNode();
    node->runAction(MoveBy::create(1.0f, Vec2(100.0f, 0.0f)));
    step(5.0f); // a long first frame (e.g. building the scene) does not count
    EXPECT_FLOAT_EQ(node->getPositionX(), 0.0f);
    // Had the 5 s counted, the one-second move would be over. Only 0.25 s and then 0.75 s count,
    // giving 25 and 75.
    step(0.25f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 25.0f);
    step(0.5f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 75.0f);
}

TEST_F(ActionTest, SequenceHandsTheRestOfAFrameToTheNextPart)
{
    Node* node = addNode();
    node->runAction(Sequence::create({MoveBy::create(0.1f, Vec2(10.0f, 0.0f)), MoveBy::create(0.1f, Vec2(0.0f, 10.0f))}));
    step(0.0f);
    step(0.075f);
    EXPECT_NEAR(node->getPositionX(), 7.5f, 1e-4f);
    step(0.075f); // 0.15 s: the first move is over and the second half way
    EXPECT_FLOAT_EQ(node->getPositionX(), 10.0f);
    // The second step runs 0.05 s past the end of the first move. If that rest were dropped, Y
    // would still be 0 and chained actions would fall behind at low frame rates.
    EXPECT_NEAR(node->getPositionY(), 5.0f, 1e-4f);
}

// ---------------------------------------------------------------- exact landing

struct LandingCase
{
    const char* name;
    // A factory and not a ready action, because each frame step needs a fresh one.
    std::function<FiniteTimeAction*()> make;
    std::function<void(const Node&)> check;
};

// Uses == and not the tolerant equals(), since the landing tests are about exact values; the
// message adds the coordinates reached.
void expectAt(const Node& node, const Vec2& position)
{
    EXPECT_EQ(node.getPosition(), position) << node.getPositionX() << ", " << node.getPositionY();
}

std::vector<LandingCase> landingCases()
{
    // Values such as 10.3 and 0.7 have no exact binary form, so their sums round. The checks
    // therefore add in the same order as the actions do, which makes an exact comparison possible.
    const Vec2 a(10.3f, -4.1f), b(0.7f, 33.3f), c(-5.5f, 2.25f);
    // Must match the position the test gives its node. The lambdas copy it, and the offsets too,
    // because they outlive this function.
    const Vec2 start(1.1f, 2.2f);
    return {
        {"sequence of moves",
         [=] { return Sequence::create({MoveBy::create(0.3f, a), MoveBy::create(0.25f, b), MoveBy::create(0.17f, c)}); },
         [=](const Node& n) { expectAt(n, start + a + b + c); }},
        {"sequence ending on a move to",
         [=] { return Sequence::create({MoveBy::create(0.3f, a), DelayTime::create(0.01f), MoveTo::create(0.2f, c)}); },
         [=](const Node& n) { expectAt(n, c); }},
        {"spawn of different lengths",
         [=] {
             // The parts end at 0.37, 0.2, 0.5 and 0.11 s, so the shorter ones must reach their
             // end value and hold it while the scaling runs on.
             return Spawn::create({MoveTo::create(0.37f, b), RotateBy::create(0.2f, 33.3f), ScaleTo::create(0.5f, 1.7f, 0.3f),
                                   FadeTo::create(0.11f, 99)});
         },
         [=](const Node& n) {
             expectAt(n, b);
             EXPECT_EQ(n.getRotation(), 33.3f);
             EXPECT_EQ(n.getScaleX(), 1.7f);
             EXPECT_EQ(n.getScaleY(), 0.3f);
             EXPECT_EQ(n.getOpacity(), 99);
         }},
        {"repeat of a move",
         [=] { return Repeat::create(MoveBy::create(0.1f, a), 7); },
         [=](const Node& n) {
             // Added one at a time, because start + a * 7 could round differently from seven moves
             // that each land on their own end.
             Vec2 expected = start;
             for (int i = 0; i < 7; ++i)
             {
                 expected = expected + a;
             }
             expectAt(n, expected);
         }},
        {"repeat of a sequence of turns",
         [=] { return Repeat::create(Sequence::create({RotateBy::create(0.07f, 45.0f), DelayTime::create(0.03f)}), 8); },
         [=](const Node& n) { EXPECT_EQ(n.getRotation(), 360.0f); }},
        {"eased moves in a sequence",
         [=] {
             // The first move goes to a fixed point, so the start drops out of the sum. Every ease
             // must end at exactly 1 for the result to match.
             return Sequence::create({EaseBackOut::create(MoveTo::create(0.23f, a)), EaseSineInOut::create(MoveBy::create(0.19f, b)),
                                      EaseExponentialOut::create(MoveBy::create(0.31f, c))});
         },
         [=](const Node& n) { expectAt(n, a + b + c); }},
        {"nested sequence in a spawn in a repeat",
         [=] {
             // Each round lasts 0.13 s, set by the scaling, while the two moves are done after 0.1
             // s. Three rounds double the scale from 1 to 2, 4 and 8.
             return Repeat::create(
                 Spawn::create({Sequence::create({MoveBy::create(0.05f, a), MoveBy::create(0.05f, -a)}), ScaleBy::create(0.13f, 2.0f)}), 3);
         },
         [=](const Node& n) {
             // Kept as a chain and not shortened to start, since each addition rounds and the node
             // goes through the same ones.
             expectAt(n, start + a - a + a - a + a - a);
             EXPECT_EQ(n.getScale(), 8.0f);
         }},
    };
}

TEST_F(ActionTest, CompositesLandExactlyOnTheirFinalValuesWhateverTheFrameStep)
{
    for (const LandingCase& c : landingCases())
    {
        // The steps range from several frames per part to 10 s, which crosses every part of an
        // action in one go.
        for (float dt : {1.0f / 60.0f, 0.07f, 0.033f, 0.0001f * 137.0f, 10.0f})
        {
            SCOPED_TRACE(std::string(c.name) + " at dt " + std::to_string(dt));
            Node* node = addNode(Vec2(1.1f, 2.2f));
            FiniteTimeAction* action = c.make();
            ASSERT_NE(action, nullptr);
            // Read before the run, because the manager drops a finished action and the drain in
            // runToEnd may then free it.
            const float duration = action->getDuration();
            node->runAction(action);
            const int frames = runToEnd(node, dt);
            // The first step only starts the clock; then ceil(duration / dt) steps.
            EXPECT_LE(frames, static_cast<int>(std::ceil(duration / dt)) + 1);
            c.check(*node);
            node->removeFromParent();
        }
    }
}

TEST_F(ActionTest, MovesByRunningTogetherAddUp)
{
    Node* node = addNode(Vec2(1.0f, 2.0f));
    node->runAction(Spawn::create({MoveBy::create(1.0f, Vec2(10.0f, 0.0f)), MoveBy::create(0.5f, Vec2(0.0f, 4.0f))}));
    node->runAction(MoveBy::create(0.25f, Vec2(-3.0f, -3.0f)));
    step(0.0f);
    step(0.5f);
    // At 0.5 s the long move is half done (+5, 0), the short one is over (0, +4) and the separate
    // one is over (-3, -3), so the node is at (3, 3). This works only if each move adds its own
    // change and does not overwrite the position from its own start.
    EXPECT_TRUE(node->getPosition().equals(Vec2(1.0f + 5.0f - 3.0f, 2.0f + 4.0f - 3.0f)));
    runToEnd(node, 0.1f);
    EXPECT_TRUE(node->getPosition().equals(Vec2(1.0f + 10.0f - 3.0f, 2.0f + 4.0f - 3.0f)));
}

TEST_F(ActionTest, ZeroDurationPartsOfASequenceRunOnceEach)
{
    Node* node = addNode();
    int before = 0, after = 0;
    // An empty sequence is a valid part that takes no time, unlike a null part, which create
    // refuses. Tweens of zero length must still apply their full change, here the 90 degree turn.
    node->runAction(Sequence::create({MoveBy::create(0.1f, Vec2(1.0f, 0.0f)), CallFunc::create([&] { ++before; }),
                                      RotateBy::create(0.0f, 90.0f), DelayTime::create(0.0f), Sequence::create({}),
                                      CallFunc::create([&] { ++after; })}));
    step(0.0f);
    // The parts without duration wait for the move in front of them; starting the clock must not
    // set them off.
    EXPECT_EQ(before + after, 0);
    step(1.0f); // one long frame crosses every part
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(node->getRotation(), 90.0f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, ZeroDurationPartAtTheBoundaryRunsOnTheFrameTheDelayEnds)
{
    Node* node = addNode();
    node->runAction(Sequence::create({DelayTime::create(0.05f), RotateBy::create(0.0f, 45.0f), DelayTime::create(1.0f)}));
    // The first step starts the clock and the other two add up to 0.033 s, still short of the
    // delay. The fourth step brings it to 0.05 s and must apply the turn in that same frame.
    step(kFrame, 3);
    EXPECT_EQ(node->getRotation(), 0.0f);
    step(kFrame);
    EXPECT_EQ(node->getRotation(), 45.0f);
}

TEST_F(ActionTest, RepeatRunsExactlyTheAskedNumberOfTimes)
{
    // With 0.04 s a round takes several frames, 0.25 s spans two and a half rounds, and 100 s
    // covers all five in one frame and must not run a sixth.
    for (float dt : {0.04f, 0.25f, 100.0f})
    {
        SCOPED_TRACE(dt);
        Node* node = addNode();
        int calls = 0;
        node->runAction(Repeat::create(Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] { ++calls; })}), 5));
        runToEnd(node, dt);
        EXPECT_EQ(calls, 5);
    }
    Node* node = addNode();
    int calls = 0;
    node->runAction(Repeat::create(CallFunc::create([&] { ++calls; }), 3));
    // The repeated call takes no time, so there is no clock to wait for and all three rounds
    // happen on the very first step.
    step(kFrame);
    EXPECT_EQ(calls, 3);
}

// ---------------------------------------------------------------- repeat forever

TEST_F(ActionTest, RepeatForeverTurnsOnEveryCycleAndNeverFinishes)
{
    Node* node = addNode();
    node->runAction(RepeatForever::create(Sequence::create({DelayTime::create(0.05f), RotateBy::create(0.0f, 45.0f)})));
    step(kFrame);
    // Two steps after the starting one make 0.033 s of the 0.05 s cycle, so the turn is still to
    // come.
    step(kFrame, 2);
    EXPECT_EQ(node->getRotation(), 0.0f);
    step(kFrame);
    EXPECT_EQ(node->getRotation(), 45.0f);
    step(0.2f); // a long frame runs every cycle it spans
    // Four cycles of 0.05 s fit into 0.2 s: 45 + 4 * 45 = 225.
    EXPECT_EQ(node->getRotation(), 225.0f);
    step(kFrame, 6000);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    // Multiples of 45 of this size are exact in a float, so after 100 s even a single partial or
    // rounded turn would leave a remainder.
    EXPECT_EQ(std::fmod(node->getRotation(), 45.0f), 0.0f);
}

TEST_F(ActionTest, RepeatForeverOfATweenContinuesSmoothly)
{
    Node* node = addNode();
    node->runAction(RepeatForever::create(RotateBy::create(1.0f, 360.0f)));
    step(0.0f);
    step(0.25f, 5); // 1.25 s
    // One full cycle and a quarter: 360 + 90. The new cycle starts from the angle the last one
    // ended on, and the angle is not wrapped at 360.
    EXPECT_NEAR(node->getRotation(), 450.0f, 1e-3f);
}

// A long frame runs every cycle it spans, and a cycle of no length would never use the frame up.
// The refusal at creation is what prevents that endless loop.
TEST_F(ActionTest, RepeatForeverRefusesActionsThatTakeNoTime)
{
    LogCapture log;
    EXPECT_EQ(RepeatForever::create(CallFunc::create([] {})), nullptr);
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
    EXPECT_TRUE(log.saw("RepeatForever"));
}

// ---------------------------------------------------------------- lifetime with the node

TEST_F(ActionTest, RemovingTheNodeWithCleanupDropsItsActions)
{
    Node* node = addNode();
    // The callback keeps a copy of the token, so once the test's own copy is reset, the weak
    // pointer expires exactly when the action is destroyed.
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    node->runAction(Sequence::create({DelayTime::create(1.0f), CallFunc::create([token] {})}));
    token.reset();
    ReleasePool::getInstance()->drain(); // the manager holds the only reference now
    // The extra reference keeps the node alive past its removal, which shows that the cleanup
    // drops the actions and not the node's destructor.
    node->retain();
    node->removeFromParentAndCleanup(true);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_TRUE(watch.expired());
    node->release();
    step(kFrame, 3);
}

TEST_F(ActionTest, RemovedWithoutCleanupTheActionsWaitAndResumeOnReentry)
{
    Node* node = addNode();
    node->runAction(MoveBy::create(1.0f, Vec2(100.0f, 0.0f)));
    step(0.0f);
    step(0.25f);
    node->retain();
    node->removeFromParentAndCleanup(false);
    // Two seconds go by outside the scene, twice the length of the move, and none of it may count.
    step(0.5f, 4);
    EXPECT_FLOAT_EQ(node->getPositionX(), 25.0f);
    m_scene->addChild(node);
    node->release();
    // The first step after the return counts in full: 0.25 s before and 0.25 s now give 50. A
    // restarted clock would leave the node at 25.
    step(0.25f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 50.0f);
}

TEST_F(ActionTest, DestroyingTheNodeDropsItsActions)
{
    bool destroyed = false;
    Node* node = WatchedNode::create(&destroyed);
    m_scene->addChild(node);
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    node->runAction(RepeatForever::create(Sequence::create({DelayTime::create(0.1f), CallFunc::create([token] {})})));
    token.reset();
    // These steps also drain the pool, which leaves the scene as the node's only owner, so the
    // removal that follows destroys it at once.
    step(kFrame, 2);
    // Without cleanup, only the node's destruction can drop the endless action. The steps at the
    // end span several of its cycles and would run the callback if it had been left behind.
    node->removeFromParentAndCleanup(false); // the scene held the last reference
    ASSERT_TRUE(destroyed);
    EXPECT_TRUE(watch.expired());
    step(kFrame, 20);
}

TEST_F(ActionTest, ActionThatRemovesItsOwnNodeStopsSafely)
{
    bool destroyed = false;
    Node* node = WatchedNode::create(&destroyed);
    m_scene->addChild(node);
    // Leaves the scene as the only owner, so RemoveSelf destroys the node in the middle of the
    // manager's step and not at some later drain.
    ReleasePool::getInstance()->drain();
    int later = 0, sibling = 0;
    node->runAction(Sequence::create({DelayTime::create(0.05f), RemoveSelf::create(), MoveBy::create(0.0f, Vec2(5.0f, 0.0f)),
                                      CallFunc::create([&] { ++later; })}));
    node->runAction(RepeatForever::create(Sequence::create({DelayTime::create(0.01f), CallFunc::create([&] { ++sibling; })})));
    step(0.0f);
    // One step of 0.1 s passes the delay and has time left for the parts after RemoveSelf, yet the
    // sequence must stop there, since the node they would act on is gone.
    step(0.1f);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(sibling, 0); // its turn came after the node was gone
    step(kFrame, 10);
}

TEST_F(ActionTest, CallbackThatDestroysItsNodeWithoutCleanupIsSafe)
{
    bool destroyed = false;
    Node* node = WatchedNode::create(&destroyed);
    m_scene->addChild(node);
    ReleasePool::getInstance()->drain();
    int later = 0;
    // Unlike RemoveSelf after a delay, this happens on the first step and without cleanup: the
    // node's destructor drops the very sequence that is being stepped, which must then not go on
    // to its next part.
    node->runAction(Sequence::create({CallFuncN::create([](Node* n) { n->removeFromParentAndCleanup(false); }),
                                      CallFunc::create([&] { ++later; })}));
    step(kFrame);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(later, 0);
}

TEST_F(ActionTest, ActionThatStopsTheOtherActionsOfItsNodeIsSafe)
{
    Node* node = addNode();
    int later = 0, other = 0;
    // stopAllActions also stops the sequence it is called from. Neither that sequence's next part
    // nor the node's second action, whose turn comes later in the same pass, may run.
    node->runAction(Sequence::create({CallFuncN::create([](Node* n) { n->stopAllActions(); }),
                                      CallFunc::create([&] { ++later; })}));
    node->runAction(Sequence::create({DelayTime::create(0.0f), CallFunc::create([&] { ++other; })}));
    step(kFrame, 3);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, ActionThatStopsAnotherNodesActionsBeforeTheirTurnIsSafe)
{
    Node* first = addNode();
    Node* second = addNode();
    int secondSteps = 0;
    // The first node has its turn first, so the second loses its actions in the pass that was
    // about to reach them. The manager must notice this and not step what it had lined up.
    first->runAction(CallFunc::create([second] { second->removeFromParentAndCleanup(true); }));
    second->runAction(CallFunc::create([&] { ++secondSteps; }));
    step(kFrame, 2);
    EXPECT_EQ(secondSteps, 0);
}

/// An action done at its first step whose stop runs `onStop`.
class StopHook : public Action
{
public:
    explicit StopHook(std::function<void()> onStop) : m_onStop(std::move(onStop)) {}
    void step(float dt) override { (void)dt; }
    void stop() override
    {
        Action::stop();
        if (m_onStop)
        {
            // The hook is emptied before it is called, so a second stop, even one set off by the
            // hook itself, does nothing more.
            std::exchange(m_onStop, nullptr)();
        }
    }
    Action* clone() const override { return new StopHook(m_onStop); }

private:
    std::function<void()> m_onStop;
};

TEST_F(ActionTest, AFinishedActionWhoseStopRemovesOthersSkipsThem)
{
    // Removing a finished action is itself a change; what its stop sets off on top of it
    // (removing a later node's action, pausing a node) must still be seen this frame.
    struct Case
    {
        const char* what;
        std::function<void(Node* second)> onStop;
    };
    // Three ways for the second node to drop out: its action is gone, its action is still there
    // but paused, or the node itself has left the scene.
    const Case cases[] = {
        {"stop the node's actions", [](Node* second) { second->stopAllActions(); }},
        {"pause the node", [](Node* second) { second->pauseSchedulerAndActions(); }},
        {"remove the node", [](Node* second) { second->removeFromParentAndCleanup(true); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Node* first = addNode();
        Node* second = addNode();
        int secondSteps = 0;
        auto* hook = new StopHook([&c, second] { c.onStop(second); });
        first->runAction(hook);
        // Gives up the reference that came with new; from here the manager alone keeps the hook
        // alive.
        hook->release();
        second->runAction(CallFunc::create([&] { ++secondSteps; }));
        step(kFrame);
        EXPECT_EQ(secondSteps, 0);
        EXPECT_EQ(first->getNumberOfRunningActions(), 0u);
    }
}

TEST_F(ActionTest, ActionsRunFromAStepStartOnTheNextFrame)
{
    Node* node = addNode();
    int inner = 0;
    node->runAction(CallFuncN::create([&](Node* n) { n->runAction(CallFunc::create([&] { ++inner; })); }));
    // The inner action joins the node during the pass and waits for the next one. Otherwise an
    // action that keeps starting another could hold a single pass for ever.
    step(kFrame);
    EXPECT_EQ(inner, 0);
    step(kFrame);
    EXPECT_EQ(inner, 1);
}

// ---------------------------------------------------------------- pausing

TEST_F(ActionTest, ActionsOfANodeNotInTheSceneWaitUntilItEnters)
{
    // The node has no parent yet and step drains the pool, so this reference is what keeps it
    // alive.
    RefPtr<Node> node = Node::create();
    node->runAction(MoveTo::create(0.1f, Vec2(10.0f, 10.0f)));
    // Twenty frames are 0.33 s, more than three times the length of the move.
    step(kFrame, 20);
    EXPECT_EQ(node->getPosition(), Vec2());
    m_scene->addChild(node);
    runToEnd(node, kFrame);
    EXPECT_EQ(node->getPosition(), Vec2(10.0f, 10.0f));
}

TEST_F(ActionTest, PausedNodeDoesNotAdvanceAndResumesWhereItWas)
{
    Node* node = addNode();
    node->runAction(MoveBy::create(1.0f, Vec2(100.0f, 0.0f)));
    step(0.0f);
    step(0.5f);
    node->pauseSchedulerAndActions();
    // Three seconds pass, enough to finish the move three times over if the pause did not hold.
    step(0.1f, 30);
    EXPECT_FLOAT_EQ(node->getPositionX(), 50.0f);
    node->runAction(MoveBy::create(1.0f, Vec2(0.0f, 100.0f))); // waits with the node
    step(0.1f, 3);
    EXPECT_FLOAT_EQ(node->getPositionY(), 0.0f);
    node->resumeSchedulerAndActions();
    step(0.25f);
    // The old move goes on from 0.5 to 0.75 s. For the move added during the pause, this same step
    // is the first and only starts its clock.
    EXPECT_FLOAT_EQ(node->getPositionX(), 75.0f);
}

TEST_F(ActionTest, ActionThatPausesItsNodeAsItEndsRunsOnlyOnce)
{
    Node* node = addNode();
    int calls = 0;
    // The action ends on the same step that pauses its node. It must still be removed, or resuming
    // the node would run it a second time.
    node->runAction(CallFuncN::create([&](Node* n) {
        ++calls;
        n->pauseSchedulerAndActions();
    }));
    step(kFrame);
    node->resumeSchedulerAndActions();
    step(kFrame, 3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// ---------------------------------------------------------------- tags and bookkeeping

TEST_F(ActionTest, ActionsAreFoundAndStoppedByTag)
{
    Node* node = addNode();
    Action* move = MoveBy::create(1.0f, Vec2(100.0f, 0.0f));
    move->setTag(7);
    Action* turn = RotateBy::create(1.0f, 90.0f);
    turn->setTag(8);
    node->runAction(move);
    node->runAction(turn);
    EXPECT_EQ(node->getActionByTag(7), move);
    EXPECT_EQ(node->getActionByTag(8), turn);
    EXPECT_EQ(node->getActionByTag(9), nullptr);
    step(0.0f);
    node->stopActionByTag(7);
    EXPECT_EQ(node->getActionByTag(7), nullptr);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    // Half of the turn's second gives 45 degrees, while the stopped move leaves X at 0. Stopping
    // one tag must not disturb the other action.
    step(0.5f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 0.0f);
    EXPECT_FLOAT_EQ(node->getRotation(), 45.0f);
    node->stopActionByTag(9); // nothing with that tag: no effect
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionTest, AnActionRunsOnlyOnceAtATime)
{
    LogCapture log;
    Node* node = addNode();
    Node* other = addNode();
    Action* move = MoveBy::create(1.0f, Vec2(100.0f, 0.0f));
    node->runAction(move);
    // An action holds the state of one run on one node, so a second start is refused on the same
    // node and on another one alike.
    node->runAction(move);
    other->runAction(move);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(other->getNumberOfRunningActions(), 0u);
    EXPECT_TRUE(log.saw("already running"));
    node->stopAction(move);
    // No step has drained the pool yet, so it still holds the action after stopAction; otherwise
    // the pointer could not be used again here.
    other->runAction(move); // free again once stopped
    EXPECT_EQ(other->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionTest, BadArgumentsFailAndAreLogged)
{
    LogCapture log;
    EXPECT_EQ(MoveTo::create(-1.0f, Vec2()), nullptr);
    // NaN compares false with everything, so a plain test for a negative duration would let it
    // through.
    EXPECT_EQ(DelayTime::create(std::nanf("")), nullptr);
    EXPECT_EQ(Sequence::create({DelayTime::create(1.0f), nullptr}), nullptr);
    EXPECT_EQ(Spawn::create({nullptr}), nullptr);
    EXPECT_EQ(Repeat::create(nullptr, 2), nullptr);
    EXPECT_EQ(EaseIn::create(nullptr), nullptr);
    EXPECT_EQ(Blink::create(1.0f, 0), nullptr);
    // Seven refused calls, so at least one logged line for each.
    EXPECT_GE(log.lines().size(), 7u);
}

// ---------------------------------------------------------------- the to/by actions

TEST_F(ActionTest, RotateToTakesTheShortWayAndEndsOnTheGivenAngle)
{
    struct Case
    {
        float from, to, halfWay;
    };
    // From 350 to 10 the short way is +20, passing 360 half way, and from 10 to 350 it is -20,
    // passing 0. An exact half turn goes upwards. From 720 to 30 it is +30, so half way is 735.
    for (const Case& c : {Case{0.0f, 90.0f, 45.0f}, Case{350.0f, 10.0f, 360.0f}, Case{10.0f, 350.0f, 0.0f},
                          Case{0.0f, 180.0f, 90.0f}, Case{720.0f, 30.0f, 735.0f}, Case{-90.0f, 90.0f, 0.0f}})
    {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        Node* node = addNode();
        node->setRotation(c.from);
        node->runAction(RotateTo::create(1.0f, c.to));
        step(0.0f);
        step(0.5f);
        EXPECT_NEAR(node->getRotation(), c.halfWay, 1e-3f);
        step(0.5f);
        // The last step sets the angle that was asked for: 350 to 10 ends on 10, not on the 370 it
        // was heading for.
        EXPECT_EQ(node->getRotation(), c.to);
    }
}

TEST_F(ActionTest, LookActionsInterpolateAndLandExactly)
{
    Node* node = addNode();
    node->setColor({100, 200, 50});
    node->runAction(Spawn::create({FadeOut::create(1.0f), TintTo::create(1.0f, {0, 100, 250}), ScaleBy::create(1.0f, 3.0f)}));
    step(0.0f);
    step(0.5f);
    // Half of 255 is 127.5, so rounding either way is accepted.
    EXPECT_NEAR(node->getOpacity(), 128, 1);
    EXPECT_EQ(node->getColor(), (Color3B{50, 150, 150}));
    EXPECT_FLOAT_EQ(node->getScale(), 2.0f);
    step(0.5f);
    EXPECT_EQ(node->getOpacity(), 0);
    EXPECT_EQ(node->getColor(), (Color3B{0, 100, 250}));
    EXPECT_EQ(node->getScale(), 3.0f);

    node->runAction(Sequence::create({FadeIn::create(0.1f), TintBy::create(0.1f, 300, -300, 3)}));
    runToEnd(node, kFrame);
    EXPECT_EQ(node->getOpacity(), 255);
    // Starting from (0, 100, 250), the sums are 300, -200 and 253. Channels are held within 0 to
    // 255 and do not wrap round.
    EXPECT_EQ(node->getColor(), (Color3B{255, 0, 253}));
}

TEST_F(ActionTest, InstantActionsActOnTheNode)
{
    Node* node = addNode();
    std::vector<bool> seen;
    Node* called = nullptr;
    // Records the visibility between the other parts, which are all done within one step and could
    // not be told apart from outside.
    auto look = [&] { seen.push_back(node->isVisible()); };
    node->runAction(Sequence::create({Hide::create(), CallFunc::create(look), Show::create(), CallFunc::create(look),
                                      ToggleVisibility::create(), CallFunc::create(look), Place::create(Vec2(3.0f, 4.0f)),
                                      CallFuncN::create([&](Node* n) { called = n; })}));
    step(kFrame);
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(node->getPosition(), Vec2(3.0f, 4.0f));
    EXPECT_EQ(called, node);
}

TEST_F(ActionTest, BlinkTogglesAndRestoresTheVisibility)
{
    Node* node = addNode();
    node->runAction(Blink::create(1.0f, 2));
    step(0.0f);
    std::vector<bool> seen;
    for (int i = 0; i < 4; ++i)
    {
        step(0.2f);
        seen.push_back(node->isVisible());
    }
    // Each of the two blinks takes 0.5 s, hidden in its first half and visible in its second. The
    // samples at 0.2, 0.4, 0.6 and 0.8 s fall into the four quarters in turn.
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true}));
    step(0.2f);
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// ---------------------------------------------------------------- eases

TEST(EaseCurves, EndExactlyAtZeroAndOneAndOutMirrorsIn)
{
    const EaseCurve curves[] = {EaseCurve::In,        EaseCurve::Out,     EaseCurve::InOut,         EaseCurve::SineIn,
                                EaseCurve::SineOut,   EaseCurve::SineInOut, EaseCurve::BackIn,      EaseCurve::BackOut,
                                EaseCurve::ExponentialIn, EaseCurve::ExponentialOut};
    for (EaseCurve curve : curves)
    {
        SCOPED_TRACE(static_cast<int>(curve));
        // Both ends are compared exactly, because the landing of eased actions depends on them.
        // The usual exponential formula gives 2^-10 at 0, so that curve needs its ends set apart.
        EXPECT_EQ(easeProgress(curve, 0.0f, 3.0f), 0.0f);
        EXPECT_EQ(easeProgress(curve, 1.0f, 3.0f), 1.0f);
        for (float t = 0.05f; t < 1.0f; t += 0.1f)
        {
            // A reversed curve is the first one turned by half a turn: its value at t is 1 minus
            // the original at 1 - t. Reversing an eased action relies on this to retrace its path.
            EXPECT_NEAR(easeProgress(reversedCurve(curve), t, 3.0f), 1.0f - easeProgress(curve, 1.0f - t, 3.0f), 1e-5f);
        }
    }
    // By hand: 0.5^3 = 0.125 for In; 1 - 0.5^2 = 0.75 for Out; InOut at 0.25 is half of 0.5^2, so
    // 0.125; SineOut at half way is the sine of 45 degrees.
    EXPECT_NEAR(easeProgress(EaseCurve::In, 0.5f, 3.0f), 0.125f, 1e-6f);
    EXPECT_NEAR(easeProgress(EaseCurve::Out, 0.5f, 2.0f), 0.75f, 1e-6f);
    EXPECT_NEAR(easeProgress(EaseCurve::InOut, 0.25f, 2.0f), 0.125f, 1e-6f);
    EXPECT_NEAR(easeProgress(EaseCurve::SineOut, 0.5f, 0.0f), std::sqrt(0.5f), 1e-6f);
    // The back curves leave the range 0 to 1 on purpose, so users of the progress must not clamp
    // it.
    EXPECT_LT(easeProgress(EaseCurve::BackIn, 0.2f, 0.0f), 0.0f);
    EXPECT_GT(easeProgress(EaseCurve::BackOut, 0.8f, 0.0f), 1.0f);
}

TEST_F(ActionTest, EasedMoveOvershootsWithBackOutThenSettlesOnTheGoal)
{
    Node* node = addNode();
    node->runAction(EaseBackOut::create(MoveTo::create(1.0f, Vec2(100.0f, 0.0f))));
    step(0.0f);
    float furthest = 0.0f;
    for (int i = 0; i < 10; ++i)
    {
        step(0.1f);
        // The overshoot lies somewhere inside the run, so the largest position of all ten steps is
        // compared and not one chosen moment.
        furthest = std::max(furthest, node->getPositionX());
    }
    EXPECT_GT(furthest, 100.0f);
    EXPECT_EQ(node->getPositionX(), 100.0f);
}

TEST_F(ActionTest, EaseInOfAMoveStartsSlow)
{
    Node* node = addNode();
    node->runAction(EaseIn::create(MoveBy::create(1.0f, Vec2(100.0f, 0.0f)), 2.0f));
    step(0.0f);
    step(0.5f);
    // Half the time with a rate of 2 gives 0.5^2 = 0.25 of the way.
    EXPECT_NEAR(node->getPositionX(), 25.0f, 1e-3f);
}

// ---------------------------------------------------------------- clone and reverse

TEST_F(ActionTest, ReversedActionsBringTheNodeBack)
{
    const Vec2 start(5.0f, 6.0f);
    // Counted references, because runToEnd drains the pool in each round and would free the
    // actions still waiting for theirs.
    const std::vector<RefPtr<FiniteTimeAction>> forwards = {
        Sequence::create({MoveBy::create(0.2f, Vec2(10.0f, 0.0f)), RotateBy::create(0.1f, 30.0f), ScaleBy::create(0.1f, 2.0f)}),
        Spawn::create({MoveBy::create(0.3f, Vec2(0.0f, 8.0f)), RotateBy::create(0.1f, -20.0f)}),
        Repeat::create(EaseOut::create(MoveBy::create(0.1f, Vec2(1.0f, 1.0f)), 3.0f), 3),
        EaseSineIn::create(TintBy::create(0.2f, -50, 20, 0)),
    };
    for (size_t i = 0; i < forwards.size(); ++i)
    {
        SCOPED_TRACE(i);
        FiniteTimeAction* forward = forwards[i].get();
        Node* node = addNode(start);
        // The tint moves the channels to 150 and 220, inside the valid range. Clamping would lose
        // part of the change, and the reverse could not bring it back.
        node->setColor({200, 200, 200});
        // Made before the forward action has run, so it must follow from the amounts given at
        // creation and not from any state of the node.
        FiniteTimeAction* back = forward->reverse();
        ASSERT_NE(back, nullptr);
        EXPECT_FLOAT_EQ(back->getDuration(), forward->getDuration());
        node->runAction(Sequence::create({forward, back}));
        runToEnd(node, 0.03f);
        EXPECT_TRUE(node->getPosition().equals(start)) << node->getPositionX() << ", " << node->getPositionY();
        EXPECT_NEAR(node->getRotation(), 0.0f, 1e-4f);
        EXPECT_NEAR(node->getScale(), 1.0f, 1e-6f);
        EXPECT_EQ(node->getColor(), (Color3B{200, 200, 200}));
    }
}

TEST_F(ActionTest, SpawnReverseEndsItsPartsTogether)
{
    Node* node = addNode();
    // Forwards, the turn fills the first half second and then waits. Backwards it must wait first
    // and fill the second half, so the reverse puts the pause in front of the shorter part.
    node->runAction(Spawn::create({MoveBy::create(1.0f, Vec2(10.0f, 0.0f)), RotateBy::create(0.5f, 90.0f)})->reverse());
    step(0.0f);
    step(0.5f);
    EXPECT_FLOAT_EQ(node->getRotation(), 0.0f); // the shorter part waits
    EXPECT_FLOAT_EQ(node->getPositionX(), -5.0f);
    step(0.5f);
    EXPECT_EQ(node->getRotation(), -90.0f);
}

TEST_F(ActionTest, ActionsWithoutAMeaningfulReverseSayNull)
{
    // An action with only a goal does not know where it came from, so it has nothing to go back
    // to.
    EXPECT_EQ(MoveTo::create(1.0f, Vec2())->reverse(), nullptr);
    EXPECT_EQ(RotateTo::create(1.0f, 0.0f)->reverse(), nullptr);
    // One part without a reverse makes the whole sequence irreversible, so no half reversed copy
    // is handed out.
    EXPECT_EQ(Sequence::create({MoveBy::create(1.0f, Vec2()), Place::create(Vec2())})->reverse(), nullptr);
    // Undoing a scale by 0 would mean dividing by 0.
    EXPECT_EQ(ScaleBy::create(1.0f, 0.0f)->reverse(), nullptr);
}

TEST_F(ActionTest, ClonesRunIndependentlyFromUnstartedState)
{
    Node* first = addNode();
    Node* second = addNode();
    int calls = 0;
    Sequence* original = Sequence::create({MoveBy::create(0.1f, Vec2(4.0f, 0.0f)), CallFunc::create([&] { ++calls; }),
                                           EaseOut::create(RotateBy::create(0.1f, 10.0f), 2.0f)});
    original->setTag(3);
    first->runAction(original);
    step(0.0f);
    step(0.15f);
    // At 0.15 s the original has finished its move and its call and is in the middle of the turn.
    // The copy must still begin at the first part, so the second node gets the full move, its own
    // call and the full turn.
    second->runAction(original->clone());
    runToEnd(first, kFrame);
    runToEnd(second, kFrame);
    EXPECT_EQ(calls, 2);
    for (Node* node : {first, second})
    {
        EXPECT_EQ(node->getPosition(), Vec2(4.0f, 0.0f));
        EXPECT_EQ(node->getRotation(), 10.0f);
    }
}

} // namespace

TEST_F(ActionTest, ProgressToMovesAProgressDisplayAndLeavesOtherNodesAlone)
{
    ProgressTimer* bar = ProgressTimer::create(Sprite::create());
    m_scene->addChild(bar);
    bar->setPercentage(20.0f);
    bar->runAction(ProgressTo::create(1.0f, 80.0f));
    step(0.0f);  // starts the clock
    step(0.5f);
    // Half way from the 20 the bar shows at the start to 80.
    EXPECT_NEAR(bar->getPercentage(), 50.0f, 1e-3f);
    step(0.5f);
    EXPECT_FLOAT_EQ(bar->getPercentage(), 80.0f);

    bar->runAction(ProgressFromTo::create(1.0f, 100.0f, 0.0f));
    step(0.0f);
    step(0.25f);
    // The start comes from the action and not from the bar, which stood at 80: a quarter of the
    // way from 100 to 0 is 75.
    EXPECT_NEAR(bar->getPercentage(), 75.0f, 1e-3f);

    Node* plain = addNode(Vec2(3.0f, 4.0f));
    plain->runAction(ProgressTo::create(0.1f, 50.0f));
    // On a node that is no progress display the action still runs out its time and ends, so a
    // sequence holding it would not get stuck.
    EXPECT_GT(runToEnd(plain, kFrame), 0);
    EXPECT_EQ(plain->getPosition(), Vec2(3.0f, 4.0f));
}
