/*
 * Ties scene objects to Box2D bodies and checks every stage of that bond: binding, creation from
 * level data, switching by distance, sprite placement and removal. Three small node subclasses
 * record or replace callbacks, while the fixture makes bodies in the game's world and binds nodes
 * to them. Removal has two steps: removeB2Body only queues a body, and removeB2Bodies later
 * destroys what is queued. Body counts include the scene's static anchor, so a world emptied by a
 * test still reports one body.
 */
#include "testing/TestHost.h"
#include "world/BodyNode.h"
#include "world/BodyNodeFactory.h"
#include "world/Box2dCompat.h"
#include "world/GameNode.h"

#include <box2d/box2d.h>
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{

/// Remembers how the scene ended its body.
class DisappearingNode : public BodyNode
{
public:
    void setBody(b2Body* body) override
    {
        BodyNode::setBody(body);
        // Only a null body counts, so receiving a real body leaves the counter at 0.
        if (!body)
            ++bodyCleared;
    }
    void startDisappear(bool removed) override
    {
        ++disappeared;
        // True only if the body was cleared before this call and the flag says it was removed, so
        // it records the order of the two callbacks as well as the argument.
        bodyNullWhenDisappearing = getBody() == nullptr && removed;
        // Runs last, after the fields are recorded, and lets a test call back into the game in the
        // middle of a removal. An empty std::function throws when called, hence the check.
        if (onDisappear)
            onDisappear();
    }

    int bodyCleared = 0;
    int disappeared = 0;
    bool bodyNullWhenDisappearing = false;
    std::function<void()> onDisappear;
};

/// Sleeps far from the car; stands at a fixed point.
class SwitchingNode : public BodyNode
{
public:
    // Counts every call, even one that sets the value already held, so a needless switch shows up
    // in the count.
    void setActive(bool active) override
    {
        m_active = active;
        ++switches;
    }
    bool getActiveFlag() const override { return m_active; }
    eng::Vec2 getActiveNeedPosition() const override { return {500.0f, 40.0f}; }

    // Public so that a test can set the starting state without adding to switches.
    bool m_active = true;
    int switches = 0;
};

/// Placed by hand, never by its body.
class FixedNode : public BodyNode
{
public:
    // Leaves out kPropertyFollowBody, which a plain BodyNode reports, so updateSprites must not
    // move this node.
    int getProperties() const override { return 0; }
};

class BodyNodeTest : public testsupport::RaceWorldTest
{
protected:
    // Makes a dynamic body carrying circles of radius 0.5 whose centres are 0.2 apart along x;
    // three fixtures sit at 0, 0.2 and 0.4 from the body's origin.
    b2Body* addBody(b2Vec2 position = {0.0f, 0.0f}, int fixtures = 1)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = position;
        b2Body* body = world().CreateBody(&def);
        for (int i = 0; i < fixtures; ++i)
        {
            b2CircleShape shape;
            shape.m_radius = 0.5f;
            shape.m_p.Set(0.2f * static_cast<float>(i), 0.0f);
            // Box2D copies the shape into the fixture, so the local shape may go out of scope at
            // the end of each pass.
            body->CreateFixture(&shape, 1.0f);
        }
        return body;
    }

    template <class T>
    T* bind(b2Body* body)
    {
        T* node = makeBodyNode<T>();
        // An ASSERT macro returns without a value and would not compile in a function that returns
        // a pointer, so a failed init is only recorded here.
        EXPECT_TRUE(node->initWithBody(body, m_game));
        m_game->addBodyNode(node, 0);
        return node;
    }

    eng::TestHost m_host;
};

