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

/// A body of one polygon fixture whose vertices are `points` ("{x,y}" strings), in a list of ratio 1.
std::string listWithPolygon(const std::vector<std::string>& points)
{
    std::string polygon;
    for (const std::string& point : points)
    {
        polygon += "<string>" + point + "</string>";
    }
    return "<plist><dict><key>bodies</key><dict>"
           "<key>odd</key><dict><key>fixtures</key><array><dict><key>fixture_type</key><string>POLYGON</string>"
           "<key>polygons</key><array><array>" + polygon + "</array></array></dict></array></dict>"
           "<key>ok</key><dict><key>fixtures</key><array><dict><key>fixture_type</key><string>CIRCLE</string>"
           "<key>circle</key><dict><key>radius</key><real>1</real></dict></dict></array></dict>"
           "</dict><key>metadata</key><dict><key>ptm_ratio</key><real>1</real></dict></dict></plist>";
}

class ShapeListTest : public testsupport::TempSearchPathTest
{
protected:
    void SetUp() override
    {
        m_cache = StoneShapeCache::getInstance();
        m_cache->clear();
    }

    void TearDown() override { m_cache->clear(); }

    void writeFile(const std::string& name, const std::string& text) { testsupport::writeFile(m_dir / name, text); }

    StoneShapeCache* m_cache = nullptr;
};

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
    EXPECT_EQ(m_cache->getBodyNames(), (std::vector<std::string>{"stone_z", "stone_a", "stone_m"}));

    const ShapeBody* z = m_cache->getShape("stone_z");
    ASSERT_NE(z, nullptr);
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
    expectPoint(polygon.polygons[0][0], -1.25f, -0.625f);
    expectPoint(polygon.polygons[0][2], 1.25f, 0.625f);
    EXPECT_EQ(polygon.polygons[1].size(), 4u);

    const ShapeFixture& circle = z->fixtures[1];
    EXPECT_EQ(circle.type, ShapeFixture::Type::Circle);
    EXPECT_TRUE(circle.isSensor);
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
    EXPECT_GT(body->GetMass(), 0.0f);

    // The 1 m square of "stone_m": 1 kg at density 1, centred at (0.5, 0.5).
    b2Body* square = world.CreateBody(&def);
    ASSERT_TRUE(m_cache->addFixturesToBody(square, "stone_m"));
    EXPECT_NEAR(square->GetMass(), 1.0f, 1e-5f);
    expectPoint(square->GetLocalCenter(), 0.5f, 0.5f);

    b2Body* untouched = world.CreateBody(&def);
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
    const Case cases[] = {
        {"two vertices", {"{0,0}", "{1,0}"}},
        {"nine vertices", {"{0,0}", "{1,0}", "{2,1}", "{3,2}", "{3,3}", "{2,4}", "{1,4}", "{0,3}", "{-1,1}"}},
        {"no area", {"{0,0}", "{1,1}", "{2,2}"}},
        {"bad point", {"{0,0}", "{1,x}", "{0,1}"}},
    };
    for (const Case& c : cases)
    {
        m_cache->clear();
        m_log.clear();
        EXPECT_TRUE(m_cache->addShapesFromText(listWithPolygon(c.points), "odd.plist")) << c.what;
        EXPECT_EQ(m_cache->getBodyNames(), std::vector<std::string>{"ok"}) << c.what;
        EXPECT_TRUE(m_log.saw("odd.plist: body \"odd\"")) << c.what;
    }
    m_cache->clear();
    EXPECT_TRUE(m_cache->addShapesFromText(listWithPolygon({"{0,0}", "{1,0}", "{1,1}"}), "odd.plist"));
    EXPECT_EQ(m_cache->getBodyNames(), (std::vector<std::string>{"odd", "ok"}));
}

TEST_F(ShapeListTest, BadOrMissingFileGivesNoShapes)
{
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
        EXPECT_TRUE(m_cache->getBodyNames().empty()) << text;
        EXPECT_TRUE(m_log.saw(why)) << text;
    }

    m_log.clear();
    EXPECT_FALSE(m_cache->addShapesWithFile("absent.plist"));
    EXPECT_TRUE(m_cache->getBodyNames().empty());
    EXPECT_TRUE(m_log.saw("absent.plist"));
    EXPECT_EQ(m_cache->anchorPointForShape("anything"), eng::Vec2(0.5f, 0.5f));
}

TEST_F(ShapeListTest, SecondFileAddsNewNamesAndKeepsKnownOnes)
{
    ASSERT_TRUE(m_cache->addShapesFromText(kShapeList, "first.plist"));
    ASSERT_TRUE(m_cache->addShapesFromText(listWithPolygon({"{0,0}", "{1,0}", "{1,1}"}), "second.plist"));
    EXPECT_EQ(m_cache->getBodyNames(), (std::vector<std::string>{"stone_z", "stone_a", "stone_m", "odd", "ok"}));
}
