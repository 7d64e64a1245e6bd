/*
 * Feeds property-list text to the shape cache and looks at what comes out: body names, fixtures in
 * metres, real Box2D fixtures and log lines. Small builders wrap one fixture under test in a
 * complete list beside a plain body "ok", which shows whether the rest of the list survives a bad
 * entry. A refused fixture costs only its own body and the load still succeeds, while an unusable
 * list makes the load fail and adds nothing. The cache is one shared instance, so it is emptied
 * before and after each test, and inside loops that load several lists.
 */
#include "level/StoneShapeCache.h"

#include "support/TestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

/// Three bodies, not in name order; the metadata comes after the bodies, as the editor writes it.
const char* const kShapeList = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>bodies</key>
    <dict>
        <key>stone_z</key>
        <dict>
            <key>anchorpoint</key>
            <string>{ 0.25,0.75 }</string>
            <key>fixtures</key>
            <array>
                <dict>
                    <key>density</key><real>2</real>
                    <key>friction</key><real>0.5</real>
                    <key>restitution</key><real>0.25</real>
                    <key>filter_categoryBits</key><integer>4</integer>
                    <key>filter_groupIndex</key><integer>-2</integer>
                    <key>filter_maskBits</key><integer>65531</integer>
                    <key>isSensor</key><false/>
                    <key>fixture_type</key><string>POLYGON</string>
                    <key>polygons</key>
                    <array>
                        <array>
                            <string>{ -20.0000,-10.0000 }</string>
                            <string>{ 20.0000,-10.0000 }</string>
                            <string>{20,10}</string>
                        </array>
                        <array>
                            <string>{ -20,-10 }</string>
                            <string>{ 20,10 }</string>
                            <string>{ -20,10 }</string>
                            <string>{ -30,0 }</string>
                        </array>
                    </array>
                </dict>
                <dict>
                    <key>density</key><real>1</real>
                    <key>friction</key><real>0</real>
                    <key>restitution</key><real>0</real>
                    <key>isSensor</key><true/>
                    <key>fixture_type</key><string>CIRCLE</string>
                    <key>circle</key>
                    <dict>
                        <key>radius</key><real>8</real>
                        <key>position</key><string>{ 4,-6 }</string>
                    </dict>
                </dict>
            </array>
        </dict>
        <key>stone_a</key>
        <dict>
            <key>anchorpoint</key><string>{ 0.5,0.5 }</string>
            <key>fixtures</key>
            <array>
                <dict>
                    <key>density</key><real>1</real>
                    <key>fixture_type</key><string>CIRCLE</string>
                    <key>circle</key>
                    <dict><key>radius</key><real>16</real><key>position</key><string>{ 0,0 }</string></dict>
                </dict>
            </array>
        </dict>
        <key>stone_m</key>
        <dict>
            <key>anchorpoint</key><string>{ 0.5,0.4 }</string>
            <key>fixtures</key>
            <array>
                <dict>
                    <key>density</key><real>1</real>
                    <key>fixture_type</key><string>POLYGON</string>
                    <key>polygons</key>
                    <array>
                        <array><string>{ 0,0 }</string><string>{ 16,0 }</string><string>{ 16,16 }</string><string>{ 0,16 }</string></array>
                    </array>
                </dict>
            </array>
        </dict>
    </dict>
    <key>metadata</key>
    <dict>
        <key>format</key><integer>1</integer>
        <key>ptm_ratio</key><real>16</real>
    </dict>
</dict>
</plist>
)";

/// A list of ratio `ratio` with body "odd" of one fixture (`fixture`, the dictionary's inside) and
/// body "ok" of one plain circle.
std::string listWithFixture(const std::string& fixture, const std::string& ratio = "1")
{
    return "<plist><dict><key>bodies</key><dict>"
           "<key>odd</key><dict><key>fixtures</key><array><dict>" +
           fixture +
           "</dict></array></dict>"
           "<key>ok</key><dict><key>fixtures</key><array><dict><key>fixture_type</key><string>CIRCLE</string>"
           "<key>circle</key><dict><key>radius</key><real>1</real></dict></dict></array></dict>"
           "</dict><key>metadata</key><dict><key>ptm_ratio</key><real>" +
           ratio + "</real></dict></dict></plist>";
}