TEST_F(BodyNodeTest, InitWithBodyBindsBothWaysAndResetsTheDefaults)
{
    b2Body* body = addBody();
    BodyNode* node = makeBodyNode<BodyNode>();
    // These three values differ from the expected defaults, so the checks below fail if
    // initWithBody leaves one of them as it was.
    node->setTouchable(true);
    node->setReportContacts(15);
    node->setPreferredParent(2);

    ASSERT_TRUE(node->initWithBody(body, m_game));

    EXPECT_EQ(node->getBody(), body);
    EXPECT_EQ(Box2dCompat::bodyNodeOf(body), node);
    EXPECT_EQ(Box2dCompat::bodyNodeOf(body->GetFixtureList()), node);
    EXPECT_EQ(node->getGame(), m_game);
    EXPECT_FALSE(node->getTouchable());
    EXPECT_EQ(node->getReportContacts(), 0);
    EXPECT_EQ(node->getPreferredParent(), 3);
    EXPECT_EQ(node->getProperties(), kPropertyFollowBody);
    EXPECT_EQ(node->getBodyNodeType(), kBodyNodeDefault);
    EXPECT_TRUE(node->getActiveFlag());
    EXPECT_EQ(node->getActiveNeedPosition(), eng::Vec2(0.0f, 0.0f));
}

TEST_F(BodyNodeTest, AnObjectThatDiesBeforeItsBodyUnbindsIt)
{
    b2Body* body = addBody();
    BodyNode* node = makeBodyNode<BodyNode>();
    ASSERT_TRUE(node->initWithBody(body, m_game));
    eng::ReleasePool::getInstance()->drain(); // nobody kept the object

    // Destroying the node must clear the link stored on the body, because the body lives on and
    // would otherwise hand out a dangling pointer.
    EXPECT_EQ(Box2dCompat::bodyNodeOf(body), nullptr);
    m_game->removeB2Body(body);
    m_game->removeB2Bodies(); // must not reach the dead object
    EXPECT_EQ(world().GetBodyCount(), 1); // the drag anchor alone
}

TEST_F(BodyNodeTest, DestroyAllFixturesLeavesTheBodyBare)
{
    b2Body* body = addBody({0.0f, 0.0f}, 3);
    b2Body* neighbour = addBody({0.6f, 0.0f});
    // Box2D creates contacts during a step, not when fixtures are added. The neighbour's centre is
    // at most 0.6 from each circle, less than the two radii of 0.5 together, so they touch.
    world().Step(GameNode::kPhysicsStep, GameNode::kVelocityIterations, GameNode::kPositionIterations);
    ASSERT_NE(body->GetContactList(), nullptr);

    BodyNode::destroyAllFixturesFromBody(body);

    EXPECT_EQ(body->GetFixtureList(), nullptr);
    EXPECT_EQ(body->GetContactList(), nullptr);
    // A contact is listed on both of its bodies, so destroying one side's fixtures must empty the
    // neighbour's list too.
    EXPECT_EQ(neighbour->GetContactList(), nullptr);
    EXPECT_EQ(world().GetBodyCount(), 3);
    BodyNode::destroyAllFixturesFromBody(body); // nothing left: nothing happens
}

TEST_F(BodyNodeTest, FactoryMakesOnlyTheRegisteredNamesExactly)
{
    const std::map<std::string, int> expectedTypes = {
        {"terrain", kBodyNodeGround}, {"terrain2", kBodyNodeGround}, {"autoTerrain", kBodyNodeGround},
        {"bridge", kBodyNodeBridge},  {"bridge2", kBodyNodeBridge2}, {"coin", kBodyNodeDefault},
        {"gas", kBodyNodeGas},        {"end", kBodyNodeDefault},     {"tree", kBodyNodeTree},
        {"station", kBodyNodeDefault}, {"ice", kBodyNodeIcicle},
    };
    for (const BodyNodeFactory::Entry& entry : BodyNodeFactory::entries())
    {
        const std::string name(entry.typeName);
        // The loop runs over the factory's own entries, so a newly registered name fails here
        // until it is added to the map with its type.
        ASSERT_EQ(expectedTypes.count(name), 1u) << "unexpected type " << name;
        BodyNode* made = BodyNodeFactory::createObjFromString(name);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_EQ(made->getBodyNodeType(), expectedTypes.at(name)) << name;
        EXPECT_TRUE(eng::ReleasePool::getInstance()->contains(made)) << name << " is auto-released";
        EXPECT_EQ(made->getBody(), nullptr) << name << " is not initialised yet";
        // The first object is still held by the release pool, so its address cannot have been
        // reused and the inequality really shows a second object.
        EXPECT_NE(BodyNodeFactory::createObjFromString(name), made) << "a new object each time";

        std::string capitalised = name;
        // Shifts the first letter to upper case, for example "coin" to "Coin"; this relies on
        // registered names starting with a lower-case letter.
        capitalised[0] = static_cast<char>(capitalised[0] - 'a' + 'A');
        EXPECT_EQ(BodyNodeFactory::createObjFromString(capitalised), nullptr) << capitalised;
    }
    for (const char* unknown : {"Terrain", "TERRAIN", "terrain ", "herocar", "stone", "checkpoint", "bonus", ""})
        EXPECT_EQ(BodyNodeFactory::createObjFromString(unknown), nullptr) << '"' << unknown << '"';
}

