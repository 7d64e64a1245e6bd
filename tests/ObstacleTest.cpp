/*
 * Builds bridges and stones in a Box2D world and checks their bodies, joints, motors, pictures and
 * removal. ObstacleTest works on an empty race scene, adds a level body with a line, lets the game
 * turn it into a bridge and steps the world by hand; StoneTest adds a small set of shapes to that.
 * The later tests compare the level checker with the race's type list and run whole races over a
 * pit. Parameter loader and shape cache are shared singletons, so the fixtures fill them in SetUp
 * and reset them in TearDown.
 */
#include "level/BridgeNode.h"
#include "level/BridgeNode2.h"
#include "level/GameNodeParamLoader.h"
#include "level/LevelCheck.h"
#include "level/ObstacleKit.h"
#include "level/StoneNode.h"
#include "level/StoneShapeCache.h"
#include "node/Layer.h"
#include "node/Sprite.h"
#include "race/AutoDriver.h"
#include "race/RaceGameNode.h"
#include "testing/TestHost.h"
#include "world/BodyNodeFactory.h"
#include "world/Box2dCompat.h"
#include "world/GameNode.h"

#include <box2d/box2d.h>

#include "support/GameSetup.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{

// One table for planks and one for rollers, with rows picked by name. The rows broken, flat and
// huge hold numbers outside the allowed ranges, to show that they are replaced on loading or use.
constexpr const char* kParams = R"(#BRIDGEPARAMS
name,plankDensity,plankFriction,plankRestitution
default,6,0.8,0
heavy,12,0.9,0
broken,-1,-2,7
#BRIDGE2PARAMS
name,rollerDensity,rollerFriction,rollerRestitution,motorMaxTorque,motorSpeed,rollerRadius
default,1,0.9,0,5,-4,0.18
fast,1,1,0,10,-8,0.18
reverse,1,0.9,0,6,4,0.18
flat,0,0.9,0,-5,-4,0
huge,1,0.9,0,5,-4,40
)";

// Splits at newlines and drops them. On a last line without one, find() gives npos; substr() then
// cuts the huge count to what is left, and start moves to the end to stop the loop. A text that
// ends in a newline yields no extra empty line.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size())
    {
        const size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

// Counts every body in the world, the ground too, so tests compare it with an earlier count.
int worldBodies(GameNode* game) { return game->getWorld()->GetBodyCount(); }

/// A plain race scene (no level, no car) with the test's obstacle parameters.
class ObstacleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The parameters come first, because a bridge reads its set while it is being built.
        ASSERT_TRUE(GameNodeParamLoader::getInstance()->initFromLines(lines(kParams), "test params"));
        m_game = GameNode::createEmpty();
        ASSERT_NE(m_game, nullptr);
        // Flat static ground at y = 0 from x = -20 to 40 m.
        b2BodyDef def;
        m_ground = m_game->getWorld()->CreateBody(&def);
        b2EdgeShape edge;
        edge.SetTwoSided(b2Vec2(-20.0f, 0.0f), b2Vec2(40.0f, 0.0f));
        m_ground->CreateFixture(&edge, 0.0f);
    }
    void TearDown() override
    {
        m_game = nullptr;
        // Nodes may still be held by the release pool after the scene pointer is cleared; draining
        // lets them go before the parameters change. The ground needs no call of its own, as a
        // Box2D world frees its bodies.
        eng::ReleasePool::getInstance()->drain();
        GameNodeParamLoader::getInstance()->init(); // the staged file again for later tests
    }

    /// A level body carrying a line from `a` to `b` (world metres), as the level reader makes.
    b2Body* lineBody(const b2Vec2& a, const b2Vec2& b)
    {
        b2BodyDef def;
        def.position = a;
        b2Body* body = m_game->getWorld()->CreateBody(&def);
        b2EdgeShape edge;
        // Fixture points are relative to the body, which sits at `a`. A line from (0, 5) to (6, 5)
        // is therefore stored as (0, 0) to (6, 0).
        edge.SetTwoSided(b2Vec2(0.0f, 0.0f), b - a);
        body->CreateFixture(&edge, 0.0f);
        return body;
    }

    // Makes a bridge the way a level does. The set name must be given before addLevelObject(),
    // which builds the planks at once. A refused bridge is left without a parent, and that is
    // turned into null here.
    template <class Bridge = BridgeNode>
    Bridge* makeBridge(const b2Vec2& a, const b2Vec2& b, const char* set = nullptr)
    {
        auto* node = makeBodyNode<Bridge>();
        if (set)
            node->setParameters({{"value", set}});
        m_game->addLevelObject(node, std::is_same_v<Bridge, BridgeNode> ? "bridge" : "bridge2", lineBody(a, b));
        return node->getParent() ? node : nullptr;
    }

    // Steps physics alone, without the scene's frame, so sprites stay where they are until a test
    // calls update(). Bodies given up are destroyed between steps, since Box2D forbids destroying
    // them during one.
    void step(int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            m_game->getWorld()->Step(GameNode::kPhysicsStep, GameNode::kVelocityIterations,
                                     GameNode::kPositionIterations);
            m_game->removeB2Bodies();
        }
    }

    eng::RefPtr<GameNode> m_game;
    b2Body* m_ground = nullptr;
};

// Counts the joints of one kind only: a plank has revolute joints to its neighbours and distance
// joints as ropes, all in the same list.
int jointCount(const b2Body* body, b2JointType type = e_revoluteJoint)
{
    int n = 0;
    for (const b2JointEdge* j = body->GetJointList(); j; j = j->next)
        n += j->joint->GetType() == type ? 1 : 0;
    return n;
}

