/*
 * Drives the pickups of a race level through a real Box2D world and checks what they report to a
 * recording race scene. A test binds a pickup to a placeholder body, lets a car part glide into it
 * without gravity, and then reads the scene's records, the world's body list and the world layer's
 * children. Each physics step has a fixed order: the world steps, the car reports what it
 * overlaps, and the scene removes queued bodies. The first tests cover set-up and parameters
 * without stepping the world, later ones contact behaviour, and the last ones removal and
 * teardown.
 */
#include "data/RoleUpgradeInfoLoader.h"
#include "level/BonusNode.h"
#include "level/CheckPointNode.h"
#include "level/CoinNode.h"
#include "level/EndNode.h"
#include "level/GasNode.h"
#include "level/StationNode.h"
#include "node/Label.h"
#include "node/Sprite.h"
#include "save/DBHandler.h"
#include "save/PlayerInfoMan.h"
#include "scene/RacePieces.h"
#include "testing/TestHost.h"
#include "world/BodyNodeFactory.h"
#include "world/Box2dCompat.h"
#include "world/ContactTable.h"
#include "world/GameNode.h"

#include <box2d/box2d.h>
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{

/// A race scene with a real world that writes down what the pickups tell it.
class FakeRace : public GameNode, public PickupRace
{
public:
    // The race comes back autoreleased, so a caller that wants it to outlive the next pool drain
    // must retain it, as SetUp does.
    static FakeRace* create()
    {
        auto* race = new FakeRace();
        race->eng::Layer::init();
        race->initPhysics(0.0f); // no gravity: the car glides along its line
        race->initWorldLayer();
        race->autorelease();
        return race;
    }

    int getRaceState() const override { return raceState; }
    PlayerInfoMan& getRaceEarnings() override { return earnings; }
    void addCoinPosInfo(CoinNode* coin, const eng::Vec2& position) override
    {
        coins.push_back(coin);
        coinPositions.push_back(position);
    }
    void addCollectedCoin(CoinNode* coin) override { collected.push_back(coin); }
    void setCoinPicked(const eng::Vec2& position) override { coinPicks.push_back(position); }
    void setGasPickedPosition(const eng::Vec2& position) override { gasPosition = position; }
    bool AddGas(int amount) override
    {
        gasAdded.push_back(amount);
        return false;
    }
    void setEndPosition(const b2Vec2& metres) override { endPosition = metres; }
    void EndNodeTouchedByHero() override
    {
        // The count goes up before the state changes. With finishEndsRace on, the first touch sets
        // the state to 3, so a finish that acts only while the race runs stays at one however long
        // the car overlaps it.
        ++finishes;
        if (finishEndsRace)
            raceState = 3;
    }
    void setChangeCarFlag() override { ++carChanges; }
    b2Vec2 getCarStartPosition() const override { return carStart; }
    int getBestDistance() const override { return bestDistance; }
    void addCheckPointImageInfo(eng::Node* sign, const eng::Vec2& position) override
    {
        signs.push_back(sign);
        signPositions.push_back(position);
    }

    // Tests overwrite this to put a pickup in front of a race that is not running. The cases below
    // use 1 for running and 0, 3 and 4 for states in which finish and station must do nothing.
    int raceState = kRaceRunning;
    bool finishEndsRace = true;
    PlayerInfoMan earnings;
    std::vector<CoinNode*> coins;
    std::vector<eng::Vec2> coinPositions;
    std::vector<CoinNode*> collected;
    std::vector<eng::Vec2> coinPicks;
    // Starts at a point that differs from the expected one, so a can that reports nothing fails
    // the check. The end position below starts off the same way.
    eng::Vec2 gasPosition{-1.0f, -1.0f};
    std::vector<int> gasAdded;
    b2Vec2 endPosition{1.0f, 0.0f};
    int finishes = 0;
    int carChanges = 0;
    b2Vec2 carStart{0.0f, 0.0f};
    int bestDistance = 0;
    std::vector<eng::Node*> signs;
    std::vector<eng::Vec2> signPositions;
};

/// One part of the player's car: it keeps what it touches and reports it once per step,
/// as the car's parts do.
class CarPart : public BodyNode
{
public:
    // Only the car's side asks for begin and end contacts; the pickups are expected to ask for
    // none. A touch therefore reaches a pickup through the car's table, not through a contact
    // callback of its own.
    bool initWithBody(b2Body* body, GameNode* game) override
    {
        if (!BodyNode::initWithBody(body, game))
            return false;
        setReportContacts(kReportBegin | kReportEnd);
        return true;
    }
    // Runs inside the world step, while Box2D has the world locked and bodies cannot be destroyed.
    // The contact is only noted here, and the pickup hears of it later through reportTouches.
    void beginContact(b2Contact* contact) override { m_table.beginContact(contact, m_body); }
    void endContact(b2Contact* contact) override { m_table.endContact(contact, m_body); }
    // Reports what the table still holds, so a pickup that stays active under the car is touched
    // again on every step until the contact ends. The tests that expect a single payment rely on
    // this repetition.
    void reportTouches() const { m_table.reportTouches(); }

private:
    ContactTable m_table;
};

/// Counts the touches a pickup hears.
template <class Pickup>
class Counted : public Pickup
{
public:
    // Counts before passing the call on, so touches that the pickup itself ignores are counted
    // too. That is how a test tells "heard but refused" from "never heard".
    void touchedByHero() override
    {
        ++touches;
        Pickup::touchedByHero();
    }
    int touches = 0;
};

// The fixture a pickup is expected to leave on its body. Circles are compared by radius and
// centre, polygons by skin radius and half extents, so halfExtent stays zero for circles.
struct SensorSpec
{
    b2Shape::Type shape;
    float radius;      ///< circle radius, or the polygon's skin radius
    b2Vec2 halfExtent; ///< boxes only
};

// Owns one race per test and the helpers that fill it. Tests looping over cases call TearDown and
// SetUp themselves, so each case starts with fresh records and an empty world; the framework's own
// final TearDown then releases the last race.
class PickupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_race = FakeRace::create();
        // Balances the autorelease in create: without this reference a pool drain in the middle of
        // a test would free the race.
        m_race->retain();
    }
    void TearDown() override
    {
        // The release comes before the drain, so the pool's reference is the last one left on the
        // race if nothing else holds it. The drain then destroys the race along with other
        // autoreleased nodes of the test.
        m_race->release();
        eng::ReleasePool::getInstance()->drain();
    }

    b2World& world() { return *m_race->getWorld(); }
    eng::Node* layer() { return m_race->getWorldLayer(); }

    /// A body as the level reader or the terrain leaves it: dynamic, one solid circle.
    b2Body* placeholder(b2Vec2 position, float angle = 0.0f)
    {
        b2BodyDef def;
        // Dynamic and solid on purpose: a pickup that failed to turn its body into a static sensor
        // would show up in the sensor checks.
        def.type = b2_dynamicBody;
        def.position = position;
        def.angle = angle;
        b2Body* body = world().CreateBody(&def);
        b2CircleShape circle;
        circle.m_radius = 1.0f;
        body->CreateFixture(&circle, 1.0f);
        return body;
    }

    /// Binds `node` and adds it to the world layer, as the scene does with level objects.
    template <class T>
    T* add(T* node, b2Body* body)
    {
        // The test resources are on the search path while the node is bound, because the figures
        // load their pictures from there.
        const testsupport::ScopedSearchPaths staged({SB_TEST_RESOURCES});
        EXPECT_TRUE(node->initWithBody(body, m_race));
        // The pickup goes in at z 0. Its figure is a separate child of the same layer with its own
        // z order, for example 10 for a coin and -10 for a finish sign.
        layer()->addChild(node, 0);
        return node;
    }

    /// A car body 1 m wide gliding right at 6 m/s from `x`, at the height `y`.
    CarPart* car(float x, float y = 0.0f)
    {
        // With no gravity and only sensors in the way, nothing slows the body, so its place
        // follows from the step count: at 6 m/s, 30 steps carry it 3 m, or 0.1 m a step. Its front
        // edge runs 0.5 m ahead of its centre.
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(x, y);
        def.linearVelocity.Set(6.0f, 0.0f);
        b2Body* body = world().CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.3f);
        body->CreateFixture(&box, 1.0f);
        CarPart* part = makeBodyNode<CarPart>();
        EXPECT_TRUE(part->initWithBody(body, m_race));
        layer()->addChild(part, 0);
        // Remembered so that steps() can let this part report. A second call replaces the first
        // car, which then moves on without reporting.
        m_car = part;
        return part;
    }

    /// Physics steps as the race runs them: step, the car reports its touches, the scene
    /// removes the bodies queued meanwhile.
    void steps(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // Box2D forbids destroying bodies during the step, so touches are reported after it
            // and queued bodies removed last. A pickup taken in this step is thus out of the world
            // before the next one begins.
            world().Step(GameNode::kPhysicsStep, GameNode::kVelocityIterations, GameNode::kPositionIterations);
            // Tests that step without a car leave this null. Cases that rebuild the race must
            // reset it, because the old car went with the old layer.
            if (m_car)
                m_car->reportTouches();
            m_race->removeB2Bodies();
        }
    }

    bool inWorld(const b2Body* body)
    {
        // Compares addresses and never looks into the body passed in, so it can be asked about a
        // body that has already been destroyed.
        for (b2Body* b = world().GetBodyList(); b; b = b->GetNext())
            if (b == body)
                return true;
        return false;
    }

    bool inLayer(const eng::Node* node)
    {
        // As with inWorld, only the address is compared, so a figure that may already be freed can
        // still be looked up.
        const auto& children = layer()->getChildren();
        return std::find(children.begin(), children.end(), node) != children.end();
    }

    // Static because it needs nothing from the fixture. The ASSERT lines end this helper alone, so
    // the calling test goes on to its next case; `what` names the pickup in each failure.
    static void expectSensor(const b2Body* body, const SensorSpec& expected, const std::string& what)
    {
        EXPECT_EQ(body->GetType(), b2_staticBody) << what;
        const b2Fixture* fixture = body->GetFixtureList();
        ASSERT_NE(fixture, nullptr) << what;
        // One fixture in total also proves that the placeholder's solid circle is gone.
        EXPECT_EQ(fixture->GetNext(), nullptr) << what << ": one fixture only";
        EXPECT_TRUE(fixture->IsSensor()) << what;
        EXPECT_FLOAT_EQ(fixture->GetFriction(), 0.2f) << what;
        EXPECT_FLOAT_EQ(fixture->GetRestitution(), 0.0f) << what;
        EXPECT_FLOAT_EQ(fixture->GetDensity(), 0.0f) << what;
        EXPECT_EQ(fixture->GetFilterData().categoryBits, 1) << what;
        EXPECT_EQ(fixture->GetFilterData().maskBits, 0xFFFF) << what;
        EXPECT_EQ(fixture->GetFilterData().groupIndex, 0) << what;
        ASSERT_EQ(fixture->GetType(), expected.shape) << what;
        EXPECT_FLOAT_EQ(fixture->GetShape()->m_radius, expected.radius) << what;
        if (expected.shape == b2Shape::e_circle)
        {
            EXPECT_EQ(static_cast<const b2CircleShape*>(fixture->GetShape())->m_p, b2Vec2(0.0f, 0.0f)) << what;
            return;
        }
        const auto* box = static_cast<const b2PolygonShape*>(fixture->GetShape());
        ASSERT_EQ(box->m_count, 4) << what;
        for (int i = 0; i < box->m_count; ++i)
        {
            // The corners of a centred box lie at plus or minus the half extent, so absolute
            // values let all four be compared without relying on their order. For the fuel can
            // each corner must give 0.5 and 1.2.
            EXPECT_FLOAT_EQ(std::abs(box->m_vertices[i].x), expected.halfExtent.x) << what;
            EXPECT_FLOAT_EQ(std::abs(box->m_vertices[i].y), expected.halfExtent.y) << what;
        }
    }

    /// Whether some sprite in the figure shows a loaded picture.
    static bool hasPicture(eng::Node* figure)
    {
        // Looks through the whole figure, since the picture may sit on a child and not on the
        // root. A sprite counts only when it has a texture and its own visible flag is set.
        bool found = false;
        figure->walk([&](eng::Node* node) {
            if (auto* sprite = dynamic_cast<eng::Sprite*>(node); sprite && sprite->getTexture() && sprite->isVisible())
                found = true;
        });
        return found;
    }

    eng::TestHost m_host;
    FakeRace* m_race = nullptr;
    CarPart* m_car = nullptr;
};