TEST_F(BodyNodeTest, EmptySceneHasTheWorldTheAnchorAndTheWorldLayer)
{
    GameNode* light = GameNode::createEmpty(0.5f);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->getWorld()->GetGravity(), b2Vec2(0.0f, -5.0f));
    EXPECT_TRUE(light->getWorld()->GetAllowSleeping());
    EXPECT_TRUE(light->getWorld()->GetContinuousPhysics());

    b2Body* anchor = light->getGroundBody();
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(anchor->GetType(), b2_staticBody);
    // Without fixtures the anchor cannot collide with anything; it still adds one to the body
    // counts checked in the other tests.
    EXPECT_EQ(anchor->GetFixtureList(), nullptr);
    EXPECT_EQ(anchor->GetPosition(), b2Vec2(0.0f, 0.0f));

    ASSERT_NE(light->getWorldLayer(), nullptr);
    EXPECT_EQ(light->getWorldLayer()->getParent(), light);
    EXPECT_EQ(light->getWorldLayer()->getZOrder(), GameNode::kWorldLayerZ);
}

TEST_F(BodyNodeTest, EveryQueuedBodyIsRemovedOnceAndItsObjectTold)
{
    constexpr int kBodies = 1500; // more than a fixed queue of 1000 would hold
    std::vector<DisappearingNode*> nodes;
    for (int i = 0; i < kBodies; ++i)
        nodes.push_back(bind<DisappearingNode>(addBody({static_cast<float>(i) * 2.0f, 0.0f})));
    std::vector<b2Body*> plain;
    for (int i = 0; i < 10; ++i)
        plain.push_back(addBody({static_cast<float>(i) * 2.0f, 10.0f}));

    // The second round asks each node for its body again, which works only because queuing neither
    // destroys the body nor unbinds it.
    for (int round = 0; round < 2; ++round) // every body queued twice
    {
        for (DisappearingNode* node : nodes)
            m_game->removeB2Body(node->getBody());
        for (b2Body* body : plain)
            m_game->removeB2Body(body);
    }
    // Duplicates stay in the queue, 2 * 1510 = 3020 entries, so it is removeB2Bodies that must
    // destroy each body just once.
    ASSERT_EQ(m_game->getPendingRemovalCount(), 2u * (kBodies + 10));

    m_game->removeB2Bodies();

    EXPECT_EQ(m_game->getPendingRemovalCount(), 0u);
    EXPECT_EQ(world().GetBodyCount(), 1);
    int told = 0;
    for (const DisappearingNode* node : nodes)
    {
        // Exactly one clearing and one disappearance per node, in that order; a body handled twice
        // would push a counter to 2 and drop the node from the sum.
        told += node->disappeared == 1 && node->bodyCleared == 1 && node->bodyNullWhenDisappearing ? 1 : 0;
        EXPECT_EQ(node->getBody(), nullptr);
    }
    EXPECT_EQ(told, kBodies);
}

