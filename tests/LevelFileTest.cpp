/*
 * Feeds small level documents, written as strings, to the SVG parser and the level checker and
 * compares the outcome with figures worked out by hand. Wrapper functions put a shape on a page of
 * fixed height, the parser fills a Box2D world and tells a recorder about objects and issues, and
 * helpers turn the world's lists back into document order so that tests can use indexes. The
 * checker is then tested on bytes, on files and as a program run through a shell. Expected
 * positions follow one rule: 80 file units are one metre, and y is flipped against the page
 * height.
 */
#include "level/LevelCheck.h"
#include "level/SVGParser.h"

#include "base/Ref.h"
#include "data/GameUtil.h"

#include "support/TestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr float kPi = 3.14159265f;
// Has to match the height in document(): the parser flips y against the height of the page, so a
// shape at y = 200 is expected at (1000 - 200) / 80 = 10 m.
constexpr float kPageHeight = 1000.0f;

/// A level document: `content` inside the root, whose height is 1000 units.
std::string document(const std::string& content, const std::string& rootExtra = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
           "xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\" "
           "width=\"4000px\" height=\"1000px\" " +
           rootExtra + ">\n" + content + "\n</svg>\n";
}

/// `content` inside a physics layer.
std::string physicsLayer(const std::string& content)
{
    return document("<g inkscape:label=\"physics:ground\">\n" + content + "\n</g>");
}

// The parser takes raw bytes. The copy has the text's exact length, with no closing zero byte.
std::vector<uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Stands in for the game as receiver and keeps copies of what it is told, in the order of the
// calls. The body pointers inside the stored attributes belong to the world of that parse, so they
// are good just as long as that world lives.
struct Recorder : SVGParserDelegate
{
    void physicsCallback(const BodyAttr& attr) override { objects.push_back(attr); }
    void svgIssue(const SVGIssue& issue) override { issues.push_back(issue); }

    // Both parts have to match in the same issue: the severity, where false means a mere warning,
    // and a piece of the message. A right text with the wrong severity counts as not seen.
    bool sawIssue(const std::string& fragment, bool error) const
    {
        for (const SVGIssue& issue : issues)
        {
            if (issue.error == error && issue.message.find(fragment) != std::string::npos)
                return true;
        }
        return false;
    }

    std::vector<BodyAttr> objects;
    std::vector<SVGIssue> issues;
};

// Putting each body at the front undoes the list's order, so index 0 is the first shape built from
// the document. The tests that look at bodies[i] depend on it.
std::vector<b2Body*> bodiesInOrder(b2World& world)
{
    // The world lists its bodies newest first.
    std::vector<b2Body*> bodies;
    for (b2Body* body = world.GetBodyList(); body; body = body->GetNext())
        bodies.insert(bodies.begin(), body);
    return bodies;
}

// Box2D puts a new fixture at the head of its body's list too, so the same reversal gives the
// fixtures in the order in which the path commands made them.
std::vector<b2Fixture*> fixturesInOrder(b2Body* body)
{
    std::vector<b2Fixture*> fixtures;
    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
        fixtures.insert(fixtures.begin(), fixture);
    return fixtures;
}

// End points in metres, relative to the body and with y up, as Box2D stores them.
struct Edge
{
    float x1, y1, x2, y2;
};

std::vector<Edge> edgesOf(b2Body* body)
{
    std::vector<Edge> edges;
    for (b2Fixture* fixture : fixturesInOrder(body))
    {
        // The type has to be tested before the cast below, which is valid for edge shapes alone. A
        // path that gives just outline points has no fixtures and yields an empty list.
        if (fixture->GetType() != b2Shape::e_edge)
            continue;
        const auto* edge = static_cast<const b2EdgeShape*>(fixture->GetShape());
        edges.push_back({edge->m_vertex1.x, edge->m_vertex1.y, edge->m_vertex2.x, edge->m_vertex2.y});
    }
    return edges;
}

} // namespace

/// Parses small documents into a fresh world and keeps what the parser handed over.
class SVGParserTest : public ::testing::Test
{
protected:
    // Google Test makes a new fixture object for every test, so the world and the recorder start
    // empty there. A second parse within one test adds to the same world and the same recorder, so
    // earlier bodies and issues are still counted.
    bool parse(const std::string& text)
    {
        return m_parser.initWithSVGData(bytesOf(text), &m_world, SVGParserSettings(), &m_recorder);
    }

    /// The only body of a one-shape document.
    b2Body* onlyBody()
    {
        // An ASSERT cannot be used in a function that returns a value, so a wrong count is
        // recorded and the call goes on. It then returns the newest body, or null if there is
        // none.
        EXPECT_EQ(m_world.GetBodyCount(), 1);
        return m_world.GetBodyList();
    }

    // Declared before the parser and the recorder, so it is destroyed after them and the pointers
    // they hold into it do not outlive it. The gravity equals the parser's default for a missing
    // gravity_y.
    b2World m_world{b2Vec2(0.0f, -10.0f)};
    SVGParser m_parser;
    Recorder m_recorder;
    testsupport::LogCapture m_log;
};

// The components come in the order of SVG's matrix(a,b,c,d,e,f): x' = a·x + c·y + tx and y' = b·x
// + d·y + ty. Hence skewX(45) shows up as c = tan 45° = 1 and skewY(45) as b = 1.
TEST(SVGTransformTest, EachFunctionGivesItsMatrix)
{
    const float r30 = 30.0f * kPi / 180.0f;
    const struct
    {
        const char* text;
        SVGParser::Transform expected;
        // Whether the parser has to fill its problem text. This is separate from the matrix:
        // rotate(30,50,50) still gives the plain turn by 30° but reports that something was
        // dropped, while an empty text is no problem at all.
        bool problem;
    } cases[] = {
        {"translate(10,-20)", {1, 0, 0, 1, 10, -20}, false},
        {"translate(10, -20)", {1, 0, 0, 1, 10, -20}, false},
        {"translate(10 -20)", {1, 0, 0, 1, 10, -20}, false}, // white space separates numbers too
        {"translate(7)", {1, 0, 0, 1, 7, 0}, false},
        {"scale(2,3)", {2, 0, 0, 3, 0, 0}, false},
        {"scale(2)", {2, 0, 0, 2, 0, 0}, false},
        {"rotate(30)", {std::cos(r30), std::sin(r30), -std::sin(r30), std::cos(r30), 0, 0}, false},
        {"rotate(30,50,50)", {std::cos(r30), std::sin(r30), -std::sin(r30), std::cos(r30), 0, 0}, true},
        {"matrix(1,2,3,4,5,6)", {1, 2, 3, 4, 5, 6}, false},
        {"matrix(1,2,3)", {}, true},
        {"skewX(45)", {1, 0, 1, 1, 0, 0}, false},
        {"skewY(45)", {1, 1, 0, 1, 0, 0}, false},
        {"", {}, false},
        {"wobble(3)", {}, true},
        {" translate(10,20)", {}, true},                             // the name must start the text
        {"translate(10,20) rotate(90)", {1, 0, 0, 1, 10, 20}, true}, // only the first function counts
    };
    for (const auto& c : cases)
    {
        // Made anew for each case, so a message from an earlier case cannot pass for one of this
        // case.
        std::string problem;
        const SVGParser::Transform m = SVGParser::parseTransform(c.text, &problem);
        const float got[] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
        const float want[] = {c.expected.a, c.expected.b,  c.expected.c,
                              c.expected.d, c.expected.tx, c.expected.ty};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-5f) << c.text << " component " << i;
        EXPECT_EQ(!problem.empty(), c.problem) << c.text << ": " << problem;
    }
}

TEST(SVGTransformTest, OwnMapComesBeforeTheEnclosingOne)
{
    // a.after(b) is the map that applies b first and then a. The parser needs this order for
    // nesting: the shape's own map goes on the right, the group around it on the left.
    const SVGParser::Transform group = SVGParser::parseTransform("scale(2)");
    const SVGParser::Transform own = SVGParser::parseTransform("translate(10,0)");
    const eng::Vec2 p = group.after(own).apply({1.0f, 1.0f});
    EXPECT_FLOAT_EQ(p.x, 22.0f); // (1 + 10) * 2, not 1 * 2 + 10
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    // The angle is negated because SVG's y axis points down and Box2D's points up: a clockwise
    // quarter turn on the page is -90° in the world.
    EXPECT_NEAR(SVGParser::parseTransform("rotate(90)").angle(), -kPi / 2, 1e-6f);
}