/// Whether `body` hangs on a rope from `anchor`.
bool ropedTo(const b2Body* body, const b2Body* anchor)
{
    for (const b2JointEdge* j = body->GetJointList(); j; j = j->next)
        if (j->joint->GetType() == e_distanceJoint && j->other == anchor)
            return true;
    return false;
}

} // namespace

TEST_F(ObstacleTest, APlankBridgeHangsItsPlanksFromAToBBetweenTwoAnchors)
{
    struct Case
    {
        b2Vec2 a, b;
        int planks;
    };
    // The counts fit a plank every 0.6 m, rounded up: 6.0 m gives 10, 6.1 m gives 10.2 and so 11,
    // and the uphill line of about 3.61 m gives 6.01 and so 7.
    const Case cases[] = {
        {{0.0f, 5.0f}, {6.0f, 5.0f}, 10},
        {{0.0f, 5.0f}, {6.1f, 5.0f}, 11},
        {{6.0f, 5.0f}, {0.0f, 5.0f}, 10}, // drawn right to left
        {{0.0f, 2.0f}, {3.0f, 4.0f}, 7},  // uphill
    };
    for (const Case& c : cases)
    {
        // Taken before the level body is added, so a bridge of 10 planks raises the count by 13:
        // the level body, two anchors and the planks.
        const int before = worldBodies(m_game.get());
        BridgeNode* bridge = makeBridge(c.a, c.b);
        ASSERT_NE(bridge, nullptr);
        const auto& planks = bridge->getPlanks();
        ASSERT_EQ(static_cast<int>(planks.size()), c.planks);
        EXPECT_EQ(worldBodies(m_game.get()), before + 1 + 2 + c.planks) << "level body, anchors, planks";
        EXPECT_EQ(bridge->getBody()->GetFixtureList(), nullptr) << "the level line is gone";
        // The activation point is end B in points, at 80 to the metre: 480 for a line ending at x
        // = 6. For the line drawn right to left it is 0.
        EXPECT_EQ(bridge->getActiveNeedPosition().x, c.b.x * 80.0f);
        EXPECT_FALSE(bridge->getActiveFlag());

        const float direction = c.b.x > c.a.x ? 1.0f : -1.0f;
        // The left anchor belongs to end A, even when A is on the right, and its offset does not
        // change sign with the drawing direction: from 6 it is at 5.94.
        EXPECT_NEAR(bridge->getLeftAnchor()->GetPosition().x, c.a.x - 0.06f, 1e-4f);
        EXPECT_NEAR(bridge->getRightAnchor()->GetPosition().y, c.b.y - 0.15f, 1e-4f);
        for (size_t i = 0; i < planks.size(); ++i)
        {
            const b2Body* plank = planks[i];
            EXPECT_EQ(Box2dCompat::bodyNodeOf(const_cast<b2Body*>(plank)), bridge);
            EXPECT_EQ(plank->GetType(), b2_dynamicBody);
            EXPECT_FALSE(plank->IsEnabled()) << "built switched off";
            // A line drawn right to left turns its planks by half a circle, as atan2(0, -6) is pi.
            EXPECT_NEAR(plank->GetAngle(), std::atan2(c.b.y - c.a.y, c.b.x - c.a.x), 1e-5f);
            // End planks have two as well, since the anchor takes the place of the missing
            // neighbour.
            EXPECT_EQ(jointCount(plank), 2) << "joined to what comes before and after it";
            EXPECT_TRUE(ropedTo(plank, bridge->getLeftAnchor()) && ropedTo(plank, bridge->getRightAnchor()))
                << "roped to both anchors";
            if (i > 0)
            {
                // The direction makes one test serve both ways: right to left the difference is
                // negative, and times -1 it is positive again.
                EXPECT_GT((plank->GetPosition().x - planks[i - 1]->GetPosition().x) * direction, 0.0f)
                    << "planks run from A to B";
            }
        }
        // Between the two end points and hanging just under the line.
        const float lo = std::min(c.a.x, c.b.x);
        const float hi = std::max(c.a.x, c.b.x);
        for (const b2Body* plank : {planks.front(), planks.back()})
        {
            EXPECT_GT(plank->GetPosition().x, lo);
            EXPECT_LT(plank->GetPosition().x, hi);
        }
        EXPECT_EQ(m_game->getActivationList().back().node.get(), bridge);
        bridge->setActive(true);
        EXPECT_TRUE(std::all_of(planks.begin(), planks.end(), [](b2Body* p) { return p->IsEnabled(); }));
        EXPECT_TRUE(bridge->getLeftAnchor()->IsEnabled());
        bridge->removeBodyNode();
        // Removal takes two calls: the node gives up its bodies, and this destroys them. Counting
        // before it would still find them.
        m_game->removeB2Bodies();
        EXPECT_EQ(worldBodies(m_game.get()), before) << "every body of the bridge is gone";
    }
}

TEST_F(ObstacleTest, PlankBridgeHoldsALoadAndItsJointsKeepThePlanksTogether)
{
    BridgeNode* bridge = makeBridge({0.0f, 5.0f}, {6.0f, 5.0f});
    ASSERT_NE(bridge, nullptr);
    bridge->setActive(true);
    // A box as heavy as a car (12 kg) in the middle.
    b2BodyDef def = ObstacleKit::dynamicBodyDef({3.0f, 6.0f}, 0.0f);
    b2Body* load = m_game->getWorld()->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.3f);
    // SetAsBox() takes half sizes, so the box is 1.0 by 0.6 m; 0.6 square metres at density 20
    // make 12 kg.
    load->CreateFixture(&box, 20.0f);
    step(240);
    EXPECT_GT(load->GetPosition().y, 4.0f) << "sags, but holds it well above the ground";
    EXPECT_LT(load->GetPosition().y, 5.3f) << "the bridge gives under it";
    const auto& planks = bridge->getPlanks();
    for (size_t i = 1; i < planks.size(); ++i)
    {
        const float gap = (planks[i]->GetPosition() - planks[i - 1]->GetPosition()).Length();
        // Neighbours start about 0.6 m apart, so this allows some stretch in the joints but no
        // plank torn loose.
        EXPECT_LT(gap, 0.75f) << "plank " << i << " still hangs on its neighbour";
    }
    EXPECT_LT(planks[planks.size() / 2]->GetPosition().y, planks.front()->GetPosition().y) << "the middle sags";
}