// ---- set-up ----

TEST_F(PickupTest, EveryPickupReplacesTheBodysFixturesWithItsStaticSensor)
{
    // One row per pickup type. The factory is a function because each node has to be made fresh
    // and under its own type, while the checks need only the common base.
    struct Case
    {
        const char* what;
        std::function<BodyNode*()> make;
        int nodeType;
        SensorSpec sensor;
    };
    const Case cases[] = {
        {"coin", [] { return makeBodyNode<CoinNode>(); }, kBodyNodeDefault, {b2Shape::e_circle, 0.95f, {}}},
        {"gas", [] { return makeBodyNode<GasNode>(); }, kBodyNodeGas, {b2Shape::e_polygon, b2_polygonRadius, {0.5f, 1.2f}}},
        {"checkpoint", [] { return makeBodyNode<CheckPointNode>(); }, kBodyNodeCheckPoint,
         {b2Shape::e_polygon, b2_polygonRadius, {0.1f, 15.0f}}},
        {"bonus", [] { return makeBodyNode<BonusNode>(); }, kBodyNodeDefault, {b2Shape::e_circle, 0.95f, {}}},
        {"end", [] { return makeBodyNode<EndNode>(); }, kBodyNodeDefault, {b2Shape::e_circle, 0.1f, {}}},
        {"station", [] { return makeBodyNode<StationNode>(); }, kBodyNodeDefault,
         {b2Shape::e_polygon, 0.01f, {0.2f, 30.0f}}},
    };
    for (const Case& c : cases)
    {
        b2Body* body = placeholder({10.0f, 2.0f});
        // A second fixture shows that binding clears the whole list and not just the first entry.
        b2CircleShape extra;
        extra.m_radius = 0.3f;
        body->CreateFixture(&extra, 1.0f);
        BodyNode* node = add(c.make(), body);

        EXPECT_EQ(node->getBodyNodeType(), c.nodeType) << c.what;
        EXPECT_EQ(node->getBody(), body) << c.what;
        EXPECT_EQ(Box2dCompat::bodyNodeOf(body), node) << c.what;
        EXPECT_EQ(node->getReportContacts(), 0) << c.what;
        EXPECT_EQ(node->getPreferredParent(), 2) << c.what;
        EXPECT_FALSE(node->getTouchable()) << c.what;
        // Changing the body's type and fixtures must leave it where the level put it.
        EXPECT_EQ(body->GetPosition(), b2Vec2(10.0f, 2.0f)) << c.what;
        expectSensor(body, c.sensor, c.what);
    }
}