/// The inside of a polygon fixture of one piece whose vertices are `points` ("{x,y}" strings).
std::string polygonFixture(const std::vector<std::string>& points)
{
    std::string polygon;
    for (const std::string& point : points)
    {
        polygon += "<string>" + point + "</string>";
    }
    // The inner array is the single convex piece and the outer one is the list of pieces. The
    // points go in unchecked, so a test can pass malformed ones.
    return "<key>fixture_type</key><string>POLYGON</string><key>polygons</key><array><array>" + polygon +
           "</array></array>";
}

// Uses the default ratio of 1, so the points are already in metres.
std::string listWithPolygon(const std::vector<std::string>& points)
{
    return listWithFixture(polygonFixture(points));
}

// A valid polygon of area 0.5. Put after a bad filter or material number, it leaves that number as
// the only reason to refuse the fixture.
const std::string kTriangle = polygonFixture({"{0,0}", "{1,0}", "{1,1}"});

class ShapeListTest : public testsupport::TempSearchPathTest
{
protected:
    void SetUp() override
    {
        m_cache = StoneShapeCache::getInstance();
        // The instance is shared by the whole process, so shapes loaded elsewhere could otherwise
        // appear in the name lists compared here.
        m_cache->clear();
    }

    void TearDown() override { m_cache->clear(); }

    void writeFile(const std::string& name, const std::string& text)
    {
        testsupport::writeFile(m_dir / name, text);
    }

    // Borrowed from getInstance(); the tests empty it but do not delete it.
    StoneShapeCache* m_cache = nullptr;
};

// Compares with EXPECT_FLOAT_EQ, which allows a few units in the last place, since the coordinates
// come from a division.
void expectPoint(const b2Vec2& point, float x, float y)
{
    EXPECT_FLOAT_EQ(point.x, x);
    EXPECT_FLOAT_EQ(point.y, y);
}

} // namespace

TEST_F(ShapeListTest, BodiesKeepFileOrderAndCoordinatesAreDividedByThePtmRatio)
{
    writeFile(StoneShapeCache::kFileName, kShapeList);
    ASSERT_TRUE(m_cache->addShapesWithFile(StoneShapeCache::kFileName));
    // The expected order is neither ascending nor descending by name, so a container that sorts
    // its keys could not produce it.
    EXPECT_EQ(m_cache->getBodyNames(), (std::vector<std::string>{"stone_z", "stone_a", "stone_m"}));

    const ShapeBody* z = m_cache->getShape("stone_z");
    ASSERT_NE(z, nullptr);
    // The anchor is a fraction, not a length: it comes back as written and is not divided by the
    // ratio.
    EXPECT_EQ(m_cache->anchorPointForShape("stone_z"), eng::Vec2(0.25f, 0.75f));
    ASSERT_EQ(z->fixtures.size(), 2u);

    const ShapeFixture& polygon = z->fixtures[0];
    EXPECT_EQ(polygon.type, ShapeFixture::Type::Polygon);
    EXPECT_FLOAT_EQ(polygon.density, 2.0f);
    EXPECT_FLOAT_EQ(polygon.friction, 0.5f);
    EXPECT_FLOAT_EQ(polygon.restitution, 0.25f);
    EXPECT_EQ(polygon.categoryBits, 4);
    EXPECT_EQ(polygon.maskBits, 65531);
    EXPECT_EQ(polygon.groupIndex, -2);
    EXPECT_FALSE(polygon.isSensor);
    ASSERT_EQ(polygon.polygons.size(), 2u);
    ASSERT_EQ(polygon.polygons[0].size(), 3u);
    // The ratio is 16, so the first vertex is -20 / 16 = -1.25 and -10 / 16 = -0.625. The third
    // vertex is written without spaces inside the braces and must be read just the same.
    expectPoint(polygon.polygons[0][0], -1.25f, -0.625f);
    expectPoint(polygon.polygons[0][2], 1.25f, 0.625f);
    EXPECT_EQ(polygon.polygons[1].size(), 4u);

    const ShapeFixture& circle = z->fixtures[1];
    EXPECT_EQ(circle.type, ShapeFixture::Type::Circle);
    EXPECT_TRUE(circle.isSensor);
    // Radius and centre are scaled like vertices: 8 / 16 = 0.5, and { 4,-6 } becomes 0.25, -0.375.
    EXPECT_FLOAT_EQ(circle.radius, 0.5f);
    expectPoint(circle.center, 0.25f, -0.375f);
    // Filter bits the file leaves out are Box2D's defaults.
    EXPECT_EQ(circle.categoryBits, 1);
    EXPECT_EQ(circle.maskBits, 0xFFFF);
    EXPECT_EQ(circle.groupIndex, 0);
}