TEST_F(ObstacleTest, ALongBridgeStaysNearItsLineUnderACarsWeight)
{
    // Long chains stretch under load in the solver; the deck's first plank must stay near the
    // rim, or a car rolling off the lip drops its nose onto the planks below and goes over.
    struct Case
    {
        float length;
        float load; // kg
    };
    for (const Case& c : {Case{6.0f, 0.0f}, Case{6.0f, 20.0f}, Case{18.5f, 0.0f}, Case{18.5f, 20.0f}})
    {
        BridgeNode* bridge = makeBridge({0.0f, 5.0f}, {c.length, 5.0f});
        ASSERT_NE(bridge, nullptr);
        bridge->setActive(true);
        b2Body* load = nullptr;
        if (c.load > 0.0f)
        {
            // The load starts just above the deck near end A, where a car rolling off the rim
            // would first press on it.
            b2BodyDef def = ObstacleKit::dynamicBodyDef({1.2f, 5.6f}, 0.0f);
            load = m_game->getWorld()->CreateBody(&def);
            b2PolygonShape box;
            box.SetAsBox(0.5f, 0.3f);
            // The density is worked back from the wanted mass over the box's 0.6 square metres: 20
            // kg gives about 33.3.
            load->CreateFixture(&box, c.load / 0.6f);
        }
        step(300);
        const auto& planks = bridge->getPlanks();
        // min_element() gives an iterator, and [0] reads the plank it points at. This needs at
        // least one plank, which a built bridge has.
        const float lowest = std::min_element(planks.begin(), planks.end(), [](const b2Body* a, const b2Body* b) {
                                 return a->GetPosition().y < b->GetPosition().y;
                             })[0]->GetPosition().y;
        // The allowance is 4% of the span plus 0.15 m for the depth at which the deck hangs under
        // its line. For 6 m the limit is 4.61, for 18.5 m it is 4.11.
        EXPECT_GT(lowest, 5.0f - 0.04f * c.length - 0.15f)
            << c.length << " m, " << c.load << " kg: the deck sags at most 4% of its span";
        EXPECT_GT(planks[1]->GetPosition().y, 4.6f)
            << c.length << " m, " << c.load << " kg: the deck next to the rim stays level with it";
        if (load)
        {
            EXPECT_GT(load->GetPosition().y, 5.0f) << c.length << " m: the load rides the deck";
        }
        bridge->removeBodyNode();
        m_game->removeB2Bodies();
        // The load is not part of the bridge, so it has to be destroyed here or it would still be
        // there in the next case.
        if (load)
            m_game->getWorld()->DestroyBody(load);
    }
}

TEST_F(ObstacleTest, TheValueNamesTheParameterSetAndBadNumbersAreMended)
{
    // Must exist before the bridges are made, since the complaint about the broken set is logged
    // no later than their building.
    testsupport::LogCapture log;
    BridgeNode* heavy = makeBridge({0.0f, 5.0f}, {3.0f, 5.0f}, "heavy");
    ASSERT_NE(heavy, nullptr);
    EXPECT_FLOAT_EQ(heavy->getPlanks().front()->GetFixtureList()->GetDensity(), 12.0f);
    EXPECT_FLOAT_EQ(heavy->getPlanks().front()->GetFixtureList()->GetFriction(), 0.9f);

    BridgeNode* broken = makeBridge({10.0f, 5.0f}, {13.0f, 5.0f}, "broken");
    ASSERT_NE(broken, nullptr);
    const b2Fixture* plank = broken->getPlanks().front()->GetFixtureList();
    // All three numbers of the set are out of range, and each takes the default row's value: -1
    // becomes 6, -2 becomes 0.8 and 7 becomes 0.
    EXPECT_FLOAT_EQ(plank->GetDensity(), 6.0f);
    EXPECT_FLOAT_EQ(plank->GetFriction(), 0.8f);
    EXPECT_FLOAT_EQ(plank->GetRestitution(), 0.0f);
    EXPECT_TRUE(log.saw("plank density -1 is out of")) << testing::PrintToString(log.lines());

    // A roller set names the rollers only: the planks keep the "default" row.
    BridgeNode2* fast = makeBridge<BridgeNode2>({20.0f, 5.0f}, {23.0f, 5.0f}, "fast");
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(fast->getParamName(), "default");
    EXPECT_FLOAT_EQ(fast->getPlanks().front()->GetFixtureList()->GetDensity(), 6.0f);
    EXPECT_FLOAT_EQ(fast->getRollerParam().motorSpeed, -8.0f);

    struct Case
    {
        const char* set;
        float density, torque, radius;
    };
    // The flat set has no density, a negative torque and no radius; the huge one has a bad radius
    // only. A name found in no table gives the same numbers as the default row.
    const Case mended[] = {{"flat", 1.0f, 5.0f, 0.18f}, {"huge", 1.0f, 5.0f, 0.18f}, {"nosuchset", 1.0f, 5.0f, 0.18f}};
    float x = 30.0f;
    for (const Case& c : mended)
    {
        BridgeNode2* rollers = makeBridge<BridgeNode2>({x, 5.0f}, {x + 2.0f, 5.0f}, c.set);
        // Bridges of 2 m start 4 m apart, so they do not touch when they are all switched on.
        x += 4.0f;
        ASSERT_NE(rollers, nullptr) << c.set;
        const b2Fixture* roller = rollers->getRollers().front()->GetFixtureList();
        EXPECT_FLOAT_EQ(roller->GetDensity(), c.density) << c.set;
        EXPECT_FLOAT_EQ(roller->GetShape()->m_radius, c.radius) << c.set;
        EXPECT_FLOAT_EQ(rollers->getRollerParam().motorMaxTorque, c.torque) << c.set;
        rollers->setActive(true);
    }
    step(30); // mended sets run like any other
}