TEST_F(PickupTest, CheckpointStandsUprightWhereverItsBodyLeaned)
{
    // The sensor is a strip 0.2 m wide and 30 m tall. Left leaning by 0.7 rad, it would be met at
    // a different x depending on the car's height.
    b2Body* body = placeholder({30.0f, 4.0f}, 0.7f);
    add(makeBodyNode<CheckPointNode>(), body);
    EXPECT_FLOAT_EQ(body->GetAngle(), 0.0f);
    EXPECT_EQ(body->GetPosition(), b2Vec2(30.0f, 4.0f));

    b2Body* coinBody = placeholder({31.0f, 4.0f}, 0.7f);
    add(makeBodyNode<CoinNode>(), coinBody);
    EXPECT_FLOAT_EQ(coinBody->GetAngle(), 0.7f) << "only the checkpoint is turned";
}

TEST_F(PickupTest, PickupsNeedABodyAndARaceThatTakesThem)
{
    // This scene has a world and a layer but does not implement PickupRace, so it is a valid game
    // node that still cannot take a pickup.
    GameNode* plain = GameNode::createEmpty();
    testsupport::LogCapture log;
    const std::vector<std::function<BodyNode*()>> makers = {
        [] { return makeBodyNode<CoinNode>(); },       [] { return makeBodyNode<GasNode>(); },
        [] { return makeBodyNode<CheckPointNode>(); }, [] { return makeBodyNode<EndNode>(); },
        [] { return makeBodyNode<StationNode>(); },
    };
    for (const auto& make : makers)
    {
        b2BodyDef def;
        b2Body* body = plain->getWorld()->CreateBody(&def);
        EXPECT_FALSE(make()->initWithBody(body, plain));
        EXPECT_EQ(Box2dCompat::bodyNodeOf(body), nullptr) << "the body stays unbound";
        EXPECT_FALSE(make()->initWithBody(nullptr, m_race));
    }
    // One message of each kind per maker: every type must refuse both the wrong scene and the null
    // body, and say why.
    EXPECT_EQ(log.count("race scene taking pickups"), makers.size());
    EXPECT_EQ(log.count("no body"), makers.size());
    EXPECT_EQ(plain->getWorldLayer()->getChildrenCount(), 0u);
}

