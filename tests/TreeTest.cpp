/*
 * Checks how trees and hanging rocks are built from a drawn line, break at their joints, shed
 * pieces and are removed. TreeTest builds single obstacles in the bare Box2D world of a
 * FakeTreeRace, which records the cracks and watch requests the obstacles report. After a physics
 * step the released pieces are aged, then touchedByHero() compares the joints' loads with their
 * thresholds and may release segments, and removeB2Bodies() runs last. The final test drives a
 * whole race instead and matches crack sounds with the frames in which trees lost segments.
 */
#include "app/SoundPaths.h"
#include "audio/AudioEngine.h"
#include "level/GameNodeParamLoader.h"
#include "level/IcicleNode.h"
#include "level/ObstacleRace.h"
#include "level/TreeNode.h"
#include "race/RaceGameNode.h"
#include "testing/TestHost.h"
#include "world/BodyNodeFactory.h"
#include "world/Box2dCompat.h"
#include "world/ContactTable.h"
#include "world/GameNode.h"

#include "support/GameSetup.h"
#include "support/TestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

/// A race scene with a real world that keeps what trees and rocks tell it.
class FakeTreeRace : public GameNode, public ObstacleRace
{
public:
    // Hands out a race owned by the release pool, so a caller that keeps it past the next drain
    // must retain it, as SetUp does.
    static FakeTreeRace* create()
    {
        auto* race = new FakeTreeRace();
        // The qualified call runs the layer's init directly, without virtual dispatch, so no
        // override in a derived class runs. Physics and the world layer are then set up by hand.
        race->eng::Layer::init();
        race->initPhysics(1.0f);
        race->initWorldLayer();
        race->autorelease();
        return race;
    }

    std::string getThemeFolder() const override { return "country"; }
    // Counts calls, where a plain flag would not show whether one break reported twice. Tests
    // compare the count before and after an action.
    void setTreeCrackFlag() override { ++cracks; }
    bool isCaveRace() const override { return false; }
    void addWatchNode(BodyNode* node, const eng::Vec2& position) override
    {
        watched.push_back(node);
        watchedAt.push_back(position);
    }
    ReleasedTreeBodies& getReleasedTreeBodies() override { return released; }

    int cracks = 0;
    // Plain pointers that own nothing; they are good only while the nodes live elsewhere.
    std::vector<BodyNode*> watched;
    std::vector<eng::Vec2> watchedAt;
    ReleasedTreeBodies released;
};

/// The parameter sets these tests build with; "firm" never breaks by its own weight.
const std::vector<std::string> kParams = {
    "#TREEPARAMS",
    "name,breakForceRoot,breakForce1,breakForce2,breakForceUpper,weldDampingRatio,weldFrequencyHz,baseDensity",
    "default,20,12,8,5,0.5,6,2",
    "firm,1000,1000,1000,1000,0.5,6,2",
    "level2,1000,0.5,0,1000,0.5,6,2",
    "broken,-5,nan,-1,-2,-0.5,-6,-3",
    "#ICICLEPARAM",
    "name,breakForceRoot,breakForce1,breakForce2,breakForceUpper",
    "default,10,6,4,3",
    "firm,1000,1000,1000,1000",
    "level1,1000,0,1000,1000",
    "broken,-1,-1,-1,-1",
};