TEST_F(BodyNodeTest, BodiesQueuedWhileRemovingWaitForTheNextFrame)
{
    DisappearingNode* first = bind<DisappearingNode>(addBody());
    b2Body* second = addBody({5.0f, 0.0f});
    // Queues another body from inside the removal pass, so the queue grows while it is being
    // worked through.
    first->onDisappear = [&] { m_game->removeB2Body(second); };
    m_game->removeB2Body(first->getBody());

    m_game->removeB2Bodies();
    // The anchor and the second body remain; the late entry must survive the pass instead of being
    // handled or lost.
    EXPECT_EQ(world().GetBodyCount(), 2);
    EXPECT_EQ(m_game->getPendingRemovalCount(), 1u);

    m_game->removeB2Bodies();
    EXPECT_EQ(world().GetBodyCount(), 1);
}

struct GameDataCase
{
    const char* text;
    bool names;
    const char* type;
    // Tells a present but empty "param=" from no "param=" at all, since both leave the parameter
    // map empty.
    bool hasParameters;
    std::map<std::string, std::string> parameters;
};

TEST_F(BodyNodeTest, LevelGameDataGivesTypeAndParameters)
{
    // Pairs are split at ';' and then ':', so "broken", having no colon, is dropped while
    // "amount:5" is kept. Pairs under keys other than "param" are ignored, and a text without
    // "obj=" yields no type.
    const GameDataCase cases[] = {
        {"obj=coin", true, "coin", false, {}},
        {"obj=tree,param=height:3;life:20", true, "tree", true, {{"height", "3"}, {"life", "20"}}},
        {"obj=bridge,param=", true, "bridge", true, {}},
        {"obj=gas,param=broken;amount:5", true, "gas", true, {{"amount", "5"}}},
        {"obj=coin,a=x:1,b=y:2", true, "coin", false, {}},
        {"", false, "", false, {}},
        {"coin", false, "", false, {}},
    };
    for (const GameDataCase& c : cases)
    {
        GameNode::LevelObjectData data;
        EXPECT_EQ(GameNode::parseLevelObjectData(c.text, data), c.names) << c.text;
        EXPECT_EQ(data.type, c.type) << c.text;
        EXPECT_EQ(data.hasParameters, c.hasParameters) << c.text;
        EXPECT_EQ(data.parameters, c.parameters) << c.text;
    }
}

TEST_F(BodyNodeTest, UnknownLevelTypeLeavesTheBodyAsItWas)
{
    b2Body* body = addBody();
    const BodyNodeParameters parameters = {{"k", "v"}};
    const size_t children = m_game->getWorldLayer()->getChildrenCount();

    EXPECT_EQ(m_game->createLevelObject("Terrain", body, &parameters), nullptr);
    EXPECT_EQ(m_game->createLevelObject("herocar", body, nullptr), nullptr);

    EXPECT_EQ(Box2dCompat::bodyNodeOf(body), nullptr);
    EXPECT_EQ(m_game->getWorldLayer()->getChildrenCount(), children);
    // The anchor and the untouched body: a refused type must not destroy the body it was offered.
    EXPECT_EQ(world().GetBodyCount(), 2);
}

TEST_F(BodyNodeTest, TreesAndBridgesJoinTheActivationList)
{
    const std::map<std::string, bool> listed = {
        {"tree", true}, {"bridge", true}, {"bridge2", true}, {"coin", false}, {"Tree", false}, {"terrain", false},
    };
    for (const auto& [type, expected] : listed)
    {
        // The same node class is used for every entry, so only the type string can decide whether
        // the node is listed.
        SwitchingNode* node = makeBodyNode<SwitchingNode>();
        b2Body* body = addBody();
        m_game->addLevelObject(node, type, body);

        EXPECT_EQ(node->getBody(), body) << type;
        EXPECT_EQ(node->getGame(), m_game) << type;
        EXPECT_EQ(node->getParent(), m_game->getWorldLayer()) << type;
        EXPECT_EQ(node->getZOrder(), 0) << type;
        const auto& list = m_game->getActivationList();
        // A listed node is expected at the back. For an unlisted type the back may hold an earlier
        // node, so identity is compared and not merely the list's size.
        const bool found = !list.empty() && list.back().node.get() == node;
        EXPECT_EQ(found, expected) << type;
        if (found)
        {
            EXPECT_EQ(list.back().position, eng::Vec2(500.0f, 40.0f)) << type;
        }
    }
    EXPECT_EQ(m_game->getActivationList().size(), 3u);
}