TEST_F(ShapeListTest, NamedShapeBecomesFixturesOnABody)
{
    ASSERT_TRUE(m_cache->addShapesFromText(kShapeList, "test.plist"));
    b2World world(b2Vec2(0.0f, -10.0f));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    b2Body* body = world.CreateBody(&def);

    ASSERT_TRUE(m_cache->addFixturesToBody(body, "stone_z"));
    int polygons = 0;
    int circles = 0;
    // Fixtures are told apart by their shape type, because Box2D puts each new fixture at the head
    // of the list and its order is not the file's.
    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
    {
        if (fixture->GetType() == b2Shape::e_circle)
        {
            ++circles;
            EXPECT_TRUE(fixture->IsSensor());
            EXPECT_FLOAT_EQ(fixture->GetShape()->m_radius, 0.5f);
        }
        else
        {
            ++polygons;
            EXPECT_EQ(fixture->GetFilterData().categoryBits, 4);
            EXPECT_EQ(fixture->GetFilterData().groupIndex, -2);
            EXPECT_FLOAT_EQ(fixture->GetDensity(), 2.0f);
        }
    }
    EXPECT_EQ(polygons, 2); // one fixture per convex piece
    EXPECT_EQ(circles, 1);
    // A dynamic body without any density would get Box2D's fallback mass, so the density is also
    // compared on the polygons above.
    EXPECT_GT(body->GetMass(), 0.0f);

    // The 1 m square of "stone_m": 1 kg at density 1, centred at (0.5, 0.5).
    b2Body* square = world.CreateBody(&def);
    ASSERT_TRUE(m_cache->addFixturesToBody(square, "stone_m"));
    EXPECT_NEAR(square->GetMass(), 1.0f, 1e-5f);
    // The vertices keep their place relative to the body's origin: the anchor of "stone_m",
    // 0.5,0.4, does not shift them.
    expectPoint(square->GetLocalCenter(), 0.5f, 0.5f);

    b2Body* untouched = world.CreateBody(&def);
    // An unknown name is refused before anything is attached, and the log line carries the name
    // that was asked for.
    EXPECT_FALSE(m_cache->addFixturesToBody(untouched, "stone_q"));
    EXPECT_EQ(untouched->GetFixtureList(), nullptr);
    EXPECT_TRUE(m_log.saw("stone_q"));
}

TEST_F(ShapeListTest, UnusablePolygonsAreLeftOutWithALogLine)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> points;
    };
    // A polygon needs at least three vertices, and nine is one more than Box2D's usual maximum of
    // eight. The points 0,0 1,1 and 2,2 lie on one line and enclose nothing. In the last case one
    // coordinate is not a number, which spoils the piece although the other two points are good.
    const Case cases[] = {
        {"two vertices", {"{0,0}", "{1,0}"}},
        {"nine vertices", {"{0,0}", "{1,0}", "{2,1}", "{3,2}", "{3,3}", "{2,4}", "{1,4}", "{0,3}", "{-1,1}"}},
        {"no area", {"{0,0}", "{1,1}", "{2,2}"}},
        {"bad point", {"{0,0}", "{1,x}", "{0,1}"}},
    };
    for (const Case& c : cases)
    {
        // Both are emptied for each case: a name from an earlier list would stay in the cache, and
        // an earlier log line would satisfy the search below.
        m_cache->clear();
        m_log.clear();
        EXPECT_TRUE(m_cache->addShapesFromText(listWithPolygon(c.points), "odd.plist")) << c.what;
        EXPECT_EQ(m_cache->getBodyNames(), std::vector<std::string>{"ok"}) << c.what;
        EXPECT_TRUE(m_log.saw("odd.plist:1: body \"odd\"")) << c.what;
    }
    // The counterpart to the table: the same builder with a proper triangle keeps "odd", so it was
    // the points that had it refused.
    m_cache->clear();
    EXPECT_TRUE(m_cache->addShapesFromText(listWithPolygon({"{0,0}", "{1,0}", "{1,1}"}), "odd.plist"));
    EXPECT_EQ(m_cache->getBodyNames(), (std::vector<std::string>{"odd", "ok"}));
}