TEST_F(PickupTest, FiguresStandInTheRaceLayerWithTheirPictures)
{
    // A start away from zero makes world x and distance driven differ, so a sign that used the
    // plain x would be caught by its text.
    m_race->carStart.Set(2.0f, 1.0f);
    auto* coin = add(CoinNode::createWithValue(12), placeholder({5.0f, 1.5f}));
    auto* gas = add(makeBodyNode<GasNode>(), placeholder({6.0f, 1.0f}));
    auto* checkpoint = add(makeBodyNode<CheckPointNode>(), placeholder({52.4f, 0.5f}));
    auto* end = add(makeBodyNode<EndNode>(), placeholder({300.0f, 3.0f}));
    auto* station = add(makeBodyNode<StationNode>(), placeholder({100.0f, 1.375f}));

    struct Figure
    {
        const char* what;
        eng::Node* node;
        eng::Vec2 position;
        int z;
    };
    // Positions are in layer points at 80 to the metre: the coin at (5.0, 1.5) stands at (400,
    // 120). The finish sign is set 1.2 m before its body, so 300 m becomes 298.8 × 80 = 23904. An
    // empty sign list gives null here, which the loop reports as a failure instead of indexing
    // past the end.
    const Figure figures[] = {
        {"coin", coin->getCoinFigure(), {400.0f, 120.0f}, 10},
        {"gas", gas->getGasSprite(), {480.0f, 80.0f}, 100},
        {"checkpoint", m_race->signs.empty() ? nullptr : m_race->signs[0], {52.4f * 80.0f, 40.0f}, -10},
        {"end", end->getFinishSign(), {(300.0f - 1.2f) * 80.0f, 240.0f}, -10},
        {"station", station->getStationSprite(), {8000.0f, 110.0f}, -10},
    };
    for (const Figure& f : figures)
    {
        ASSERT_NE(f.node, nullptr) << f.what;
        EXPECT_EQ(f.node->getParent(), layer()) << f.what;
        EXPECT_NEAR(f.node->getPosition().x, f.position.x, 0.01f) << f.what;
        EXPECT_NEAR(f.node->getPosition().y, f.position.y, 0.01f) << f.what;
        EXPECT_EQ(f.node->getZOrder(), f.z) << f.what;
        EXPECT_TRUE(hasPicture(f.node)) << f.what << ": its picture loads";
    }
    auto* coinFigure = dynamic_cast<CoinSprite*>(coin->getCoinFigure());
    ASSERT_TRUE(coinFigure && coinFigure->m_pCountLabel);
    EXPECT_EQ(coinFigure->m_pCountLabel->getString(), "12");
    auto* board = dynamic_cast<PlayMileStoneNode*>(m_race->signs[0]);
    ASSERT_TRUE(board && board->m_pMarkLabel && board->m_pFinishLabel);
    // 52.4 − 2.0 = 50.4 m, and the board shows whole metres.
    EXPECT_EQ(board->m_pMarkLabel->getString(), "50m") << "52.4 m from a start at 2 m";
    EXPECT_TRUE(board->m_pMarkLabel->isVisible());
    EXPECT_FALSE(board->m_pFinishLabel->isVisible());
    EXPECT_EQ(checkpoint->getSignDistance(), 50);
    auto* finish = dynamic_cast<PlayMileStoneNode*>(end->getFinishSign());
    ASSERT_TRUE(finish && finish->m_pMarkLabel && finish->m_pFinishLabel);
    EXPECT_FALSE(finish->m_pMarkLabel->isVisible()) << "the finish board";
    EXPECT_TRUE(finish->m_pFinishLabel->isVisible());

    ASSERT_EQ(m_race->coins.size(), 1u);
    EXPECT_EQ(m_race->coins[0], coin);
    // Coins and signs are reported in layer points, taken from the figure itself, whereas the end
    // position below is handed over in metres.
    EXPECT_EQ(m_race->coinPositions[0], coin->getCoinFigure()->getPosition());
    ASSERT_EQ(m_race->signPositions.size(), 1u);
    EXPECT_EQ(m_race->signPositions[0], m_race->signs[0]->getPosition());
    EXPECT_EQ(m_race->endPosition, b2Vec2(300.0f, 3.0f));
}