TEST_F(ObstacleTest, LinesThatCannotCarryABridgeAreRefused)
{
    struct Case
    {
        const char* name;
        b2Vec2 a, b;
        bool withLine;
        const char* logged;
    };
    // At 0.6 m to a plank, 500 m would take more than 800, far over the limit of 200. Two cases
    // have no line at all: one body stays bare and the other carries a box.
    const Case cases[] = {
        {"shorter than one plank", {0.0f, 5.0f}, {0.5f, 5.0f}, true, "too short for one plank"},
        {"of no length", {0.0f, 5.0f}, {0.0f, 5.0f}, false, "has no line"},
        {"far too long", {0.0f, 5.0f}, {500.0f, 5.0f}, true, "longer than 200 planks"},
        {"a box, not a line", {0.0f, 5.0f}, {0.0f, 5.0f}, false, "has no line"},
    };
    for (const Case& c : cases)
    {
        testsupport::LogCapture log;
        b2Body* body = nullptr;
        if (c.withLine)
            body = lineBody(c.a, c.b);
        else
        {
            b2BodyDef def;
            def.position = c.a;
            body = m_game->getWorld()->CreateBody(&def);
            b2PolygonShape box;
            box.SetAsBox(0.5f, 0.5f);
            // Chosen by the case's name; the case of no length keeps a body without any fixture.
            if (std::string(c.name) == "a box, not a line")
                body->CreateFixture(&box, 0.0f);
        }
        const int before = worldBodies(m_game.get());
        // Both types are tried on the same body in turn, which works only because a refusal leaves
        // it unbound and unchanged.
        for (const char* type : {"bridge", "bridge2"})
        {
            BodyNode* node = m_game->makeLevelObject(type, nullptr);
            m_game->addLevelObject(node, type, body);
            EXPECT_EQ(node->getParent(), nullptr) << c.name << " " << type;
            EXPECT_EQ(Box2dCompat::bodyNodeOf(body), nullptr) << c.name << ": the body is left unbound";
        }
        EXPECT_EQ(worldBodies(m_game.get()), before) << c.name << ": nothing was built";
        EXPECT_TRUE(log.saw(c.logged)) << c.name << ": " << testing::PrintToString(log.lines());
        // The refused nodes never got a parent, so draining the pool lets them go before the next
        // case.
        eng::ReleasePool::getInstance()->drain();
    }
    // A refused bridge must not wait for activation either, or the race would later switch on
    // something that was never built.
    EXPECT_TRUE(m_game->getActivationList().empty());
}

TEST_F(ObstacleTest, ARollerBridgesMotorsTurnEveryRollerItsSetsWay)
{
    struct Case
    {
        const char* set;
        float speed;
    };
    // The speeds are the motorSpeed column of the two sets; the sign gives the turning direction.
    const Case cases[] = {{"default", -4.0f}, {"reverse", 4.0f}};
    float x = 0.0f;
    for (const Case& c : cases)
    {
        BridgeNode2* bridge = makeBridge<BridgeNode2>({x, 5.0f}, {x + 3.0f, 5.0f}, c.set);
        x += 10.0f;
        ASSERT_NE(bridge, nullptr);
        ASSERT_EQ(bridge->getRollers().size(), bridge->getPlanks().size());
        EXPECT_EQ(bridge->getBodyNodeType(), kBodyNodeBridge2);
        for (size_t i = 0; i < bridge->getRollers().size(); ++i)
        {
            b2Body* roller = bridge->getRollers()[i];
            EXPECT_FALSE(roller->IsEnabled());
            EXPECT_EQ(Box2dCompat::bodyNodeOf(roller), bridge);
            // Each roller starts on the centre of the plank with the same index, so the two lists
            // can be read side by side.
            EXPECT_NEAR((roller->GetPosition() - bridge->getPlanks()[i]->GetPosition()).Length(), 0.0f, 1e-5f);
        }
        // Box2D does not simulate disabled bodies, so the motors have no effect until setActive()
        // enables them.
        step(30);
        for (b2Body* roller : bridge->getRollers())
            EXPECT_FLOAT_EQ(roller->GetAngularVelocity(), 0.0f) << "switched off, nothing turns";
        bridge->setActive(true);
        EXPECT_TRUE(bridge->getActiveFlag());
        step(60);
        for (size_t i = 0; i < bridge->getRollers().size(); ++i)
        {
            // The motor works between roller and plank, and the plank may swing too, so the
            // difference is compared: a roller at -3.9 on a plank at 0.1 turns at -4.0.
            const float relative =
                bridge->getRollers()[i]->GetAngularVelocity() - bridge->getPlanks()[i]->GetAngularVelocity();
            EXPECT_NEAR(relative, c.speed, 0.3f) << c.set << " roller " << i;
        }
        bridge->update(0.0f);
        const b2Body* roller = bridge->getRollers().front();
        const eng::Sprite* sprite = bridge->spriteOf(roller);
        ASSERT_NE(sprite, nullptr) << "a sprite for every roller (the picture may be missing, its node is not)";
    }
}