struct ActivationCase
{
    float carX; ///< the object stands at x = 500
    bool activeBefore;
    bool activeAfter;
    int switches;
};

TEST_F(BodyNodeTest, ObjectsSwitchByTheirDistanceAheadOfTheCar)
{
    // Distance is the object's x minus the car's x: a car at -2500.5 is 3000.5 behind the object,
    // a car at -2500 exactly 3000. The object is also 40 higher, so a straight-line distance would
    // exceed 3000 in the third case; only x may count.
    const ActivationCase cases[] = {
        {500.0f - 3000.5f, true, false, 1},  // just beyond 3000 ahead: off
        {500.0f - 3000.5f, false, false, 0}, // already off
        {500.0f - 3000.0f, false, true, 1},  // exactly 3000 ahead: on
        {499.0f, false, true, 1},            // just ahead
        {500.0f, false, false, 0},           // level with the car: left alone
        {800.0f, true, true, 0},             // behind: left alone
        {800.0f, false, false, 0},
    };
    SwitchingNode* node = makeBodyNode<SwitchingNode>();
    m_game->addLevelObject(node, "tree", addBody());
    for (const ActivationCase& c : cases)
    {
        node->m_active = c.activeBefore;
        node->switches = 0;
        m_game->updateBodyNodeActiveFlag({c.carX, 0.0f});
        EXPECT_EQ(node->m_active, c.activeAfter) << "car at " << c.carX;
        EXPECT_EQ(node->switches, c.switches) << "car at " << c.carX;
    }

    m_game->removeFromActivationList(node);
    EXPECT_TRUE(m_game->getActivationList().empty());
}

TEST_F(BodyNodeTest, SpritesFollowTheirBodies)
{
    b2Body* turning = addBody({1.0f, 2.0f});
    turning->SetTransform({1.0f, 2.0f}, 0.5f);
    b2Body* upright = addBody({3.0f, 1.0f});
    upright->SetFixedRotation(true);
    // SetTransform sets the angle even on a body with fixed rotation, so the angle of 1 is there
    // to be copied if updateSprites ignored the flag.
    upright->SetTransform({3.0f, 1.0f}, 1.0f);
    b2Body* placedByHand = addBody({4.0f, 4.0f});

    BodyNode* turningNode = bind<BodyNode>(turning);
    BodyNode* uprightNode = bind<BodyNode>(upright);
    uprightNode->setRotation(7.0f);
    BodyNode* fixedNode = bind<FixedNode>(placedByHand);
    fixedNode->setPosition(10.0f, 10.0f);

    m_game->updateSprites();

    EXPECT_TRUE(turningNode->getPosition().equals({80.0f, 160.0f}));
    // Positions scale by 80 per world unit, and the angle turns into degrees with its sign
    // flipped: -0.5 * 57.29578 = -28.64789.
    EXPECT_NEAR(turningNode->getRotation(), -28.64789f, 1e-3f);
    EXPECT_TRUE(uprightNode->getPosition().equals({240.0f, 80.0f}));
    EXPECT_FLOAT_EQ(uprightNode->getRotation(), 7.0f);
    EXPECT_TRUE(fixedNode->getPosition().equals({10.0f, 10.0f}));
}

TEST_F(BodyNodeTest, ObjectsOutlivingTheSceneLoseTheirBodies)
{
    DisappearingNode* node = bind<DisappearingNode>(addBody());
    // The test's own reference keeps the node alive after the scene has let go of it.
    node->retain();
    m_game->release();
    m_game = nullptr;
    eng::ReleasePool::getInstance()->drain();

    EXPECT_EQ(node->getBody(), nullptr);
    // Tearing down the scene clears the body but is not a removal, so startDisappear must not run.
    EXPECT_EQ(node->disappeared, 0);
    node->release(); // must not touch the destroyed world
}

} // namespace