TEST_F(PickupTest, ParametersGiveTheValues)
{
    struct Case
    {
        const char* type;
        BodyNodeParameters parameters;
        int value;
    };
    // Covers the fallbacks as well as the parsing: with no parameter a coin is worth 0, a can 100
    // and a station -1, and text that is not a number gives 0 for a coin. A respawn time beside
    // the value must not disturb it.
    const Case cases[] = {
        {"coin", {}, 0},
        {"coin", {{"value", "5"}}, 5},
        {"coin", {{"value", "x"}}, 0},
        {"gas", {}, 100},
        {"gas", {{"value", "30"}, {"respawnTime", "4.5"}}, 30},
        {"station", {}, -1},
        {"station", {{"value", "1"}}, 1},
    };
    for (const Case& c : cases)
    {
        // Makes the node by its type name and gives it the parameters without attaching a body, so
        // the values must be readable before binding.
        BodyNode* node = m_race->makeLevelObject(c.type, &c.parameters);
        ASSERT_NE(node, nullptr) << c.type;
        int value = 0;
        if (auto* coin = dynamic_cast<CoinNode*>(node))
            value = coin->getCoinValue();
        else if (auto* gas = dynamic_cast<GasNode*>(node))
            value = gas->getGasValue();
        else if (auto* station = dynamic_cast<StationNode*>(node))
            value = station->getStationValue();
        EXPECT_EQ(value, c.value) << c.type;
    }
}

TEST_F(PickupTest, RespawnTimeIsReadButAttachingTheBodyClearsIt)
{
    auto* gas = makeBodyNode<GasNode>();
    gas->setParameters({{"respawnTime", "2.5"}});
    EXPECT_FLOAT_EQ(gas->getRespawnTime(), 2.5f);
    // Binding resets the time, so a value set beforehand does not survive into the race.
    add(gas, placeholder({3.0f, 0.0f}));
    EXPECT_FLOAT_EQ(gas->getRespawnTime(), 0.0f);
}

// ---- contact behaviour ----

TEST_F(PickupTest, CoinPaysItsValueOnceAndGoes)
{
    // The maker takes the race and the body because the two ways of placing a coin differ: level
    // coins are created and bound in one call, terrain coins are bound and added by hand. Both
    // must end in the same pick-up.
    struct Case
    {
        const char* what;
        std::function<CoinNode*(FakeRace*, b2Body*)> make;
        int coins;
    };
    const Case cases[] = {
        {"level coin value:5",
         [](FakeRace* race, b2Body* body) {
             const BodyNodeParameters five = {{"value", "5"}};
             return static_cast<CoinNode*>(race->createLevelObject("coin", body, &five));
         },
         5},
        {"level coin without parameters",
         [](FakeRace* race, b2Body* body) { return static_cast<CoinNode*>(race->createLevelObject("coin", body, nullptr)); },
         0},
        {"terrain coin worth 12",
         [](FakeRace* race, b2Body* body) {
             CoinNode* coin = CoinNode::createWithValue(12);
             coin->initWithBody(body, race);
             race->addBodyNode(coin, 0);
             return coin;
         },
         12},
    };
    for (const Case& c : cases)
    {
        // Drops the race of the previous case, or the unused one from the framework's SetUp, so
        // that the "exactly once" counts start at zero.
        TearDown();
        SetUp();
        m_car = nullptr;
        b2Body* body = placeholder({4.0f, 0.0f});
        CoinNode* coin = nullptr;
        {
            const testsupport::ScopedSearchPaths staged({SB_TEST_RESOURCES});
            coin = c.make(m_race, body);
        }
        ASSERT_NE(coin, nullptr) << c.what;
        // Taking the coin removes it from the layer, which may hold its last reference. This one
        // keeps it alive for the checks on its body and parent.
        eng::RefPtr<CoinNode> keep = coin;
        eng::Node* figure = coin->getCoinFigure();
        car(0.0f);

        // The coin's sensor begins at 4.0 − 0.95 = 3.05 m and the car's front starts at 0.5 m, so
        // they meet after 2.55 m, about the 26th of these steps.
        steps(30); // 3 m: the car runs into the coin and on over it
        EXPECT_EQ(m_race->earnings.coins, c.coins) << c.what;
        // A coin worth 0 is still reported and collected; its value affects only the earnings.
        ASSERT_EQ(m_race->coinPicks.size(), 1u) << c.what << ": reported once";
        EXPECT_EQ(m_race->coinPicks[0], eng::Vec2(320.0f, 0.0f)) << c.what;
        ASSERT_EQ(m_race->collected.size(), 1u) << c.what;
        EXPECT_EQ(m_race->collected[0], coin) << c.what;
        EXPECT_FALSE(inWorld(body)) << c.what << ": the scene removed the body";
        EXPECT_EQ(coin->getBody(), nullptr) << c.what;
        EXPECT_EQ(coin->getParent(), nullptr) << c.what << ": the coin went";
        EXPECT_FALSE(inLayer(figure)) << c.what << ": and its figure with it";

        // Another 3 m takes the car through the place where the coin stood, and nothing may be
        // paid again.
        steps(30);
        EXPECT_EQ(m_race->coinPicks.size(), 1u) << c.what;
        EXPECT_EQ(m_race->earnings.coins, c.coins) << c.what;
    }
}

TEST_F(PickupTest, PickupTouchedTwiceInAStepCountsOnce)
{
    auto* coin = add(CoinNode::createWithValue(3), placeholder({0.0f, 0.0f}));
    auto* gas = add(makeBodyNode<GasNode>(), placeholder({10.0f, 0.0f}));
    // Two direct calls with no step between them stand for two car parts touching the pickup in
    // the same step, before the scene has had a chance to remove its body.
    coin->touchedByHero();
    coin->touchedByHero();
    gas->touchedByHero();
    gas->touchedByHero();
    EXPECT_EQ(m_race->earnings.coins, 3);
    EXPECT_EQ(m_race->coinPicks.size(), 1u);
    EXPECT_EQ(m_race->gasAdded, std::vector<int>{100});
    // One entry each for coin and can: the second touch must not queue a body again, since a body
    // may be destroyed only once.
    EXPECT_EQ(m_race->getPendingRemovalCount(), 2u);
}