TEST_F(ObstacleTest, BridgePicturesStayOnTheirPartsWhetherTheyMoveOrRest)
{
    // Parts at rest are not set again each frame; every one that moves must still be followed.
    BridgeNode* planks = makeBridge({0.0f, 5.0f}, {3.0f, 5.0f});
    BridgeNode2* rollers = makeBridge<BridgeNode2>({10.0f, 5.0f}, {13.0f, 5.0f});
    ASSERT_NE(planks, nullptr);
    ASSERT_NE(rollers, nullptr);
    const auto allFollow = [&](const char* when) {
        for (BridgeNode* bridge : {planks, static_cast<BridgeNode*>(rollers)})
        {
            bridge->update(0.0f);
            // A copy, so that the rollers can be added behind the planks without touching the
            // bridge's own list.
            std::vector<b2Body*> parts = bridge->getPlanks();
            if (bridge == rollers)
                parts.insert(parts.end(), rollers->getRollers().begin(), rollers->getRollers().end());
            for (size_t i = 0; i < parts.size(); ++i)
            {
                const eng::Sprite* sprite = bridge->spriteOf(parts[i]);
                ASSERT_NE(sprite, nullptr);
                // Exact equality works because the expected value comes from the same conversion
                // of the same body position. Any difference means that the sprite missed a move.
                EXPECT_EQ(sprite->getPosition(), Box2dCompat::toPoints(parts[i]->GetPosition())) << when << ", part " << i;
                EXPECT_EQ(sprite->getRotation(), Box2dCompat::spriteRotation(parts[i]->GetAngle())) << when << ", part " << i;
            }
        }
    };
    allFollow("switched off");
    // A switched-off part does not move in a step, but it can be set in place.
    b2Body* plank = planks->getPlanks()[planks->getPlanks().size() / 2];
    step(10);
    plank->SetTransform(plank->GetPosition() + b2Vec2(0.0f, -0.01f), plank->GetAngle() + 0.1f);
    allFollow("set in place while switched off");
    planks->setActive(true);
    rollers->setActive(true);
    step(30);
    allFollow("moving");
    // Gives the parts time to come to rest, the state in which pictures are no longer set each
    // frame.
    step(600);
    allFollow("after a long while");
    // The last argument wakes a sleeping body. One step is enough to move it, and the picture has
    // to follow in the very next update.
    plank->ApplyLinearImpulseToCenter(b2Vec2(0.0f, -2.0f), true);
    step(1);
    allFollow("pushed");
}

TEST_F(ObstacleTest, ABridgeOutlivingItsWorldLeavesTheBodiesAlone)
{
    // This reference keeps the node alive after its scene and world are gone.
    eng::RefPtr<BridgeNode2> bridge = makeBridge<BridgeNode2>({0.0f, 5.0f}, {4.0f, 5.0f});
    ASSERT_NE(bridge, nullptr);
    testsupport::LogCapture log;
    m_game = nullptr;
    eng::ReleasePool::getInstance()->drain();
    // The node must have dropped its body pointer when the world went, because the destructor run
    // below would otherwise use freed memory.
    EXPECT_EQ(bridge->getBody(), nullptr);
    bridge = nullptr; // must not reach the destroyed world (ASan checks)
    EXPECT_TRUE(log.saw("BridgeNode::removeSpriteImage() -- pWorld == NULL -- info"));
    EXPECT_TRUE(log.saw("BridgeNode::~BridgeNode() -- info"));
}

namespace
{

/// Three shapes, for the stone's draw.
constexpr const char* kThreeShapes = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>bodies</key><dict>
<key>a</key><dict><key>anchorpoint</key><string>{ 0.5,0.5 }</string><key>fixtures</key><array><dict>
  <key>fixture_type</key><string>CIRCLE</string><key>circle</key><dict><key>radius</key><real>16</real>
  <key>position</key><string>{ 0,0 }</string></dict></dict></array></dict>
<key>b</key><dict><key>anchorpoint</key><string>{ 0.4,0.6 }</string><key>fixtures</key><array><dict>
  <key>fixture_type</key><string>POLYGON</string><key>polygons</key><array><array>
  <string>{ -20,-16 }</string><string>{ 20,-16 }</string><string>{ 0,16 }</string></array></array></dict></array></dict>
<key>c</key><dict><key>anchorpoint</key><string>{ 0.5,0.5 }</string><key>fixtures</key><array><dict>
  <key>fixture_type</key><string>POLYGON</string><key>polygons</key><array><array>
  <string>{ -16,-16 }</string><string>{ 16,-16 }</string><string>{ 16,16 }</string><string>{ -16,16 }</string></array></array></dict></array></dict>
</dict><key>metadata</key><dict><key>format</key><integer>1</integer><key>ptm_ratio</key><real>80</real></dict></dict></plist>
)";

} // namespace

class StoneTest : public ObstacleTest
{
protected:
    void SetUp() override
    {
        ObstacleTest::SetUp();
        // Clearing first leaves exactly the three test shapes to draw from, whatever an earlier
        // test had loaded.
        StoneShapeCache::getInstance()->clear();
        ASSERT_TRUE(StoneShapeCache::getInstance()->addShapesFromText(kThreeShapes, "three.plist"));
    }
    void TearDown() override
    {
        StoneShapeCache::getInstance()->clear();
        ObstacleTest::TearDown();
    }