TEST_F(ShapeListTest, BadOrMissingFileGivesNoShapes)
{
    // Each text fails at a different stage. The first is cut off before its elements close, and
    // the fifth has a key followed by another key instead of a value. The others are closed
    // properly but lack the ratio, give a ratio of 0, by which nothing can be divided, lack the
    // bodies, or hold an element the reader does not know.
    const std::pair<const char*, const char*> cases[] = {
        {"<plist><dict><key>bodies</key><dict>", "not a property list"},
        {"<plist><dict><key>bodies</key><dict></dict></dict></plist>", "ptm_ratio"},
        {"<plist><dict><key>metadata</key><dict><key>ptm_ratio</key><real>0</real></dict></dict></plist>",
         "ptm_ratio"},
        {"<plist><dict><key>metadata</key><dict><key>ptm_ratio</key><real>32</real></dict></dict></plist>",
         "no \"bodies\""},
        {"<plist><dict><key>a</key><key>b</key></dict></plist>", "not a property list"},
        {"<plist><dict><key>a</key><blob/></dict></plist>", "unknown element <blob>"},
    };
    for (const auto& [text, why] : cases)
    {
        m_log.clear();
        EXPECT_FALSE(m_cache->addShapesFromText(text, "bad.plist")) << text;
        // The cache is not emptied between these cases, so a single body left behind by a failed
        // load would show up here and in the cases after it.
        EXPECT_TRUE(m_cache->getBodyNames().empty()) << text;
        EXPECT_TRUE(m_log.saw(why)) << text;
    }

    m_log.clear();
    EXPECT_FALSE(m_cache->addShapesWithFile("absent.plist"));
    EXPECT_TRUE(m_cache->getBodyNames().empty());
    EXPECT_TRUE(m_log.saw("absent.plist"));
    // Asking for the anchor of an unknown name is allowed and gives the middle of the shape,
    // 0.5,0.5.
    EXPECT_EQ(m_cache->anchorPointForShape("anything"), eng::Vec2(0.5f, 0.5f));
}

TEST_F(ShapeListTest, SecondFileAddsNewNamesAndKeepsKnownOnes)
{
    ASSERT_TRUE(m_cache->addShapesFromText(kShapeList, "first.plist"));
    ASSERT_TRUE(m_cache->addShapesFromText(listWithPolygon({"{0,0}", "{1,0}", "{1,1}"}), "second.plist"));
    // Names of the second list follow those of the first, so loading adds to the cache rather than
    // replacing its contents.
    EXPECT_EQ(m_cache->getBodyNames(),
              (std::vector<std::string>{"stone_z", "stone_a", "stone_m", "odd", "ok"}));
}