// Fixture with a fresh race and world for each test. The host is a member, so it is constructed
// before SetUp and destroyed after TearDown, and therefore outlives the race. The race itself is
// kept alive by the retain in SetUp, which the release in TearDown balances.
class TreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The parameter sets must be loaded before an obstacle is built, since build() refers to
        // them by name. A failed load ends SetUp here and leaves m_race null.
        ASSERT_TRUE(GameNodeParamLoader::getInstance()->initFromLines(kParams, "tree test"));
        m_race = FakeTreeRace::create();
        m_race->retain();
    }
    void TearDown() override
    {
        // The list of released pieces holds raw body pointers into the world, so it is emptied
        // before the race is let go. Draining the pool last drops the references that autorelease
        // left behind.
        m_race->released.clear();
        m_race->release();
        eng::ReleasePool::getInstance()->drain();
    }

    b2World& world() { return *m_race->getWorld(); }

    /// A level body as the reader makes it from a path "M a L b" (metres).
    b2Body* line(b2Vec2 a, b2Vec2 b)
    {
        b2BodyDef def;
        // The body stands at the first point and the edge is local to it. From (2, 3) to (2, 0)
        // the body is at (2, 3) and the edge runs from (0, 0) to (0, -3), so the drawing direction
        // survives in the sign.
        def.position = a;
        b2Body* body = world().CreateBody(&def);
        b2EdgeShape edge;
        Box2dCompat::setEdge(edge, b2Vec2(0.0f, 0.0f), b - a);
        body->CreateFixture(&edge, 0.0f);
        return body;
    }

    // Builds an obstacle from a line and the named parameter set, and checks whether initWithBody
    // accepts it. A node that is refused is still returned, but gets no parent in the world layer.
    template <class T>
    T* build(b2Vec2 a, b2Vec2 b, const std::string& set = "firm", bool expectBuilt = true)
    {
        T* node = makeBodyNode<T>();
        node->setParameters({{"value", set}});
        // Has to stay in scope while initWithBody runs, because the test pictures are looked up
        // through these paths; they are put back when the function returns.
        const testsupport::ScopedSearchPaths staged({SB_TEST_RESOURCES});
        EXPECT_EQ(node->initWithBody(line(a, b), m_race), expectBuilt);
        if (expectBuilt)
            m_race->getWorldLayer()->addChild(node, 0);
        return node;
    }

    /// Flat ground at y = 0.
    void ground()
    {
        b2BodyDef def;
        b2Body* body = world().CreateBody(&def);
        b2EdgeShape edge;
        Box2dCompat::setEdge(edge, b2Vec2(-50.0f, 0.0f), b2Vec2(50.0f, 0.0f));
        b2FixtureDef fixture;
        fixture.shape = &edge;
        // Differs from the cars' group of -2. Box2D lets a shared negative group forbid contact,
        // so with different groups the category and mask bits decide, and a car can rest on this
        // ground.
        fixture.filter.groupIndex = -1;
        body->CreateFixture(&fixture);
        // The body has a single fixture, so the head of its list is the ground edge.
        m_ground = body->GetFixtureList();
    }

    // Runs whole frames. The joints are examined only when a node is passed as touched; without
    // one the world moves and pieces age, but no new break is looked for. Pieces released in a
    // frame are released after the ageing, so they leave that frame with age 0.
    void steps(int count, BodyNode* touched = nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            world().Step(GameNode::kPhysicsStep, GameNode::kVelocityIterations, GameNode::kPositionIterations);
            m_race->released.age(GameNode::kPhysicsStep, *m_race);
            if (touched)
                touched->touchedByHero();
            // Comes after Step has returned, because Box2D does not allow bodies to be destroyed
            // while the world is stepping.
            m_race->removeB2Bodies();
        }
    }

    int bodyCount() { return world().GetBodyCount(); }

    // Lists the levels still held by the node and marked as released, in segment order. Pieces
    // that have aged out of the tree no longer appear, so an empty result can mean unbroken or
    // long gone.
    static std::vector<int> releasedLevels(const TreeChainNode& node)
    {
        std::vector<int> levels;
        for (const TreeNodeInfo& segment : node.getSegments())
            if (segment.released)
                levels.push_back(segment.level);
        return levels;
    }

    eng::TestHost m_host;
    FakeTreeRace* m_race = nullptr;
    b2Fixture* m_ground = nullptr;
};

// ---- set-up ----