    /// A stone as the terrain makes one: a dynamic body with the placeholder ball.
    StoneNode* dropStone(const b2Vec2& at)
    {
        b2BodyDef def = ObstacleKit::dynamicBodyDef(at, 0.0f);
        b2Body* body = m_game->getWorld()->CreateBody(&def);
        b2CircleShape circle;
        circle.m_radius = 1.0f;
        body->CreateFixture(&circle, 0.0f);
        auto* stone = makeBodyNode<StoneNode>();
        // The placeholder ball is replaced in this call, so the stone already has its drawn shape
        // when it joins the scene. Null means that it could not be set up.
        if (!stone->initWithBody(body, m_game.get()))
            return nullptr;
        m_game->addBodyNode(stone, 0);
        return stone;
    }
};

TEST_F(StoneTest, EachStoneTakesOneOfTheShapesWithEqualChance)
{
    // Fixes the random sequence, so the 300 draws come out the same on each run.
    srand48(7);
    std::map<std::string, int> counts;
    for (int i = 0; i < 300; ++i)
    {
        // Lays the stones out in rows of 50, 1 m apart across and 3 m up. Stone 137 has column 37
        // and row 2, so it stands at x = 27, y = 9.
        StoneNode* stone = dropStone({static_cast<float>(i % 50) - 10.0f, 3.0f + static_cast<float>(i / 50) * 3.0f});
        ASSERT_NE(stone, nullptr);
        ++counts[stone->getShapeName()];
        const b2Body* body = stone->getBody();
        ASSERT_NE(body->GetFixtureList(), nullptr);
        // Each test shape makes a single fixture, so a second one could only be the placeholder
        // left behind.
        EXPECT_EQ(body->GetFixtureList()->GetNext(), nullptr) << "the placeholder is gone";
        EXPECT_FLOAT_EQ(body->GetFixtureList()->GetFriction(), 1.0f);
        EXPECT_FLOAT_EQ(body->GetFixtureList()->GetDensity(), 1.5f);
        EXPECT_GT(body->GetMass(), 0.0f);
        EXPECT_EQ(stone->getBodyNodeType(), kBodyNodeStone);
    }
    ASSERT_EQ(counts.size(), 3u) << testing::PrintToString(counts);
    // 300 stones over 3 shapes give 100 each; from 70 to 130 is accepted.
    for (const auto& [name, count] : counts)
        EXPECT_NEAR(count, 100, 30) << name;
}

TEST_F(StoneTest, StonesFallOntoTheGroundAndOntoEachOther)
{
    StoneNode* lower = dropStone({5.0f, 2.0f});
    // Almost straight above the lower one, so that it lands on it.
    StoneNode* upper = dropStone({5.05f, 4.0f});
    ASSERT_TRUE(lower && upper);
    const float startY = upper->getBody()->GetPosition().y;
    bool touched = false;
    for (int i = 0; i < 180; ++i)
    {
        // One step at a time, because the stones may touch briefly and then part; a look at the
        // end alone could miss it.
        step(1);
        // Box2D lists a contact as soon as the bounding boxes overlap, so IsTouching() is needed
        // to tell a real touch.
        for (const b2ContactEdge* e = upper->getBody()->GetContactList(); e; e = e->next)
            touched = touched || (e->other == lower->getBody() && e->contact->IsTouching());
    }
    const float lowerY = lower->getBody()->GetPosition().y;
    const float upperY = upper->getBody()->GetPosition().y;
    EXPECT_LT(upperY, startY) << "it fell";
    EXPECT_GT(lowerY, 0.05f) << "the ground stops it";
    EXPECT_LT(lowerY, 0.5f);
    // Just above the ground is enough here, as the upper stone may have rolled off the lower one.
    EXPECT_GT(upperY, 0.05f);
    EXPECT_TRUE(touched) << "the upper one landed on the lower";
    lower->update(0.0f);
    if (lower->getSprite())
    {
        EXPECT_FLOAT_EQ(lower->getSprite()->getPosition().y, lowerY * 80.0f) << "the picture follows";
    }
}

TEST_F(StoneTest, WithoutShapesAStoneIsABallAndRemovalTakesItsBody)
{
    // SetUp has loaded the test shapes, so they are taken out again to reach the fallback.
    StoneShapeCache::getInstance()->clear();
    testsupport::LogCapture log;
    StoneNode* stone = dropStone({0.0f, 3.0f});
    ASSERT_NE(stone, nullptr);
    EXPECT_TRUE(log.saw("no stone shapes loaded"));
    const b2Fixture* ball = stone->getBody()->GetFixtureList();
    ASSERT_NE(ball, nullptr);
    EXPECT_FLOAT_EQ(ball->GetShape()->m_radius, StoneNode::kFallbackRadius);

    const int before = worldBodies(m_game.get());
    stone->setParameters({{"value", "4"}});
    EXPECT_EQ(stone->getValue(), 4);
    stone->removeBodyNode();
    m_game->removeB2Bodies();
    EXPECT_EQ(worldBodies(m_game.get()), before - 1);
    EXPECT_EQ(stone->getParent(), nullptr) << "gone with its body";
}

// ---- the level's object types ----

