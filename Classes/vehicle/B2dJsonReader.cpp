/*
 * Turns a JSON document describing a Box2D scene into live bodies, fixtures and joints, then
 * answers look-ups by index, name and custom property. Text goes through parseText; readIntoWorld
 * then empties the registries and hands the document to a Builder, which makes bodies before
 * joints because joints name bodies by index. Values are read through Fields, which keeps the
 * first problem and its place, and one problem makes the whole read fail and destroys what it had
 * created. The registries hold raw pointers into the world, so bodies have to go through
 * destroyBody to keep both in step.
 */
#include "vehicle/B2dJsonReader.h"

#include "base/Log.h"
#include "world/Box2dCompat.h"

#include <json/reader.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

namespace
{

// The look-ups return references, so a miss needs an object that outlives the call; these two
// empty constants serve that purpose.
const std::string kNoName;
const B2dJsonProperties kNoProperties;

// Upper bound that readShape checks before handing points to b2PolygonShape::Set, which asserts on
// a larger count.
constexpr int kMaxPolygonVertices = b2_maxPolygonVertices;
/// How far a shape's vertex may lie from its body, in metres. A car is a few metres long;
/// beyond this, float arithmetic in the physics library's hull and mass code breaks down and
/// it aborts on shapes our checks would pass.
constexpr float kMaxVertexDistance = 1000.0f;

/// A float written as the 8 hexadecimal digits of its IEEE bits ("3F800000" is 1).
bool parseHexFloat(const std::string& text, float& out)
{
    // The length is fixed so that a shortened text such as "3F8" is refused instead of being read
    // as a tiny bit pattern.
    if (text.size() != 8)
    {
        return false;
    }
    uint32_t bits = 0;
    // from_chars stops at the first character that is no hex digit and still reports success, so
    // the end pointer is compared too: "3F80000G" stops after seven digits and is refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bits, 16);
    if (error != std::errc() || end != text.data() + text.size())
    {
        return false;
    }
    // Bit patterns of infinity and NaN pass here as well; toFloat turns them away afterwards with
    // its isfinite test.
    out = std::bit_cast<float>(bits);
    return true;
}

/// Typed values out of JSON objects. The first problem is kept with the place it was met;
/// later reads then return their fallbacks, so a caller checks `ok()` once per entry.
class Fields
{
public:
    // An empty message stands for "no problem yet", so the text given to fail must not be empty.
    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    // The place goes in front of a failure recorded later; it does not alter one already kept. Set
    // it before reading the values of an entry.
    void setPlace(std::string place) { m_place = std::move(place); }

    // Keeps the first problem and drops later ones, so callers may go on reading after a failure
    // and test ok() at the end. With the place "body 3" and the text "negative damping" the
    // message becomes "body 3: negative damping".
    void fail(const std::string& what)
    {
        if (ok())
        {
            m_error = m_place.empty() ? what : m_place + ": " + what;
        }
    }

    /// The member `key`, or null when it is absent or null (or `object` is no object).
    static const Json::Value* member(const Json::Value& object, const char* key)
    {
        // jsoncpp's find raises an error on a value that is neither an object nor null, so the
        // type is tested first. This lets callers pass an array element of unknown type straight
        // in.
        if (!object.isObject())
        {
            return nullptr;
        }
        const Json::Value* value = object.find(key, key + std::strlen(key));
        // An explicit null counts as absent, so "angle": null yields the fallback and no problem.
        return value && !value->isNull() ? value : nullptr;
    }

    // Accepts a JSON number or the 8-digit hex form. An absent member gives the fallback silently;
    // a present but unreadable one gives it with a problem recorded.
    float number(const Json::Value& object, const char* key, float fallback = 0.0f)
    {
        const Json::Value* value = member(object, key);
        float result = fallback;
        if (value && !toFloat(*value, result))
        {
            fail(quoted(key) + " is not a finite number");
            // toFloat may already have written an infinity into result, so the fallback is
            // returned explicitly.
            return fallback;
        }
        return result;
    }

    // Both bounds are inclusive. The fallback is not checked against them, which lets jointBody
    // and linkedJoint pass -1 as a mark for "absent" with a range that starts at 0.
    int integer(const Json::Value& object, const char* key, int fallback, int lowest, int highest)
    {
        const Json::Value* value = member(object, key);
        if (!value)
        {
            return fallback;
        }
        // The comparison is done in 64 bits, so the narrowing to int below cannot cut the value. A
        // number without a fraction, such as 3.0, counts as whole; 3.5 does not.
        if (!value->isInt64() || value->asInt64() < lowest || value->asInt64() > highest)
        {
            fail(quoted(key) + " is not a whole number from " + std::to_string(lowest) + " to " +
                 std::to_string(highest));
            return fallback;
        }
        return int(value->asInt64());
    }

    // Takes JSON true and false alone; 0 and 1 are recorded as problems.
    bool flag(const Json::Value& object, const char* key, bool fallback = false)
    {
        const Json::Value* value = member(object, key);
        if (!value)
        {
            return fallback;
        }
        if (!value->isBool())
        {
            fail(quoted(key) + " is not true or false");
            return fallback;
        }
        return value->asBool();
    }

    // An absent member and an empty string look the same to the caller, which is why names are
    // later tested with empty().
    std::string text(const Json::Value& object, const char* key)
    {
        const Json::Value* value = member(object, key);
        if (!value)
        {
            return {};
        }
        if (!value->isString())
        {
            fail(quoted(key) + " is not a string");
            return {};
        }
        return value->asString();
    }

    // Absent gives (0, 0). After a failure one part may already be filled, so the result counts
    // only while ok() holds.
    b2Vec2 vector(const Json::Value& object, const char* key)
    {
        const Json::Value* value = member(object, key);
        b2Vec2 result(0.0f, 0.0f);
        if (value && !toVector(*value, result))
        {
            fail(quoted(key) + " is not a vector");
        }
        return result;
    }