TEST_F(TreeTest, SegmentsAndPicturesFollowTheLineWhicheverWayItIsDrawn)
{
    struct Case
    {
        const char* what;
        bool rock;
        b2Vec2 a, b;
        std::vector<const char*> pictures; ///< by level
    };
    // The short cases fix which picture wins when one segment is both first and last: a stump
    // takes the root picture, while a single rock takes rock1_4, the one that ends the
    // four-segment rock.
    const std::vector<Case> cases = {
        {"3 m tree drawn upwards", false, {2, 0}, {2, 3},
         {"/tree_root.png", "/tree_bottom.png", "/tree_middle.png", "/tree_middle.png", "/tree_middle.png",
          "/tree_top.png"}},
        {"3 m tree drawn downwards", false, {2, 3}, {2, 0},
         {"/tree_root.png", "/tree_bottom.png", "/tree_middle.png", "/tree_middle.png", "/tree_middle.png",
          "/tree_top.png"}},
        {"1.5 m tree: base and two", false, {0, 0}, {0, 1.5f}, {"/tree_root.png", "/tree_bottom.png", "/tree_top.png"}},
        {"stump", false, {0, 0}, {0, 0.5f}, {"/tree_root.png"}},
        {"0.7 m rock", true, {1, 5}, {1, 4.3f}, {"/rock1_4.png"}},
        {"3 m rock drawn upwards", true, {1, 2}, {1, 5}, {"/rock1_1.png", "/rock1_2.png", "/rock1_3.png", "/rock1_4.png"}},
    };
    for (const Case& c : cases)
    {
        // Both branches are cast to the shared base because the conditional operator needs one
        // common pointer type.
        TreeChainNode* node = c.rock ? static_cast<TreeChainNode*>(build<IcicleNode>(c.a, c.b))
                                     : static_cast<TreeChainNode*>(build<TreeNode>(c.a, c.b));
        const int count = static_cast<int>(node->getSegments().size());
        // Must stop the test on a mismatch, as the loop below indexes the expected pictures by
        // level.
        ASSERT_EQ(count, static_cast<int>(c.pictures.size())) << c.what;
        // The expected ends come from the heights and not from the drawing order. For the tree
        // drawn from (2, 3) to (2, 0) the root end is (2, 0); a rock hangs, so its root is the
        // higher end.
        const b2Vec2 low = c.a.y < c.b.y ? c.a : c.b;
        const b2Vec2 high = c.a.y < c.b.y ? c.b : c.a;
        const b2Vec2 rootEnd = c.rock ? high : low;
        for (int level = 0; level < count; ++level)
        {
            EXPECT_EQ(node->getSegments()[level].level, level) << c.what;
            const char* picture = c.rock ? IcicleNode::pictureFor(level, count) : TreeNode::pictureFor(level, count);
            EXPECT_STREQ(picture, c.pictures[level]) << c.what << " level " << level;
            EXPECT_NE(node->getSprites()[level].sprite.get(), nullptr) << c.what << ": staged " << picture;
        }
        // The root sits at the line's root end; the last segment nears the other end.
        const b2Vec2 root = node->getRootBody()->GetPosition();
        EXPECT_FLOAT_EQ(root.x, rootEnd.x) << c.what;
        // The root body lies a little beyond the line, on the side the obstacle is fixed to: a
        // tree from y = 0 has it at -0.3, and a rock hung from y = 5 has it at 5.2.
        EXPECT_NEAR(root.y, rootEnd.y + (c.rock ? 0.2f : -0.3f), 1e-5f) << c.what;
        EXPECT_EQ(node->getActiveNeedPosition(), Box2dCompat::toPoints(rootEnd)) << c.what;
        EXPECT_EQ(node->getBody()->GetFixtureList(), nullptr) << c.what << ": the level body keeps no fixture";
        EXPECT_EQ(m_race->watched.back(), node) << c.what;
        // Trees wait for the car; rocks hang ready, and a finger may drag them.
        EXPECT_EQ(Box2dCompat::isBodyActive(node->getSegments()[0].body), c.rock) << c.what;
        EXPECT_EQ(node->getTouchable(), c.rock) << c.what;
    }
}