TEST_F(PickupTest, FuelCanFillsTheTankOnceAndGoes)
{
    struct Case
    {
        BodyNodeParameters parameters;
        int fuel;
    };
    // The same can with its default amount and with one from the level, which shows that the
    // parameter reaches the tank and not just the getter.
    for (const Case& c : {Case{{}, 100}, Case{{{"value", "40"}}, 40}})
    {
        TearDown();
        SetUp();
        m_car = nullptr;
        b2Body* body = placeholder({4.0f, 0.5f});
        auto* gas = static_cast<GasNode*>(m_race->makeLevelObject("gas", &c.parameters));
        eng::RefPtr<GasNode> keep = add(gas, body);
        eng::Node* sprite = gas->getGasSprite();
        car(0.0f);

        // The can's near side is at 4.0 − 0.5 = 3.5 m, so the car's front reaches it after 3 m,
        // about 30 steps; the rest lets a second filling show up if there were one.
        steps(40);
        EXPECT_EQ(m_race->gasAdded, std::vector<int>{c.fuel});
        EXPECT_EQ(m_race->gasPosition, eng::Vec2(320.0f, 40.0f));
        EXPECT_FALSE(inWorld(body));
        EXPECT_EQ(gas->getParent(), nullptr);
        EXPECT_FALSE(inLayer(sprite));
    }
}

TEST_F(PickupTest, CheckpointPaysExperienceOnlyForNewGroundBelowTheTopLevel)
{
    // A small table whose third and highest level begins at 300 experience, so 299 is the last
    // value below the top.
    ASSERT_TRUE(RoleUpgradeInfoLoader::getInstance()->initFromLines(
        {"#ROLEUPGRADE", "1,0,10,20/100,1/3", "2,100,12,30/120,1/4", "3,300,14,40/140,2/5"}, "levels.csv"));
    UserInfo_DB& user = DBHandler::getInstance()->getUserInfo();
    // The user record belongs to a singleton and outlives this test, so the value is put back at
    // the end.
    const int savedExp = user.exp;

    // The checkpoint stands at x = 52.3 m, 50.3 m from the car's start at 2 m.
    struct Case
    {
        const char* what;
        int bestDistance;
        int playerExp;
        int expGained;
    };
    // The best distance is compared with the distance from the start, 50.3 m, not with the
    // checkpoint's x of 52.3 m. A best of 50 still pays and 51 does not; 52 is the telling row,
    // since it lies below 52.3 yet must pay nothing.
    const Case cases[] = {
        {"best far behind", 20, 0, 7},
        {"best just behind the sign", 50, 150, 7},
        {"best ahead of the sign", 51, 0, 0},
        {"best ahead, though behind the checkpoint's x", 52, 0, 0},
        {"new ground at the top level", 20, 300, 0},
        {"no best yet", 0, 299, 7},
    };
    for (const Case& c : cases)
    {
        TearDown();
        SetUp();
        m_car = nullptr;
        m_race->carStart.Set(2.0f, 0.0f);
        m_race->bestDistance = c.bestDistance;
        user.exp = c.playerExp;
        auto* checkpoint = makeBodyNode<CheckPointNode>();
        checkpoint->setCheckPointValue(7);
        b2Body* body = placeholder({52.3f, 0.0f});
        eng::RefPtr<CheckPointNode> keep = add(checkpoint, body);
        // The front starts at 49.5 m and the sensor at 52.2 m, so contact comes after 2.7 m, about
        // 27 of the 60 steps.
        car(49.0f, 1.0f);
        testsupport::LogCapture log;

        steps(60);
        EXPECT_EQ(m_race->earnings.exp, c.expGained) << c.what;
        EXPECT_EQ(log.count("CheckPointNode::touchedByHero -- m_nCheckPointValue:7"), c.expGained ? 1u : 0u) << c.what;
        EXPECT_FALSE(inWorld(body)) << c.what << ": taken either way";
        EXPECT_EQ(checkpoint->getParent(), nullptr) << c.what;
        ASSERT_EQ(m_race->signs.size(), 1u) << c.what;
        // Unlike a coin's figure, the sign must outlast its checkpoint, because the player should
        // still see it after passing.
        EXPECT_TRUE(inLayer(m_race->signs[0])) << c.what << ": the sign stays until the scene clears it";
    }
    user.exp = savedExp;
}