TEST_F(SVGParserTest, RectIsPlacedAtItsFlippedCornerThroughNestedGroups)
{
    // Both group moves add to the rect's own corner: x = 100 + 20 = 120 units or 1.5 m, and y = 50
    // + 30 = 80 units down from the top, so (1000 - 80) / 80 = 11.5 m up. The zero density is what
    // makes the body static.
    ASSERT_TRUE(
        parse(physicsLayer("<g transform=\"translate(100,0)\"><g transform=\"translate(0,50)\">"
                           "<rect x=\"20\" y=\"30\" width=\"160\" height=\"80\" physics=\"density=0\"/>"
                           "</g></g>")));
    b2Body* body = onlyBody();
    EXPECT_FLOAT_EQ(body->GetPosition().x, 120.0f / 80.0f);
    EXPECT_FLOAT_EQ(body->GetPosition().y, (kPageHeight - 80.0f) / 80.0f);
    EXPECT_EQ(body->GetType(), b2_staticBody);
    ASSERT_EQ(fixturesInOrder(body).size(), 1u);
    b2Fixture* fixture = body->GetFixtureList();
    ASSERT_EQ(fixture->GetType(), b2Shape::e_polygon);
    const auto* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
    EXPECT_FLOAT_EQ(polygon->m_radius, 0.01f);
    // Taken with an identity transform, the box is relative to the body and shows where the shape
    // hangs from its corner, whatever the body's position is.
    b2AABB box;
    polygon->ComputeAABB(&box, b2Transform(b2Vec2_zero, b2Rot(0.0f)), 0);
    // The rect hangs below its corner: 2 m wide, 1 m down (plus the shape radius).
    EXPECT_NEAR(box.lowerBound.x, -0.01f, 1e-5f);
    EXPECT_NEAR(box.upperBound.x, 2.01f, 1e-5f);
    EXPECT_NEAR(box.lowerBound.y, -1.01f, 1e-5f);
    EXPECT_NEAR(box.upperBound.y, 0.01f, 1e-5f);
    // Rects keep Box2D's default filter and so collide with everything that accepts them. Edges
    // made from paths differ: they get group -1.
    EXPECT_EQ(fixture->GetFilterData().categoryBits, 1);
    EXPECT_EQ(fixture->GetFilterData().maskBits, 0xFFFF);
    EXPECT_EQ(fixture->GetFilterData().groupIndex, 0);
    // The page size stays in file units; it is not divided by 80 as positions are.
    EXPECT_EQ(m_parser.getSvgSize(), eng::Size(4000.0f, kPageHeight));
}

TEST_F(SVGParserTest, InnerMapsApplyBeforeTheGroupsAroundThem)
{
    // Moved by 10, then doubled: the corner lands at 20 (the other order would give 10).
    ASSERT_TRUE(
        parse(physicsLayer("<g transform=\"scale(2)\"><rect transform=\"translate(10,0)\" width=\"80\" "
                           "height=\"80\"/><g transform=\"translate(30,0)\"><rect width=\"80\" "
                           "height=\"80\"/></g></g>")));
    const std::vector<b2Body*> bodies = bodiesInOrder(m_world);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_FLOAT_EQ(bodies[0]->GetPosition().x, 20.0f / 80.0f);
    // The second rect has no map of its own, but its group's move is doubled by the outer scale:
    // 30 · 2 = 60 units, 0.75 m.
    EXPECT_FLOAT_EQ(bodies[1]->GetPosition().x, 60.0f / 80.0f);
}

TEST_F(SVGParserTest, TurnedRectGetsTheNegatedAngleAndKeepsItsSize)
{
    ASSERT_TRUE(parse(physicsLayer("<rect transform=\"rotate(90)\" width=\"80\" height=\"80\"/>"
                                   "<rect transform=\"scale(3)\" x=\"10\" width=\"80\" height=\"80\"/>")));
    const std::vector<b2Body*> bodies = bodiesInOrder(m_world);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_NEAR(bodies[0]->GetAngle(), -kPi / 2, 1e-6f);
    // The scale moves the corner but leaves the size as drawn (and says so).
    EXPECT_FLOAT_EQ(bodies[1]->GetPosition().x, 30.0f / 80.0f);
    b2AABB box;
    bodies[1]->GetFixtureList()->GetShape()->ComputeAABB(&box, b2Transform(b2Vec2_zero, b2Rot(0.0f)), 0);
    // 80 units are 1 m, and the shape's radius of 0.01 adds to both sides: 1.02 m. Had the scale
    // been applied to the size, this would be 3.02.
    EXPECT_NEAR(box.upperBound.x - box.lowerBound.x, 1.02f, 1e-5f);
    EXPECT_TRUE(m_recorder.sawIssue("keeps its drawn size", false));
}

