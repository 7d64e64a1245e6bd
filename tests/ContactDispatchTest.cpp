/*
 * Checks how physics contacts reach the objects tied to the bodies, how a part's table keeps track
 * of what it touches, and two helpers for point queries and chain shapes. A test adds bodies, ties
 * objects to them with bind, steps the world and then reads what the objects heard. RecordingNode
 * logs callbacks in the order they arrive, while TablePart passes them on to a ContactTable.
 * Objects hear only the callbacks they asked for, so setReportContacts has to come before the step
 * that makes the contact. The last tests use the world without any bound objects.
 */
#include "testing/TestHost.h"
#include "world/BodyNode.h"
#include "world/BodyNodeFactory.h"
#include "world/Box2dCompat.h"
#include "world/ContactTable.h"
#include "world/GameNode.h"
#include "world/MyQueryCallback.h"

#include <box2d/box2d.h>
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{

enum class Callback
{
    Begin,
    End,
    PreSolve,
    PostSolve
};

struct Call
{
    // The tests compare this pointer to tell the listeners apart and do not look inside the object
    // through it.
    const BodyNode* node;
    Callback callback;
    /// Whether the node is fixture A's object in the contact it heard of.
    bool asFixtureA;
};

/// Writes every contact callback it hears to a shared log.
class RecordingNode : public BodyNode
{
public:
    // Nodes given the same vector write into one log, so the position of an entry shows who heard
    // first.
    explicit RecordingNode(std::vector<Call>& log) : m_log(log) {}

    void beginContact(b2Contact* contact) override { record(contact, Callback::Begin); }
    void endContact(b2Contact* contact) override { record(contact, Callback::End); }
    void preSolveContact(b2Contact* contact, const b2Manifold*) override { record(contact, Callback::PreSolve); }
    void postSolveContact(b2Contact* contact, const b2ContactImpulse*) override
    {
        record(contact, Callback::PostSolve);
    }
    void touchedByHero() override { ++touches; }

    int touches = 0;

private:
    void record(b2Contact* contact, Callback callback)
    {
        // Compares this node with the object of the contact's fixture A; the result is false when
        // the node is on the side of fixture B.
        m_log.push_back({this, callback, Box2dCompat::bodyNodeOf(contact->GetFixtureA()) == this});
    }

    std::vector<Call>& m_log;
};

/// A car part: remembers what it touches the way the car's parts do.
class TablePart : public BodyNode
{
public:
    bool initWithBody(b2Body* body, GameNode* game) override
    {
        // The base class ties the object to its body first. Only if that works does the part ask
        // for begin and end reports, the two callbacks that fill and empty its table.
        if (!BodyNode::initWithBody(body, game))
            return false;
        setReportContacts(kReportBegin | kReportEnd);
        return true;
    }
    // The part's own body goes along, so the table can tell which of the two fixtures is its own
    // and which is the other.
    void beginContact(b2Contact* contact) override { table.beginContact(contact, getBody()); }
    void endContact(b2Contact* contact) override { table.endContact(contact, getBody()); }
    void touchedByHero() override { ++touches; }

    ContactTable table;
    int touches = 0;
};

class ContactDispatchTest : public testsupport::RaceWorldTest
{
protected:
    // The sizes are half extents: 0.5 and 0.5 make a box one unit wide and high. Each body gets a
    // single fixture, so the tests can take the head of its fixture list as that fixture.
    b2Body* addBox(b2BodyType type, b2Vec2 position, float halfWidth, float halfHeight)
    {
        b2BodyDef def;
        def.type = type;
        def.position = position;
        b2Body* body = world().CreateBody(&def);
        b2PolygonShape shape;
        shape.SetAsBox(halfWidth, halfHeight);
        // Box2D copies the shape into the fixture, so the local one may go away afterwards.
        body->CreateFixture(&shape, 1.0f);
        return body;
    }

    b2Body* addCircle(b2Vec2 position, float radius)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = position;
        b2Body* body = world().CreateBody(&def);
        b2CircleShape shape;
        shape.m_radius = radius;
        body->CreateFixture(&shape, 1.0f);
        return body;
    }

    /// Ground whose top face is at y = 0.
    b2Body* addGround(float halfWidth = 20.0f) { return addBox(b2_staticBody, {0.0f, -0.5f}, halfWidth, 0.5f); }

    template <class T, class... Args>
    T* bind(b2Body* body, Args&&... args)
    {
        // The cast forwards the arguments as they came. The log therefore arrives as a reference
        // to the fixture's vector, not as a copy that the test would never see.
        T* node = makeBodyNode<T>(static_cast<Args&&>(args)...);
        EXPECT_TRUE(node->initWithBody(body, m_game));
        m_game->addBodyNode(node, 0);
        return node;
    }

    /// Destroys a body the way the race does, so its object hears of it.
    void destroy(b2Body* body)
    {
        // Removal takes two calls: bodies are named one by one, and a single removeB2Bodies then
        // deals with them together.
        m_game->removeB2Body(body);
        m_game->removeB2Bodies();
    }

    // Steps with the game's own time step and iteration counts, so contacts behave here as they do
    // in the race.
    void step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            world().Step(GameNode::kPhysicsStep, GameNode::kVelocityIterations, GameNode::kPositionIterations);
    }

    eng::TestHost m_host;
    std::vector<Call> m_log;
};