    /// A vector array {"x": [..], "y": [..]}; empty when absent.
    std::vector<b2Vec2> vectors(const Json::Value& object, const char* key)
    {
        std::vector<b2Vec2> points;
        const Json::Value* value = member(object, key);
        if (!value)
        {
            return points;
        }
        const Json::Value* xs = member(*value, "x");
        const Json::Value* ys = member(*value, "y");
        // The two arrays are parallel: element i of both makes point i. {"x": [0, 1], "y": [0]} is
        // therefore refused instead of being cut to the shorter length.
        if (!xs || !ys || !xs->isArray() || !ys->isArray() || xs->size() != ys->size())
        {
            fail(quoted(key) + " is not a pair of equally long x and y arrays");
            return points;
        }
        for (Json::ArrayIndex i = 0; i < xs->size(); ++i)
        {
            b2Vec2 point;
            if (!toFloat((*xs)[i], point.x) || !toFloat((*ys)[i], point.y))
            {
                fail(quoted(key) + " vertex " + std::to_string(i) + " is not a pair of finite numbers");
                // Returns an empty list, not the points read so far, so a partly read outline
                // cannot reach the shape code.
                return {};
            }
            // The limit is applied to each axis separately, so the accepted region is a square:
            // (1000, 1000) passes and (1001, 0) does not.
            if (std::fabs(point.x) > kMaxVertexDistance || std::fabs(point.y) > kMaxVertexDistance)
            {
                fail(quoted(key) + " vertex " + std::to_string(i) + " lies more than " +
                     std::to_string(int(kMaxVertexDistance)) + " m from its body");
                return {};
            }
            points.push_back(point);
        }
        return points;
    }

    /// The member `key` if it is an array; null when absent (a problem when it is no array).
    const Json::Value* array(const Json::Value& object, const char* key)
    {
        // Null is returned both for an absent member and for one of the wrong type; ok() tells the
        // two apart. Callers treat absence as an empty list.
        const Json::Value* value = member(object, key);
        if (value && !value->isArray())
        {
            fail(quoted(key) + " is not an array");
            return nullptr;
        }
        return value;
    }

    // Reads a number or a hex string without recording a problem, so callers can word their own
    // message. A number beyond float range, such as 1e300, is refused by the isfinite test, and
    // out may have been overwritten even when the result is false.
    static bool toFloat(const Json::Value& value, float& out)
    {
        if (value.isNumeric())
        {
            out = float(value.asDouble());
        }
        else if (!value.isString() || !parseHexFloat(value.asString(), out))
        {
            return false;
        }
        return std::isfinite(out);
    }

    /// {"x": .., "y": ..} (absent parts 0) or the plain number 0.
    static bool toVector(const Json::Value& value, b2Vec2& out)
    {
        if (value.isNumeric())
        {
            // As a plain number just 0 is accepted, as shorthand for the zero vector; 5 has no
            // direction and fails.
            out.SetZero();
            return value.asDouble() == 0.0;
        }
        if (!value.isObject())
        {
            return false;
        }
        // Zeroed before the parts are read, so {"x": 2} gives (2, 0).
        out.SetZero();
        const Json::Value* x = member(value, "x");
        const Json::Value* y = member(value, "y");
        return (!x || toFloat(*x, out.x)) && (!y || toFloat(*y, out.y));
    }

