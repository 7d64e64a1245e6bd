/*
 * Runs the level parser on a file's bytes in a throwaway physics world and copies the result into
 * plain values that outlive that world. read() fills the record; canonicalText() writes it out in
 * a fixed order, and digest() hashes that text, so two builds with the same text have the same
 * digest. differences() compares two records field by field instead, with a tolerance for the
 * numbers. All of these depend on bodies and fixtures being kept in the order they were created,
 * because items are matched by index alone.
 */
#include "level/LevelBuild.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <tuple>

namespace
{

// Takes the parser's callbacks during read(). Issues go straight into the build, while the objects
// wait here, because their body pointers can be turned into indices only once the list of bodies
// is complete.
class Receiver : public SVGParserDelegate
{
public:
    explicit Receiver(LevelBuild& build) : m_build(build) {}

    void physicsCallback(const BodyAttr& attr) override { m_attrs.push_back(attr); }
    void svgIssue(const SVGIssue& issue) override { m_build.issues.push_back(issue); }

    std::vector<BodyAttr> m_attrs;

private:
    LevelBuild& m_build;
};

// Copies everything by value, since the fixture is destroyed together with the world at the end of
// read().
LevelBuild::Fixture fixtureOf(const b2Fixture* fixture)
{
    LevelBuild::Fixture f;
    const b2Shape* shape = fixture->GetShape();
    f.shape = static_cast<int>(shape->GetType());
    f.radius = shape->m_radius;
    switch (shape->GetType())
    {
    case b2Shape::e_edge:
    {
        const auto* edge = static_cast<const b2EdgeShape*>(shape);
        f.points = {edge->m_vertex1, edge->m_vertex2};
        break;
    }
    case b2Shape::e_polygon:
    {
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        // Only the first m_count entries of the fixed vertex array are in use.
        f.points.assign(polygon->m_vertices, polygon->m_vertices + polygon->m_count);
        break;
    }
    case b2Shape::e_circle:
        f.points = {static_cast<const b2CircleShape*>(shape)->m_p};
        break;
    // Other shapes, such as chains, keep their type and radius but get no points.
    default:
        break;
    }
    f.friction = fixture->GetFriction();
    f.restitution = fixture->GetRestitution();
    f.density = fixture->GetDensity();
    f.sensor = fixture->IsSensor();
    f.category = fixture->GetFilterData().categoryBits;
    f.mask = fixture->GetFilterData().maskBits;
    f.group = fixture->GetFilterData().groupIndex;
    return f;
}

// Nine significant digits are enough to tell any two floats apart and to read the same float back.
// With fewer, two different builds could give the same text and so the same digest.
std::string number(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

std::string point(float x, float y)
{
    return number(x) + " " + number(y);
}

/// Collects the differences of two builds, stopping after a screenful.
class Differences
{
public:
    explicit Differences(float tolerance) : m_tolerance(tolerance) {}

    void value(const std::string& what, float expected, float actual)
    {
        // Written as a negated <= so that a NaN on either side counts as a difference; a plain >
        // would let it pass. With a tolerance of 0.01, 1.0 against 1.005 passes and 1.0 against
        // 1.02 is reported.
        if (!(std::fabs(expected - actual) <= m_tolerance))
            add(what + ": " + number(expected) + " against " + number(actual));
    }
    void point(const std::string& what, float ex, float ey, float ax, float ay)
    {
        value(what + ".x", ex, ax);
        value(what + ".y", ey, ay);
    }
    // For values that must match exactly. The line names only what differs, because T may be a
    // tuple, which has no text form here.
    template <class T> void same(const std::string& what, const T& expected, const T& actual)
    {
        if (!(expected == actual))
            add(what + " differs");
    }
    void add(const std::string& line)
    {
        // Counting goes on after the 40th line, so that text() can tell how many were held back:
        // 43 differences give 40 lines and "3 more".
        if (++m_count <= 40)
            m_text += line + "\n";
    }
    std::string text() const
    {
        return m_count <= 40 ? m_text : m_text + "… " + std::to_string(m_count - 40) + " more\n";
    }

private:
    float m_tolerance;
    size_t m_count = 0;
    std::string m_text;
};

// Lists of unequal length are reported once and not compared further, since one inserted point
// would shift each later pair and flood the report.
void comparePoints(Differences& d, const std::string& what, const std::vector<eng::Vec2>& expected,
                   const std::vector<eng::Vec2>& actual)
{
    if (expected.size() != actual.size())
    {
        d.add(what + ": " + std::to_string(expected.size()) + " points against " +
              std::to_string(actual.size()));
        return;
    }
    for (size_t i = 0; i < expected.size(); ++i)
        d.point(what + "[" + std::to_string(i) + "]", expected[i].x, expected[i].y, actual[i].x, actual[i].y);
}

} // namespace

// The world, the receiver and the parser are local, so nothing in the returned build may point
// into them. The build is filled even when parsing fails; `parsed` tells the two cases apart.
LevelBuild LevelBuild::read(const std::vector<uint8_t>& bytes)
{
    LevelBuild build;
    b2World world(b2Vec2(0.0f, -10.0f));
    Receiver receiver(build);
    SVGParser parser;
    build.parsed = parser.initWithSVGData(bytes, &world, SVGParserSettings(), &receiver);
    build.width = parser.getSvgSize().width;
    build.height = parser.getSvgSize().height;
    build.gravity = world.GetGravity();

    // The world lists bodies and fixtures newest first.
    std::vector<const b2Body*> bodies;
    // Inserting at the front turns the newest-first list back into creation order, for the bodies
    // here and for the fixtures below. Object indices and comparisons rely on it.
    for (const b2Body* body = world.GetBodyList(); body; body = body->GetNext())
        bodies.insert(bodies.begin(), body);
    for (const b2Body* body : bodies)
    {
        LevelBuild::Body b;
        b.type = static_cast<int>(body->GetType());
        b.position = body->GetPosition();
        b.angle = body->GetAngle();
        b.fixedRotation = body->IsFixedRotation();
        for (const b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
            b.fixtures.insert(b.fixtures.begin(), fixtureOf(fixture));
        build.bodies.push_back(std::move(b));
    }
    for (const BodyAttr& attr : receiver.m_attrs)
    {
        // The place of the object's body in `bodies` becomes its index, as build.bodies was filled
        // in the same order. A body that is not in the world gives bodies.size(), one past the
        // last valid index.
        const auto found = std::find(bodies.begin(), bodies.end(), attr.body);
        build.objects.push_back(
            {static_cast<size_t>(found - bodies.begin()), attr.gameData, attr.element, attr.id});
    }
    build.terrain = parser.getTerrainPoints();
    build.terrain2 = parser.getTerrain2Points();
    build.stones = parser.getStonePositions();
    return build;
}

// The digest is taken over this text, so a change to the wording, the spacing or the order changes
// the digest of each level. The issues are not part of it.
std::string LevelBuild::canonicalText() const
{
    std::string text = std::string("parsed ") + (parsed ? "1" : "0") + "\npage " + point(width, height) +
                       "\ngravity " + point(gravity.x, gravity.y) + "\n";
    for (const Body& body : bodies)
    {
        text += "body " + std::to_string(body.type) + " " + point(body.position.x, body.position.y) + " " +
                number(body.angle) + (body.fixedRotation ? " fixed" : "") + "\n";
        for (const Fixture& f : body.fixtures)
        {
            text += " fixture " + std::to_string(f.shape) + " r " + number(f.radius) + " f " +
                    number(f.friction) + " e " + number(f.restitution) + " d " + number(f.density) +
                    (f.sensor ? " sensor" : "") + " filter " + std::to_string(f.category) + " " +
                    std::to_string(f.mask) + " " + std::to_string(f.group);
            for (const b2Vec2& p : f.points)
                text.append(" ").append(point(p.x, p.y));
            text += "\n";
        }
    }
    for (const Object& object : objects)
        text += "object " + std::to_string(object.body) + " " + object.element + " " + object.id + " " +
                object.gameData + "\n";
    // The name written before each point keeps the three lists apart, so a point that moves from
    // one list to another changes the text.
    const std::pair<const char*, const std::vector<eng::Vec2>*> lists[] = {
        {"terrain", &terrain}, {"terrain2", &terrain2}, {"stone", &stones}};
    for (const auto& [name, list] : lists)
    {
        for (const eng::Vec2& p : *list)
            text += std::string(name) + " " + point(p.x, p.y) + "\n";
    }
    return text;
}

std::string LevelBuild::digest() const
{
    uint64_t hash = 14695981039346656037ull;
    for (const char ch : canonicalText())
    {
        // The cast keeps bytes above 127 from being sign-extended, which would flip the upper bits
        // of the hash on platforms where char is signed. FNV-1a needs the xor before the
        // multiplication.
        hash ^= static_cast<unsigned char>(ch);
        hash *= 1099511628211ull;
    }
    char text[20];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

std::string LevelBuild::differences(const LevelBuild& expected, const LevelBuild& actual, float tolerance)
{
    Differences d(tolerance);
    d.same("parsed", expected.parsed, actual.parsed);
    d.point("page", expected.width, expected.height, actual.width, actual.height);
    d.point("gravity", expected.gravity.x, expected.gravity.y, actual.gravity.x, actual.gravity.y);
    if (expected.bodies.size() != actual.bodies.size())
        d.add(std::to_string(expected.bodies.size()) + " bodies against " +
              std::to_string(actual.bodies.size()));
    // After a difference in count the common part is still compared, so 5 bodies against 7 gives
    // the count line and then a check of the first 5.
    for (size_t i = 0; i < std::min(expected.bodies.size(), actual.bodies.size()); ++i)
    {
        const LevelBuild::Body& e = expected.bodies[i];
        const LevelBuild::Body& a = actual.bodies[i];
        const std::string name = "body " + std::to_string(i);
        d.same(name + " type", e.type, a.type);
        d.point(name + " position", e.position.x, e.position.y, a.position.x, a.position.y);
        d.value(name + " angle", e.angle, a.angle);
        d.same(name + " fixed rotation", e.fixedRotation, a.fixedRotation);
        if (e.fixtures.size() != a.fixtures.size())
        {
            d.add(name + ": " + std::to_string(e.fixtures.size()) + " fixtures against " +
                  std::to_string(a.fixtures.size()));
            // With unequal fixture counts the pairs would not belong together, so only this body's
            // fixtures are skipped and the next body is still compared.
            continue;
        }
        for (size_t k = 0; k < e.fixtures.size(); ++k)
        {
            const LevelBuild::Fixture& fe = e.fixtures[k];
            const LevelBuild::Fixture& fa = a.fixtures[k];
            const std::string fixture = name + " fixture " + std::to_string(k);
            d.same(fixture + " shape", fe.shape, fa.shape);
            d.same(fixture + " sensor", fe.sensor, fa.sensor);
            d.same(fixture + " filter", std::make_tuple(fe.category, fe.mask, fe.group),
                   std::make_tuple(fa.category, fa.mask, fa.group));
            d.value(fixture + " radius", fe.radius, fa.radius);
            d.value(fixture + " friction", fe.friction, fa.friction);
            d.value(fixture + " restitution", fe.restitution, fa.restitution);
            d.value(fixture + " density", fe.density, fa.density);
            if (fe.points.size() != fa.points.size())
            {
                d.add(fixture + ": vertex counts differ");
                continue;
            }
            for (size_t v = 0; v < fe.points.size(); ++v)
                d.point(fixture + " vertex " + std::to_string(v), fe.points[v].x, fe.points[v].y,
                        fa.points[v].x, fa.points[v].y);
        }
    }
    if (expected.objects.size() != actual.objects.size())
        d.add(std::to_string(expected.objects.size()) + " objects against " +
              std::to_string(actual.objects.size()));
    for (size_t i = 0; i < std::min(expected.objects.size(), actual.objects.size()); ++i)
    {
        const LevelBuild::Object& e = expected.objects[i];
        const LevelBuild::Object& a = actual.objects[i];
        // One line shows both objects in full, however many of their four fields differ.
        if (e.body != a.body || e.gameData != a.gameData || e.element != a.element || e.id != a.id)
            d.add("object " + std::to_string(i) + ": " + e.element + "#" + e.id + " \"" + e.gameData +
                  "\" on body " + std::to_string(e.body) + " against " + a.element + "#" + a.id + " \"" +
                  a.gameData + "\" on body " + std::to_string(a.body));
    }
    comparePoints(d, "terrain", expected.terrain, actual.terrain);
    comparePoints(d, "terrain2", expected.terrain2, actual.terrain2);
    comparePoints(d, "stones", expected.stones, actual.stones);
    return d.text();
}