TEST_F(ShapeListTest, NumbersBox2DCannotTakeLeaveTheFixtureOut)
{
    // One fixture with the ratio it is read at. The field logged holds the start of the expected
    // reason, and it must be an empty string, not null, for a kept fixture because a std::string
    // is built from it.
    struct Case
    {
        const char* what;
        std::string fixture;
        std::string ratio;
        const char* logged; ///< empty when the fixture is kept
    };
    // Takes the top of the category range, the bottom of the mask range and the bottom of the
    // group range in one fixture.
    const std::string filterEdges =
        "<key>filter_categoryBits</key><integer>65535</integer><key>filter_maskBits</key>"
        "<integer>0</integer><key>filter_groupIndex</key><integer>-32768</integer>" +
        kTriangle;
    // Leaves its inner dictionary open; each circle case adds its own keys and the closing tag.
    const std::string circle = "<key>fixture_type</key><string>CIRCLE</string><key>circle</key><dict>";
    // Narrowed to 16 bits, 65536 would turn into 0 and -1 into 65535, so such values are refused,
    // not converted. A nan compares false with any bound and needs cases of its own. 1e39 exceeds
    // the largest float, about 3.4e38; 1e19 fits, but the triangle's sides multiply to 2e19 * 2e19
    // = 4e38, which does not. Reach is measured after dividing: 16000 at ratio 16 is 1000 and is
    // kept, while 1000.5 at ratio 1 is refused. Points 0.002 apart are merged by Box2D, leaving
    // two.
    const Case cases[] = {
        // Filter values are kept in 16 bits; the edges of the range still fit.
        {"category above 16 bits", "<key>filter_categoryBits</key><integer>65536</integer>" + kTriangle, "1",
         "filter_categoryBits \"65536\" is not a whole number in 0..65535"},
        {"negative mask", "<key>filter_maskBits</key><integer>-1</integer>" + kTriangle, "1",
         "filter_maskBits"},
        {"mask far out", "<key>filter_maskBits</key><integer>99999999999999999999</integer>" + kTriangle, "1",
         "filter_maskBits"},
        {"group above int16", "<key>filter_groupIndex</key><integer>32768</integer>" + kTriangle, "1",
         "filter_groupIndex \"32768\" is not a whole number in -32768..32767"},
        {"group below int16", "<key>filter_groupIndex</key><integer>-32769</integer>" + kTriangle, "1",
         "filter_groupIndex"},
        {"fractional category", "<key>filter_categoryBits</key><real>2.5</real>" + kTriangle, "1",
         "filter_categoryBits"},
        {"nan group", "<key>filter_groupIndex</key><real>nan</real>" + kTriangle, "1", "filter_groupIndex"},
        {"filter edges", filterEdges, "1", ""},
        // Material numbers.
        {"nan density", "<key>density</key><real>nan</real>" + kTriangle, "1", "density \"nan\""},
        {"negative density", "<key>density</key><real>-1</real>" + kTriangle, "1", "density"},
        {"infinite friction", "<key>friction</key><real>inf</real>" + kTriangle, "1", "friction"},
        {"restitution beyond float", "<key>restitution</key><real>1e39</real>" + kTriangle, "1",
         "restitution"},
        // Vertices: finite, within reach, and apart enough that Box2D keeps three of them.
        {"vertex beyond float", polygonFixture({"{0,0}", "{1e39,0}", "{0,1}"}), "1",
         "a polygon of 3 vertices"},
        {"vertices whose area overflows", polygonFixture({"{-1e19,-1e19}", "{1e19,-1e19}", "{0,1e19}"}), "1",
         "a polygon of 3 vertices"},
        {"nan vertex", polygonFixture({"{0,0}", "{nan,0}", "{0,1}"}), "1", "a polygon of 3 vertices"},
        {"infinite vertex", polygonFixture({"{0,0}", "{1,0}", "{0,-inf}"}), "1", "a polygon of 3 vertices"},
        {"vertex too far", polygonFixture({"{0,0}", "{1000.5,0}", "{0,1}"}), "1", "a polygon of 3 vertices"},
        {"vertex far only before the ratio", polygonFixture({"{0,0}", "{16000,0}", "{0,16}"}), "16", ""},
        {"two vertices Box2D welds", polygonFixture({"{0,0}", "{0.002,0}", "{0,1}"}), "1",
         "a polygon of 3 vertices"},
        {"vertex at the edge of reach", polygonFixture({"{0,0}", "{1000,0}", "{0,-1000}"}), "1", ""},
        // Circles.
        {"radius beyond float", circle + "<key>radius</key><real>1e39</real></dict>", "1", "a circle"},
        {"infinite radius", circle + "<key>radius</key><real>inf</real></dict>", "1", "a circle"},
        {"radius too large", circle + "<key>radius</key><real>1001</real></dict>", "1", "a circle"},
        {"nan centre",
         circle + "<key>radius</key><real>1</real><key>position</key><string>{nan,0}</string></dict>", "1",
         "a circle"},
    };
    for (const Case& c : cases)
    {
        m_cache->clear();
        m_log.clear();
        // The load succeeds for refused fixtures too, since the list itself is sound and "ok" can
        // still be used.
        ASSERT_TRUE(m_cache->addShapesFromText(listWithFixture(c.fixture, c.ratio), "odd.plist")) << c.what;
        const bool kept = std::string(c.logged).empty();
        EXPECT_EQ(m_cache->getBodyNames(),
                  kept ? (std::vector<std::string>{"odd", "ok"}) : (std::vector<std::string>{"ok"}))
            << c.what;
        if (!kept)
        {
            // The line must name file, line and body before the reason, so that a bad entry can be
            // found in a long list.
            EXPECT_TRUE(m_log.saw(std::string("odd.plist:1: body \"odd\": ") + c.logged)) << c.what;
            // A refused fixture leaves no body "odd", so the steps below, which look it up, apply
            // to kept ones only.
            continue;
        }
        // What is kept reaches Box2D as written.
        b2World world(b2Vec2(0.0f, -10.0f));
        b2BodyDef def;
        def.type = b2_dynamicBody;
        b2Body* body = world.CreateBody(&def);
        ASSERT_TRUE(m_cache->addFixturesToBody(body, "odd")) << c.what;
        ASSERT_NE(body->GetFixtureList(), nullptr) << c.what;
        // Refers to data inside the cache, so it must not be used after the next clear(). An empty
        // fixture list would make at() throw.
        const ShapeFixture& fixture = m_cache->getShape("odd")->fixtures.at(0);
        EXPECT_EQ(body->GetFixtureList()->GetFilterData().categoryBits, fixture.categoryBits) << c.what;
        EXPECT_EQ(body->GetFixtureList()->GetFilterData().groupIndex, fixture.groupIndex) << c.what;
    }
    // The edges of the filter ranges are kept exactly.
    m_cache->clear();
    // Loaded afresh because the loop empties the cache for each case, and its last case is not
    // this one.
    ASSERT_TRUE(m_cache->addShapesFromText(listWithFixture(filterEdges), "odd.plist"));
    const ShapeFixture& edges = m_cache->getShape("odd")->fixtures.at(0);
    EXPECT_EQ(edges.categoryBits, 65535);
    EXPECT_EQ(edges.maskBits, 0);
    EXPECT_EQ(edges.groupIndex, -32768);
}