TEST_F(PickupTest, CheckpointSignsTakeTheirBoardsAgainOnceDroppedAndTheLevelReadBeforehand)
{
    ASSERT_TRUE(RoleUpgradeInfoLoader::getInstance()->initFromLines(
        {"#ROLEUPGRADE", "1,0,10,20/100,1/3", "2,100,12,30/120,1/4", "3,300,14,40/140,2/5"}, "levels.csv"));
    UserInfo_DB& user = DBHandler::getInstance()->getUserInfo();
    const int savedExp = user.exp;
    user.exp = 0;
    // Declared in the test and lent to the checkpoints by address, so it has to stay in scope
    // while they use it.
    CheckPointBoards boards;
    // The player's level is taken at this point, with 0 experience. The change to 300 below comes
    // after it and must not stop the payment that the end of the test expects.
    boards.prepare();
    EXPECT_EQ(boards.getBoardCount(), 0u) << "boards are made with their first signs";
    // The race's frames read no save: a level reached meanwhile pays until the next race.
    user.exp = 300;

    // The boards are handed over before binding, because the sign is put up while the body is
    // attached.
    const auto checkpoint = [&](float x) {
        auto* node = makeBodyNode<CheckPointNode>();
        node->setCheckPointValue(7);
        node->setBoards(&boards);
        add(node, placeholder({x, 0.0f}));
        return node;
    };
    // Yields the mark's text, or "no board" when the sign is of another kind, so a mismatch reads
    // clearly in the failure. The at() call throws on a missing sign.
    const auto shown = [&](size_t sign) {
        auto* board = dynamic_cast<PlayMileStoneNode*>(m_race->signs.at(sign));
        return board && board->m_pMarkLabel ? board->m_pMarkLabel->getString() : std::string("no board");
    };
    checkpoint(50.3f);
    checkpoint(150.3f);
    ASSERT_EQ(m_race->signs.size(), 2u);
    EXPECT_EQ(boards.getBoardCount(), 2u) << "a board still standing is not taken again";
    EXPECT_NE(m_race->signs[0], m_race->signs[1]);
    EXPECT_EQ(shown(0), "50m");
    EXPECT_EQ(shown(1), "150m");

    // Leaving the layer is what frees a board for reuse; its checkpoint still stands and has not
    // been taken.
    m_race->signs[0]->removeFromParent(); // dropped behind the car
    CheckPointNode* third = checkpoint(250.3f);
    ASSERT_EQ(m_race->signs.size(), 3u);
    EXPECT_EQ(m_race->signs[2], m_race->signs[0]) << "the dropped board stands again";
    EXPECT_EQ(boards.getBoardCount(), 2u);
    EXPECT_EQ(shown(2), "250m");
    EXPECT_TRUE(inLayer(m_race->signs[2]));
    // The reused board has to move as well as change its text: 250.3 m is 20024 points.
    EXPECT_FLOAT_EQ(m_race->signs[2]->getPositionX(), 250.3f * 80.0f);

    car(248.0f, 1.0f);
    // Contact comes after 1.7 m, since the sensor begins at 250.2 m and the car's front at 248.5
    // m. The 7 points show that the level read by prepare() counts, not the 300 experience stored
    // since.
    steps(60);
    EXPECT_FALSE(third->isTakeable());
    EXPECT_EQ(m_race->earnings.exp, 7);
    user.exp = savedExp;
}

TEST_F(PickupTest, FinishActsOnlyWhileTheRaceRunsAndKeepsItsBody)
{
    struct Case
    {
        const char* what;
        int raceState;
        int finishes;
    };
    const Case cases[] = {
        {"running", 1, 1},
        {"counting down (paused)", 0, 0},
        {"after a crash", 3, 0},
        {"over", 4, 0},
    };
    for (const Case& c : cases)
    {
        TearDown();
        SetUp();
        m_car = nullptr;
        m_race->raceState = c.raceState;
        // The counting wrapper separates hearing from acting: in a paused race the finish is still
        // touched step after step, yet the scene hears nothing.
        auto* end = add(makeBodyNode<Counted<EndNode>>(), placeholder({3.0f, 0.0f}));
        car(0.0f);

        steps(40);
        // The car overlaps the 0.2 m wide sensor from about 2.4 m to 3.6 m of its way, roughly a
        // dozen steps, so a single touch would mean that the finish had switched itself off.
        EXPECT_GT(end->touches, 1) << c.what << ": the car is heard on several steps";
        EXPECT_EQ(m_race->finishes, c.finishes) << c.what;
        ASSERT_NE(end->getBody(), nullptr) << c.what;
        // A finish touched while the race is not running must stay ready, otherwise it could not
        // act once the race runs.
        EXPECT_TRUE(Box2dCompat::isBodyActive(end->getBody())) << c.what << ": re-armed";
        EXPECT_TRUE(inLayer(end)) << c.what;
    }
}

TEST_F(PickupTest, FinishIsReArmedAfterEveryTouch)
{
    // Leaves the state at running, which takes away the limit of one finish and lets every touch
    // through to the scene.
    m_race->finishEndsRace = false; // a scene that keeps running after the finish
    auto* end = add(makeBodyNode<Counted<EndNode>>(), placeholder({3.0f, 0.0f}));
    car(0.0f);
    steps(60);
    EXPECT_GT(m_race->finishes, 1);
    // Equal counts mean that no touch is swallowed. In the test above, the race state alone keeps
    // the finish to one.
    EXPECT_EQ(m_race->finishes, end->touches);
}

TEST_F(PickupTest, StationAsksForTheNextCarOnceWhileTheRaceRuns)
{
    struct Case
    {
        const char* what;
        int raceState;
        int changes;
    };
    // A station switches itself off only when its request goes through. Touched while paused or
    // ending it stays active, so it can still serve a race that runs later.
    const Case cases[] = {{"running", 1, 1}, {"paused", 0, 0}, {"ending", 3, 0}};
    for (const Case& c : cases)
    {
        TearDown();
        SetUp();
        m_car = nullptr;
        m_race->raceState = c.raceState;
        auto* station = add(makeBodyNode<Counted<StationNode>>(), placeholder({3.0f, 1.375f}));
        car(0.0f);
        testsupport::LogCapture log;

        steps(40);
        EXPECT_EQ(m_race->carChanges, c.changes) << c.what;
        EXPECT_EQ(log.count("-------- StationNode::touchedByHero -------"), static_cast<size_t>(c.changes)) << c.what;
        ASSERT_NE(station->getBody(), nullptr) << c.what << ": the station keeps its body";
        // The body is deactivated, not removed: it stays bound to the node but takes no further
        // part in contacts.
        EXPECT_EQ(Box2dCompat::isBodyActive(station->getBody()), c.changes == 0) << c.what;
        if (c.changes)
            EXPECT_EQ(station->touches, 1) << c.what << ": switched off, it hears nothing more";
        else
            EXPECT_GT(station->touches, 1) << c.what;
    }
}