TEST(LevelTypeNames, TheCheckerAcceptsWhatTheRaceBuildsAndNothingElse)
{
    const std::vector<std::string> names = BodyNodeFactory::levelTypeNames();
    // Compares the order as well as the names, so checker and race cannot drift apart when a type
    // is added.
    EXPECT_EQ(LevelCheck::objectTypes(), names) << "one list";
    for (const BodyNodeFactory::Entry& entry : BodyNodeFactory::entries())
        EXPECT_NE(std::find(names.begin(), names.end(), entry.typeName), names.end()) << entry.typeName;
    EXPECT_EQ(BodyNodeFactory::createObjFromString("stone"), nullptr) << "a marker, not a factory type";
    EXPECT_EQ(BodyNodeFactory::createObjFromString("herocar"), nullptr);
    eng::ReleasePool::getInstance()->drain();

    // Wraps the objects in a small level with flat terrain and a car, so that errors come from the
    // tested object and not from a missing basic part.
    auto level = [](const std::string& objects)
    {
        const std::string text = R"(<svg width="4000" height="1600"><g inkscape:label="physics:ground">
<path id="terrain" game_data="type=terrain" d="M 0,1200 C 1000,1200 2000,1200 4000,1200"/></g>
<g inkscape:label="physics:objects">
<rect x="100" y="1100" width="40" height="40" physics="density=0,isSensor=1" game_data="type=herocar"/>
)" + objects + "</g></svg>\n";
        return LevelCheck::checkBytes(std::vector<uint8_t>(text.begin(), text.end()), "testMap", nullptr);
    };
    // Collects errors only; findings of a lower severity do not fail a case.
    auto errors = [](const LevelCheck::Report& report)
    {
        std::string text;
        for (const LevelCheck::Finding& f : report.findings)
            if (f.severity == LevelCheck::Severity::Error)
                text += f.message + "\n";
        return text;
    };
    struct Case
    {
        const char* name;
        const char* objects;
        const char* error; ///< "" for none
    };
    // The short bridge is 40 points long, 0.5 m at 80 points to the metre, the same length that
    // the race refuses. Checker and race thus agree on the limit.
    const Case cases[] = {
        {"a plank bridge", R"(<path game_data="type=bridge,params=value:default" d="M 500,1200 L 1000,1200"/>)", ""},
        {"a roller bridge", R"(<path game_data="type=bridge2,params=value:fast" d="M 500,1200 L 1000,1200"/>)", ""},
        {"a stone", R"(<circle game_data="type=stone" cx="800" cy="1100" r="20"/>)", ""},
        {"a type the race cannot build", R"(<rect game_data="type=bridge3" x="500" y="1100" width="9" height="9"/>)",
         "unknown object type \"bridge3\""},
        {"a bridge too short for one plank", R"(<path game_data="type=bridge" d="M 500,1200 L 540,1200"/>)",
         "too short for one plank"},
        {"a bridge on a box", R"(<rect game_data="type=bridge2" x="500" y="1100" width="90" height="9"/>)",
         "has no line to span"},
    };
    for (const Case& c : cases)
    {
        const std::string found = errors(level(c.objects));
        if (*c.error)
            EXPECT_NE(found.find(c.error), std::string::npos) << c.name << ":\n" << found;
        else
            EXPECT_EQ(found, "") << c.name;
    }
}

// ---- in a race ----

namespace
{

/// A flat road (drawn with curves, so the terrain streams it) with a 6 m pit spanned by a
/// bridge of `bridgeType`, and two stone markers in the pit.
std::string pitLevel(const char* bridgeType)
{
    // y 2720 is the road (10 m up); the pit floor is 6 m below it, from x 3200 to 3680.
    std::string d = "M -1600,2720";
    // Continues the path from its present end, so x0 and y must be where the pen stands. Pieces
    // are at most 400 wide, with both control points at the same height, which keeps the curve
    // straight: 3210 to 3670 becomes 3210 to 3610 and 3610 to 3670.
    auto flat = [&d](int x0, int x1, int y)
    {
        for (int x = x0; x < x1; x += 400)
        {
            const int e = std::min(x + 400, x1);
            d += " C " + std::to_string(x + (e - x) / 3) + "," + std::to_string(y) + " " +
                 std::to_string(x + 2 * (e - x) / 3) + "," + std::to_string(y) + " " + std::to_string(e) + "," +
                 std::to_string(y);
        }
    };
    // The five pieces must follow in this order, since each starts where the one before ended:
    // road, left wall, pit floor, right wall, road.
    flat(-1600, 3200, 2720);
    d += " C 3200,2900 3200,3000 3210,3200";
    flat(3210, 3670, 3200);
    d += " C 3680,3000 3680,2900 3680,2720";
    flat(3680, 20000, 2720);
    // Heights count up from the bottom of the 3520 page at 80 points to the metre: the road at
    // 2720 is 10 m up and the pit floor at 3200 is 4 m up. The bridge from 3200 to 3680 spans x =
    // 40 to 46 m.
    return std::string(R"(<svg width="56560" height="3520">
  <g inkscape:label="physics:ground">
    <path id="terrain" game_data="type=terrain" d=")") +
           d + R"("/>
  </g>
  <g inkscape:label="physics:objects">
    <rect x="2600" y="2592" width="40" height="40" physics="density=0,isSensor=1" game_data="type=herocar"/>
    <path id="bridge" d="M 3200,2720 L 3680,2720" physics="density=0" game_data="type=)" +
           bridgeType + R"(,params=value:default"/>
    <circle cx="3300" cy="3000" r="20" game_data="type=stone"/>
    <circle cx="3500" cy="3000" r="20" game_data="type=stone"/>
    <rect x="6000" y="2592" width="32" height="32" physics="density=0,isSensor=1" game_data="type=end"/>
  </g>
</svg>
)";
}

} // namespace