TEST_F(ContactDispatchTest, FixtureAsObjectHearsFirst)
{
    // Both creation orders, so either object may end up as fixture A.
    for (bool reversed : {false, true})
    {
        m_log.clear();
        // The centres are 0.5 apart and the boxes are 1 wide, so they overlap by half and touch at
        // the first step. The second pass swaps their places.
        b2Body* first = addBox(b2_dynamicBody, {reversed ? 10.5f : 10.0f, 5.0f}, 0.5f, 0.5f);
        b2Body* second = addBox(b2_dynamicBody, {reversed ? 10.0f : 10.5f, 5.0f}, 0.5f, 0.5f);
        for (b2Body* body : {first, second})
            bind<RecordingNode>(body, m_log)->setReportContacts(kReportBegin);

        step();

        // Only begin was asked for, so one contact gives exactly two entries, one from each box.
        ASSERT_EQ(m_log.size(), 2u) << "reversed " << reversed;
        EXPECT_EQ(m_log[0].callback, Callback::Begin);
        EXPECT_TRUE(m_log[0].asFixtureA);
        EXPECT_FALSE(m_log[1].asFixtureA);
        EXPECT_NE(m_log[0].node, m_log[1].node);
        destroy(first);
        destroy(second);
    }
}

struct ReportCase
{
    int bits;
    bool begin, end, preSolve, postSolve;
};

TEST_F(ContactDispatchTest, EachObjectHearsOnlyTheCallbacksItAskedFor)
{
    const ReportCase cases[] = {
        {0, false, false, false, false},
        {kReportBegin, true, false, false, false},
        {kReportEnd, false, true, false, false},
        {kReportBegin | kReportEnd, true, true, false, false},
        {kReportPreSolve, false, false, true, false},
        {kReportPostSolve, false, false, false, true},
        {15, true, true, true, true},
    };
    // The ground has no object: it takes part in the contact without hearing of it.
    b2Body* ground = addGround();
    for (const ReportCase& c : cases)
    {
        m_log.clear();
        // Its lower face is at 0.5 - 0.5 = 0, level with the top of the ground, so the contact
        // begins without a fall.
        b2Body* box = addBox(b2_dynamicBody, {0.0f, 0.5f}, 0.5f, 0.5f);
        bind<RecordingNode>(box, m_log)->setReportContacts(c.bits);

        step(30);
        EXPECT_NEAR(box->GetPosition().y, 0.5f, 0.05f) << "the box rests on the plain ground";
        box->SetTransform({0.0f, 50.0f}, 0.0f);
        box->SetAwake(true); // a resting box sleeps, and sleepers keep their contacts
        // Moving the body does not end the contact by itself; the next step finds the two apart
        // and reports the end.
        step();

        auto heard = [&](Callback kind) {
            int count = 0;
            for (const Call& call : m_log)
                count += call.callback == kind ? 1 : 0;
            return count;
        };
        // Begin and end come once in the life of a contact, so they are counted exactly. The
        // solver callbacks repeat while the boxes touch, so for them it only matters whether there
        // were some.
        EXPECT_EQ(heard(Callback::Begin), c.begin ? 1 : 0) << "bits " << c.bits;
        EXPECT_EQ(heard(Callback::End), c.end ? 1 : 0) << "bits " << c.bits;
        EXPECT_EQ(heard(Callback::PreSolve) > 0, c.preSolve) << "bits " << c.bits;
        EXPECT_EQ(heard(Callback::PostSolve) > 0, c.postSolve) << "bits " << c.bits;
        destroy(box);
    }
    // With the last box destroyed, no contact may be left hanging on the ground.
    EXPECT_EQ(ground->GetContactList(), nullptr);
}