TEST_F(TreeTest, ThresholdsGoByLevelAndOnlyTheTreesBaseMeetsTheCar)
{
    TreeNode* tree = build<TreeNode>({0, 0}, {0, 3}, "default");
    // The set names four values, 20, 12, 8 and 5. The last one serves level 3 and everything above
    // it, hence three fives for six segments.
    const std::vector<float> expected = {20, 12, 8, 5, 5, 5}; // the test file's "default"
    ASSERT_EQ(tree->getSegments().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(tree->getSegments()[i].breakForce, expected[i]) << "level " << i;
    // The car's parts are category 2: only the base has it in its mask.
    EXPECT_EQ(tree->getSegments()[0].body->GetFixtureList()->GetFilterData().maskBits, 0xFFFF);
    // Box2D needs the mask of one fixture to contain the category of the other. For a car, 0xFFFF
    // & 2 is not zero, but 1 & 2 is, so the car passes through the upper segments.
    EXPECT_EQ(tree->getSegments()[1].body->GetFixtureList()->GetFilterData().maskBits, 1);
}

// ---- the break rule ----

TEST_F(TreeTest, AJointBreaksOnlyWhenItCarriedMoreThanItsThreshold)
{
    ground();
    // The rock hangs still: its root hinge carries the weight of one step of all of it.
    IcicleNode* probe = build<IcicleNode>({0, 6}, {0, 3.5f});
    probe->setActive(true);
    // Half a second lets the hinge settle, so that the load read next is the steady weight and not
    // the jolt of the start.
    steps(30);
    // An inverse time step of 1 makes Box2D return the impulse of the last step in N·s instead of
    // a force. The thresholds are in the same unit, which is why this value can be used as one
    // below.
    const float carried = probe->getSegments()[0].joint->GetReactionForce(1.0f).Length();
    ASSERT_GT(carried, 0.0f);

    struct Case
    {
        const char* what;
        float threshold;
        bool breaks;
    };
    // The order matters: the second case destroys the joint, so the one that must hold comes
    // first. No step is run between them, so both are judged against the same stored impulse.
    for (const Case& c : std::vector<Case>{{"exactly at it", carried, false}, {"just below it", carried * 0.999f, true}})
    {
        // The reference reaches the live segment of the node, so a threshold written here is the
        // one touchedByHero() reads, and the joint can be seen to vanish through it.
        TreeNodeInfo& root = const_cast<TreeNodeInfo&>(probe->getSegments()[0]);
        root.breakForce = c.threshold;
        const int cracks = m_race->cracks;
        probe->touchedByHero();
        EXPECT_EQ(m_race->cracks > cracks, c.breaks) << c.what;
        EXPECT_EQ(root.joint == nullptr, c.breaks) << c.what;
    }
}

TEST_F(TreeTest, ABreakReleasesItsLevelAndAboveAndALaterOneBelowOnlyWhatIsLeft)
{
    ground();
    TreeNode* tree = build<TreeNode>({0, 0}, {0, 3}, "level2");
    tree->setActive(true);
    steps(1, tree); // level 2 (threshold 0) goes under its own load
    // In this set level 2 has a threshold of 0, so the slightest load breaks it, and levels 3 to 5
    // go with it although their own limit is 1000. That is one break, hence one crack for four
    // pieces.
    EXPECT_EQ(releasedLevels(*tree), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(m_race->cracks, 1);
    EXPECT_EQ(m_race->released.entries().size(), 4u);
    EXPECT_NE(tree->getSegments()[1].joint, nullptr);

    // A knock on segment 1 overloads its weld (0.5 N·s) later on.
    steps(10, tree);
    EXPECT_EQ(m_race->cracks, 1) << "nothing more breaks by itself";
    b2Body* first = tree->getSegments()[1].body;
    // Gives the segment a sideways push of 3 N·s, which its weld must resist during the next step;
    // the limit there is 0.5.
    first->ApplyLinearImpulseToCenter(b2Vec2(3.0f, 0.0f), true);
    steps(1, tree);
    EXPECT_EQ(releasedLevels(*tree), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(m_race->cracks, 2);
    // The second break covers levels 1 to 5, but levels 2 to 5 are already in the list, so it
    // grows from 4 to 5 and not to 9.
    EXPECT_EQ(m_race->released.entries().size(), 5u) << "no piece is released twice";
    EXPECT_FALSE(tree->getSegments()[0].released);
}

TEST_F(TreeTest, TheCarBreaksATreeWhenItHitsHardAndNotWhenItLeans)
{
    // A car body of category 2 sliding along the ground into a tree at 2 m.
    struct Case
    {
        const char* what;
        float speed;
        bool breaks;
    };
    for (const Case& c : std::vector<Case>{{"nudge", 0.3f, false}, {"hard hit", 14.0f, true}})
    {
        // Starts each case with a new race, so that cracks begin at 0 and no broken tree is left
        // over. The calls made by the test framework still pair up, since this closes its SetUp
        // and leaves the last one for its TearDown.
        TearDown();
        SetUp();
        ground();
        TreeNode* tree = build<TreeNode>({2, 0}, {2, 3}, "default");
        tree->setActive(true);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(0.0f, 0.35f);
        def.linearVelocity.Set(c.speed, 0.0f);
        // Keeps the box level, so that the impact goes into the tree and does not tip the car
        // over.
        def.fixedRotation = true;
        b2Body* car = world().CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(0.9f, 0.3f);
        b2FixtureDef fixture;
        fixture.shape = &box;
        fixture.density = 2.0f;
        fixture.friction = 0.0f;
        fixture.filter.categoryBits = 2;
        fixture.filter.groupIndex = -2;
        car->CreateFixture(&fixture);
        for (int i = 0; i < 120; ++i)
        {
            car->SetLinearVelocity(b2Vec2(c.speed, 0.0f)); // pushed on, as a driven car is
            // No touched node is passed here: whether the car touches the tree is read from the
            // contacts afterwards, when the step has solved them and the joints hold their new
            // loads.
            steps(1);
            // Box2D lists a contact as soon as the bounding boxes overlap, so IsTouching() is
            // needed to tell a real hit from mere nearness.
            for (b2ContactEdge* edge = car->GetContactList(); edge; edge = edge->next)
                if (edge->contact->IsTouching() && Box2dCompat::bodyNodeOf(edge->other) == tree)
                    tree->touchedByHero();
        }
        EXPECT_EQ(m_race->cracks > 0, c.breaks) << c.what;
        EXPECT_EQ(!releasedLevels(*tree).empty(), c.breaks) << c.what;
    }
}

// ---- released pieces ----

TEST_F(TreeTest, ReleasedPiecesPassTheCarLandThenSinkAndGo)
{
    ground();
    TreeNode* tree = build<TreeNode>({0, 0}, {0, 3}, "level2");
    tree->setActive(true);
    steps(1, tree);
    ASSERT_EQ(m_race->released.entries().size(), 4u);
    b2Body* piece = m_race->released.entries()[0].body;
    const b2Fixture* fixture = piece->GetFixtureList();

    // A static body that drives nowhere. It exists so that its fixture's filter can be put to
    // ShouldCollide() below.
    b2BodyDef def;
    b2Body* carBody = world().CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2FixtureDef carDef;
    carDef.shape = &circle;
    carDef.filter.categoryBits = 2;
    carDef.filter.groupIndex = -2;
    b2Fixture* car = carBody->CreateFixture(&carDef);
    b2Fixture* otherPiece = m_race->released.entries()[1].body->GetFixtureList();

    b2ContactFilter filter;
    struct Case
    {
        const char* what;
        float seconds; ///< age of the pieces
        bool ground, car, piece;
        bool linked, inWorld;
    };
    // The waits add up from case to case. At 60 steps a second they are 0, 33, 6 and 210 steps,
    // which puts the pieces at about 0, 0.55, 0.65 and 4.15 s.
    const std::vector<Case> cases = {
        {"just broken", 0.0f, true, false, false, true, true},
        {"at 0.6 s", 0.55f, true, false, false, true, true},
        // Every sinking piece is in one group: they pass each other too.
        {"past 0.6 s", 0.1f, false, false, false, false, true},
        {"past 4 s", 3.5f, false, false, false, false, false},
    };
    // Taken after the car body was made, so the count changes only when pieces leave the world.
    const int before = bodyCount();
    for (const Case& c : cases)
    {
        steps(static_cast<int>(std::lround(c.seconds * 60.0f)));
        const bool inWorld = bodyCount() == before;
        EXPECT_EQ(inWorld, c.inWorld) << c.what;
        // Once the pieces are destroyed, the body and fixture pointers taken above dangle, so the
        // checks that use them must be skipped.
        if (!inWorld)
            continue;
        EXPECT_EQ(filter.ShouldCollide(const_cast<b2Fixture*>(fixture), m_ground), c.ground) << c.what;
        EXPECT_EQ(filter.ShouldCollide(const_cast<b2Fixture*>(fixture), car), c.car) << c.what;
        EXPECT_EQ(filter.ShouldCollide(const_cast<b2Fixture*>(fixture), otherPiece), c.piece) << c.what;
        EXPECT_EQ(Box2dCompat::bodyNodeOf(piece) == tree, c.linked) << c.what;
    }
    EXPECT_TRUE(m_race->released.entries().empty());
    EXPECT_EQ(releasedLevels(*tree), std::vector<int>{}) << "the gone pieces left the tree";
    // Levels 0 and 1 are what the break at level 2 left standing. The segments are checked before
    // update() and the sprites after it, so the pictures may go one update later than the bodies.
    ASSERT_EQ(tree->getSegments().size(), 2u);
    tree->update(0.0f);
    EXPECT_EQ(tree->getSprites().size(), 2u);
}

TEST_F(TreeTest, PiecesFadeAsTheyAgeAndAMissingPictureIsLogged)
{
    ground();
    TreeNode* tree = build<TreeNode>({0, 0}, {0, 3}, "level2");
    tree->setActive(true);
    steps(1, tree);
    b2Body* piece = m_race->released.entries()[0].body;
    steps(120); // 2 s: half gone
    const auto sprite = std::find_if(tree->getSprites().begin(), tree->getSprites().end(),
                                     [piece](const TreeSpriteInfo& info) { return info.body == piece; });
    ASSERT_NE(sprite, tree->getSprites().end());
    // Pieces last 4 s, so at 2 s the opacity is about half of 255. One step is worth roughly 255 /
    // 240, or 1, so the tolerance of 2 allows for a step more or less.
    EXPECT_NEAR(sprite->sprite->getOpacity(), 127, 2);
    testsupport::LogCapture log;
    // The root body has no entry among the sprites, which makes it a handy body for the lookup to
    // miss.
    tree->setTreeBodyLife(tree->getRootBody(), 0.0f, true);
    EXPECT_TRUE(log.saw("TreeNode::setTreeBodyLife -- it == m_treeSpriteMap.end() -- error"));
}

TEST_F(TreeTest, ABrokenRockFallsThroughEverythingAndStays)
{
    ground();
    IcicleNode* rock = build<IcicleNode>({0, 4}, {0, 1}, "level1");
    ASSERT_EQ(rock->getSegments().size(), 4u);
    // No setActive() is needed, as rocks are active once built. Level 1 has a threshold of 0 in
    // this set and breaks in the first step.
    steps(1, rock);
    EXPECT_EQ(releasedLevels(*rock), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(m_race->released.entries().empty()) << "rock pieces are not aged";
    b2Body* tip = rock->getSegments()[3].body;
    const b2Filter filter = tip->GetFixtureList()->GetFilterData();
    EXPECT_EQ(filter.categoryBits, 0);
    // With an empty category and mask the tip matches no other fixture, which is why it can drop
    // through the ground.
    EXPECT_EQ(filter.maskBits, 0);
    steps(120);
    EXPECT_LT(tip->GetPosition().y, -5.0f) << "it fell through the ground";
    // Unlike a tree's pieces, which leave the segments when their time is up, a rock's pieces
    // remain part of it after two seconds.
    EXPECT_TRUE(rock->findSegment(tip)) << "and is still the rock's";
    EXPECT_GT(rock->getSegments()[0].body->GetPosition().y, 3.0f) << "the top still hangs";
}

// ---- the end of an obstacle ----

TEST_F(TreeTest, RemovingAnObstacleTakesEveryBodyAndPictureWithIt)
{
    ground();
    // Counted before building, so the level bodies made by line() must be gone at the end as well,
    // along with segments and roots.
    const int before = bodyCount();
    const size_t pictures = m_race->getWorldLayer()->getChildren().size();
    TreeNode* tree = build<TreeNode>({0, 0}, {0, 3}, "level2");
    IcicleNode* rock = build<IcicleNode>({3, 4}, {3, 1});
    tree->setActive(true);
    steps(1, tree); // some pieces are falling
    // The pieces are dropped from the released list before the tree removes its bodies; otherwise
    // the list would still point at them. The body count is read only after removeB2Bodies().
    m_race->released.dropTree(tree);
    tree->removeBodyNode();
    rock->removeBodyNode();
    m_race->removeB2Bodies();
    EXPECT_EQ(bodyCount(), before);
    EXPECT_EQ(m_race->getWorldLayer()->getChildren().size(), pictures);
}

// ---- bad input ----

TEST_F(TreeTest, BadLinesAreLeftOutAndBadParametersMended)
{
    testsupport::LogCapture log;
    const int before = bodyCount();
    build<TreeNode>({1, 1}, {1, 1}, "firm", false);
    build<IcicleNode>({1, 1}, {1, 1}, "firm", false);
    EXPECT_EQ(log.count("a line of height 0"), 2u);
    // A refused obstacle must leave no half-built segments behind; the two bodies counted are the
    // ones line() made for the two calls.
    EXPECT_EQ(bodyCount(), before + 2) << "only the two level bodies";

    // A shape without a line.
    b2BodyDef def;
    b2Body* round = world().CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    round->CreateFixture(&circle, 0.0f);
    EXPECT_FALSE(makeBodyNode<TreeNode>()->initWithBody(round, m_race));
    EXPECT_TRUE(log.saw("no straight line"));

    // A race that takes no trees.
    GameNode* plain = GameNode::createEmpty();
    // The plain node is a GameNode but no ObstacleRace, so a good line is refused because of the
    // race it is offered to.
    EXPECT_FALSE(makeBodyNode<IcicleNode>()->initWithBody(line({0, 0}, {0, 2}), plain));

    // A line kilometres long is cut to the segment cap.
    TreeNode* tall = build<TreeNode>({0, 0}, {0, 5000});
    EXPECT_EQ(tall->getSegments().size(), static_cast<size_t>(TreeChainNode::kMaxSegments));
    EXPECT_TRUE(log.saw("segments;"));

    // Negative and unreadable numbers: logged, mended, and the tree simulates.
    log.clear();
    ground();
    TreeNode* tree = build<TreeNode>({-3, 0}, {-3, 3}, "broken");
    IcicleNode* rock = build<IcicleNode>({-6, 4}, {-6, 2}, "broken");
    // The broken sets hold seven bad numbers for the tree and four for the rock, eleven in all.
    // They were loaded in SetUp, before this log capture began, so the messages counted come from
    // building.
    EXPECT_GE(log.count("cannot be simulated"), 10u);
    for (const TreeNodeInfo& segment : tree->getSegments())
        EXPECT_GE(segment.breakForce, 0.0f);
    EXPECT_GT(tree->getSegments()[0].body->GetMass(), 0.0f);
    tree->setActive(true);
    steps(60, tree);
    rock->touchedByHero();
    steps(60, rock);
    // Looks at the whole world and not just the two obstacles, because a position that is not a
    // number can spread through joints and contacts to other bodies.
    for (b2Body* body = world().GetBodyList(); body; body = body->GetNext())
        EXPECT_TRUE(b2IsValid(body->GetPosition().x) && b2IsValid(body->GetPosition().y));
}

// ---- in a race ----

class TreeRaceTest : public testsupport::RaceFixture<>
{
};

TEST_F(TreeRaceTest, TheCarBreaksThroughTheLevelsTreesWithOneCrackPerBreakingFrame)
{
    // The shipped first map with trees and hanging rocks near its start.
    testsupport::TempDir levels;
    // The map is kept readable in the source tree and enciphered into a temporary folder, the form
    // in which the race loads it. The folder and the search paths live until the test ends.
    testsupport::writeEnciphered(levels, "challenge1.svg",
                                 testsupport::readText(SB_SOURCE_RESOURCES "/../tests/levels/trees/challenge1.svg"));
    const testsupport::ScopedSearchPaths paths({levels.string(), SB_TEST_RESOURCES});
    eng::AudioEngine::setForceSilent(true);
    RaceGameNode* race = testsupport::startRace(m_host, "challenge1", {m_carId});
    ASSERT_NE(race, nullptr);
    race->setAutoDriver(std::make_unique<AutoDriver>());

    // Held: the race removes trees the car has left behind during the loop below.
    std::vector<eng::RefPtr<TreeNode>> trees;
    std::vector<eng::RefPtr<IcicleNode>> rocks;
    for (const GameNode::BodyNodePosInfo& info : race->getWatchList())
    {
        if (auto* tree = dynamic_cast<TreeNode*>(info.node.get()))
            trees.emplace_back(tree);
        if (auto* rock = dynamic_cast<IcicleNode*>(info.node.get()))
            rocks.emplace_back(rock);
    }
    ASSERT_EQ(trees.size(), 3u);
    ASSERT_EQ(rocks.size(), 2u);
    const auto& activation = race->getActivationList();
    // The lambda's pointer converts to true when the node is a tree. All three trees must be
    // waiting here to be activated.
    EXPECT_EQ(std::count_if(activation.begin(), activation.end(),
                            [](const auto& info) { return dynamic_cast<TreeNode*>(info.node.get()); }),
              3);

    // Forgets the sounds played while the race was starting, so that the loop counts its own.
    eng::AudioEngine::getInstance()->clearPlayHistory();
    int breakingFrames = 0;
    size_t releasedBefore = 0;
    // The sum can also fall, when aged pieces leave their tree, so the loop takes a rise from one
    // frame to the next as the sign of a break.
    auto released = [&] {
        size_t count = 0;
        for (const eng::RefPtr<TreeNode>& tree : trees)
            for (const TreeNodeInfo& segment : tree->getSegments())
                count += segment.released;
        return count;
    };
    int cracks = 0;
    // Twelve seconds at 60 frames a second, run one by one so that breaks in different frames stay
    // apart.
    for (int frame = 0; frame < 60 * 12; ++frame)
    {
        m_host.runFrames(1);
        const size_t now = released();
        if (now > releasedBefore)
            ++breakingFrames;
        releasedBefore = now;
        for (const eng::AudioEngine::PlayRecord& record : eng::AudioEngine::getInstance()->getPlayHistory())
            cracks += !record.music && record.path == SoundPaths::kTreeCrack;
        // Cleared in each frame, or a crack would be counted again in the frames after it.
        eng::AudioEngine::getInstance()->clearPlayHistory();
    }
    EXPECT_GE(breakingFrames, 2) << "the first two trees stand in the car's way";
    EXPECT_GE(cracks, breakingFrames);
    // Rocks make the same sound, but their breaks are not among the breaking frames. The allowance
    // is four cracks for each of the two rocks, 8 in total.
    EXPECT_LE(cracks, breakingFrames + static_cast<int>(rocks.size()) * 4) << "one crack per frame that broke something";
    EXPECT_GT(race->getRacingDistance(), 30.0f) << "the car went on through";
}

} // namespace