class ObstacleRaceTest : public testsupport::RaceFixture<>
{
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        StoneShapeCache::getInstance()->clear();
        ASSERT_TRUE(StoneShapeCache::getInstance()->addShapesWithFile(StoneShapeCache::kFileName));
    }
    void TearDown() override
    {
        StoneShapeCache::getInstance()->clear();
        RaceFixture::TearDown();
    }

    // Writes the pit level under the name of an existing challenge into the temporary folder and
    // starts it by that name. Returns null if the race did not start; only a started race gets the
    // automatic driver.
    RaceGameNode* startPitRace(const char* bridgeType)
    {
        testsupport::writeEnciphered(m_dir, "gameLevel/challengeMode_svg/challenge1.svg", pitLevel(bridgeType));
        RaceGameNode* race = testsupport::startRace(m_host, "challenge1", {m_carId});
        if (race)
            race->setAutoDriver(std::make_unique<AutoDriver>());
        return race;
    }

    // Looks at the world layer's direct children. The cast accepts derived classes too, so asking
    // for BridgeNode also finds roller bridges.
    template <class T> std::vector<T*> objectsOf(RaceGameNode* race) const
    {
        std::vector<T*> found;
        for (eng::Node* child : race->getWorldLayer()->getChildren())
            if (auto* node = dynamic_cast<T*>(child))
                found.push_back(node);
        return found;
    }

    testsupport::TempDir m_dir;
    // Declared after m_dir because it is built from it. The temporary folder stands before the
    // resources, so the pit level is found first.
    testsupport::ScopedSearchPaths m_pitPaths{{m_dir.string(), SB_TEST_RESOURCES}};
};

TEST_F(ObstacleRaceTest, TheDriverTakesTheCarAcrossABridgeOverAPit)
{
    for (const char* type : {"bridge", "bridge2"})
    {
        srand48(3);
        RaceGameNode* race = startPitRace(type);
        ASSERT_NE(race, nullptr) << type;
        const auto bridges = objectsOf<BridgeNode>(race);
        ASSERT_EQ(bridges.size(), 1u) << type;
        BridgeNode* bridge = bridges.front();
        EXPECT_EQ(bridge->getBodyNodeType(), std::string(type) == "bridge" ? kBodyNodeBridge : kBodyNodeBridge2);
        const auto& watched = race->getWatchList();
        EXPECT_TRUE(std::any_of(watched.begin(), watched.end(),
                                [&](const auto& info) { return info.node.get() == bridge; }));

        bool sawBridgeUnderTheCar = false;
        float lowest = 100.0f;
        // Ends 400 points (5 m) past the far rim, or after 2400 frames if the car gets stuck; the
        // check after the loop tells the two apart.
        for (int frame = 0; frame < 60 * 40 && race->getHero()->getPosition().x < 3680.0f + 400.0f; ++frame)
        {
            m_host.runFrames(1);
            const b2Vec2 car = race->getHero()->getBody()->GetPosition();
            // Half a metre inside the rims at 40 and 46 m, so readings taken over the solid road
            // do not count.
            if (car.x > 40.5f && car.x < 45.5f)
            {
                lowest = std::min(lowest, car.y);
                const AutoDriveState state = AutoDriveState::of(*race->getHero());
                // The pit floor is 6 m down: reading the bridge keeps the clearance small.
                if (state.clearance < 2.0f)
                    sawBridgeUnderTheCar = true;
            }
        }
        EXPECT_GT(race->getHero()->getPosition().x, 3680.0f + 400.0f) << type << ": the car got across";
        // Without a frame over the bridge this would stay at 100 and pass, but then the flag
        // checked next would still be false.
        EXPECT_GT(lowest, 8.0f) << type << ": it never dropped into the 6 m pit (road at 10 m)";
        EXPECT_TRUE(sawBridgeUnderTheCar) << type << ": the driver read the bridge as ground";
        EXPECT_TRUE(bridge->getActiveFlag()) << type;
        // The level's end is at x = 6000 and the car is watched only to 4080, so the race must
        // still be going.
        EXPECT_EQ(race->getRaceState(), RaceGameNode::kRunning) << type;
        testsupport::leaveScene(m_host);
    }
}

TEST_F(ObstacleRaceTest, LevelStonesBecomeStonesThroughTheTerrainAndTheirMarkersBuildNothing)
{
    srand48(5);
    RaceGameNode* race = startPitRace("bridge");
    ASSERT_NE(race, nullptr);
    // Time for the stones to fall: their markers are at 6.5 m and the pit floor at 4 m.
    m_host.runFrames(120);
    const auto stones = objectsOf<StoneNode>(race);
    ASSERT_EQ(stones.size(), 2u) << "the terrain dropped both";
    const auto& names = StoneShapeCache::getInstance()->getBodyNames();
    for (StoneNode* stone : stones)
    {
        EXPECT_NE(std::find(names.begin(), names.end(), stone->getShapeName()), names.end());
        EXPECT_EQ(stone->getBody()->GetType(), b2_dynamicBody);
        ASSERT_NE(stone->getSprite(), nullptr) << "its picture, from the theme";
        EXPECT_LT(stone->getBody()->GetPosition().y, 5.0f) << "fell onto the pit floor (4 m)";
        EXPECT_GT(stone->getBody()->GetPosition().y, 3.9f);
    }
    // The markers' own bodies stay bare: static, no fixture, no object.
    int markers = 0;
    for (b2Body* body = race->getWorld()->GetBodyList(); body; body = body->GetNext())
    {
        const b2Vec2 p = body->GetPosition();
        // The markers' x in metres: 3300 / 80 = 41.25 and 3500 / 80 = 43.75.
        for (float x : {41.25f, 43.75f})
        {
            // The static type keeps out the fallen stones, which are dynamic and may lie at nearly
            // the same x.
            if (body->GetType() == b2_staticBody && std::fabs(p.x - x) < 0.01f)
            {
                ++markers;
                EXPECT_EQ(body->GetFixtureList(), nullptr);
                EXPECT_EQ(Box2dCompat::bodyNodeOf(body), nullptr);
            }
        }
    }
    EXPECT_EQ(markers, 2);
}