    static std::string quoted(const char* key) { return std::string("\"") + key + "\""; }

private:
    std::string m_error;
    std::string m_place;
};

/// Whether the physics library can make a polygon of these points: after merging points
/// closer than it does, at least three must span a convex hull of positive area (it
/// aborts on anything less).
bool isSolidPolygon(const std::vector<b2Vec2>& points)
{
    // Half the library's slop, the distance below which b2PolygonShape::Set merges points; with
    // the default slop of 0.005 that is 0.0025 m. It is squared in the comparison because the
    // distance is squared too.
    const float weld = 0.5f * b2_linearSlop;
    std::vector<b2Vec2> unique;
    for (const b2Vec2& point : points)
    {
        // Compares with the points already kept, so the first of a cluster stays and the later
        // ones are dropped.
        const bool near = std::any_of(unique.begin(), unique.end(),
                                      [&](const b2Vec2& kept) { return b2DistanceSquared(point, kept) < weld * weld; });
        if (!near)
        {
            unique.push_back(point);
        }
    }
    // A list of three or more points can shrink to two here, for example a sliver whose corners
    // nearly coincide.
    if (unique.size() < 3)
    {
        return false;
    }
    // The chain below needs the points sorted by x, with equal x sorted by y; otherwise its passes
    // would not follow the outline.
    std::sort(unique.begin(), unique.end(),
              [](const b2Vec2& a, const b2Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // Monotone chain; collinear points are dropped as the library's hull drops them.
    std::vector<b2Vec2> hull;
    // True when next lies strictly left of the line through the last two hull points; the hull
    // must hold at least two. From (0, 0) and (1, 0), the point (1, 1) gives a cross product of 1
    // and turns left, while (2, 0) gives 0, so the middle point is dropped.
    auto turnsLeft = [&](const b2Vec2& next) {
        const size_t n = hull.size();
        return b2Cross(hull[n - 1] - hull[n - 2], next - hull[n - 2]) > 0.0f;
    };
    // The first pass walks left to right and builds the lower side, the second walks back and
    // builds the upper side. start keeps the second pass from popping points of the first. The
    // unit square ends as (0, 0), (1, 0), (1, 1), (0, 1), counter-clockwise.
    for (int pass = 0; pass < 2; ++pass)
    {
        const size_t start = hull.size();
        for (size_t k = 0; k < unique.size(); ++k)
        {
            const b2Vec2& point = pass == 0 ? unique[k] : unique[unique.size() - 1 - k];
            while (hull.size() >= start + 2 && !turnsLeft(point))
            {
                hull.pop_back();
            }
            hull.push_back(point);
        }
        // The last point of one pass is the first of the other, so it is dropped here to keep it
        // from appearing twice.
        hull.pop_back();
    }
    // Points on one line leave just their two ends: (0, 0), (1, 0), (2, 0) gives one point per
    // pass.
    if (hull.size() < 3)
    {
        return false;
    }
    // Sums a fan of triangles from the first hull point. The hull runs counter-clockwise, so the
    // terms are positive and add up: the unit square gives 1 + 1 = 2, an area of 1.
    float twiceArea = 0.0f;
    for (size_t i = 1; i + 1 < hull.size(); ++i)
    {
        twiceArea += b2Cross(hull[i] - hull[0], hull[i + 1] - hull[0]);
    }
    return 0.5f * twiceArea > b2_epsilon;
}

/// Whether consecutive chain vertices (and the closing pair of a loop) are far enough apart
/// for the library.
bool hasSeparatedVertices(const std::vector<b2Vec2>& points, bool loop)
{
    // n points have n - 1 neighbouring pairs, or n when the last links back to the first. The list
    // must not be empty, as the unsigned subtraction would wrap; readChain has made sure of at
    // least two points.
    const size_t pairs = loop ? points.size() : points.size() - 1;
    for (size_t i = 0; i < pairs; ++i)
    {
        // The modulo matters for the closing pair of a loop, where i + 1 wraps to 0. A distance of
        // exactly the slop counts as too close, since the library asserts on that as well.
        if (b2DistanceSquared(points[i], points[(i + 1) % points.size()]) <= b2_linearSlop * b2_linearSlop)
        {
            return false;
        }
    }
    return true;
}

/// This library has no rope joint: a distance joint that is slack up to `maxLength` and
/// stiff beyond it behaves like one.
void setRopeLength(b2DistanceJointDef& def, float maxLength)
{
    // Zero stiffness leaves no spring force inside the range, so the upper limit alone acts: with
    // 2 m the anchors may meet or drift, and are held once they are 2 m apart. minLength has to
    // stay below maxLength, because the library treats equal limits as a rigid rod.
    def.length = maxLength;
    def.minLength = 0.0f;
    def.maxLength = maxLength;
    def.stiffness = 0.0f;
    def.damping = 0.0f;
}

/// The shape of one fixture entry, kept in place (chain shapes own their vertices).
struct ShapeHolder
{
    // One of these shapes is filled by readShape and shape then points at it inside this same
    // object. Copying or moving the holder would leave that pointer aimed at the old one. It stays
    // null until a shape has been accepted.
    b2CircleShape circle;
    b2PolygonShape polygon;
    b2ChainShape chain;
    b2EdgeShape edge;
    const b2Shape* shape = nullptr;
};

// Fills the part that the joint types share. Motor and gear definitions have no local anchors; the
// requires test discards the anchor lines for them, so one template compiles for all the types in
// makeJoint.
template <class Def>
void fillJoint(Def& def, b2Body* bodyA, b2Body* bodyB, const Json::Value& entry, Fields& fields)
{
    def.bodyA = bodyA;
    def.bodyB = bodyB;
    def.collideConnected = fields.flag(entry, "collideBodies");
    if constexpr (requires { def.localAnchorA; })
    {
        def.localAnchorA = fields.vector(entry, "anchorA");
        def.localAnchorB = fields.vector(entry, "anchorB");
    }
}

} // namespace

// ---- building ---------------------------------------------------------------------------

/// One read of one document: checks every value, creates and registers the objects.
struct B2dJsonReader::Builder
{
    // readIntoWorld initialises these four members by position, so their order must match the
    // braces there.
    B2dJsonReader& reader;
    b2World* world;
    Fields fields;
    // Place text of the body being read. readBody sets it so that readFixture can extend it to
    // something like: body 2 "wheel", fixture 0.
    std::string bodyPlace;

    // Reads the world properties, then the bodies, then the joints, and stops at the first
    // problem. On false the objects made so far are still in the world and in the registries;
    // readIntoWorld removes them.
    bool build(const Json::Value& document)
    {
        if (!document.isObject())
        {
            fields.fail("the document is not a JSON object");
            return false;
        }
        reader.m_worldProperties = readProperties(document);
        if (const Json::Value* bodies = fields.array(document, "body"))
        {
            for (Json::ArrayIndex i = 0; i < bodies->size() && fields.ok(); ++i)
            {
                // A successful readBody appends exactly one body and the loop ends on a failure,
                // so position i in m_bodiesByIndex is body i of the file. jointBody relies on
                // that.
                readBody((*bodies)[i], int(i));
            }
        }
        const Json::Value* joints = fields.ok() ? fields.array(document, "joint") : nullptr;
        if (joints)
        {
            // The slots are made in advance so that a joint keeps its file index even when it is
            // skipped or created in the second pass. For a file listing gear, revolute, revolute,
            // the first pass fills slots 1 and 2 and the second fills slot 0.
            reader.m_jointsByIndex.assign(joints->size(), nullptr);
            // Gear joints link two other joints, so they come after all the others.
            for (bool gears : {false, true})
            {
                for (Json::ArrayIndex i = 0; i < joints->size() && fields.ok(); ++i)
                {
                    readJoint((*joints)[i], int(i), gears);
                }
            }
        }
        return fields.ok();
    }

    // ---- properties ----

    B2dJsonProperties readProperties(const Json::Value& entry)
    {
        // The list may be incomplete when a problem stops the loop, so callers test ok() before
        // storing it. The place in a message is whatever the caller has set; for the world's own
        // properties there is none.
        B2dJsonProperties properties;
        const Json::Value* list = fields.array(entry, "customProperties");
        for (Json::ArrayIndex i = 0; list && i < list->size() && fields.ok(); ++i)
        {
            const Json::Value& item = (*list)[i];
            B2dJsonProperty property;
            property.name = fields.text(item, "name");
            if (!item.isObject() || !readPropertyValue(item, property))
            {
                // If the value reader has already recorded a more exact message, that one stays,
                // because fail keeps the first.
                fields.fail("custom property " + std::to_string(i) + " \"" + property.name +
                            "\" has no readable int, float, string, vec2, color or bool value");
            }
            properties.push_back(std::move(property));
        }
        return properties;
    }

    // The member that is present decides the type, tested in the order below, so an item holding
    // both "int" and "string" is read as an int. False means that no usable value was found.
    bool readPropertyValue(const Json::Value& item, B2dJsonProperty& property)
    {
        using Type = B2dJsonProperty::Type;
        if (Fields::member(item, "int"))
        {
            property.type = Type::Int;
            property.intValue = fields.integer(item, "int", 0, std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max());
        }
        else if (Fields::member(item, "float"))
        {
            property.type = Type::Float;
            property.floatValue = fields.number(item, "float");
        }
        else if (Fields::member(item, "string"))
        {
            property.type = Type::String;
            property.stringValue = fields.text(item, "string");
        }
        else if (Fields::member(item, "vec2"))
        {
            property.type = Type::Vec2;
            property.vecValue = fields.vector(item, "vec2");
        }
        else if (const Json::Value* color = Fields::member(item, "color"))
        {
            property.type = Type::Color;
            // readColor is static and cannot record a problem; its false travels up to
            // readProperties, which does.
            return readColor(*color, property.colorValue);
        }
        else if (Fields::member(item, "bool"))
        {
            property.type = Type::Bool;
            property.boolValue = fields.flag(item, "bool");
        }
        else
        {
            return false;
        }
        return fields.ok();
    }

    // Takes three or four whole numbers from 0 to 255. With three, as in [255, 128, 0], color[3]
    // keeps the value it had. On false the earlier parts may already have been written.
    static bool readColor(const Json::Value& value, std::array<uint8_t, 4>& color)
    {
        if (!value.isArray() || (value.size() != 3 && value.size() != 4))
        {
            return false;
        }
        for (Json::ArrayIndex i = 0; i < value.size(); ++i)
        {
            const Json::Value& part = value[i];
            if (!part.isInt64() || part.asInt64() < 0 || part.asInt64() > 255)
            {
                return false;
            }
            color[i] = uint8_t(part.asInt64());
        }
        return true;
    }

    // ---- bodies ----

    void readBody(const Json::Value& entry, int index)
    {
        // Set first with the index alone, so that a bad "name" is reported with a place; once the
        // name is known the place is set again to include it.
        fields.setPlace("body " + std::to_string(index));
        const std::string name = fields.text(entry, "name");
        bodyPlace = "body " + std::to_string(index) + (name.empty() ? "" : " \"" + name + "\"");
        fields.setPlace(bodyPlace);
        if (!entry.isObject())
        {
            fields.fail("not a JSON object");
            return;
        }
        // The values of the body itself are read before anything is created, so a bad one among
        // them leaves no half-made body behind.
        b2BodyDef def;
        // The range 0 to 2 covers the library's static, kinematic and dynamic types, which makes
        // the cast valid.
        def.type = b2BodyType(fields.integer(entry, "type", 0, 0, 2));
        def.position = fields.vector(entry, "position");
        def.angle = fields.number(entry, "angle");
        def.linearVelocity = fields.vector(entry, "linearVelocity");
        def.angularVelocity = fields.number(entry, "angularVelocity");
        def.linearDamping = fields.number(entry, "linearDamping");
        def.angularDamping = fields.number(entry, "angularDamping");
        def.gravityScale = fields.number(entry, "gravityScale", 1.0f);
        // Absent keys do not share one default: "awake", "bullet" and "fixedRotation" read as
        // false, while "active" and "allowSleep" read as true and the gravity scale as 1.
        def.awake = fields.flag(entry, "awake");
        def.enabled = fields.flag(entry, "active", true);
        def.bullet = fields.flag(entry, "bullet");
        def.fixedRotation = fields.flag(entry, "fixedRotation");
        def.allowSleep = fields.flag(entry, "allowSleep", true);
        // b2Body asserts that both dampings are at least 0, so negative values are stopped here.
        if (def.linearDamping < 0.0f || def.angularDamping < 0.0f)
        {
            fields.fail("negative damping");
        }
        b2MassData mass;
        mass.mass = fields.number(entry, "massData-mass");
        mass.center = fields.vector(entry, "massData-center");
        mass.I = fields.number(entry, "massData-I");
        // The library takes I about the origin and aborts when the inertia about the centre
        // it derives is not positive.
        if (mass.mass > 0.0f && mass.I > 0.0f && !def.fixedRotation && def.type == b2_dynamicBody &&
            !(mass.I - mass.mass * b2Dot(mass.center, mass.center) > 0.0f))
        {
            // With mass 2 and the centre at (1, 0), the inertia about the origin must exceed 2 * 1
            // = 2: a value of 3 passes and leaves 1 about the centre, while 2 is refused.
            fields.fail("\"massData-I\" is not more than mass times the squared distance of the centre");
        }
        // Fetched before the body is created, so a "fixture" member that is no array fails early.
        const Json::Value* fixtures = fields.array(entry, "fixture");
        B2dJsonProperties properties = readProperties(entry);
        if (!fields.ok())
        {
            return;
        }

        // The body is registered at once, before its fixtures are read, so that destroyEverything
        // finds it if one of them fails.
        b2Body* body = world->CreateBody(&def);
        reader.m_bodies.push_back(body);
        reader.m_bodiesByIndex.push_back(body);
        reader.m_bodyIndices[body] = index;
        for (Json::ArrayIndex i = 0; fixtures && i < fixtures->size() && fields.ok(); ++i)
        {
            readFixture(body, (*fixtures)[i], int(i));
        }
        if (!fields.ok())
        {
            return;
        }
        // This has to follow the fixtures, because CreateFixture recomputes the body's mass from
        // their densities and would overwrite it. A mass of 0 or less leaves the computed mass in
        // place.
        if (mass.mass > 0.0f)
        {
            body->SetMassData(&mass);
        }
        // Just non-empty names are stored; nameIn answers an empty string for the others.
        if (!name.empty())
        {
            reader.m_bodyNames[body] = name;
        }
        if (!properties.empty())
        {
            reader.m_bodyProperties[body] = std::move(properties);
        }
        // The hook runs last, when the fixtures, mass, name and properties are in place. No joint
        // exists at this point, since build makes joints after the last body.
        reader.onBodyCreated(body, index, name);
    }

    // The body already exists here. A problem just returns, which ends the loop in readBody and
    // makes the whole read fail.
    void readFixture(b2Body* body, const Json::Value& entry, int index)
    {
        fields.setPlace(bodyPlace + ", fixture " + std::to_string(index));
        if (!entry.isObject())
        {
            fields.fail("not a JSON object");
            return;
        }
        b2FixtureDef def;
        def.friction = fields.number(entry, "friction");
        def.restitution = fields.number(entry, "restitution");
        def.density = fields.number(entry, "density");
        def.isSensor = fields.flag(entry, "sensor");
        // The fallbacks are the library's own filter defaults: category 1, collide with
        // everything, no group. The ranges match the 16-bit types, so the casts lose nothing and a
        // group of -1 survives.
        def.filter.categoryBits = uint16_t(fields.integer(entry, "filter-categoryBits", 1, 0, 0xFFFF));
        def.filter.maskBits = uint16_t(fields.integer(entry, "filter-maskBits", 0xFFFF, 0, 0xFFFF));
        def.filter.groupIndex = int16_t(fields.integer(entry, "filter-groupIndex", 0, -32768, 32767));
        const std::string name = fields.text(entry, "name");
        B2dJsonProperties properties = readProperties(entry);
        ShapeHolder holder;
        if (fields.ok())
        {
            readShape(entry, holder);
        }
        if (!fields.ok())
        {
            return;
        }
        // CreateFixture clones the shape, so the holder may go out of scope when this method
        // returns.
        def.shape = holder.shape;
        b2Fixture* fixture = body->CreateFixture(&def);
        if (!name.empty())
        {
            reader.m_fixtureNames[fixture] = name;
        }
        if (!properties.empty())
        {
            reader.m_fixtureProperties[fixture] = std::move(properties);
        }
    }

    // The first of "circle", "polygon" and "chain" that is present is used. On return either
    // holder.shape is set or a problem has been recorded, so the caller needs to test ok() alone.
    void readShape(const Json::Value& entry, ShapeHolder& holder)
    {
        if (const Json::Value* circle = Fields::member(entry, "circle"))
        {
            holder.circle.m_p = fields.vector(*circle, "center");
            holder.circle.m_radius = fields.number(*circle, "radius");
            holder.shape = &holder.circle;
        }
        else if (const Json::Value* polygon = Fields::member(entry, "polygon"))
        {
            const std::vector<b2Vec2> points = fields.vectors(*polygon, "vertices");
            if (!fields.ok())
            {
                return;
            }
            // Counted before the hull test so that the message can give the number of vertices;
            // Set asserts on a count outside this range.
            if (points.size() < 3 || points.size() > size_t(kMaxPolygonVertices))
            {
                fields.fail("a polygon has " + std::to_string(points.size()) + " vertices (3 to " +
                            std::to_string(kMaxPolygonVertices) + " allowed)");
                return;
            }
            if (!isSolidPolygon(points))
            {
                fields.fail("the polygon is degenerate (no area)");
                return;
            }
            // Set computes its own convex hull, so the order of the points in the file does not
            // matter, and points inside the hull do not become vertices.
            holder.polygon.Set(points.data(), int32(points.size()));
            holder.shape = &holder.polygon;
        }
        else if (const Json::Value* chain = Fields::member(entry, "chain"))
        {
            readChain(*chain, holder);
        }
        else
        {
            fields.fail("no circle, polygon or chain");
        }
    }

    // Two points become an edge shape; more become a loop, a chain with neighbour vertices, or a
    // plain chain. The neighbour vertices are points beyond the ends that the library uses to
    // smooth collisions at the joins.
    void readChain(const Json::Value& chain, ShapeHolder& holder)
    {
        std::vector<b2Vec2> points = fields.vectors(chain, "vertices");
        const bool hasPrev = fields.flag(chain, "hasPrevVertex");
        const bool hasNext = fields.flag(chain, "hasNextVertex");
        const b2Vec2 prev = fields.vector(chain, "prevVertex");
        const b2Vec2 next = fields.vector(chain, "nextVertex");
        if (!fields.ok())
        {
            return;
        }
        if (points.size() < 2)
        {
            fields.fail("a chain needs at least 2 vertices");
            return;
        }
        // A closed chain is exported with its first vertex repeated at the end.
        const bool loop = points.size() >= 4 && points.front() == points.back();
        if (loop)
        {
            // CreateLoop adds the closing vertex itself, so the repeated one must go; left in, it
            // would also form a pair of zero length and be refused below. A, B, C, A becomes the
            // triangle A, B, C, which is why at least four points are required.
            points.pop_back();
        }
        // The library asserts on neighbours this close, so they are reported as a problem of the
        // file instead.
        if (!hasSeparatedVertices(points, loop))
        {
            fields.fail("two neighbouring chain vertices (almost) coincide");
            return;
        }
        if (points.size() == 2)
        {
            // A one-sided edge needs both neighbours. With one or none given, the edge is made
            // from its two end points alone. A loop cannot get here, as it still has at least
            // three points.
            if (hasPrev && hasNext)
            {
                holder.edge.SetOneSided(prev, points[0], points[1], next);
            }
            else
            {
                Box2dCompat::setEdge(holder.edge, points[0], points[1]);
            }
            holder.shape = &holder.edge;
            return;
        }
        if (loop)
        {
            holder.chain.CreateLoop(points.data(), int32(points.size()));
        }
        else if (hasPrev || hasNext)
        {
            const size_t n = points.size();
            // CreateChain wants a neighbour at both ends, so a missing one is placed by extending
            // the end segment by its own length: a chain starting (1, 0), (2, 0) gets (0, 0)
            // before it, and one ending (2, 0), (4, 1) gets (6, 2) after it.
            holder.chain.CreateChain(points.data(), int32(n), hasPrev ? prev : points[0] + (points[0] - points[1]),
                                     hasNext ? next : points[n - 1] + (points[n - 1] - points[n - 2]));
        }
        else
        {
            Box2dCompat::createChain(holder.chain, points.data(), int(points.size()));
        }
        holder.shape = &holder.chain;
    }

    // ---- joints ----

    b2Body* jointBody(const Json::Value& entry, const char* key)
    {
        // The bodies have been read by now, so their count bounds the index. In a file without
        // bodies the upper bound is -1 and a given index is refused.
        const int count = int(reader.m_bodiesByIndex.size());
        const int index = fields.integer(entry, key, -1, 0, count - 1);
        if (!fields.ok())
        {
            return nullptr;
        }
        // integer returns -1 without a problem when the key is absent, which separates a missing
        // index from an invalid one.
        if (index < 0)
        {
            fields.fail(Fields::quoted(key) + " is missing");
            return nullptr;
        }
        return reader.m_bodiesByIndex[size_t(index)];
    }

    // Finds a joint for a gear to link. The slot is null when that joint was skipped as unknown or
    // is a gear not yet made; a null slot and a joint of another type both fail the read, because
    // the library's gear joint asserts on other types.
    b2Joint* linkedJoint(const Json::Value& entry, const char* key)
    {
        const int count = int(reader.m_jointsByIndex.size());
        const int index = fields.integer(entry, key, -1, 0, count - 1);
        b2Joint* joint = index >= 0 ? reader.m_jointsByIndex[size_t(index)] : nullptr;
        if (fields.ok() && (!joint || (joint->GetType() != e_revoluteJoint && joint->GetType() != e_prismaticJoint)))
        {
            fields.fail(Fields::quoted(key) + " does not name a revolute or prismatic joint of this file");
            return nullptr;
        }
        return joint;
    }

    // Runs twice for an entry, once per pass of build, and does its work in the pass that fits the
    // type.
    void readJoint(const Json::Value& entry, int index, bool gearPass)
    {
        fields.setPlace("joint " + std::to_string(index));
        const std::string type = fields.text(entry, "type");
        // An entry that is no object has an empty type, so it goes through the non-gear pass and
        // is reported there.
        if ((type == "gear") != gearPass)
        {
            return;
        }
        const std::string name = fields.text(entry, "name");
        fields.setPlace("joint " + std::to_string(index) + (name.empty() ? "" : " \"" + name + "\""));
        if (!entry.isObject())
        {
            fields.fail("not a JSON object");
            return;
        }
        b2Body* bodyA = jointBody(entry, "bodyA");
        b2Body* bodyB = jointBody(entry, "bodyB");
        // The library asserts that a joint's two bodies differ.
        if (fields.ok() && bodyA == bodyB)
        {
            fields.fail("joins a body to itself");
        }
        B2dJsonProperties properties = readProperties(entry);
        if (!fields.ok())
        {
            return;
        }
        b2Joint* joint = makeJoint(type, entry, bodyA, bodyB);
        // Null has two meanings: a recorded problem, which ends the read, or an unknown type,
        // which leaves the slot null and lets the read go on.
        if (!joint)
        {
            return;
        }
        reader.m_joints.push_back(joint);
        // m_joints holds the joints in creation order and m_jointsByIndex in file order; they
        // differ when a gear comes before other joints in the file.
        reader.m_jointsByIndex[size_t(index)] = joint;
        if (!name.empty())
        {
            reader.m_jointNames[joint] = name;
        }
        if (!properties.empty())
        {
            reader.m_jointProperties[joint] = std::move(properties);
        }
        reader.onJointCreated(joint, name);
    }

    /// Fills the definition of `type` and creates the joint; null when a value is wrong or
    /// the type is unknown (skipped, logged).
    b2Joint* makeJoint(const std::string& type, const Json::Value& e, b2Body* a, b2Body* b)
    {
        // The branches below read their values without testing them; create does that once at the
        // end. Keys missing from the file read as 0, false or the zero vector, which replaces the
        // defaults of the library's definitions.
        if (type == "revolute")
        {
            b2RevoluteJointDef def;
            fillJoint(def, a, b, e, fields);
            def.referenceAngle = fields.number(e, "refAngle");
            def.enableLimit = fields.flag(e, "enableLimit");
            def.lowerAngle = fields.number(e, "lowerLimit");
            def.upperAngle = fields.number(e, "upperLimit");
            def.enableMotor = fields.flag(e, "enableMotor");
            def.motorSpeed = fields.number(e, "motorSpeed");
            def.maxMotorTorque = fields.number(e, "maxMotorTorque");
            return create(def);
        }
        if (type == "prismatic")
        {
            b2PrismaticJointDef def;
            fillJoint(def, a, b, e, fields);
            def.localAxisA = fields.vector(e, "localAxisA");
            def.referenceAngle = fields.number(e, "refAngle");
            def.enableLimit = fields.flag(e, "enableLimit");
            def.lowerTranslation = fields.number(e, "lowerLimit");
            def.upperTranslation = fields.number(e, "upperLimit");
            def.enableMotor = fields.flag(e, "enableMotor");
            def.motorSpeed = fields.number(e, "motorSpeed");
            def.maxMotorForce = fields.number(e, "maxMotorForce");
            if (def.lowerTranslation > def.upperTranslation)
            {
                // fail just records the problem. create below then returns null, so the library,
                // which asserts on crossed prismatic limits, does not see this definition.
                fields.fail("\"lowerLimit\" is above \"upperLimit\"");
            }
            return create(def);
        }
        if (type == "wheel")
        {
            b2WheelJointDef def;
            fillJoint(def, a, b, e, fields);
            def.localAxisA = fields.vector(e, "localAxisA");
            def.enableMotor = fields.flag(e, "enableMotor");
            def.motorSpeed = fields.number(e, "motorSpeed");
            def.maxMotorTorque = fields.number(e, "maxMotorTorque");
            // The file gives a frequency and a damping ratio, while the definition wants stiffness
            // and damping. That conversion depends on the masses of the bodies, so fillJoint must
            // have put them into def first; the bodies have received their final mass by now.
            Box2dCompat::setWheelSpring(def, fields.number(e, "springFrequency"), fields.number(e, "springDampingRatio"));
            return create(def);
        }
        if (type == "distance")
        {
            b2DistanceJointDef def;
            fillJoint(def, a, b, e, fields);
            def.length = fields.number(e, "length");
            Box2dCompat::setDistanceSpring(def, fields.number(e, "frequency"), fields.number(e, "dampingRatio"));
            return create(def);
        }
        if (type == "weld")
        {
            b2WeldJointDef def;
            fillJoint(def, a, b, e, fields);
            def.referenceAngle = fields.number(e, "refAngle");
            Box2dCompat::setWeldSpring(def, fields.number(e, "frequency"), fields.number(e, "dampingRatio"));
            return create(def);
        }
        if (type == "rope")
        {
            b2DistanceJointDef def;
            fillJoint(def, a, b, e, fields);
            setRopeLength(def, fields.number(e, "maxLength"));
            return create(def);
        }
        if (type == "motor")
        {
            b2MotorJointDef def;
            fillJoint(def, a, b, e, fields);
            def.linearOffset = fields.vector(e, "linearOffset");
            def.angularOffset = fields.number(e, "refAngle");
            def.maxForce = fields.number(e, "maxForce");
            def.maxTorque = fields.number(e, "maxTorque");
            def.correctionFactor = fields.number(e, "correctionFactor");
            return create(def);
        }
        if (type == "friction")
        {
            b2FrictionJointDef def;
            fillJoint(def, a, b, e, fields);
            def.maxForce = fields.number(e, "maxForce");
            def.maxTorque = fields.number(e, "maxTorque");
            return create(def);
        }
        if (type == "gear")
        {
            b2GearJointDef def;
            fillJoint(def, a, b, e, fields);
            // The gear joint keeps pointers to both joints, so it must be destroyed before them;
            // destroyEverything and destroyBody see to that order.
            def.joint1 = linkedJoint(e, "joint1");
            def.joint2 = fields.ok() ? linkedJoint(e, "joint2") : nullptr;
            def.ratio = fields.number(e, "ratio");
            return create(def);
        }
        // Unlike a wrong value, an unknown type does not fail the read: it is logged and the rest
        // of the file is still used.
        eng::log("b2dJson: joint of unknown type \"%s\" skipped", type.c_str());
        return nullptr;
    }

    // The last gate for the branches of makeJoint: a problem recorded while the definition was
    // filled keeps it from reaching CreateJoint.
    template <class Def>
    b2Joint* create(const Def& def)
    {
        return fields.ok() ? world->CreateJoint(&def) : nullptr;
    }
};

// ---- reading ------------------------------------------------------------------------------

bool B2dJsonReader::parseText(const std::string& text, Json::Value& document, std::string& errorOut)
{
    // Comments are accepted but not kept, and text after the document, as in {} x, is an error.
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["collectComments"] = false;
    builder["failIfExtra"] = true;
    const std::unique_ptr<Json::CharReader> parser(builder.newCharReader());
    std::string errors;
    bool parsed = false;
    // The parser throws only past its nesting limit; that is a bad file like any other.
    try
    {
        parsed = parser->parse(text.data(), text.data() + text.size(), &document, &errors);
    }
    catch (const std::exception& failure)
    {
        errors = failure.what();
    }
    if (!parsed)
    {
        // Drops whatever was parsed before the error, so the caller is left with a null document
        // and not half of one.
        document = Json::Value();
        errorOut = "not valid JSON: " + errors;
        // The parser's messages end in a line break; trimming keeps the error on one line in the
        // log.
        while (!errorOut.empty() && (errorOut.back() == '\n' || errorOut.back() == ' '))
        {
            errorOut.pop_back();
        }
    }
    return parsed;
}

// Reads into an existing world, completely or not at all: on false, the objects this read created
// have been destroyed again. A reader tracks one read at a time, so the leading clear() forgets
// the objects of the previous one, which stay in their world.
bool B2dJsonReader::readIntoWorld(const Json::Value& document, b2World* world, std::string& errorOut)
{
    clear();
    // A world that is locked during a step asserts on creating or destroying objects. On this path
    // m_world stays null, so destroyBody does nothing.
    if (!world || world->IsLocked())
    {
        errorOut = world ? "the world is in the middle of a step" : "no world";
        eng::log("b2dJson: read failed: %s", errorOut.c_str());
        return false;
    }
    // Set before building, because destroyEverything needs it if the build fails.
    m_world = world;
    Builder builder{*this, world, {}, {}};
    if (builder.build(document))
    {
        return true;
    }
    errorOut = builder.fields.error();
    eng::log("b2dJson: read failed: %s", errorOut.c_str());
    // This also empties the registries, so look-ups after a failed read find nothing.
    destroyEverything();
    return false;
}

bool B2dJsonReader::readIntoWorldFromString(const std::string& text, b2World* world, std::string& errorOut)
{
    Json::Value document;
    if (!parseText(text, document, errorOut))
    {
        // Without this, look-ups after a parse error would still answer with objects of the
        // previous read.
        clear();
        eng::log("b2dJson: read failed: %s", errorOut.c_str());
        return false;
    }
    return readIntoWorld(document, world, errorOut);
}

// Fills settings from the top level of the document and creates nothing. Missing flags read as
// false, missing numbers as 0 and missing gravity as the zero vector. On false, settings may hold
// a mix of read values and fallbacks.
bool B2dJsonReader::readWorldSettings(const Json::Value& document, B2dJsonWorldSettings& settings,
                                      std::string& errorOut)
{
    Fields fields;
    settings.gravity = fields.vector(document, "gravity");
    settings.allowSleep = fields.flag(document, "allowSleep");
    settings.autoClearForces = fields.flag(document, "autoClearForces");
    settings.continuousPhysics = fields.flag(document, "continuousPhysics");
    settings.subStepping = fields.flag(document, "subStepping");
    settings.warmStarting = fields.flag(document, "warmStarting");
    settings.velocityIterations = fields.integer(document, "velocityIterations", 0, 0, 1000);
    settings.positionIterations = fields.integer(document, "positionIterations", 0, 0, 1000);
    settings.stepsPerSecond = fields.number(document, "stepsPerSecond");
    if (!document.isObject())
    {
        fields.fail("the document is not a JSON object");
    }
    // Also set on success, where it becomes empty and wipes an older message.
    errorOut = fields.error();
    return fields.ok();
}

// The settings come first because the gravity is needed to construct the world. If the contents
// then fail, readIntoWorld has already removed its objects, and the unique_ptr destroys the world
// on return.
std::unique_ptr<b2World> B2dJsonReader::readWorld(const Json::Value& document, std::string& errorOut)
{
    B2dJsonWorldSettings settings;
    if (!readWorldSettings(document, settings, errorOut))
    {
        clear();
        eng::log("b2dJson: read failed: %s", errorOut.c_str());
        return nullptr;
    }
    auto world = std::make_unique<b2World>(settings.gravity);
    world->SetAllowSleeping(settings.allowSleep);
    world->SetAutoClearForces(settings.autoClearForces);
    world->SetContinuousPhysics(settings.continuousPhysics);
    world->SetSubStepping(settings.subStepping);
    world->SetWarmStarting(settings.warmStarting);
    if (!readIntoWorld(document, world.get(), errorOut))
    {
        return nullptr;
    }
    // The caller owns the world, but m_world and the registries keep raw pointers into it. Once
    // the world is gone, call clear() before using the reader further.
    return world;
}

// Forgets the objects without touching the world, so it may also run after the world has been
// destroyed.
void B2dJsonReader::clear()
{
    m_world = nullptr;
    m_bodies.clear();
    m_bodiesByIndex.clear();
    m_bodyIndices.clear();
    m_joints.clear();
    m_jointsByIndex.clear();
    m_bodyNames.clear();
    m_fixtureNames.clear();
    m_jointNames.clear();
    m_bodyProperties.clear();
    m_fixtureProperties.clear();
    m_jointProperties.clear();
    m_worldProperties.clear();
}

// Undoes a failed read. m_joints is in creation order with the gears last, so walking it backwards
// removes them before the joints they use.
void B2dJsonReader::destroyEverything()
{
    // Newest joints first: gear joints refer to the older ones.
    for (auto joint = m_joints.rbegin(); joint != m_joints.rend(); ++joint)
    {
        m_world->DestroyJoint(*joint);
    }
    // The joints must be gone by now: DestroyBody destroys the joints on a body, which would leave
    // freed pointers in m_joints.
    for (b2Body* body : m_bodies)
    {
        m_world->DestroyBody(body);
    }
    clear();
}

// The default hooks do nothing; a derived reader overrides them to react to new objects. A later
// problem in the same read still destroys these objects without another call, so an override
// should not count on the pointers until the read has returned true.
void B2dJsonReader::onBodyCreated(b2Body*, int, const std::string&) {}

void B2dJsonReader::onJointCreated(b2Joint*, const std::string&) {}

// Removes a body of this read together with its joints and the gears that depend on them. The
// pointer is looked up before it is followed, so null and unknown bodies are ignored.
void B2dJsonReader::destroyBody(b2Body* body)
{
    if (!m_world || m_bodyIndices.find(body) == m_bodyIndices.end())
    {
        return;
    }
    // The joint edges disappear with the joints, so the pointers are gathered first. They are used
    // below both as a test and as the list to forget.
    std::vector<b2Joint*> attached;
    for (b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next)
    {
        attached.push_back(edge->joint);
    }
    auto isAttached = [&](b2Joint* joint) {
        return std::find(attached.begin(), attached.end(), joint) != attached.end();
    };
    // The library destroys the joints on the body but not gear joints elsewhere that use them.
    const std::vector<b2Joint*> joints = m_joints;
    // Walks a copy, because forgetJoint erases from m_joints during the loop.
    for (b2Joint* joint : joints)
    {
        if (joint->GetType() == e_gearJoint && !isAttached(joint))
        {
            auto* gear = static_cast<b2GearJoint*>(joint);
            // A gear on other bodies can still point to a joint that is about to go. If it linked
            // joints J1 and J2 and this body carried J1, the gear would be left with a freed
            // pointer, so it goes first.
            if (isAttached(gear->GetJoint1()) || isAttached(gear->GetJoint2()))
            {
                forgetJoint(gear);
                m_world->DestroyJoint(gear);
            }
        }
    }
    // DestroyBody frees these joints, so they are just forgotten here and not destroyed.
    for (b2Joint* joint : attached)
    {
        forgetJoint(joint);
    }
    // Has to come before DestroyBody, since it walks the body's fixture list to drop their names
    // and properties.
    forgetBody(body);
    m_world->DestroyBody(body);
}

void B2dJsonReader::forgetBody(b2Body* body)
{
    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
    {
        m_fixtureNames.erase(fixture);
        m_fixtureProperties.erase(fixture);
    }
    if (const auto found = m_bodyIndices.find(body); found != m_bodyIndices.end())
    {
        // The slot is emptied, not erased, so the other bodies keep their file index: after body 1
        // of three is destroyed, index 2 still gives the third.
        m_bodiesByIndex[size_t(found->second)] = nullptr;
        m_bodyIndices.erase(found);
    }
    std::erase(m_bodies, body);
    m_bodyNames.erase(body);
    m_bodyProperties.erase(body);
}

void B2dJsonReader::forgetJoint(b2Joint* joint)
{
    std::erase(m_joints, joint);
    // Empties the joint's slot for the same reason; the joint has no stored index, so the slot is
    // found by searching.
    std::replace(m_jointsByIndex.begin(), m_jointsByIndex.end(), joint, static_cast<b2Joint*>(nullptr));
    m_jointNames.erase(joint);
    m_jointProperties.erase(joint);
}

// ---- look-up ------------------------------------------------------------------------------

namespace
{

// Both branches are const lvalues, so the conditional yields a reference and no temporary string.
// The reference holds until the entry is erased.
template <class Map, class Key>
const std::string& nameIn(const Map& names, Key key)
{
    const auto found = names.find(key);
    return found == names.end() ? kNoName : found->second;
}

// Keeps the order of objects in the result. Unnamed objects do not match, so an empty prefix
// returns the named ones; the prefix "wheel" finds "wheel1" and "wheel2".
template <class T, class Map>
std::vector<T*> matching(const std::vector<T*>& objects, const Map& names, const std::string& name, bool prefix)
{
    std::vector<T*> found;
    for (T* object : objects)
    {
        const std::string& own = nameIn(names, object);
        if (prefix ? (!own.empty() && own.starts_with(name)) : (!own.empty() && own == name))
        {
            found.push_back(object);
        }
    }
    return found;
}

template <class Map, class Key>
const B2dJsonProperties& propertiesIn(const Map& properties, Key key)
{
    const auto found = properties.find(key);
    return found == properties.end() ? kNoProperties : found->second;
}

} // namespace

// Null for an index out of range and for a body that destroyBody has removed.
b2Body* B2dJsonReader::getBodyByIndex(int index) const
{
    return index >= 0 && size_t(index) < m_bodiesByIndex.size() ? m_bodiesByIndex[size_t(index)] : nullptr;
}

// The inverse of getBodyByIndex; -1 for a body that this read did not create or that has been
// forgotten.
int B2dJsonReader::getIndexOfBody(const b2Body* body) const
{
    const auto found = m_bodyIndices.find(body);
    return found == m_bodyIndices.end() ? -1 : found->second;
}

const std::string& B2dJsonReader::getBodyName(const b2Body* body) const { return nameIn(m_bodyNames, body); }

// Names need not be unique. m_bodies follows the file, so the first body with the name wins.
b2Body* B2dJsonReader::getBodyByName(const std::string& name) const
{
    const std::vector<b2Body*> found = getBodiesByName(name);
    return found.empty() ? nullptr : found.front();
}

std::vector<b2Body*> B2dJsonReader::getBodiesByName(const std::string& name) const
{
    return matching(m_bodies, m_bodyNames, name, false);
}

std::vector<b2Body*> B2dJsonReader::getBodiesByNamePrefix(const std::string& prefix) const
{
    return matching(m_bodies, m_bodyNames, prefix, true);
}

const std::string& B2dJsonReader::getFixtureName(const b2Fixture* fixture) const
{
    return nameIn(m_fixtureNames, fixture);
}

b2Fixture* B2dJsonReader::getFixtureByName(const std::string& name) const
{
    const std::vector<b2Fixture*> found = getFixturesByName(name);
    return found.empty() ? nullptr : found.front();
}

// Walks the bodies in file order and the fixtures of a body in file order, so getFixtureByName has
// a well-defined first match.
std::vector<b2Fixture*> B2dJsonReader::getFixturesByName(const std::string& name) const
{
    std::vector<b2Fixture*> found;
    for (b2Body* body : m_bodies)
    {
        // The library keeps a body's fixtures newest first; the file order is the reverse.
        std::vector<b2Fixture*> own;
        for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
        {
            own.push_back(fixture);
        }
        std::reverse(own.begin(), own.end());
        const std::vector<b2Fixture*> named = matching(own, m_fixtureNames, name, false);
        found.insert(found.end(), named.begin(), named.end());
    }
    return found;
}

// Null also for a slot whose joint had an unknown type or has been destroyed since.
b2Joint* B2dJsonReader::getJointByIndex(int index) const
{
    return index >= 0 && size_t(index) < m_jointsByIndex.size() ? m_jointsByIndex[size_t(index)] : nullptr;
}

const std::string& B2dJsonReader::getJointName(const b2Joint* joint) const { return nameIn(m_jointNames, joint); }

// The first match is taken in creation order, so an ordinary joint comes before a gear of the same
// name even if the gear stands earlier in the file.
b2Joint* B2dJsonReader::getJointByName(const std::string& name) const
{
    const std::vector<b2Joint*> found = getJointsByName(name);
    return found.empty() ? nullptr : found.front();
}

std::vector<b2Joint*> B2dJsonReader::getJointsByName(const std::string& name) const
{
    return matching(m_joints, m_jointNames, name, false);
}

std::vector<b2Joint*> B2dJsonReader::getJointsByNamePrefix(const std::string& prefix) const
{
    return matching(m_joints, m_jointNames, prefix, true);
}

// Returns a reference to the stored list, or to a shared empty one, so the result can be passed to
// findProperty without a null check.
const B2dJsonProperties& B2dJsonReader::getCustomProperties(const b2Body* body) const
{
    return propertiesIn(m_bodyProperties, body);
}

const B2dJsonProperties& B2dJsonReader::getCustomProperties(const b2Fixture* fixture) const
{
    return propertiesIn(m_fixtureProperties, fixture);
}

const B2dJsonProperties& B2dJsonReader::getCustomProperties(const b2Joint* joint) const
{
    return propertiesIn(m_jointProperties, joint);
}

// Returns the first property with the name, or null. The pointer leads into the given list and is
// valid as long as that list is, so do not pass a temporary.
const B2dJsonProperty* B2dJsonReader::findProperty(const B2dJsonProperties& properties, const std::string& name)
{
    const auto found = std::find_if(properties.begin(), properties.end(),
                                    [&](const B2dJsonProperty& property) { return property.name == name; });
    return found == properties.end() ? nullptr : &*found;
}