TEST_F(ShapeListTest, NestingDeeperThanTheLimitIsRefused)
{
    // Opens the given number of arrays and closes them all again, so the text is well formed at
    // any depth and only the depth can be the reason to refuse it.
    const auto nested = [](size_t depth)
    {
        std::string text = "<plist>";
        for (size_t i = 0; i < depth; ++i)
        {
            text += "<array>";
        }
        for (size_t i = 0; i < depth; ++i)
        {
            text += "</array>";
        }
        return text + "</plist>";
    };
    // The plist element does not count as a level: 64 arrays are still read and fail later for
    // want of a ratio, while 65 are refused by the reader. With 200000 levels the limit must act
    // while reading, since a reader that called itself for each level could run out of stack
    // first.
    const std::pair<size_t, const char*> cases[] = {
        {64, "no positive metadata/ptm_ratio"}, // read, but not a shape list
        {65, "not a property list: nested deeper than 64 levels at line 1"},
        {200000, "not a property list: nested deeper than 64 levels at line 1"},
    };
    for (const auto& [depth, why] : cases)
    {
        m_log.clear();
        EXPECT_FALSE(m_cache->addShapesFromText(nested(depth), "deep.plist")) << depth;
        // The reason follows the file name directly, so the match also tells a refusal by the
        // reader from one made after the text was read.
        EXPECT_TRUE(m_log.saw(std::string("deep.plist: ") + why)) << depth;
    }
}