// Runs one path per case and compares either the edges built on the body or the points collected
// for the ground. The game data decides which: with type=terrain a curve gives outline points and
// no edges, while a straight piece still gives an edge.
TEST_F(SVGParserTest, PathCommandsBuildEdgesOrOutlinePoints)
{
    const struct
    {
        const char* name;
        const char* d;
        const char* gameData;
        // Since y is flipped, "L 80,-80" ends at (1, 1). A curve becomes four straight pieces at
        // equal steps of its parameter; with evenly spaced control points from 0 to 240 these are
        // 60 units or 0.75 m long.
        std::vector<Edge> edges; // metres, body-relative
        // A curve adds four points and leaves out its end: 0 to 30 gives 0, 7.5, 15 and 22.5. A
        // following curve starts at that end, so 30 then appears once and not twice, and the end
        // of the last curve is missing from the list.
        std::vector<float> xs;   // ground outline x, file units
        const char* log;         // a line that must be logged, or ""
    } cases[] = {
        {"line", "M 0,0 L 80,-80", "", {{0, 0, 1, 1}}, {}, ""},
        {"repeated numbers repeat the command",
         "M 0,0 L 80,0 160,0",
         "",
         {{0, 0, 1, 0}, {1, 0, 2, 0}},
         {},
         ""},
        {"curve",
         "M 0,0 C 80,0 160,0 240,0",
         "",
         {{0, 0, 0.75f, 0}, {0.75f, 0, 1.5f, 0}, {1.5f, 0, 2.25f, 0}, {2.25f, 0, 3, 0}},
         {},
         ""},
        {"relative curve",
         "M 80,0 c 80,0 160,0 240,0",
         "",
         {{1, 0, 1.75f, 0}, {1.75f, 0, 2.5f, 0}, {2.5f, 0, 3.25f, 0}, {3.25f, 0, 4, 0}},
         {},
         ""},
        {"close", "M 0,0 L 80,0 L 80,80 Z", "", {{0, 0, 1, 0}, {1, 0, 1, -1}, {1, -1, 0, 0}}, {}, ""},
        {"close onto the start builds nothing",
         "M 0,0 L 80,0 L 0,0 Z",
         "",
         {{0, 0, 1, 0}, {1, 0, 0, 0}},
         {},
         ""},
        {"relative line", "M 0,0 l 80,0 L 80,80", "", {{0, 0, 1, 0}, {1, 0, 1, -1}}, {}, ""},
        {"arc with no radius is a line", "M 80,0 a 0,40 0 0 1 80,0", "", {{1, 0, 2, 0}}, {}, ""},
        {"H and V", "M 0,0 H 80 V 80 L 160,0", "", {{0, 0, 1, 0}, {1, 0, 1, -1}, {1, -1, 2, 0}}, {}, ""},
        {"unreadable rest is dropped",
         "M 0,0 L 80,0 X 160,0",
         "",
         {{0, 0, 1, 0}},
         {},
         "unexpected character"},
        {"ground outline", "M 0,0 C 10,0 20,0 30,0", "type=terrain", {}, {0, 7.5f, 15, 22.5f}, ""},
        {"relative ground outline with a repeat",
         "m 0,0 c 10,0 20,0 30,0 10,0 20,0 30,0",
         "type=terrain",
         {},
         {0, 7.5f, 15, 22.5f, 30, 37.5f, 45, 52.5f},
         ""},
        {"quadratic ground outline", "M 0,0 Q 15,0 30,0", "type=terrain", {}, {0, 7.5f, 15, 22.5f}, ""},
        {"straight piece on a ground outline", "M 0,0 L 80,0", "type=terrain", {{0, 0, 1, 0}}, {}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // World, parser and recorder are made per case, so outline points and bodies cannot pile
        // up from one path to the next. The fixture's own members are not used here except for the
        // log.
        b2World world(b2Vec2(0.0f, -10.0f));
        SVGParser parser;
        Recorder recorder;
        // Without this, a line logged by an earlier case could satisfy the check at the end of
        // this one.
        m_log.clear();
        const std::string path = std::string("<path d=\"") + c.d + "\" game_data=\"" + c.gameData + "\"/>";
        ASSERT_TRUE(
            parser.initWithSVGData(bytesOf(physicsLayer(path)), &world, SVGParserSettings(), &recorder));
        // A path gets its body even if it has no edges, as the pure outline cases show.
        ASSERT_EQ(world.GetBodyCount(), 1);
        const std::vector<Edge> edges = edgesOf(world.GetBodyList());
        // Has to stop the test on a mismatch, since the loop below indexes the expected list by
        // the actual count.
        ASSERT_EQ(edges.size(), c.edges.size());
        for (size_t i = 0; i < edges.size(); ++i)
        {
            EXPECT_NEAR(edges[i].x1, c.edges[i].x1, 1e-5f) << i;
            EXPECT_NEAR(edges[i].y1, c.edges[i].y1, 1e-5f) << i;
            EXPECT_NEAR(edges[i].x2, c.edges[i].x2, 1e-5f) << i;
            EXPECT_NEAR(edges[i].y2, c.edges[i].y2, 1e-5f) << i;
        }
        for (b2Fixture* fixture : fixturesInOrder(world.GetBodyList()))
        {
            // In Box2D, fixtures that share a negative group do not collide with one another, so
            // path edges pass through each other, whatever their category and mask say.
            EXPECT_EQ(fixture->GetFilterData().groupIndex, -1);
            EXPECT_FLOAT_EQ(fixture->GetShape()->m_radius, 0.01f);
        }
        const std::vector<eng::Vec2>& outline = parser.getTerrainPoints();
        ASSERT_EQ(outline.size(), c.xs.size());
        for (size_t i = 0; i < outline.size(); ++i)
        {
            EXPECT_NEAR(outline[i].x, c.xs[i] / 80.0f, 1e-6f) << i;
            EXPECT_NEAR(outline[i].y, 0.0f, 1e-6f) << i;
        }
        if (*c.log)
        {
            EXPECT_TRUE(m_log.saw(c.log)) << c.log;
        }
    }
}

// The edge is built all the same, as the table above shows; the receiver gets a warning, not an
// error, because such a piece adds nothing to the outline.
TEST_F(SVGParserTest, StraightPiecesOnAGroundOutlineAreReported)
{
    ASSERT_TRUE(parse(physicsLayer("<path d=\"M 0,0 L 80,0\" game_data=\"type=terrain\"/>")));
    EXPECT_TRUE(m_recorder.sawIssue("bare edge", false));
}

// The two ground types fill separate lists, and their points are relative to the body of their
// path, not to the world. Whoever builds the ground from them therefore needs the body's position
// too.
TEST_F(SVGParserTest, OutlinesGoToTheirOwnListsRelativeToTheirBody)
{
    ASSERT_TRUE(parse(physicsLayer(
        "<path transform=\"translate(100,200)\" d=\"M 0,-40 C 10,-40 20,-40 30,-40\" "
        "game_data=\"type=terrain2\"/>"
        "<path d=\"M 0,0 C 0,80 80,80 80,0 C 80,80 160,80 160,0\" game_data=\"type=terrain\"/>")));
    ASSERT_EQ(m_parser.getTerrain2Points().size(), 4u);
    EXPECT_FLOAT_EQ(m_parser.getTerrain2Points()[0].y, 0.5f); // y −40 is 0.5 m up from the body
    ASSERT_EQ(m_parser.getTerrainPoints().size(), 8u);        // two curves, four pieces each
    EXPECT_FLOAT_EQ(m_parser.getTerrainPoints()[4].x, 1.0f);  // the second curve starts at x = 80
    const std::vector<b2Body*> bodies = bodiesInOrder(m_world);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_FLOAT_EQ(bodies[0]->GetPosition().x, 100.0f / 80.0f);
    EXPECT_FLOAT_EQ(bodies[0]->GetPosition().y, (kPageHeight - 200.0f) / 80.0f);
    EXPECT_EQ(bodies[0]->GetFixtureList(), nullptr); // curves only: the outline is built by the ground later
    ASSERT_EQ(m_recorder.objects.size(), 2u);
    // The receiver gets the very body that is in the world, so it can go on to attach fixtures to
    // it.
    EXPECT_EQ(m_recorder.objects[0].body, bodies[0]);
    EXPECT_EQ(m_recorder.objects[0].gameData, "type=terrain2");
    EXPECT_EQ(m_recorder.objects[1].gameData, "type=terrain");
}

// The flag is one running state and not a property of the nesting: closing a group does not
// restore it, and just a labelled group changes it. Shapes after a layer therefore behave as the
// last label said.
TEST_F(SVGParserTest, PhysicsFlagFollowsTheLastLabelledGroup)
{
    const std::string rect = "<rect width=\"80\" height=\"80\"/>";
    ASSERT_TRUE(parse(document(rect +                                           // before any layer: off
                               "<g inkscape:label=\"physics:ground\">" + rect + // on
                               "<g>" + rect + "</g></g>" +                      // unlabelled: still on
                               rect +                                           // after the layer: still on
                               "<g inkscape:label=\"decor\">" + rect + "</g>" + // off
                               rect + "<g inkscape:label=\"physics:objects\"/>" + rect)));
    // These are the rects in the ground layer, in its unlabelled group, after that layer and after
    // the empty objects layer. The rect right after "decor" is still off.
    EXPECT_EQ(m_world.GetBodyCount(), 4);
}

// Type and density work together. A density of 0 gives a static body; any other density, including
// the default of 0.3, turns a requested static body into a dynamic one, while a kinematic body
// stays kinematic. So a level that wants a fixed shape has to write density=0.
TEST_F(SVGParserTest, PhysicsTextSetsFixtureAndBody)
{
    const struct
    {
        const char* physics;
        bool sensor;
        b2BodyType type;
        float friction, restitution, density;
        bool fixedRotation;
    } cases[] = {
        {"", false, b2_dynamicBody, 1.0f, 0.0f, 0.3f, false},
        {"isSensor=0", false, b2_dynamicBody, 1.0f, 0.0f, 0.3f, false},
        {"isSensor=no", true, b2_dynamicBody, 1.0f, 0.0f, 0.3f, false}, // only a leading 0 is false
        {"isSensor=1,density=0", true, b2_staticBody, 1.0f, 0.0f, 0.0f, false},
        {"type=static", false, b2_dynamicBody, 1.0f, 0.0f, 0.3f, false}, // the default density wins
        {"type=static,density=0", false, b2_staticBody, 1.0f, 0.0f, 0.0f, false},
        {"type=kinematic", false, b2_kinematicBody, 1.0f, 0.0f, 0.3f, false},
        {"friction=0.5,restitution=0.25,density=2,fixedRotation=1", false, b2_dynamicBody, 0.5f, 0.25f, 2.0f,
         true},
        {"type=wobbly,density=0", false, b2_staticBody, 1.0f, 0.0f, 0.0f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.physics);
        b2World world(b2Vec2(0.0f, -10.0f));
        SVGParser parser;
        const std::string rect =
            std::string("<rect width=\"80\" height=\"80\" physics=\"") + c.physics + "\"/>";
        // The receiver may be null; the shapes are built all the same.
        ASSERT_TRUE(
            parser.initWithSVGData(bytesOf(physicsLayer(rect)), &world, SVGParserSettings(), nullptr));
        b2Body* body = world.GetBodyList();
        ASSERT_NE(body, nullptr);
        b2Fixture* fixture = body->GetFixtureList();
        EXPECT_EQ(fixture->IsSensor(), c.sensor);
        EXPECT_EQ(body->GetType(), c.type);
        EXPECT_FLOAT_EQ(fixture->GetFriction(), c.friction);
        EXPECT_FLOAT_EQ(fixture->GetRestitution(), c.restitution);
        EXPECT_FLOAT_EQ(fixture->GetDensity(), c.density);
        EXPECT_EQ(body->IsFixedRotation(), c.fixedRotation);
    }
    // The log is not cleared between the cases, so the line written by the last one can still be
    // found here, after the loop.
    EXPECT_TRUE(m_log.saw("Unknow value 'wobbly' for type"));
}

// Once there is a config text, a missing part falls back to the default (0, -10) and not to what
// the world had. The world starts at -3 so that the two can be told apart: "gravity_x=2.5" has to
// give y = -10. Unknown keys such as wind change nothing.
TEST_F(SVGParserTest, GameConfigSetsGravityWithDefaultsForMissingParts)
{
    const struct
    {
        const char* config;
        b2Vec2 gravity;
    } cases[] = {
        {"", {0.0f, -3.0f}}, // no text: gravity stays as the world had it
        {"gravity_y=-20", {0.0f, -20.0f}},
        {"gravity_x=2.5", {2.5f, -10.0f}},
        {"gravity_x=1,gravity_y=-4,wind=3", {1.0f, -4.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.config);
        b2World world(b2Vec2(0.0f, -3.0f));
        SVGParser parser;
        // For the empty case the attribute is left out altogether, so this covers a root without a
        // config, not one with an empty value.
        const std::string root = *c.config ? std::string("game_config=\"") + c.config + "\"" : std::string();
        ASSERT_TRUE(
            parser.initWithSVGData(bytesOf(document("", root)), &world, SVGParserSettings(), nullptr));
        EXPECT_FLOAT_EQ(world.GetGravity().x, c.gravity.x);
        EXPECT_FLOAT_EQ(world.GetGravity().y, c.gravity.y);
    }
}

// Five round shapes in the two notations an editor uses. The centre comes from cx and cy in both,
// so the first stone lands at x = 160 even though its path data starts at 200. A stone gives a
// world position and a bare body; the others become circle fixtures.
TEST_F(SVGParserTest, EditorEllipsesBecomeCirclesOrStones)
{
    ASSERT_TRUE(parse(physicsLayer("<path sodipodi:type=\"arc\" sodipodi:cx=\"160\" sodipodi:cy=\"200\" "
                                   "sodipodi:rx=\"40\" sodipodi:ry=\"40\" "
                                   "d=\"m 200,200 a 40,40 0 1 1 -80,0\" game_data=\"type=stone\"/>"
                                   "<path sodipodi:type=\"arc\" sodipodi:cx=\"0\" sodipodi:cy=\"0\" "
                                   "sodipodi:rx=\"40\" sodipodi:ry=\"40\" "
                                   "transform=\"translate(80,80) scale(2)\"/>"
                                   "<path sodipodi:type=\"arc\" sodipodi:cx=\"0\" sodipodi:cy=\"0\" "
                                   "sodipodi:rx=\"40\" sodipodi:ry=\"40\" "
                                   "transform=\"rotate(90)\"/>"
                                   // The same as the editor writes them once they are moved.
                                   "<circle cx=\"160\" cy=\"200\" r=\"40\" game_data=\"type=stone\"/>"
                                   "<ellipse cx=\"0\" cy=\"0\" rx=\"40\" ry=\"40\" "
                                   "transform=\"translate(80,80)\"/>")));
    const std::vector<b2Body*> bodies = bodiesInOrder(m_world);
    ASSERT_EQ(bodies.size(), 5u);
    // The stones: world points, bodies without fixtures, and the receiver is told.
    ASSERT_EQ(m_parser.getStonePositions().size(), 2u);
    // Both notations have to give the same point: 160 / 80 = 2 m and (1000 - 200) / 80 = 10 m.
    for (const eng::Vec2& stone : m_parser.getStonePositions())
    {
        EXPECT_FLOAT_EQ(stone.x, 2.0f);
        EXPECT_FLOAT_EQ(stone.y, (kPageHeight - 200.0f) / 80.0f);
    }
    EXPECT_EQ(bodies[0]->GetFixtureList(), nullptr);
    EXPECT_EQ(bodies[3]->GetFixtureList(), nullptr);
    // Just the two stones carry game data, so the plain circles do not reach the receiver. The
    // element name tells which notation a stone was written in.
    ASSERT_EQ(m_recorder.objects.size(), 2u);
    EXPECT_EQ(m_recorder.objects[0].element, "arc");
    EXPECT_EQ(m_recorder.objects[1].element, "circle");
    ASSERT_NE(bodies[4]->GetFixtureList(), nullptr);
    EXPECT_FLOAT_EQ(bodies[4]->GetPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(bodies[4]->GetFixtureList()->GetShape()->m_radius, 0.5f);
    // Only the first transform function counts: translate(80,80), radius as drawn.
    ASSERT_NE(bodies[1]->GetFixtureList(), nullptr);
    EXPECT_FLOAT_EQ(bodies[1]->GetPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(bodies[1]->GetFixtureList()->GetShape()->m_radius, 0.5f);
    // A turned circle keeps its radius.
    ASSERT_NE(bodies[2]->GetFixtureList(), nullptr);
    EXPECT_FLOAT_EQ(bodies[2]->GetFixtureList()->GetShape()->m_radius, 0.5f);
    EXPECT_EQ(bodies[2]->GetFixtureList()->GetFilterData().groupIndex, 0);
}

TEST_F(SVGParserTest, ScaledEllipseRadiusFollowsTheScale)
{
    // Box2D has circles but no ellipses, so the two scaled radii are averaged. The scales differ
    // on purpose here: mixing up the axes would give (40·4 + 20·2) / 2 = 100 units, or 1.25 m, and
    // the test would notice.
    ASSERT_TRUE(
        parse(physicsLayer("<g transform=\"scale(2,4)\"><path sodipodi:type=\"arc\" sodipodi:cx=\"0\" "
                           "sodipodi:cy=\"0\" sodipodi:rx=\"40\" sodipodi:ry=\"20\"/></g>")));
    // (40·2 + 20·4) / 2 = 80 units = 1 m.
    EXPECT_FLOAT_EQ(onlyBody()->GetFixtureList()->GetShape()->m_radius, 1.0f);
}

TEST_F(SVGParserTest, OnlyBuiltShapesWithGameDataReachTheReceiver)
{
    // Six shapes have game data, but a shape also has to be built to be passed on. The first lies
    // outside the layer, and the polygon and the clone are not supported; all three are reported
    // as errors instead of vanishing silently.
    ASSERT_TRUE(parse(document("<rect id=\"lost\" width=\"80\" height=\"80\" game_data=\"type=coin\"/>"
                               "<g inkscape:label=\"physics:objects\">"
                               "<rect id=\"car\" width=\"80\" height=\"80\" game_data=\"type=herocar\"/>"
                               "<rect width=\"80\" height=\"80\"/>"
                               "<polygon points=\"0,0 9,0 9,9\" game_data=\"type=gas\"/>"
                               "<use href=\"#car\" x=\"100\" game_data=\"type=herocar\"/>"
                               "<path d=\"M 0,0 C 1,0 2,0 3,0\" game_data=\"type=terrain\"/>"
                               "</g>")));
    ASSERT_EQ(m_recorder.objects.size(), 2u);
    EXPECT_EQ(m_recorder.objects[0].gameData, "type=herocar");
    EXPECT_EQ(m_recorder.objects[0].id, "car");
    EXPECT_EQ(m_recorder.objects[0].element, "rect");
    EXPECT_GT(m_recorder.objects[0].line, 0);
    EXPECT_EQ(m_recorder.objects[1].element, "path");
    // The two objects and the plain rect, which is built but has no game data to pass on.
    EXPECT_EQ(m_world.GetBodyCount(), 3);
    EXPECT_TRUE(m_log.saw("SVGParser: polygon not supported yet"));
    EXPECT_TRUE(m_recorder.sawIssue("outside a physics layer", true));
    EXPECT_TRUE(m_recorder.sawIssue("polygon is not supported", true));
    EXPECT_TRUE(m_recorder.sawIssue("a clone (use) is not read", true));
}

// Both an empty text and a document with an unclosed tag make the call return false. The parser
// can still be asked for its outline afterwards and has none.
TEST_F(SVGParserTest, BrokenOrEmptyDocumentsFail)
{
    EXPECT_FALSE(parse(""));
    EXPECT_FALSE(parse("<svg height=\"10\"><g></svg>"));
    EXPECT_TRUE(m_recorder.sawIssue("not a readable XML document", true));
    EXPECT_TRUE(m_parser.getTerrainPoints().empty());
}

TEST_F(SVGParserTest, ThinRectGetsNoFixtureInsteadOfABox)
{
    // Such a shape keeps its body and still reaches the receiver, so code that handles objects
    // must expect a body whose fixture list is null. The error issue is what tells the level's
    // author.
    ASSERT_TRUE(parse(physicsLayer("<rect width=\"0\" height=\"80\" game_data=\"type=end\"/>")));
    EXPECT_EQ(onlyBody()->GetFixtureList(), nullptr);
    EXPECT_EQ(m_recorder.objects.size(), 1u);
    EXPECT_TRUE(m_recorder.sawIssue("too small", true));
}

namespace
{

/// The numbers no level may hold: not a number, infinite, beyond float range, or in float
/// range but far beyond any level.
const char* const kBadNumbers[] = {"nan", "-nan", "inf", "-infinity", "1e39", "-1e39", "2e6"};

/// A place in a level file that holds a number; "@" stands for it.
struct NumberPlace
{
    // Where the text goes fixes the line the number is reported on, through the line breaks in
    // document() and physicsLayer(). A change there has to be carried over to the line field of
    // the table.
    enum Kind
    {
        Layer, ///< `text` goes into the physics layer (line 4)
        Root,  ///< `text` is an attribute of the root (line 2)
        Whole, ///< `text` is the whole document
    };
    const char* name;
    Kind kind;
    const char* text;
    int line;   ///< where the reader reports the number
    int bodies; ///< bodies the reader still builds from `text` alone
};

// Shared by the parser test and the checker test below. The body counts show how far the damage
// goes: one bad number drops its whole path, good curves included, and a bad group map drops what
// is inside the group but not the rect beside it. A bad density or page height costs no shape,
// since a default is used or the shape can still be placed.
const NumberPlace kNumberPlaces[] = {
    {"rect x", NumberPlace::Layer, "<rect x=\"@\" width=\"80\" height=\"80\" game_data=\"type=coin\"/>", 4,
     0},
    {"rect height", NumberPlace::Layer, "<rect width=\"80\" height=\"@\" game_data=\"type=coin\"/>", 4, 0},
    {"circle radius", NumberPlace::Layer,
     "<path sodipodi:type=\"arc\" sodipodi:cx=\"5\" sodipodi:cy=\"5\" sodipodi:rx=\"@\" sodipodi:ry=\"5\" "
     "game_data=\"type=coin\"/>",
     4, 0},
    {"stone centre", NumberPlace::Layer,
     "<path sodipodi:type=\"arc\" sodipodi:cx=\"@\" sodipodi:cy=\"5\" sodipodi:rx=\"5\" sodipodi:ry=\"5\" "
     "game_data=\"type=stone\"/>",
     4, 0},
    {"path point", NumberPlace::Layer, "<path d=\"M 0,0 L @,10 L 20,20\" game_data=\"type=coin\"/>", 4, 0},
    {"ground curve", NumberPlace::Layer,
     "<path d=\"M 0,900 C 100,900 200,900 300,900 C 400,900 @,900 600,900\" game_data=\"type=terrain\"/>", 4,
     0},
    {"arc command", NumberPlace::Layer, "<path d=\"M 0,0 A 5,5 0 0 1 @,10\"/>", 4, 0},
    {"rotate", NumberPlace::Layer, "<rect transform=\"rotate(@)\" width=\"80\" height=\"80\"/>", 4, 0},
    {"matrix", NumberPlace::Layer, "<path transform=\"matrix(1,0,0,1,0,@)\" d=\"M 0,0 L 9,9\"/>", 4, 0},
    {"group translate", NumberPlace::Layer,
     "<g transform=\"translate(@,0)\"><rect width=\"80\" height=\"80\"/></g><rect width=\"80\" "
     "height=\"80\"/>",
     4, 1},
    {"physics density", NumberPlace::Layer, "<rect width=\"80\" height=\"80\" physics=\"density=@\"/>", 4, 1},
    {"gravity", NumberPlace::Root, "game_config=\"gravity_y=@\"", 2, 0},
    {"viewBox", NumberPlace::Root, "viewBox=\"0 0 @ 1000\"", 2, 0},
    {"page height", NumberPlace::Whole,
     "<svg height=\"@\"><g inkscape:label=\"physics:a\"><rect width=\"80\" height=\"80\"/></g></svg>", 1, 1},
};

/// The level text of `place` with `number` in it; `layer` (a good level's shapes) goes
/// into the physics layer in front of the place on the same line.
std::string levelWith(const NumberPlace& place, const std::string& number, const std::string& layer = "")
{
    std::string text = place.text;
    // A place needs its "@": without one, find() gives npos and replace() throws. Just the first
    // "@" is replaced, so a place holds one number.
    text.replace(text.find('@'), 1, number);
    switch (place.kind)
    {
    case NumberPlace::Layer:
        return physicsLayer(layer + text);
    case NumberPlace::Root:
        // The number is on the root's line here, so the good shapes can go on a later line without
        // moving it.
        return document("<g inkscape:label=\"physics:ground\">\n" + layer + "\n</g>", text);
    case NumberPlace::Whole:
        // A whole document has no slot for more shapes, so `layer` is left out.
        break;
    }
    return text;
}

bool finite(const b2Vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

} // namespace

// The reader skips white space and commas, then takes the longest text that is a number in SVG's
// grammar. That is why "0x10" reads as 0 and stops at the x, and "2e" as 2 and stops at the e. The
// bound is inclusive: 1000000 is a number and 1000001 is rejected.
TEST(SVGNumberTest, ReaderRejectsNumbersNoLevelCanHold)
{
    const struct
    {
        const char* text;
        // Needed because the value cannot tell the cases apart: a real 0, a rejected number and no
        // number at all return 0. A rejected number is stepped over, so reading can go on behind
        // it, while with None the cursor stops at the text that could not be read.
        NumberRead status;
        float value;
        const char* rest; ///< where the cursor stops
    } cases[] = {
        {" ,12.5 x", NumberRead::Number, 12.5f, " x"},
        {"1e6,", NumberRead::Number, 1.0e6f, ","},
        {"-1000000", NumberRead::Number, -1.0e6f, ""},
        {"1e-50", NumberRead::Number, 0.0f, ""}, // below float range: as good as 0
        {"1000001", NumberRead::Rejected, 0.0f, ""},
        {"nan,5", NumberRead::Rejected, 0.0f, ",5"},
        {"-NaN 5", NumberRead::Rejected, 0.0f, " 5"},
        {"inf", NumberRead::Rejected, 0.0f, ""},
        {"-infinity)", NumberRead::Rejected, 0.0f, ")"},
        {"1e39", NumberRead::Rejected, 0.0f, ""},
        {"-1e39", NumberRead::Rejected, 0.0f, ""},
        {"1e400", NumberRead::Rejected, 0.0f, ""}, // beyond double range too
        {", x", NumberRead::None, 0.0f, "x"},
        // Only what SVG calls a number is taken.
        {"0x10", NumberRead::Number, 0.0f, "x10"},
        {"0x1p3", NumberRead::Number, 0.0f, "x1p3"},
        {"-.5.5", NumberRead::Number, -0.5f, ".5"},
        {"1e-3-2", NumberRead::Number, 0.001f, "-2"},
        {"+.5E+1x", NumberRead::Number, 5.0f, "x"},
        {"3.e1", NumberRead::Number, 30.0f, ""},
        {"2e", NumberRead::Number, 2.0f, "e"},
        {"7e+,", NumberRead::Number, 7.0f, "e+,"},
        {"-.e1", NumberRead::None, 0.0f, "-.e1"},
    };
    for (const auto& c : cases)
    {
        const char* cursor = c.text;
        NumberRead status = NumberRead::None;
        // Compared exactly, without a tolerance: the reader has to return the float nearest to the
        // text.
        EXPECT_EQ(read_next_float(cursor, &status), c.value) << c.text;
        EXPECT_EQ(status, c.status) << c.text;
        EXPECT_STREQ(cursor, c.rest) << c.text;
    }
}

// An identity in place of the bad map would build the shape at a wrong spot. The rejected mark
// lets the parser leave the shape out, and it has to survive after() from either side, or a good
// inner map would hide a bad group around it.
TEST(SVGNumberTest, TransformWithABadNumberIsRejectedNotTheIdentity)
{
    for (const char* text :
         {"rotate(nan)", "translate(0,inf)", "scale(1e39)", "matrix(1,0,0,1,0,-2e6)", "skewX(nan)"})
    {
        std::string problem;
        const SVGParser::Transform m = SVGParser::parseTransform(text, &problem);
        EXPECT_TRUE(m.rejected) << text;
        EXPECT_FALSE(m.usable()) << text;
        EXPECT_NE(problem.find("is not a finite number within ±1000000"), std::string::npos) << problem;
        // What lies inside a rejected group is rejected too.
        EXPECT_TRUE(m.after(SVGParser::Transform()).rejected && SVGParser::Transform().after(m).rejected)
            << text;
    }
    // A number right on the bound is still accepted.
    EXPECT_TRUE(SVGParser::parseTransform("translate(1e6,-1e6)").usable());
}

// Tries every bad number in every place of the table. A bad number must not fail the whole
// document: the parse succeeds, the shape concerned is dropped or falls back to a default, and an
// error names the number and its line.
TEST_F(SVGParserTest, BadNumbersAreReportedWhereTheyStandAndNothingNonFiniteIsBuilt)
{
    for (const NumberPlace& place : kNumberPlaces)
    {
        for (const char* number : kBadNumbers)
        {
            SCOPED_TRACE(std::string(place.name) + " = " + number);
            b2World world(b2Vec2(0.0f, -10.0f));
            Recorder recorder;
            SVGParser parser;
            ASSERT_TRUE(parser.initWithSVGData(bytesOf(levelWith(place, number)), &world, SVGParserSettings(),
                                               &recorder));
            // The opening quote belongs to the search, so that "1e39" is not found inside "-1e39".
            const std::string quoted = std::string("\"") + number;
            // One and the same issue has to match in severity, line, quoted number and wording.
            // Separate issues that each match in part do not count.
            const bool told =
                std::any_of(recorder.issues.begin(), recorder.issues.end(),
                            [&](const SVGIssue& i)
                            {
                                return i.error && i.line == place.line &&
                                       i.message.find(quoted) != std::string::npos &&
                                       (i.message.find("not a finite number") != std::string::npos ||
                                        i.message.find("not finite") != std::string::npos);
                            });
            EXPECT_TRUE(told) << testing::PrintToString(recorder.issues.size()) << " issues, first: "
                              << (recorder.issues.empty() ? "" : recorder.issues.front().message);
            EXPECT_EQ(world.GetBodyCount(), place.bodies);
            // Dropped shapes are not handed over, and the shapes that survive in the table carry
            // no game data.
            EXPECT_TRUE(recorder.objects.empty());
            EXPECT_EQ(world.GetGravity(), b2Vec2(0.0f, -10.0f)) << "the default gravity is kept";
            for (b2Body* body = world.GetBodyList(); body; body = body->GetNext())
            {
                EXPECT_TRUE(finite(body->GetPosition()) && std::isfinite(body->GetAngle()));
                // For the density place this shows that the default replaced the bad number and
                // that the body was not built with it.
                for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
                    EXPECT_FLOAT_EQ(fixture->GetDensity(), SVGParserSettings().defaultDensity);
            }
            EXPECT_TRUE(parser.getTerrainPoints().empty());
            EXPECT_TRUE(parser.getStonePositions().empty());
        }
    }
}

TEST_F(SVGParserTest, GroupsCannotMultiplyGoodNumbersBeyondTheBound)
{
    // The two groups together reach 1000 · 1000 = 1e6, just within the bound; the rect's own scale
    // takes it to 1e9. So the bound has to be checked on the combined map too, not just on the
    // numbers in the file.
    ASSERT_TRUE(parse(physicsLayer("<g transform=\"scale(1000)\"><g transform=\"scale(1000)\">"
                                   "<rect transform=\"scale(1000)\" width=\"80\" height=\"80\"/></g></g>")));
    EXPECT_EQ(m_world.GetBodyCount(), 0);
    EXPECT_TRUE(m_recorder.sawIssue("together reach beyond ±1000000: the shape is skipped", true));

    // Each number is within the bound, the radius they make is not: its disc would weigh
    // more than a float holds.
    ASSERT_TRUE(
        parse(physicsLayer("<g transform=\"scale(1e6)\"><path sodipodi:type=\"arc\" sodipodi:cx=\"0\" "
                           "sodipodi:cy=\"0\" sodipodi:rx=\"1e6\" sodipodi:ry=\"1e6\"/></g>")));
    // The body is there this time, without a fixture, because the position is fine and just the
    // radius, 1e6 · 1e6 units, is too large. The first document built nothing, so this is the only
    // body in the shared world.
    EXPECT_EQ(onlyBody()->GetFixtureList(), nullptr);
    EXPECT_TRUE(m_recorder.sawIssue("radius reaches beyond ±1000000", true));
}

// The last argument chooses between two forms of storage, and there is no fallback from one to the
// other: asking for the plain form of a level that exists just enciphered reads nothing.
TEST(SVGParserFileTest, ReadsEncipheredAndPlainFiles)
{
    testsupport::TempDir dir;
    testsupport::ScopedSearchPaths paths({dir.string()});
    testsupport::LogCapture log;
    const std::string level = physicsLayer("<rect width=\"80\" height=\"80\" game_data=\"type=herocar\"/>");
    testsupport::writeEnciphered(dir, "gameLevel/challengeMode_svg/hill.svg", level);
    testsupport::writeFile(dir / "plain.svg", level);

    const struct
    {
        const char* name;
        bool encrypted;
        bool read;
    } cases[] = {
        {"gameLevel/challengeMode_svg/hill.svg", true, true}, // only the base name counts
        {"elsewhere/hill.svg", true, true},
        {"plain.svg", false, true},
        {"gameLevel/challengeMode_svg/hill.svg", false, false}, // the plain form is not there
        {"missing.svg", true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        b2World world(b2Vec2(0.0f, -10.0f));
        Recorder recorder;
        // The factory returns a parser even when the file could not be read, so a null test does
        // not reveal a failure. The zero page height and the empty world do.
        SVGParser* parser =
            SVGParser::parserWithSVGFilename(c.name, &world, SVGParserSettings(), &recorder, c.encrypted);
        ASSERT_NE(parser, nullptr);
        EXPECT_TRUE(eng::ReleasePool::getInstance()->contains(parser));
        EXPECT_EQ(world.GetBodyCount(), c.read ? 1 : 0);
        EXPECT_EQ(recorder.objects.size(), c.read ? 1u : 0u);
        EXPECT_EQ(parser->getSvgSize().height, c.read ? kPageHeight : 0.0f);
        // The release pool owns the parser, so it is let go here, at the end of the round, while
        // the world it was given is still alive. The pointer must not be used after this.
        eng::ReleasePool::getInstance()->drain();
    }
}

// An empty text gives one empty piece and a trailing separator gives an empty last piece, so the
// number of pieces is the number of separators plus one. The separator may be longer than one
// character.
TEST(SVGTextTest, SplitKeepsEveryPiece)
{
    const struct
    {
        const char* text;
        const char* separator;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", ",", {""}},
        {"a", ",", {"a"}},
        {"a,", ",", {"a", ""}},
        {"a,,b", ",", {"a", "", "b"}},
        {"x::y::", "::", {"x", "y", ""}},
    };
    for (const auto& c : cases)
    {
        // The list starts with an entry to show that split() appends and does not clear what the
        // caller passes in.
        std::vector<std::string> pieces{"kept"};
        split(c.text, c.separator, pieces);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(pieces, expected) << c.text;
    }
}

TEST(SVGTextTest, NumbersAndCurvesAndGameData)
{
    const char* cursor = " ,12.5,-3e1 \n,x";
    EXPECT_FLOAT_EQ(read_next_float(cursor), 12.5f);
    EXPECT_FLOAT_EQ(read_next_float(cursor), -30.0f);
    // There is no number left, so this 0 means "nothing read"; without the status argument it
    // looks the same as a real 0. The separators before the x are skipped even so.
    EXPECT_FLOAT_EQ(read_next_float(cursor), 0.0f);
    EXPECT_STREQ(cursor, "x");

    const eng::Vec2 p0(0, 0), p1(10, 40), p2(50, -20), p3(60, 10);
    // The function returns n points including both ends, so the parameter of point i is i / (n -
    // 1) and n has to be at least 2.
    for (unsigned int n : {2u, 3u, 7u})
    {
        const std::vector<eng::Vec2> points = calculate_bezier(p0, p1, p2, p3, n);
        ASSERT_EQ(points.size(), n);
        for (unsigned int i = 0; i < n; ++i)
        {
            const float t = static_cast<float>(i) / static_cast<float>(n - 1);
            const float u = 1.0f - t;
            const eng::Vec2 direct =
                p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
            EXPECT_NEAR(points[i].x, direct.x, 1e-3f) << n << ":" << i;
            EXPECT_NEAR(points[i].y, direct.y, 1e-3f) << n << ":" << i;
        }
        // The last point has to equal the end exactly, not within the tolerance used above, so
        // that pieces that follow one another share the same point.
        EXPECT_EQ(points.back().x, p3.x);
        EXPECT_EQ(points.back().y, p3.y);
    }

    const GameDataText bridge = parseGameData("type=bridge,param=length:12;speed:-2");
    EXPECT_EQ(bridge.type, "bridge");
    EXPECT_TRUE(bridge.hasParams);
    EXPECT_EQ(bridge.params, (std::map<std::string, std::string>{{"length", "12"}, {"speed", "-2"}}));
    // A third comma piece makes the parameters vanish, while the type is still read. The level
    // checker reports such a text as an error, see its "lost parameters" case.
    const GameDataText three = parseGameData("type=coin,param=value:5,extra=1");
    EXPECT_EQ(three.type, "coin");
    EXPECT_FALSE(three.hasParams);
    EXPECT_TRUE(three.params.empty());
    // A text without "type=" gives an empty type and not the bare word.
    EXPECT_EQ(parseGameData("coin").type, "");
}

// ---- level checker ----

namespace
{

// Puts the findings into a text, one per line, to be printed when a check fails.
std::string findings(const LevelCheck::Report& report)
{
    std::string text;
    for (const LevelCheck::Finding& f : report.findings)
        text += std::string(LevelCheck::severityName(f.severity)) + " " + std::to_string(f.line) + " " +
                f.where + ": " + f.message + "\n";
    return text;
}

// The severity has to be exact: a warning with the right words does not stand in for an error.
bool has(const LevelCheck::Report& report, LevelCheck::Severity severity, const std::string& fragment)
{
    for (const LevelCheck::Finding& f : report.findings)
    {
        if (f.severity == severity && f.message.find(fragment) != std::string::npos)
            return true;
    }
    return false;
}

// Neither this text nor the ground below contains a line break, so both can be put in front of a
// tested shape without changing its line number.
const char* kCar = "<rect width=\"80\" height=\"40\" game_data=\"type=herocar\"/>";
// Two curves of four pieces each give eight outline points, 300 / 4 = 75 units or about 0.94 m
// apart: not so close or so far that the checker complains about the spacing.
const char* kGround =
    "<path d=\"M 0,900 C 100,900 200,900 300,900 C 400,900 500,900 600,900\" game_data=\"type=terrain\"/>";

} // namespace

class LevelCheckTest : public ::testing::Test
{
protected:
    // Without a map the level counts as missing from the catalogue. That gives a note about the
    // number of cars but no error.
    LevelCheck::Report check(const std::string& content, const MapInfo* map = nullptr)
    {
        return LevelCheck::checkBytes(bytesOf(physicsLayer(content)), "testMap", map);
    }

    testsupport::LogCapture m_log;
};

TEST_F(LevelCheckTest, CleanLevelHasNoErrors)
{
    MapInfo map;
    map.carCount = 1;
    const LevelCheck::Report report = check(std::string(kCar) + kGround, &map);
    EXPECT_FALSE(report.hasErrors()) << findings(report);
    EXPECT_EQ(report.heroCars, 1u);
    EXPECT_EQ(report.terrainPoints, 8u);
}

// Each case adds one flaw to a level that is otherwise fine and looks for the finding it should
// cause. Other findings may come along; they are not checked. The severity is part of the
// expectation: too many cars is an error, too few just a warning.
TEST_F(LevelCheckTest, FindsWhatTheRaceWouldLose)
{
    MapInfo oneCar;
    oneCar.carCount = 1;
    MapInfo twoCars;
    twoCars.carCount = 2;
    MapInfo endless;
    endless.mapType = MAPTYPE::Endless;
    using S = LevelCheck::Severity;
    // The good level that most cases extend. Cases about the car or the ground itself put their
    // content together from the parts.
    const std::string base = std::string(kCar) + kGround;
    // Some spacings worked out: the far outline steps by 6000 / 4 = 1500 units, 18.75 m, and the
    // close one by 3 / 4 = 0.75 units, about 0.009 m and so below the 0.112 m in its message. The
    // accidental outline has type coin, but the word terrain in its parameters is enough for the
    // path to be read as ground.
    const struct
    {
        const char* name;
        std::string content;
        const MapInfo* map;
        S severity;
        const char* fragment;
    } cases[] = {
        {"no car", kGround, nullptr, S::Error, "no \"herocar\""},
        {"too many cars", base + kCar, &oneCar, S::Error, "2 herocar markers but the map takes 1"},
        {"too few cars", base, &twoCars, S::Warning, "only 1 herocar"},
        {"unknown map", base, nullptr, S::Note, "not in the catalogue: 1 herocar"},
        {"unknown type", base + "<rect width=\"80\" height=\"80\" game_data=\"type=Coin\"/>", nullptr,
         S::Error, "unknown object type \"Coin\""},
        {"no type", base + "<rect width=\"80\" height=\"80\" game_data=\"coin\"/>", nullptr, S::Error,
         "names no type"},
        {"stone on a rect", base + "<rect width=\"80\" height=\"80\" game_data=\"type=stone\"/>", nullptr,
         S::Error, "only circles become stones"},
        {"stones without ground",
         std::string(kCar) +
             "<path sodipodi:type=\"arc\" sodipodi:cx=\"5\" sodipodi:cy=\"5\" sodipodi:rx=\"5\" "
             "sodipodi:ry=\"5\" "
             "game_data=\"type=stone\"/><rect width=\"80\" height=\"80\" game_data=\"type=autoTerrain\"/>",
         nullptr, S::Error, "stone(s) but no terrain"},
        {"lost parameters", base + "<rect width=\"80\" height=\"80\" game_data=\"type=coin,p=value:5,x=1\"/>",
         nullptr, S::Error, "3 pieces"},
        {"parameter without value",
         base + "<rect width=\"80\" height=\"80\" game_data=\"type=coin,p=value\"/>", nullptr, S::Warning,
         "has no \":<value>\""},
        {"unreadable path data", base + "<path d=\"M 0,0 l 10,10 X 5\"/>", nullptr, S::Error,
         "unexpected character at \"X 5\""},
        {"several transforms",
         base + "<rect transform=\"translate(1,2) rotate(5)\" width=\"80\" height=\"80\"/>", nullptr,
         S::Error, "several functions"},
        {"named group inside a physics layer",
         base + "<g inkscape:label=\"bridge parts\"><rect width=\"80\" height=\"80\"/></g>", nullptr,
         S::Warning, "group \"bridge parts\" inside a physics layer switches the physics off"},
        {"clone", base + "<use href=\"#ground\" x=\"10\"/>", nullptr, S::Error, "a clone (use) is not read"},
        {"hexadecimal number", base + "<rect x=\"0x10\" width=\"80\" height=\"80\"/>", nullptr, S::Warning,
         "x \"0x10\" is read as its leading number"},
        {"hexadecimal transform", base + "<rect transform=\"translate(0x10,0)\" width=\"80\" height=\"80\"/>",
         nullptr, S::Error, "argument \"0x10\" is read as its leading number"},
        {"word for false", base + "<rect width=\"80\" height=\"80\" physics=\"isSensor=false\"/>", nullptr,
         S::Error, "read as true"},
        {"far outline point",
         std::string(kCar) + "<path d=\"M 0,900 C 2000,900 4000,900 6000,900 C 6100,900 6200,900 6300,900\" "
                             "game_data=\"type=terrain\"/>",
         nullptr, S::Error, "m from the next: the ground leaves it out"},
        {"close outline points",
         std::string(kCar) +
             "<path d=\"M 0,900 C 1,900 2,900 3,900 C 100,900 200,900 300,900\" game_data=\"type=terrain\"/>",
         nullptr, S::Warning, "within 0.112 m"},
        {"backwards outline",
         std::string(kCar) + "<path d=\"M 600,900 C 500,900 400,900 300,900 C 200,900 100,900 0,900\" "
                             "game_data=\"type=terrain\"/>",
         nullptr, S::Warning, "runs backwards"},
        {"two grounds", base + kGround, nullptr, S::Error, "2 terrain objects"},
        {"ground on a rect",
         std::string(kCar) + "<rect width=\"80\" height=\"80\" game_data=\"type=terrain\"/>", nullptr,
         S::Error, "has no outline"},
        {"endless without generator", base, &endless, S::Error, "without an autoTerrain"},
        {"outline by accident", base + "<path d=\"M 0,0 L 9,9\" game_data=\"type=coin,p=name:terrain\"/>",
         nullptr, S::Error, "read as a ground outline"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const LevelCheck::Report report = check(c.content, c.map);
        EXPECT_TRUE(has(report, c.severity, c.fragment)) << findings(report);
    }
}

TEST_F(LevelCheckTest, ShapesOutsideThePhysicsLayerAreErrors)
{
    // Written with document() because it needs two labelled layers side by side; check() would put
    // everything inside one physics layer.
    const std::string level = document(std::string("<g inkscape:label=\"physics:ground\">") + kCar + kGround +
                                       "</g><g inkscape:label=\"decor\">"
                                       "<rect width=\"9\" height=\"9\" game_data=\"type=coin\"/></g>");
    const LevelCheck::Report report = LevelCheck::checkBytes(bytesOf(level), "testMap", nullptr);
    EXPECT_TRUE(has(report, LevelCheck::Severity::Error, "outside a physics layer")) << findings(report);
    // A layer of its own beside the physics layers is how a level keeps its decoration.
    EXPECT_FALSE(has(report, LevelCheck::Severity::Warning, "switches the physics off")) << findings(report);
}

// The same level lies there in both forms, each with its own catalogue. The two catalogues differ
// on purpose, so the findings show which one was picked for which file.
TEST_F(LevelCheckTest, EncipheredFilesAndTheirCatalogueAreFound)
{
    testsupport::TempDir dir;
    const std::string level = physicsLayer(std::string(kCar) + kCar + kGround);
    const fs::path tea = testsupport::writeEnciphered(dir, "gameLevel/challengeMode_svg/twin.svg", level);
    testsupport::writeEnciphered(dir, "gameLevel/mapInfo.csv",
                                 "#MAPINFOS\ntwin,twinName,challenge,1,1,country,1,1,0,100\n");
    const fs::path plain =
        testsupport::writeFile(dir / "gameLevel" / "challengeMode_svg" / "twin.svg", level);
    testsupport::writeFile(dir / "gameLevel" / "mapInfo.csv",
                           "#MAPINFOS\ntwin,twinName,endless,2,1,country,1,1,0,100\n");

    for (const fs::path& file : {tea, plain})
    {
        SCOPED_TRACE(file.string());
        const std::string mapsPath = LevelCheck::findCatalogueFor(file.string());
        ASSERT_FALSE(mapsPath.empty());
        LevelCheck::Catalogue catalogue;
        ASSERT_TRUE(LevelCheck::loadCatalogue(mapsPath, catalogue));
        const LevelCheck::Report report = LevelCheck::checkFile(file.string(), &catalogue);
        EXPECT_TRUE(report.parsed);
        // The key is the file's base name, and it has to come out the same for both forms, since
        // the catalogue is looked up by it.
        EXPECT_EQ(report.mapKey, "twin");
        EXPECT_EQ(report.heroCars, 2u);
        // The enciphered catalogue says one car, the plain one an endless map for two.
        if (file == tea)
        {
            EXPECT_TRUE(has(report, LevelCheck::Severity::Error, "map takes 1 car")) << findings(report);
        }
        else
        {
            EXPECT_FALSE(has(report, LevelCheck::Severity::Error, "map takes")) << findings(report);
            EXPECT_TRUE(has(report, LevelCheck::Severity::Error, "without an autoTerrain"))
                << findings(report);
            // The map is endless but its file lies in the folder of the challenge levels, where
            // the race would not look for it.
            EXPECT_TRUE(has(report, LevelCheck::Severity::Warning, "reads its level from endlessMode_svg"));
        }
    }
}

TEST_F(LevelCheckTest, AFileNamedOnlyByItsCipherEndingIsReadEnciphered)
{
    // "decode/.tea" has no extension to the file system, only a name starting with a dot.
    testsupport::TempDir dir;
    std::string bytes = physicsLayer(std::string(kCar) + kGround);
    // The cipher works in place and keeps the length, so the string can be written out as it is.
    GameUtil::cipherData(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    const fs::path tea = testsupport::writeFile(dir / "decode" / ".tea", bytes);
    const LevelCheck::Report report = LevelCheck::checkFile(tea.string(), nullptr);
    EXPECT_TRUE(report.parsed) << findings(report);
}

// Runs the checker over the resources in the source tree, so a flawed level fails the build's
// tests before anyone plays it.
TEST_F(LevelCheckTest, EveryLevelFileOfTheGameIsClean)
{
    const fs::path levels = fs::path(SB_SOURCE_RESOURCES) / "gameLevel";
    std::vector<fs::path> files;
    std::error_code error;
    // With the error code, a missing folder does not throw: the loop ends at once, the list stays
    // empty and the test is skipped below. Only .svg files directly inside a folder whose name
    // ends in "_svg" are taken.
    for (fs::recursive_directory_iterator it(levels, error), end; !error && it != end; it.increment(error))
    {
        if (it->path().extension() == ".svg" &&
            it->path().parent_path().filename().string().ends_with("_svg"))
            files.push_back(it->path());
    }
    if (files.empty())
        GTEST_SKIP() << "no level files under " << levels << " yet";

    LevelCheck::Catalogue catalogue;
    ASSERT_TRUE(LevelCheck::loadCatalogue((levels / "mapInfo.csv").string(), catalogue));
    for (const fs::path& file : files)
    {
        const LevelCheck::Report report = LevelCheck::checkFile(file.string(), &catalogue);
        EXPECT_TRUE(report.parsed) << file;
        EXPECT_FALSE(report.hasErrors()) << file << "\n" << findings(report);
        // A level without a map just gets a note from the checker, so the missing catalogue entry
        // has to be tested separately.
        EXPECT_TRUE(catalogue.count(report.mapKey)) << file << " has no map in the catalogue";
    }
}

TEST_F(LevelCheckTest, BadNumbersAreErrorsAtTheirLine)
{
    // The good shapes go in front of the bad number, so the finding has to be made in a level that
    // is otherwise complete, not just in a bare one.
    const std::string good = std::string(kCar) + kGround;
    for (const NumberPlace& place : kNumberPlaces)
    {
        for (const char* number : kBadNumbers)
        {
            SCOPED_TRACE(std::string(place.name) + " = " + number);
            const LevelCheck::Report report =
                LevelCheck::checkBytes(bytesOf(levelWith(place, number, good)), "testMap", nullptr);
            EXPECT_TRUE(report.parsed);
            const bool found =
                std::any_of(report.findings.begin(), report.findings.end(),
                            [&](const auto& f)
                            {
                                return f.severity == LevelCheck::Severity::Error && f.line == place.line &&
                                       f.message.find(std::string("\"") + number) != std::string::npos;
                            });
            EXPECT_TRUE(found) << findings(report);
        }
    }
}

// Runs the built program and not the library, to check the exit status and the exact form of the
// lines it prints. It is looked for beside the pack tool, and the test is skipped if it has not
// been built.
TEST(LevelCheckToolTest, BadNumbersGiveErrorLinesWithFileAndLine)
{
    const fs::path tool = fs::path(SB_PACKDATA).parent_path() / "levelcheck";
    if (!fs::exists(tool))
        GTEST_SKIP() << "levelcheck is not built: " << tool;
    testsupport::TempDir dir;
    const std::string level =
        physicsLayer(std::string(kCar) + kGround +
                     "\n<rect id=\"spin\" transform=\"rotate(nan)\" width=\"80\" height=\"80\"/>"
                     "\n<path d=\"M 0,0 L 1e39,0\"/>");
    const fs::path bad = testsupport::writeFile(dir / "bad.svg", level);
    const std::string out = (dir / "out.txt").string();
    // The quotes keep paths with spaces in one piece, and 2>&1 catches the output whichever stream
    // the program writes to.
    const int status =
        std::system(("'" + tool.string() + "' '" + bad.string() + "' > '" + out + "' 2>&1").c_str());
    // system() returns a wait status, not the exit code. WEXITSTATUS means something only if the
    // process ended by itself, so that has to be tested first.
    ASSERT_TRUE(WIFEXITED(status)) << "levelcheck died on the level";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string text = testsupport::readText(out);
    EXPECT_NE(
        text.find("bad.svg:5: error: rect#spin: transform \"rotate(nan)\": \"nan\" is not a finite number"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("bad.svg:6: error: path: path data \"1e39\" is not a finite number"),
              std::string::npos)
        << text;
}

// Three results are told apart: 0 if no file has errors, 1 if at least one has, and 2 if no file
// was named. One bad file among good ones is enough for 1.
TEST(LevelCheckToolTest, ExitStatusTellsWhetherFilesHaveErrors)
{
    const fs::path tool = fs::path(SB_PACKDATA).parent_path() / "levelcheck";
    if (!fs::exists(tool))
        GTEST_SKIP() << "levelcheck is not built: " << tool;
    testsupport::TempDir dir;
    const fs::path good = testsupport::writeFile(dir / "good.svg", physicsLayer(std::string(kCar) + kGround));
    const fs::path bad = testsupport::writeFile(dir / "bad.svg", physicsLayer(kGround));
    const fs::path tea =
        testsupport::writeEnciphered(dir, "x/good2.svg", physicsLayer(std::string(kCar) + kGround));
    auto run = [&](const std::string& arguments)
    {
        const std::string command =
            "'" + tool.string() + "' " + arguments + " > '" + (dir / "out.txt").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        // No test expects -1, so a crash cannot pass for a regular result.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("'" + good.string() + "'"), 0);
    EXPECT_EQ(run("'" + tea.string() + "'"), 0);
    EXPECT_EQ(run("'" + good.string() + "' '" + bad.string() + "'"), 1);
    // A missing car belongs to no line, so the message has the file name but no number after it.
    // The output file is written anew by every run, so it has to be read before the next one.
    EXPECT_NE(testsupport::readText(dir / "out.txt").find("bad.svg: error: no \"herocar\""),
              std::string::npos)
        << testsupport::readText(dir / "out.txt");
    EXPECT_EQ(run("--quiet '" + dir.string() + "'"), 1); // a folder stands for its .svg files
    EXPECT_EQ(run(""), 2);
}

// The comparison looks at what the files build, not at their text: different notation with the
// same outcome gives 0, a difference gives 1 and a file that cannot be read gives 2.
TEST(LevelCheckToolTest, CompareTellsWhetherTwoFilesBuildTheSameLevel)
{
    const fs::path tool = fs::path(SB_PACKDATA).parent_path() / "levelcheck";
    if (!fs::exists(tool))
        GTEST_SKIP() << "levelcheck is not built: " << tool;
    testsupport::TempDir dir;
    // The same ground written absolute and as an editor writes it, and a coin moved by a unit.
    const std::string coin =
        "<rect id=\"c\" x=\"%\" y=\"500\" width=\"16\" height=\"16\" game_data=\"type=coin\"/>";
    auto level = [&](const char* d, const char* x)
    {
        // Works on a copy, so the "%" is still in the template for the next call.
        std::string object = coin;
        object.replace(object.find('%'), 1, x);
        return physicsLayer(std::string(kCar) + object + "<path d=\"" + d +
                            "\" game_data=\"type=terrain\"/>");
    };
    const fs::path absolute = testsupport::writeFile(
        dir / "a.svg", level("M 0,900 C 100,900 200,900 300,900 C 400,900 500,880 600,880", "100"));
    // The same curves in relative form: the second one starts at 300,900, so its 300,-20 is the
    // point 600,880 of the absolute file.
    const fs::path relative = testsupport::writeFile(
        dir / "b.svg", level("m 0,900 c 100,0 200,0 300,0 100,0 200,-20 300,-20", "100"));
    // Shares its path data with the file before, so against the absolute file the coin is the one
    // real difference.
    const fs::path moved = testsupport::writeFile(
        dir / "c.svg", level("m 0,900 c 100,0 200,0 300,0 100,0 200,-20 300,-20", "101"));
    const std::string out = (dir / "out.txt").string();
    auto run = [&](const fs::path& a, const fs::path& b)
    {
        const std::string command = "'" + tool.string() + "' --compare '" + a.string() + "' '" + b.string() +
                                    "' > '" + out + "' 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run(absolute, relative), 0) << testsupport::readText(out);
    // The bodies are the car, the coin and the ground, all three with game data, and two curves
    // give 2 · 4 = 8 ground points.
    EXPECT_NE(testsupport::readText(out).find("build the same level: 3 bodies, 3 objects, 8 ground points"),
              std::string::npos)
        << testsupport::readText(out);
    EXPECT_EQ(run(absolute, moved), 1);
    // Body 1 is the coin, as the car comes first and has index 0. 100 / 80 is 1.25 exactly, while
    // 101 / 80 = 1.2625 has no exact float and is printed with the digits that show the stored
    // value.
    EXPECT_NE(testsupport::readText(out).find("body 1 position.x: 1.25 against 1.26250005"),
              std::string::npos)
        << testsupport::readText(out);
    EXPECT_EQ(run(absolute, dir / "missing.svg"), 2);
}