TEST_F(ContactDispatchTest, TableRecordsBothSidesWithNormalsTowardsTheOwner)
{
    b2Body* groundBody = addGround();
    b2Body* boxBody = addBox(b2_dynamicBody, {0.0f, 0.5f}, 0.5f, 0.5f);
    TablePart* ground = bind<TablePart>(groundBody);
    TablePart* box = bind<TablePart>(boxBody);

    step(10);

    // A box resting on a face can touch at two points, but Box2D keeps one contact for each pair
    // of fixtures, so the table has one entry.
    ASSERT_EQ(box->table.getCount(), 1);
    const ContactTable::Entry& boxEntry = box->table.getEntry(0);
    EXPECT_EQ(boxEntry.own, boxBody->GetFixtureList());
    EXPECT_EQ(boxEntry.other, groundBody->GetFixtureList());
    EXPECT_NEAR(boxEntry.normal.x, 0.0f, 1e-4f);
    EXPECT_NEAR(boxEntry.normal.y, 1.0f, 1e-4f) << "from the ground up towards the box";
    EXPECT_EQ(boxEntry.spare, b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(boxEntry.active, 1);

    ASSERT_EQ(ground->table.getCount(), 1);
    EXPECT_EQ(ground->table.getEntry(0).other, boxBody->GetFixtureList());
    EXPECT_NEAR(ground->table.getEntry(0).normal.y, -1.0f, 1e-4f) << "from the box down towards the ground";

    // Each report calls the object on the other side and not the table's owner. Two reports
    // therefore give the ground 2 touches and the box none.
    box->table.reportTouches();
    box->table.reportTouches();
    EXPECT_EQ(ground->touches, 2) << "once per report for the one fixture pair";
    EXPECT_EQ(box->touches, 0);

    boxBody->SetTransform({0.0f, 50.0f}, 0.0f);
    boxBody->SetAwake(true);
    step();
    EXPECT_EQ(box->table.getCount(), 0);
    EXPECT_EQ(ground->table.getCount(), 0);
    // An ended entry is cleared as well as no longer counted, so no pointer to the other fixture
    // stays behind.
    EXPECT_EQ(box->table.getEntry(0).other, nullptr);
    box->table.reportTouches();
    EXPECT_EQ(ground->touches, 2);
}

TEST_F(ContactDispatchTest, EndingAnUnrecordedContactChangesNothing)
{
    // No object listens: the table is fed by hand with the world's real contacts.
    b2Body* part = addBox(b2_dynamicBody, {0.0f, 0.5f}, 0.5f, 0.5f);
    b2Body* ground = addGround();
    // The part spans x from -0.5 to 0.5 and the neighbour from 0.5 to 1.5, so they share a side
    // and the part touches two things at once.
    b2Body* neighbour = addBox(b2_dynamicBody, {1.0f, 0.5f}, 0.5f, 0.5f);
    step();
    b2Contact* recorded = nullptr;
    b2Contact* unrecorded = nullptr;
    for (b2Contact* c = world().GetContactList(); c; c = c->GetNext())
    {
        // The world also lists pairs whose bounds merely overlap, and those are skipped.
        if (!c->IsTouching())
            continue;
        const b2Body* a = c->GetFixtureA()->GetBody();
        const b2Body* b = c->GetFixtureB()->GetBody();
        // Either body may be the owner of fixture A, so both orders are tried.
        if ((a == part && b == ground) || (a == ground && b == part))
            recorded = c;
        if ((a == part && b == neighbour) || (a == neighbour && b == part))
            unrecorded = c;
    }
    ASSERT_NE(recorded, nullptr);
    ASSERT_NE(unrecorded, nullptr);

    ContactTable table;
    ASSERT_TRUE(table.beginContact(recorded, part));
    // A copy and not a reference, so that the later comparison is made with the state before the
    // failed call.
    const ContactTable::Entry before = table.getEntry(0);

    // The contact involves the same part but was never put into the table, so the call reports
    // false and leaves the recorded entry in place.
    EXPECT_FALSE(table.endContact(unrecorded, part));
    EXPECT_EQ(table.getCount(), 1);
    EXPECT_EQ(table.getEntry(0).own, before.own);
    EXPECT_EQ(table.getEntry(0).other, before.other);

    EXPECT_TRUE(table.endContact(recorded, part));
    EXPECT_EQ(table.getCount(), 0);
    EXPECT_FALSE(table.endContact(recorded, part)) << "a second end finds nothing";
    EXPECT_EQ(table.getCount(), 0);
}

TEST_F(ContactDispatchTest, ContactsBeyondTheTableAreDropped)
{
    constexpr int kPebbles = ContactTable::kCapacity + 2;
    TablePart* ground = bind<TablePart>(addGround(30.0f));
    std::vector<RecordingNode*> pebbles;
    for (int i = 0; i < kPebbles; ++i)
    {
        // The centres are 0.35 apart and the pebbles 0.2 wide, so gaps of 0.15 keep them from
        // touching each other. At a height equal to their radius they lie on the ground from the
        // start.
        b2Body* body = addCircle({-25.0f + 0.35f * static_cast<float>(i), 0.1f}, 0.1f);
        pebbles.push_back(bind<RecordingNode>(body, m_log));
    }

    step(5);
    EXPECT_EQ(ground->table.getCount(), ContactTable::kCapacity);
    ground->table.reportTouches();
    int touched = 0;
    for (const RecordingNode* pebble : pebbles)
        touched += pebble->touches;
    // Two pebbles are left out of the reports. The test counts the touched ones and does not fix
    // which two were dropped.
    EXPECT_EQ(touched, ContactTable::kCapacity);

    // Destroying the bodies ends their contacts, the dropped ones included.
    for (RecordingNode* pebble : pebbles)
        m_game->removeB2Body(pebble->getBody());
    m_game->removeB2Bodies();
    // The contacts that never got an entry end here too, and they must neither push the count
    // below zero nor remove the entry of another pebble.
    EXPECT_EQ(ground->table.getCount(), 0);
    for (int i = 0; i < ContactTable::kCapacity; ++i)
        EXPECT_EQ(ground->table.getEntry(i).other, nullptr) << "entry " << i;

    b2Body* late = addBox(b2_dynamicBody, {0.0f, 0.5f}, 0.5f, 0.5f);
    step();
    ASSERT_EQ(ground->table.getCount(), 1);
    // The emptied table takes new contacts again, starting from the first entry.
    EXPECT_EQ(ground->table.getEntry(0).other, late->GetFixtureList());
}

struct QueryCase
{
    const char* what;
    b2Vec2 point;
    bool findsDynamic;
};

// The world is not stepped here: Box2D makes fixtures available to queries as soon as they are
// created.
TEST_F(ContactDispatchTest, QueryFindsTheDynamicBodyUnderThePoint)
{
    // A static and a kinematic box overlap a dynamic one around x = 0; the dynamic box
    // spans x in [-0.5, 0.5], the static one [-2, 0], the kinematic one [0, 2].
    addBox(b2_staticBody, {-1.0f, 0.0f}, 1.0f, 0.5f);
    addBox(b2_kinematicBody, {1.0f, 0.0f}, 1.0f, 0.5f);
    b2Body* dynamicBody = addBox(b2_dynamicBody, {0.0f, 0.0f}, 0.5f, 0.5f);

    const QueryCase cases[] = {
        {"inside all three", {0.0f, 0.0f}, true},
        {"dynamic and static", {-0.25f, 0.2f}, true},
        {"static only", {-1.5f, 0.0f}, false},
        {"kinematic only", {1.5f, 0.0f}, false},
        {"inside the bounds, outside every shape", {0.0f, 0.6f}, false},
    };
    for (const QueryCase& c : cases)
    {
        // The query box is only 0.002 wide, but Box2D offers every fixture whose enlarged bounds
        // it meets. The callback therefore has to test the point itself, which the case at y 0.6
        // checks just above the boxes' tops at 0.5.
        MyQueryCallback callback(c.point);
        b2AABB box;
        box.lowerBound = c.point - b2Vec2(0.001f, 0.001f);
        box.upperBound = c.point + b2Vec2(0.001f, 0.001f);
        world().QueryAABB(&callback, box);
        b2Fixture* expected = c.findsDynamic ? dynamicBody->GetFixtureList() : nullptr;
        EXPECT_EQ(callback.getFixture(), expected) << c.what;
    }
}

TEST_F(ContactDispatchTest, ChainsCarryOnlyOnTheirRightHandSide)
{
    // Ground listed right to left holds a ball dropped on it; listed left to right it does not.
    for (bool rightToLeft : {true, false})
    {
        b2Vec2 points[3] = {{-10.0f, 0.0f}, {0.0f, 0.0f}, {10.0f, 0.0f}};
        // Swapping the ends turns -10, 0, 10 into 10, 0, -10. Travelling left, the right-hand side
        // of the chain faces up, towards the ball.
        if (rightToLeft)
            std::swap(points[0], points[2]);
        b2BodyDef def;
        b2Body* ground = world().CreateBody(&def);
        b2ChainShape chain;
        ASSERT_TRUE(Box2dCompat::createChain(chain, points, 3));
        ground->CreateFixture(&chain, 0.0f);
        // The ball's lowest point starts at 1.0 - 0.5 = 0.5 above the chain, so it drops onto it.
        // If it is held, its centre settles near y 0.5.
        b2Body* ball = addCircle({0.5f, 1.0f}, 0.5f);

        step(60);
        // A ball that falls through ends far below, so the small tolerance separates the two
        // outcomes.
        const bool carried = std::fabs(ball->GetPosition().y - 0.5f) < 0.02f;
        EXPECT_EQ(carried, rightToLeft) << "ball at y " << ball->GetPosition().y;
        destroy(ball);
        destroy(ground);
    }
    b2ChainShape tooShort;
    const b2Vec2 one[1] = {{0.0f, 0.0f}};
    // One point makes no segment, so the helper refuses it and returns false.
    EXPECT_FALSE(Box2dCompat::createChain(tooShort, one, 1));
}

} // namespace