// ---- end of life ----

TEST_F(PickupTest, CoinFarBehindIsRemovedWithItsFigure)
{
    auto* coin = add(CoinNode::createWithValue(1), placeholder({2.0f, 0.0f}));
    eng::RefPtr<CoinNode> keep = coin;
    b2Body* body = coin->getBody();
    eng::Node* figure = coin->getCoinFigure();

    // Only queues the body, so it can be called at moments when destroying it is not allowed. The
    // next removal pass destroys the body and takes the coin and its figure out of the layer.
    coin->removeBodyNode();
    EXPECT_TRUE(inWorld(body)) << "only queued";
    m_race->removeB2Bodies();
    EXPECT_FALSE(inWorld(body));
    EXPECT_EQ(coin->getParent(), nullptr);
    EXPECT_FALSE(inLayer(figure));
    // Removal is not a pick-up, so nothing is paid.
    EXPECT_EQ(m_race->earnings.coins, 0);
}

TEST_F(PickupTest, DisappearingRemovesCoinsAndCansButOnlyHidesOthersWhenAsked)
{
    struct Case
    {
        const char* what;
        std::function<BonusNode*()> make;
        bool removed;
    };
    const Case cases[] = {
        {"coin", [] { return makeBodyNode<CoinNode>(); }, true},
        {"gas", [] { return makeBodyNode<GasNode>(); }, true},
        {"checkpoint", [] { return makeBodyNode<CheckPointNode>(); }, false},
    };
    for (const Case& c : cases)
    {
        BonusNode* node = add(c.make(), placeholder({1.0f, 0.0f}));
        eng::RefPtr<BonusNode> keep = node;
        // Without the flag the outcome depends on the type: coins and cans leave the layer at
        // once, while a checkpoint stays there hidden. The flag in the second call forces removal
        // for each of them, and calling it on a node already removed must do no harm.
        node->startDisappear(false);
        EXPECT_EQ(node->getParent() == nullptr, c.removed) << c.what;
        // The same flag serves both checks because a removed node keeps its visible flag, while a
        // kept one has it cleared.
        EXPECT_EQ(node->isVisible(), c.removed) << c.what << ": hidden when kept";
        node->startDisappear(true);
        EXPECT_EQ(node->getParent(), nullptr) << c.what;
    }
}

TEST_F(PickupTest, DestroyedCoinTakesItsLiveBodyAndFigureAlong)
{
    auto* coin = add(CoinNode::createWithValue(1), placeholder({2.0f, 0.0f}));
    b2Body* body = coin->getBody();
    eng::Node* figure = coin->getCoinFigure();
    // Holds the figure so that its parent can be read after the coin is gone. The coin gets no
    // such reference, because its destruction is what is being tested.
    eng::RefPtr<eng::Node> keepFigure = figure;
    const int bodies = world().GetBodyCount();

    // No removal is queued and no removal pass follows: the coin's own destruction must destroy
    // the body and detach the figure.
    coin->removeFromParent();
    eng::ReleasePool::getInstance()->drain(); // its last reference
    EXPECT_EQ(world().GetBodyCount(), bodies - 1);
    EXPECT_FALSE(inWorld(body));
    EXPECT_EQ(figure->getParent(), nullptr);
}

TEST_F(PickupTest, RaceWithPickupsLeftGoesCleanly)
{
    CoinNode* coin = nullptr;
    for (int i = 0; i < 4; ++i)
    {
        // Values run from 0 to 3, so a coin worth nothing is among those torn down. After the loop
        // `coin` points to the last one, which the order check below uses.
        coin = add(CoinNode::createWithValue(i), placeholder({float(i), 0.0f}));
        add(makeBodyNode<GasNode>(), placeholder({float(i) + 10.0f, 0.0f}));
    }
    add(makeBodyNode<EndNode>(), placeholder({40.0f, 0.0f}));
    add(makeBodyNode<StationNode>(), placeholder({30.0f, 0.0f}));
    eng::ReleasePool::getInstance()->drain(); // the layer holds the only references, as after a frame
    // In drawing order (as every frame leaves it) the pickups come before their pictures,
    // so the layer releases a pickup while its picture is still listed there.
    const auto& drawn = layer()->getChildren();
    // Ten pickups (four coins, four cans, a finish and a station), each with one figure beside it
    // in the layer, make 20 children.
    ASSERT_EQ(drawn.size(), 20u);
    // The coin has z 0 and its figure z 10, so the coin goes first when the children are released
    // in order.
    EXPECT_LT(std::find(drawn.begin(), drawn.end(), coin), std::find(drawn.begin(), drawn.end(), coin->getCoinFigure()));
    // TearDown lets the race go with everything still standing; the sanitizer build checks
    // that no coin or can reaches into the layer or the world being torn down.
}

} // namespace
