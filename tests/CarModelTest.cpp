/*
 * Checks that JSON scene files turn into the Box2D bodies, fixtures and joints they describe, and
 * that a car model read the same way is sorted by name into chassis, wheels, attachments and
 * driver parts. A document goes into a reader, which builds the objects in a b2World and keeps
 * look-ups by name and by position in the file; the tests then compare the world with those
 * look-ups. The look-ups hold pointers into the world, so they are good for no longer than the
 * world lives. A refused read has to leave the world as it was, which is why the failure tests
 * count bodies and joints afterwards.
 */
#include "vehicle/B2dJsonReader.h"
#include "vehicle/b2dJsonCar.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// SB_SHARED_DIR is a macro set by the build. The folder may be absent on a machine, in which case
// EditorExportTest skips its tests.
const fs::path kEditorExportDir = fs::path(SB_SHARED_DIR) / "fixtures" / "rube";

// Uses EXPECT because ASSERT cannot appear in a function that returns a value: on bad text the
// test is marked failed but still runs on with whatever the document holds. Text that is meant to
// be malformed must therefore go to the reader's own string functions, not through here.
Json::Value parse(const std::string& text)
{
    Json::Value document;
    std::string error;
    EXPECT_TRUE(B2dJsonReader::parseText(text, document, error)) << error;
    return document;
}

// Kinds that do not occur get no entry, so comparing the result with an expected map also proves
// that no other kind is present; an empty map means no joints.
std::map<b2JointType, int> jointTypeCounts(const std::vector<b2Joint*>& joints)
{
    std::map<b2JointType, int> counts;
    for (const b2Joint* joint : joints)
    {
        // operator[] starts a new kind at 0 before the increment.
        ++counts[joint->GetType()];
    }
    return counts;
}

// Counts by walking each body's linked fixture list, so the total comes from Box2D itself and not
// from the reader's look-ups.
int fixtureCount(const std::vector<b2Body*>& bodies)
{
    int count = 0;
    for (b2Body* body : bodies)
    {
        for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
        {
            ++count;
        }
    }
    return count;
}

/// A world with gravity and nothing in it.
struct EmptyWorld
{
    // Gravity matches the value expected of the exported scenes, 10 downwards.
    b2World world{b2Vec2(0.0f, -10.0f)};
};

} // namespace

// ---- the editor's real exports ------------------------------------------------------------

class EditorExportTest : public ::testing::Test
{
protected:
    // A skip raised in SetUp also keeps the test body from running, so the tests below can take
    // the folder for granted.
    void SetUp() override
    {
        if (!fs::is_directory(kEditorExportDir))
        {
            GTEST_SKIP() << "editor fixtures not found in " << kEditorExportDir << "; skipping";
        }
    }

    // Hands the world to the caller while m_reader keeps pointers into it: hold the result in a
    // variable for as long as the look-ups are used. A null world is recorded as a failure here
    // but still returned, so callers assert on it before going on.
    std::unique_ptr<b2World> readFixture(const std::string& file)
    {
        std::string error;
        const Json::Value document = parse(testsupport::readText(kEditorExportDir / file));
        std::unique_ptr<b2World> world = m_reader.readWorld(document, error);
        EXPECT_NE(world, nullptr) << file << ": " << error;
        return world;
    }

    // Reused for several files within one test; each read has to replace the look-ups of the one
    // before, which the body counts per file confirm.
    B2dJsonReader m_reader;
    testsupport::LogCapture m_log;
};

// One row of the table below, filled by position, so the order of the members must match the order
// of the values in the rows.
struct FixtureCase
{
    // Relative to the folder of editor exports.
    const char* file;
    int bodies;
    int fixtures;
    // Expected number of joints of each kind; kinds left out are expected not to occur.
    std::map<b2JointType, int> joints;
    // One circle body per file, checked value by value.
    int circleBody;
    // Compared with a std::string, so the text is compared and not the pointer.
    const char* circleName;
    // Compared exactly, unlike angle, mass and radius, which may differ by a few units in the last
    // place.
    b2Vec2 position;
    float angle;
    // Zero means the mass is not checked, as in the customProperties.json row.
    float mass;
    float radius;
};

// Compares counts with the whole scene and then one circle body in detail. The value checks come
// before the simulation, because stepping moves the bodies away from the positions in the file.
TEST_F(EditorExportTest, EveryBodyAndJointIsBuiltWithItsValues)
{
    // The literals carry more digits than a float holds and are rounded to the nearest float, as
    // the reader must do too for the exact position check to pass. Angles stay as written, whole
    // turns included: the tank wheel keeps about -101.9 rad, some sixteen turns, where the car
    // reader would reduce it.
    const std::vector<FixtureCase> cases = {
        {"car.json", 112, 166, {{e_wheelJoint, 2}, {e_revoluteJoint, 22}},
         0, "carwheel", {10.88856697082520f, -0.5910617709159851f}, 6.526381015777588f, 0.5026548504829407f, 0.4000000059604645f},
        {"car2.json", 113, 191, {{e_wheelJoint, 3}, {e_revoluteJoint, 22}},
         7, "carwheel", {10.54769515991211f, -0.2841066420078278f}, 6.526381015777588f, 1.17796528339386f, 0.5917268991470337f},
        {"truck.json", 148, 208, {{e_wheelJoint, 38}, {e_revoluteJoint, 58}},
         1, "truckwheel", {-7.71173095703125f, 0.1211266964673996f}, 19.12710380554199f, 3.106785535812378f, 0.4972224235534668f},
        {"tank.json", 145, 207, {{e_wheelJoint, 7}, {e_revoluteJoint, 49}, {e_distanceJoint, 3}},
         2, "tankwheel", {201.4873657226562f, -0.5514647960662842f}, -101.8861999511719f, 1.86517870426178f, 0.3445881009101868f},
        {"walker.json", 103, 209, {{e_revoluteJoint, 10}, {e_distanceJoint, 14}, {e_prismaticJoint, 4}},
         2, "dynamicbody10", {198.0497283935547f, -0.747409462928772f}, 0.0f, 0.3637651205062866f, 0.02615604363381863f},
        {"customProperties.json", 6, 6, {},
         4, "body0", {10.05464839935303f, 13.70357608795166f}, 0.0f, 0.0f, 0.9625000357627869f},
    };
    for (const FixtureCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::unique_ptr<b2World> world = readFixture(c.file);
        ASSERT_NE(world, nullptr);
        EXPECT_EQ(world->GetBodyCount(), c.bodies);
        // World and reader must agree: a body made in the world but not recorded by the reader
        // would pass the check above and fail here.
        EXPECT_EQ(int(m_reader.getBodies().size()), c.bodies);
        EXPECT_EQ(fixtureCount(m_reader.getBodies()), c.fixtures);
        EXPECT_EQ(jointTypeCounts(m_reader.getJoints()), c.joints);
        EXPECT_EQ(world->GetGravity(), b2Vec2(0.0f, -10.0f));

        // Looked up by position in the file, then turned back into that index and its name, so
        // both directions of the look-up are covered.
        b2Body* body = m_reader.getBodyByIndex(c.circleBody);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(m_reader.getBodyName(body), c.circleName);
        EXPECT_EQ(m_reader.getIndexOfBody(body), c.circleBody);
        EXPECT_EQ(body->GetPosition(), c.position);
        EXPECT_FLOAT_EQ(body->GetAngle(), c.angle);
        if (c.mass > 0.0f)
        {
            EXPECT_FLOAT_EQ(body->GetMass(), c.mass);
        }
        // The library lists fixtures newest first: the last circle met is the file's first.
        const b2Fixture* circle = nullptr;
        // No early exit: each circle found replaces the one before, and a fixture of another shape
        // leaves the choice as it is.
        for (const b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
        {
            circle = fixture->GetType() == b2Shape::e_circle ? fixture : circle;
        }
        ASSERT_NE(circle, nullptr);
        EXPECT_FLOAT_EQ(circle->GetShape()->m_radius, c.radius);

        // The built scene simulates: a second of steps leaves every body at finite places.
        for (int step = 0; step < 60; ++step)
        {
            // 60 steps of 1/60 s, with 8 velocity and 3 position iterations.
            world->Step(1.0f / 60.0f, 8, 3);
        }
        // A broken mass, joint or shape tends to show up as NaN or infinity that spreads through
        // the solver, so finite positions and angles are a cheap test of the whole scene.
        for (b2Body* moved : m_reader.getBodies())
        {
            ASSERT_TRUE(moved->GetPosition().IsValid() && std::isfinite(moved->GetAngle()));
        }
    }
}

// Covers the export's habit of writing a zero vector as the bare number 0, along with the values
// of single joints.
TEST_F(EditorExportTest, ZeroVectorShorthandAndJointValues)
{
    const std::unique_ptr<b2World> world = readFixture("car.json");
    ASSERT_NE(world, nullptr);
    // Body 0 writes its circle centre as 0; its linear velocity is a full vector.
    const b2Body* wheel = m_reader.getBodyByIndex(0);
    // The cast is unchecked and relies on the wheel's first listed fixture being a circle.
    const auto* circle = static_cast<const b2CircleShape*>(wheel->GetFixtureList()->GetShape());
    EXPECT_EQ(circle->m_p, b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(m_reader.getFixtureName(wheel->GetFixtureList()), "fixture148");
    EXPECT_FLOAT_EQ(wheel->GetLinearVelocity().x, 0.03949822857975960f);
    // Most bodies write their linear velocity as 0.
    int resting = 0;
    for (const b2Body* body : m_reader.getBodies())
    {
        // An exact comparison is right here, as the shorthand must give true zeros and nothing has
        // been stepped yet.
        resting += body->GetLinearVelocity() == b2Vec2(0.0f, 0.0f) ? 1 : 0;
    }
    EXPECT_GE(resting, 109);

    // The dynamic_cast checks the kind as well: a joint of another kind gives null and stops at
    // the assertion.
    auto* joint = dynamic_cast<b2WheelJoint*>(m_reader.getJointByIndex(0));
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(m_reader.getJointName(joint), "wheeljoint19");
    // The indices in the file survive as pointers: body 1 is the chassis side of the joint and
    // body 0 the wheel that its bodyB names.
    EXPECT_EQ(joint->GetBodyA(), m_reader.getBodyByIndex(1));
    EXPECT_EQ(joint->GetBodyB(), m_reader.getBodyByIndex(0));
    EXPECT_EQ(joint->GetLocalAxisA(), b2Vec2(0.0f, 1.0f));
    EXPECT_FLOAT_EQ(joint->GetMaxMotorTorque(), 20.0f);
    // Box2D keeps a stiffness worked out from the masses, not the frequency from the file, so the
    // test asks just that a spring exists.
    EXPECT_GT(joint->GetStiffness(), 0.0f);

    const auto* hinge = dynamic_cast<b2RevoluteJoint*>(m_reader.getJointByName("revolutejoint27"));
    ASSERT_NE(hinge, nullptr);
    EXPECT_FLOAT_EQ(hinge->GetLowerLimit(), -0.1396263390779495f);
    EXPECT_FLOAT_EQ(hinge->GetUpperLimit(), 0.1396263390779495f);
    EXPECT_EQ(m_reader.getBodyByName("staticbody2")->GetType(), b2_staticBody);
}

// Names need not be unique. A plural look-up returns the matches in file order and a singular one
// returns the first of them, or null when nothing matches.
TEST_F(EditorExportTest, LookUpByNameAndPrefix)
{
    const std::unique_ptr<b2World> world = readFixture("car.json");
    ASSERT_NE(world, nullptr);
    const std::vector<b2Body*> same = m_reader.getBodiesByName("dynamicbody55");
    ASSERT_EQ(same.size(), 4u);
    const std::vector<int> indices = {m_reader.getIndexOfBody(same[0]), m_reader.getIndexOfBody(same[1]),
                                      m_reader.getIndexOfBody(same[2]), m_reader.getIndexOfBody(same[3])};
    // The extra parentheses keep the commas inside the braces from being taken as separators
    // between macro arguments.
    EXPECT_EQ(indices, (std::vector<int>{2, 5, 29, 54}));
    EXPECT_EQ(m_reader.getBodyByName("dynamicbody55"), same[0]);
    // A prefix match: "car" finds both "carwheel" and "carchassis", which are bodies 0 and 1 of
    // the file.
    const std::vector<b2Body*> car = m_reader.getBodiesByNamePrefix("car");
    ASSERT_EQ(car.size(), 2u);
    EXPECT_EQ(m_reader.getBodyName(car[0]), "carwheel");
    EXPECT_EQ(m_reader.getBodyName(car[1]), "carchassis");
    EXPECT_EQ(m_reader.getJointsByNamePrefix("wheeljoint").size(), 2u);
    EXPECT_EQ(m_reader.getBodyByName("nobody"), nullptr);
    EXPECT_EQ(m_reader.getJointByName("nojoint"), nullptr);
    // Asserted because the next line dereferences the result.
    ASSERT_NE(m_reader.getFixtureByName("fixture147"), nullptr);
    EXPECT_EQ(m_reader.getFixtureByName("fixture147")->GetBody(), m_reader.getBodyByIndex(1));
}

// Properties belong to single bodies: five of the six have the category "wobbly", so a reader that
// gave all bodies the same set would fail the count.
TEST_F(EditorExportTest, CustomPropertiesOfBodies)
{
    const std::unique_ptr<b2World> world = readFixture("customProperties.json");
    ASSERT_NE(world, nullptr);
    int wobbly = 0;
    for (const b2Body* body : m_reader.getBodies())
    {
        const B2dJsonProperties& properties = m_reader.getCustomProperties(body);
        ASSERT_EQ(properties.size(), 4u);
        // findProperty returns a pointer into the list it is given, or null for a name that is not
        // there, as the last check shows with "colour".
        const B2dJsonProperty* category = B2dJsonReader::findProperty(properties, "category");
        ASSERT_NE(category, nullptr);
        EXPECT_EQ(category->type, B2dJsonProperty::Type::String);
        wobbly += category->stringValue == "wobbly" ? 1 : 0;
    }
    EXPECT_EQ(wobbly, 5);
    const B2dJsonProperty* speed =
        B2dJsonReader::findProperty(m_reader.getCustomProperties(m_reader.getBodyByIndex(5)), "speed");
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->type, B2dJsonProperty::Type::Float);
    // The type tag tells which value member to read, so it is checked before the number.
    EXPECT_FLOAT_EQ(speed->floatValue, 15.0f);
    EXPECT_EQ(B2dJsonReader::findProperty(m_reader.getCustomProperties(m_reader.getBodyByIndex(5)), "colour"), nullptr);
}

// Broken text must fail without touching what is already in the world, both for the plain reader
// and for the car reader built on it.
TEST_F(EditorExportTest, MalformedFileIsRejectedAndLeavesTheWorldAlone)
{
    EmptyWorld scene;
    b2BodyDef def;
    // The world starts with one body of its own, so a count of 1 afterwards tells an untouched
    // world from one that was emptied.
    scene.world.CreateBody(&def);
    std::string error;
    const std::string text = testsupport::readText(kEditorExportDir / "bike-malformed.json");
    ASSERT_FALSE(text.empty());
    // The text goes in unparsed, since parse() would itself mark the test as failed.
    EXPECT_FALSE(m_reader.readIntoWorldFromString(text, &scene.world, error));
    EXPECT_NE(error.find("not valid JSON"), std::string::npos) << error;
    EXPECT_TRUE(m_log.saw("b2dJson: read failed: not valid JSON"));
    EXPECT_EQ(scene.world.GetBodyCount(), 1);
    EXPECT_TRUE(m_reader.getBodies().empty());

    b2dJsonCar car;
    // The same world is used again, so its one body must survive this second failure as well.
    EXPECT_EQ(car.readCarFromString(text, nullptr, &scene.world, error), nullptr);
    EXPECT_EQ(scene.world.GetBodyCount(), 1);
}

// These files are valid scenes, but none has a body named exactly "carBody". car.json holds 112
// bodies, among them "carwheel" and "carchassis", and still the car reader must leave none of them
// behind.
TEST_F(EditorExportTest, NoneOfTheFixturesIsACar)
{
    for (const char* file : {"car.json", "truck.json", "walker.json"})
    {
        EmptyWorld scene;
        b2dJsonCar car;
        std::string error;
        EXPECT_EQ(car.readCarFromString(testsupport::readText(kEditorExportDir / file), nullptr, &scene.world, error), nullptr)
            << file;
        EXPECT_NE(error.find("carBody"), std::string::npos) << error;
        EXPECT_EQ(scene.world.GetBodyCount(), 0) << file;
        EXPECT_EQ(scene.world.GetJointCount(), 0) << file;
    }
}

// ---- values ---------------------------------------------------------------------------------

class B2dJsonValueTest : public ::testing::Test
{
protected:
    // Reads into the world shared by the whole test, so bodies of successful reads add up. The
    // message ends in m_error, where the caller's assertion can print it.
    bool read(const std::string& text)
    {
        std::string error;
        m_error.clear();
        const bool ok = m_reader.readIntoWorld(parse(text), &m_scene.world, error);
        m_error = error;
        return ok;
    }

    // Declared before m_reader and so destroyed after it: the bodies the reader points to outlive
    // the reader.
    EmptyWorld m_scene;
    B2dJsonReader m_reader;
    std::string m_error;
    testsupport::LogCapture m_log;
};

// An eight-digit hexadecimal string is the bit pattern of an IEEE 754 float. For 3F800000 the sign
// is 0, the exponent field 127 and the fraction 0, giving 1.0; C0000000 has the sign set and the
// exponent field 128, giving -2.0. Lower-case digits count too.
TEST_F(B2dJsonValueTest, HexadecimalFloatsAndZeroVectors)
{
    ASSERT_TRUE(read(R"({"body": [{"type": 2, "name": "hex",
        "position": {"x": "3F800000", "y": "C0000000"}, "angle": "40490FDB",
        "linearVelocity": 0, "angularVelocity": "bf800000",
        "fixture": [{"density": 1, "friction": "3E99999A",
                     "circle": {"center": 0, "radius": "3F000000"}}]}]})"))
        << m_error;
    const b2Body* body = m_reader.getBodyByName("hex");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetPosition(), b2Vec2(1.0f, -2.0f));
    // Exact equality, since a bit pattern passes through no decimal rounding.
    EXPECT_EQ(body->GetAngle(), std::numbers::pi_v<float>);
    EXPECT_EQ(body->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(body->GetAngularVelocity(), -1.0f);
    const b2Fixture* fixture = body->GetFixtureList();
    EXPECT_EQ(fixture->GetFriction(), 0.3f);
    EXPECT_EQ(fixture->GetShape()->m_radius, 0.5f);
    EXPECT_EQ(static_cast<const b2CircleShape*>(fixture->GetShape())->m_p, b2Vec2(0.0f, 0.0f));
}

// Each value is valid JSON, so parse() accepts it and the refusal has to come from the reader's
// number check. 3.5e38 fits a double but passes the largest float, about 3.4e38.
TEST_F(B2dJsonValueTest, BadNumbersAreRejected)
{
    const std::vector<std::string> values = {
        R"("3F80000")",   // 7 digits
        R"("3F8000000")", // 9 digits
        R"("xyz12345")",  // not hexadecimal
        R"("7FC00000")",  // NaN
        R"("7F800000")",  // infinity
        R"(3.5e38)",      // too big for a float
        R"(true)",
        R"({"x": 1})",
    };
    for (const std::string& value : values)
    {
        // Pastes the value into a one-body scene, for example {"body": [{"type": 2, "angle":
        // true}]}.
        EXPECT_FALSE(read(R"({"body": [{"type": 2, "angle": )" + value + "}]}")) << value;
        // The message must name the field, so that someone editing a model can find the bad value.
        EXPECT_NE(m_error.find("\"angle\""), std::string::npos) << m_error;
        EXPECT_EQ(m_scene.world.GetBodyCount(), 0);
    }
    // The number shorthand for vectors covers 0 alone; any other number is refused.
    EXPECT_FALSE(read(R"({"body": [{"type": 2, "position": 1}]})"));
    EXPECT_NE(m_error.find("\"position\" is not a vector"), std::string::npos) << m_error;
}

// The first body gives almost nothing and shows the defaults, the second sets the fields and shows
// that they are taken over.
TEST_F(B2dJsonValueTest, AbsentValuesTakeTheExportDefaults)
{
    ASSERT_TRUE(read(R"({"body": [
        {"type": 2, "fixture": [{"density": 1, "circle": {"radius": 0.5}}]},
        {"type": 2, "massData-mass": 5, "massData-center": {"x": 0.1, "y": 0}, "massData-I": 2,
         "awake": true, "active": false, "allowSleep": false, "gravityScale": 0.5,
         "fixture": [{"density": 1, "filter-categoryBits": 2, "filter-maskBits": 4, "filter-groupIndex": -3,
                      "sensor": true, "circle": {"radius": 0.5}}]}]})"))
        << m_error;
    const b2Body* plain = m_reader.getBodyByIndex(0);
    EXPECT_EQ(plain->GetGravityScale(), 1.0f);
    EXPECT_TRUE(plain->IsEnabled());
    // An absent "awake" means asleep, whereas a fresh b2BodyDef is awake. The defaults follow the
    // export, not Box2D, so leaving a value untouched in the definition would be wrong.
    EXPECT_FALSE(plain->IsAwake());
    EXPECT_TRUE(plain->IsSleepingAllowed());
    EXPECT_FALSE(plain->IsBullet());
    // Area times density: pi * 0.5 * 0.5 * 1, about 0.785.
    EXPECT_FLOAT_EQ(plain->GetMass(), std::numbers::pi_v<float> * 0.25f);
    const b2Fixture* fixture = plain->GetFixtureList();
    // Differs from Box2D's own default as well: a fresh b2FixtureDef has a friction of 0.2.
    EXPECT_EQ(fixture->GetFriction(), 0.0f);
    EXPECT_EQ(fixture->GetFilterData().categoryBits, 1);
    EXPECT_EQ(fixture->GetFilterData().maskBits, 0xFFFF);
    EXPECT_EQ(fixture->GetFilterData().groupIndex, 0);
    EXPECT_FALSE(fixture->IsSensor());
    EXPECT_EQ(m_reader.getBodyName(plain), "");

    const b2Body* given = m_reader.getBodyByIndex(1);
    // The given mass wins over the 0.785 that density would yield. Creating a fixture with density
    // makes Box2D recompute the mass, so the file's mass data survives only when set after the
    // fixtures.
    EXPECT_FLOAT_EQ(given->GetMass(), 5.0f);
    EXPECT_EQ(given->GetLocalCenter(), b2Vec2(0.1f, 0.0f));
    // Inertia is about the body's origin, not its centre of mass. Box2D stores 2 - 5 * 0.1 * 0.1 =
    // 1.95 about the centre and adds the 0.05 back here, hence the tolerant comparison.
    EXPECT_FLOAT_EQ(given->GetInertia(), 2.0f);
    EXPECT_FALSE(given->IsEnabled());
    EXPECT_FALSE(given->IsSleepingAllowed());
    EXPECT_EQ(given->GetGravityScale(), 0.5f);
    const b2Filter filter = given->GetFixtureList()->GetFilterData();
    EXPECT_EQ(filter.categoryBits, 2);
    EXPECT_EQ(filter.maskBits, 4);
    EXPECT_EQ(filter.groupIndex, -3);
    EXPECT_TRUE(given->GetFixtureList()->IsSensor());
}

// The JSON "chain" covers several Box2D shapes. Two vertices become an edge, which is one-sided
// when both neighbours are given; three or more become a chain, and a last vertex equal to the
// first closes it into a loop.
TEST_F(B2dJsonValueTest, ChainShapes)
{
    ASSERT_TRUE(read(R"({"body": [{"type": 0, "fixture": [
        {"name": "edge", "chain": {"vertices": {"x": [0, 1], "y": [0, 0]}}},
        {"name": "oneSided", "chain": {"vertices": {"x": [0, 1], "y": [0, 0]},
            "hasPrevVertex": true, "hasNextVertex": true, "prevVertex": {"x": -1, "y": 0}, "nextVertex": {"x": 2, "y": 0}}},
        {"name": "open", "chain": {"vertices": {"x": [0, 1, 2], "y": [0, 1, 0]}}},
        {"name": "loop", "chain": {"vertices": {"x": [0, 1, 1, 0], "y": [0, 0, 1, 0]}}}]}]})"))
        << m_error;
    const auto* edge = static_cast<const b2EdgeShape*>(m_reader.getFixtureByName("edge")->GetShape());
    EXPECT_EQ(edge->GetType(), b2Shape::e_edge);
    EXPECT_FALSE(edge->m_oneSided);
    const auto* oneSided = static_cast<const b2EdgeShape*>(m_reader.getFixtureByName("oneSided")->GetShape());
    EXPECT_TRUE(oneSided->m_oneSided);
    // The neighbour before the edge, which Box2D uses to smooth collisions where edges meet.
    EXPECT_EQ(oneSided->m_vertex0, b2Vec2(-1.0f, 0.0f));
    const auto* open = static_cast<const b2ChainShape*>(m_reader.getFixtureByName("open")->GetShape());
    EXPECT_EQ(open->m_count, 3);
    // A loop keeps its three corners (the library repeats the first itself).
    const auto* loop = static_cast<const b2ChainShape*>(m_reader.getFixtureByName("loop")->GetShape());
    // The file lists four vertices, the last repeating the first. Three go to Box2D, which appends
    // the first again and reaches 4; handing over all four would give 5.
    EXPECT_EQ(loop->m_count, 4);
    EXPECT_EQ(loop->m_vertices[3], loop->m_vertices[0]);
    // Fixture look-up follows the file order.
    const std::vector<b2Fixture*> all = m_reader.getFixturesByName("edge");
    ASSERT_EQ(all.size(), 1u);
}

// Builds one joint of each kind the reader knows, plus one it does not. Indices count positions in
// the file, gear 0 to mouse 9, while getJoints() follows the order of creation.
TEST_F(B2dJsonValueTest, EveryJointKind)
{
    ASSERT_TRUE(read(R"({"body": [
        {"type": 0, "name": "ground"},
        {"type": 2, "name": "a", "fixture": [{"density": 1, "circle": {"radius": 0.5}}]},
        {"type": 2, "name": "b", "position": {"x": 2, "y": 0}, "fixture": [{"density": 1, "circle": {"radius": 0.5}}]}],
      "joint": [
        {"type": "gear", "name": "gear", "bodyA": 1, "bodyB": 2, "joint1": 1, "joint2": 2, "ratio": 2},
        {"type": "revolute", "name": "hinge", "bodyA": 0, "bodyB": 1, "enableLimit": true,
         "lowerLimit": -0.5, "upperLimit": 0.25, "collideBodies": true},
        {"type": "prismatic", "name": "slide", "bodyA": 0, "bodyB": 2, "localAxisA": {"x": 0, "y": 3},
         "lowerLimit": -1, "upperLimit": 1, "maxMotorForce": 7},
        {"type": "wheel", "name": "wheelJoint", "bodyA": 1, "bodyB": 2, "localAxisA": {"x": 0, "y": 1},
         "maxMotorTorque": 9, "springFrequency": 4, "springDampingRatio": 0.7},
        {"type": "distance", "name": "rod", "bodyA": 1, "bodyB": 2, "length": 2},
        {"type": "weld", "name": "weld", "bodyA": 1, "bodyB": 2, "frequency": 5, "dampingRatio": 0.5},
        {"type": "rope", "name": "rope", "bodyA": 0, "bodyB": 2, "maxLength": 3},
        {"type": "motor", "name": "motor", "bodyA": 0, "bodyB": 1, "maxForce": 11, "maxTorque": 12,
         "correctionFactor": 0.25},
        {"type": "friction", "name": "friction", "bodyA": 0, "bodyB": 2, "maxForce": 13, "maxTorque": 14},
        {"type": "mouse", "name": "mouse", "bodyA": 0, "bodyB": 1}]})"))
        << m_error;
    // Plain joints in file order, the gear joint after them; the unknown kind is skipped.
    std::vector<std::string> order;
    for (const b2Joint* joint : m_reader.getJoints())
    {
        order.push_back(m_reader.getJointName(joint));
    }
    // The gear comes last because Box2D needs the two joints it couples to exist before it is
    // made, wherever the file lists it.
    EXPECT_EQ(order, (std::vector<std::string>{"hinge", "slide", "wheelJoint", "rod", "weld", "rope", "motor",
                                               "friction", "gear"}));
    // An unknown kind is logged and leaves an empty slot at its index instead of failing the read,
    // so the indices of other joints do not shift.
    EXPECT_EQ(m_reader.getJointByIndex(9), nullptr);
    EXPECT_TRUE(m_log.saw("unknown type \"mouse\""));
    EXPECT_EQ(m_scene.world.GetJointCount(), 9);

    // Index 0 still finds the gear although it was created last, and its joint1 and joint2 resolve
    // to file entries 1 and 2.
    auto* gear = dynamic_cast<b2GearJoint*>(m_reader.getJointByIndex(0));
    ASSERT_NE(gear, nullptr);
    EXPECT_EQ(gear->GetJoint1(), m_reader.getJointByName("hinge"));
    EXPECT_EQ(gear->GetJoint2(), m_reader.getJointByName("slide"));
    EXPECT_EQ(gear->GetRatio(), 2.0f);
    auto* hinge = dynamic_cast<b2RevoluteJoint*>(m_reader.getJointByName("hinge"));
    EXPECT_TRUE(hinge->IsLimitEnabled());
    EXPECT_EQ(hinge->GetLowerLimit(), -0.5f);
    EXPECT_EQ(hinge->GetUpperLimit(), 0.25f);
    EXPECT_TRUE(hinge->GetCollideConnected());
    auto* slide = dynamic_cast<b2PrismaticJoint*>(m_reader.getJointByName("slide"));
    // The file gives the axis (0, 3); it comes back at unit length.
    EXPECT_EQ(slide->GetLocalAxisA(), b2Vec2(0.0f, 1.0f));
    EXPECT_EQ(slide->GetMaxMotorForce(), 7.0f);
    auto* wheel = dynamic_cast<b2WheelJoint*>(m_reader.getJointByName("wheelJoint"));
    EXPECT_EQ(wheel->GetMaxMotorTorque(), 9.0f);
    EXPECT_GT(wheel->GetStiffness(), 0.0f);
    auto* rod = dynamic_cast<b2DistanceJoint*>(m_reader.getJointByName("rod"));
    EXPECT_EQ(rod->GetLength(), 2.0f);
    // No frequency is given, so the rod has no spring.
    EXPECT_EQ(rod->GetStiffness(), 0.0f);
    EXPECT_GT(dynamic_cast<b2WeldJoint*>(m_reader.getJointByName("weld"))->GetStiffness(), 0.0f);
    // A rope is slack below its length and holds at it.
    auto* rope = dynamic_cast<b2DistanceJoint*>(m_reader.getJointByName("rope"));
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(rope->GetMaxLength(), 3.0f);
    // Box2D does not allow a minimum length of exactly 0 and raises it to its small linear slop,
    // hence a bound rather than equality.
    EXPECT_LT(rope->GetMinLength(), 0.01f);
    auto* motor = dynamic_cast<b2MotorJoint*>(m_reader.getJointByName("motor"));
    EXPECT_EQ(motor->GetMaxForce(), 11.0f);
    EXPECT_EQ(motor->GetCorrectionFactor(), 0.25f);
    EXPECT_EQ(dynamic_cast<b2FrictionJoint*>(m_reader.getJointByName("friction"))->GetMaxTorque(), 14.0f);
}

/// Entries the physics library would abort on, or that cannot be read: each rejects the whole
/// file, after a good body and a good joint were already built.
TEST_F(B2dJsonValueTest, BadEntriesRejectTheWholeFile)
{
    struct Case
    {
        // Shown by SCOPED_TRACE when a check in the loop fails.
        const char* what;
        const char* array; // "body" or "joint"
        const char* entry;
        // A fragment the error message must contain.
        const char* reason;
    };
    // The numbers sit just past a limit. Points 0.001 apart are merged by Box2D, which leaves no
    // polygon, and are too close for a chain. Eight is its highest vertex count. A mass of 1 at
    // distance 1 alone contributes 1 to the inertia, so 0.5 would leave -0.5 about the centre.
    // 70000 does not fit a 16-bit mask. A gear may couple revolute and prismatic joints, not the
    // weld at joint 0.
    const std::vector<Case> cases = {
        {"collinear polygon", "body",
         R"({"type": 2, "fixture": [{"density": 1, "polygon": {"vertices": {"x": [0, 1, 2], "y": [0, 0, 0]}}}]})",
         "degenerate"},
        {"polygon of welded points", "body",
         R"({"type": 2, "fixture": [{"polygon": {"vertices": {"x": [0, 0.001, 0], "y": [0, 0, 0.001]}}}]})",
         "degenerate"},
        {"nine vertices", "body",
         R"({"type": 2, "fixture": [{"polygon": {"vertices": {"x": [1, 0.7, 0, -0.7, -1, -0.7, 0, 0.7, 0.9],
                                                              "y": [0, 0.7, 1, 0.7, 0, -0.7, -1, -0.7, -0.3]}}}]})",
         "9 vertices"},
        {"x and y of different lengths", "body",
         R"({"type": 2, "fixture": [{"polygon": {"vertices": {"x": [0, 1, 1], "y": [0, 1]}}}]})", "\"vertices\""},
        {"coinciding chain vertices", "body",
         R"({"type": 0, "fixture": [{"chain": {"vertices": {"x": [0, 0.001, 1], "y": [0, 0, 0]}}}]})", "coincide"},
        {"fixture without shape", "body", R"({"type": 2, "fixture": [{"density": 1}]})", "no circle, polygon or chain"},
        {"inertia below the centre's share", "body",
         R"({"type": 2, "massData-mass": 1, "massData-center": {"x": 1, "y": 0}, "massData-I": 0.5})", "massData-I"},
        {"negative damping", "body", R"({"type": 2, "linearDamping": -1})", "negative damping"},
        {"unknown body type", "body", R"({"type": 5})", "\"type\""},
        {"name not a string", "body", R"({"type": 2, "name": 5})", "\"name\""},
        {"filter out of range", "body",
         R"({"type": 2, "fixture": [{"filter-maskBits": 70000, "circle": {"radius": 1}}]})", "filter-maskBits"},
        {"body not an object", "body", R"(3)", "not a JSON object"},
        {"bad custom property", "body", R"({"type": 2, "customProperties": [{"name": "p"}]})", "custom property"},
        {"joint to a missing body", "joint", R"({"type": "revolute", "bodyA": 0, "bodyB": 9})", "\"bodyB\""},
        {"joint without bodies", "joint", R"({"type": "revolute"})", "\"bodyA\" is missing"},
        {"joint of a body to itself", "joint", R"({"type": "revolute", "bodyA": 1, "bodyB": 1})", "itself"},
        {"prismatic limits reversed", "joint",
         R"({"type": "prismatic", "bodyA": 0, "bodyB": 1, "lowerLimit": 1, "upperLimit": -1})", "lowerLimit"},
        {"gear on a weld joint", "joint",
         R"({"type": "gear", "bodyA": 0, "bodyB": 1, "joint1": 0, "joint2": 0, "ratio": 1})", "joint1"},
        {"gear on a missing joint", "joint",
         R"({"type": "gear", "bodyA": 0, "bodyB": 1, "joint1": 7, "joint2": 0, "ratio": 1})", "joint1"},
    };
    // Two bodies and a weld, which any bad entry then follows. Body indices 0 and 1 and joint
    // index 0 are what the joint cases refer to.
    const std::string base = R"({"body": [
        {"type": 0, "name": "ground", "fixture": [{"polygon": {"vertices": {"x": [-1, 1, 1, -1], "y": [0, 0, 1, 1]}}}]},
        {"type": 2, "name": "ball", "fixture": [{"density": 1, "circle": {"radius": 0.5}}]}],
      "joint": [{"type": "weld", "bodyA": 0, "bodyB": 1}]})";
    b2BodyDef def;
    // A body that belongs to no file. It must outlast each failed read, so a rollback that cleared
    // the whole world would be noticed.
    m_scene.world.CreateBody(&def);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Parsed afresh for each case, because the append below changes the document and bad
        // entries would otherwise pile up.
        Json::Value document = parse(base);
        document[c.array].append(parse(c.entry));
        // Drops the lines of earlier cases, so the log check below can be met by this case alone.
        m_log.clear();
        std::string error;
        EXPECT_FALSE(m_reader.readIntoWorld(document, &m_scene.world, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(m_log.saw("b2dJson: read failed: " + error));
        // Back to the one foreign body: the two good bodies and the weld are gone again.
        EXPECT_EQ(m_scene.world.GetBodyCount(), 1);
        EXPECT_EQ(m_scene.world.GetJointCount(), 0);
        EXPECT_TRUE(m_reader.getBodies().empty());
        EXPECT_TRUE(m_reader.getJoints().empty());
        // The name look-up must be emptied too, or it would return a pointer to a destroyed body.
        EXPECT_EQ(m_reader.getBodyByName("ground"), nullptr);
    }
    // The base itself is fine.
    std::string error;
    // Proves that the refusals above came from the appended entries, and that the reader still
    // works after many failures. The foreign body plus the two of the base make 3.
    EXPECT_TRUE(m_reader.readIntoWorld(parse(base), &m_scene.world, error)) << error;
    EXPECT_EQ(m_scene.world.GetBodyCount(), 3);
}

// Distance from the body is bounded because very large coordinates lose so much float precision
// that hull and mass calculations break down even for shapes that look valid.
TEST_F(B2dJsonValueTest, FarVerticesAreRejectedBeforeThePhysicsSeesThem)
{
    // Found by the fuzzer: huge polygons our shape checks passed, on which the physics
    // library's hull and mass code abort.
    const std::filesystem::path found = std::filesystem::path(SB_SOURCE_RESOURCES) / ".." / "fuzz" / "corpus" /
                                        "fuzz_car_model";
    for (const char* file : {"hull-too-many-steps.json", "inertia-not-positive.json"})
    {
        SCOPED_TRACE(file);
        const std::string text = testsupport::readText(found / file);
        // Guards against a pass for the wrong reason, such as an unreadable file.
        ASSERT_FALSE(text.empty());
        std::string error;
        EXPECT_FALSE(m_reader.readIntoWorldFromString(text, &m_scene.world, error));
        EXPECT_NE(error.find("m from its body"), std::string::npos) << error;
        EXPECT_EQ(m_scene.world.GetBodyCount(), 0);
    }
    // The bound itself is a valid vertex.
    std::string error;
    // Corners at (1000, 1) lie about 1000.0005 from the body's origin and must be accepted, so a
    // check of the straight-line distance against exactly 1000 would wrongly refuse them.
    EXPECT_TRUE(m_reader.readIntoWorld(
        parse(R"({"body": [{"type": 2, "fixture": [{"density": 1, "polygon": {"vertices":
              {"x": [-1000, 1000, 1000, -1000], "y": [-1, -1, 1, 1]}}}]}]})"),
        &m_scene.world, error))
        << error;
}

// Separates documents of the wrong form, which fail, from a scene that merely has no bodies, which
// succeeds.
TEST_F(B2dJsonValueTest, DocumentsThatAreNoScenes)
{
    std::string error;
    EXPECT_FALSE(m_reader.readIntoWorld(parse("[1, 2]"), &m_scene.world, error));
    EXPECT_NE(error.find("not a JSON object"), std::string::npos);
    // Text after the closing brace is an error, not ignored. It is passed as a string because
    // parse() would report it as a test failure.
    EXPECT_FALSE(m_reader.readIntoWorldFromString(R"({"body": []} trailing)", &m_scene.world, error));
    EXPECT_FALSE(m_reader.readIntoWorld(parse(R"({"body": {}})"), &m_scene.world, error));
    EXPECT_NE(error.find("\"body\" is not an array"), std::string::npos);
    // Comments are allowed; a scene with nothing in it is a valid, empty scene.
    EXPECT_TRUE(m_reader.readIntoWorldFromString("// nothing yet\n{}", &m_scene.world, error)) << error;
    EXPECT_EQ(m_scene.world.GetBodyCount(), 0);
}

// ---- the car model -------------------------------------------------------------------------

namespace
{

// Boxes and wheels of a small car; the gear joint comes before the joints it links, and one
// gear elsewhere uses a joint on the "ignore" body.
const char* const kCarModel = R"({
  "body": [
    {"name": "carBody", "type": 2, "position": {"x": 1, "y": 2}, "angle": 0.5,
     "fixture": [{"density": 1, "polygon": {"vertices": {"x": [-1, 1, 1, -1], "y": [-0.5, -0.5, 0.5, 0.5]}}}]},
    {"name": "carBodyRoof", "type": 2, "position": {"x": 1, "y": 3}, "angle": 7.0,
     "fixture": [{"density": 1, "polygon": {"vertices": {"x": [-1, 1, 1, -1], "y": [0, 0, 0.2, 0.2]}}}]},
    {"name": "wheel1", "type": 2, "position": {"x": 0, "y": 1},
     "fixture": [{"density": 1, "circle": {"center": 0, "radius": 0.5}}]},
    {"name": "wheelFront", "type": 2, "position": {"x": 2, "y": 1},
     "fixture": [{"density": 1, "circle": {"center": 0, "radius": 0.5}}]},
    {"name": "frontwheel", "type": 2, "position": {"x": 3, "y": 1},
     "fixture": [{"density": 1, "circle": {"center": 0, "radius": 0.2}}]},
    {"name": "stick", "type": 2, "position": {"x": 1, "y": 4},
     "fixture": [{"density": 1, "circle": {"radius": 0.2}}]},
    {"name": "stickHuman", "type": 2, "position": {"x": 1, "y": 3.5},
     "fixture": [{"density": 1, "circle": {"radius": 0.2}}]},
    {"name": "human_arm", "type": 2, "position": {"x": 1.2, "y": 3.5},
     "fixture": [{"density": 1, "circle": {"radius": 0.1}}]},
    {"name": "attachment1", "type": 2, "position": {"x": 0, "y": 3},
     "fixture": [{"density": 1, "circle": {"radius": 0.1}}]},
    {"name": "attachment100a", "type": 2, "position": {"x": 0.5, "y": 3},
     "fixture": [{"density": 1, "circle": {"radius": 0.1}}]},
    {"name": "ignore", "type": 2, "position": {"x": -2, "y": 2},
     "fixture": [{"density": 1, "circle": {"radius": 0.1}}]},
    {"name": "spoiler", "type": 2, "position": {"x": -1, "y": 3},
     "fixture": [{"density": 1, "circle": {"radius": 0.1}}]},
    {"type": 2, "position": {"x": 5, "y": 5}}
  ],
  "joint": [
    {"type": "gear", "name": "ignoreGear", "bodyA": 0, "bodyB": 11, "joint1": 6, "joint2": 7, "ratio": 1},
    {"type": "wheel", "name": "wheelJoint1", "bodyA": 0, "bodyB": 2, "localAxisA": {"x": 0, "y": 1},
     "springFrequency": 4, "springDampingRatio": 0.7},
    {"type": "wheel", "name": "wheelJointFront", "bodyA": 0, "bodyB": 3, "localAxisA": {"x": 0, "y": 1},
     "springFrequency": 4, "springDampingRatio": 0.7},
    {"type": "revolute", "name": "stickJoint2", "bodyA": 0, "bodyB": 6},
    {"type": "revolute", "name": "stickJoint3", "bodyA": 0, "bodyB": 7},
    {"type": "weld", "name": "stickJoint1", "bodyA": 0, "bodyB": 5},
    {"type": "revolute", "name": "ignoreJoint", "bodyA": 10, "bodyB": 0},
    {"type": "revolute", "name": "spoilerJoint", "bodyA": 0, "bodyB": 11}
  ]
})";

// Keeps the order of the list it is given, so comparing the result also checks that order. A body
// without a name yields an empty string.
std::vector<std::string> namesOf(const B2dJsonReader& reader, const std::vector<b2Body*>& bodies)
{
    std::vector<std::string> names;
    for (const b2Body* body : bodies)
    {
        names.push_back(reader.getBodyName(body));
    }
    return names;
}

// A std::map iterates by key, so the names come out sorted and not in file order: "wheel1" comes
// before "wheelFront" because '1' sorts before 'F'.
template <class T>
std::vector<std::string> keysOf(const std::map<std::string, T*>& map)
{
    std::vector<std::string> keys;
    for (const auto& entry : map)
    {
        keys.push_back(entry.first);
    }
    return keys;
}

} // namespace

// Adds a world, a placement body and a car reader to a base that supplies the temporary folder,
// the log capture and the enciphered writer used below.
class CarModelTest : public testsupport::TempSearchPathTest
{
protected:
    // The placement body has no fixture and stands at (12, 3) with angle 0. It counts as one body
    // in the world, so a failed read leaves a count of 1 here, not 0.
    CarModelTest()
    {
        b2BodyDef def;
        def.position.Set(12.0f, 3.0f);
        m_placement = m_scene.world.CreateBody(&def);
    }

    // Uses the same m_car on each call, so a repeated call also tests that the previous state is
    // replaced.
    b2Body* readCar(const Json::Value& document)
    {
        m_error.clear();
        return m_car.readCarFromValue(document, m_placement, &m_scene.world, m_error);
    }

    // Declared before m_car so that the world is destroyed after the reader that points into it.
    EmptyWorld m_scene;
    b2Body* m_placement = nullptr;
    b2dJsonCar m_car;
    std::string m_error;
};

// The name alone decides the class of a part. One body can be in two lists: the three driver parts
// are also attachments. "frontwheel", "spoiler" and the unnamed body fall into none of the lists.
TEST_F(CarModelTest, NamesSortThePartsIntoTheirClasses)
{
    b2Body* chassis = readCar(parse(kCarModel));
    ASSERT_NE(chassis, nullptr) << m_error;
    EXPECT_EQ(m_car.getBodyName(chassis), "carBody");
    EXPECT_EQ(namesOf(m_car, m_car.getCarBodies()), (std::vector<std::string>{"carBody", "carBodyRoof"}));
    EXPECT_EQ(namesOf(m_car, m_car.getAttachments()),
              (std::vector<std::string>{"stick", "stickHuman", "human_arm", "attachment1", "attachment100a"}));
    EXPECT_EQ(namesOf(m_car, m_car.getDriverParts()), (std::vector<std::string>{"stick", "stickHuman", "human_arm"}));
    // 'wheelFront' begins with "wheel"; 'frontwheel' does not.
    EXPECT_EQ(keysOf(m_car.getWheels()), (std::vector<std::string>{"wheel1", "wheelFront"}));
    EXPECT_EQ(keysOf(m_car.getWheelJoints()), (std::vector<std::string>{"wheelJoint1", "wheelJointFront"}));
    // The pairing must hold in the physics as well as in the names: the joint named for the front
    // wheel has to carry that wheel's body.
    EXPECT_EQ(m_car.getWheelJoints().at("wheelJointFront")->GetBodyB(), m_car.getWheels().at("wheelFront"));
    std::vector<std::string> extra;
    for (const b2Joint* joint : m_car.getExtraStickJoints())
    {
        extra.push_back(m_car.getJointName(joint));
    }
    // "stickJoint1" is missing here because it is the main one, returned by getStickJoint().
    EXPECT_EQ(extra, (std::vector<std::string>{"stickJoint2", "stickJoint3"}));
    EXPECT_EQ(m_car.getBodyName(m_car.getStickBody()), "stick");
    ASSERT_NE(m_car.getStickJoint(), nullptr);
    EXPECT_EQ(m_car.getStickJoint()->GetType(), e_weldJoint);
    // The gear joint listed first is made after the joints it links.
    EXPECT_EQ(m_car.getJointName(m_car.getJoints().back()), "ignoreGear");
    EXPECT_EQ(m_car.getWorld(), &m_scene.world);
}

// The placement's position is added to each drawn position, so distances between parts stay the
// same: the chassis drawn at (1, 2) lands at (1 + 12, 2 + 3) = (13, 5).
TEST_F(CarModelTest, ThePlacementMovesEveryBodyAndKeepsItsAngle)
{
    ASSERT_NE(readCar(parse(kCarModel)), nullptr) << m_error;
    const b2Body* chassis = m_car.getBodyByName("carBody");
    EXPECT_FLOAT_EQ(chassis->GetPosition().x, 13.0f);
    EXPECT_FLOAT_EQ(chassis->GetPosition().y, 5.0f);
    EXPECT_FLOAT_EQ(chassis->GetAngle(), 0.5f);
    // 7 rad is the same turn as 7 - 2 pi.
    const b2Body* roof = m_car.getBodyByName("carBodyRoof");
    // 7 - 6.2832 is about 0.7168. The car reader reduces angles by whole turns, which the plain
    // scene reader does not do.
    EXPECT_FLOAT_EQ(roof->GetAngle(), 7.0f - 2.0f * std::numbers::pi_v<float>);
    EXPECT_FLOAT_EQ(roof->GetPosition().y, 6.0f);
    // The last of the 13 bodies has no name or class and still has to move, from (5, 5) to (17,
    // 8).
    const b2Body* unnamed = m_car.getBodyByIndex(12);
    EXPECT_FLOAT_EQ(unnamed->GetPosition().x, 17.0f);
    EXPECT_FLOAT_EQ(unnamed->GetPosition().y, 8.0f);

    // Without a placement body the model stays where it was drawn.
    b2dJsonCar other;
    std::string error;
    ASSERT_NE(other.readCarFromValue(parse(kCarModel), nullptr, &m_scene.world, error), nullptr) << error;
    EXPECT_EQ(other.getBodyByName("carBody")->GetPosition(), b2Vec2(1.0f, 2.0f));
}

// The gear joins bodies 0 and 11, not the ignore body, but it couples joint 6, which hangs on that
// body. Destroying the body takes joint 6 with it, and Box2D would leave the gear pointing at
// freed memory, so the gear has to go first.
TEST_F(CarModelTest, IgnoreBodiesGoWithTheirJoints)
{
    ASSERT_NE(readCar(parse(kCarModel)), nullptr) << m_error;
    // Counts are taken after the read and include the placement body, so the checks below look at
    // differences.
    const int bodies = m_scene.world.GetBodyCount();
    const int joints = m_scene.world.GetJointCount();
    m_car.clearIgnoreBodies();
    EXPECT_EQ(m_scene.world.GetBodyCount(), bodies - 1);
    // The joint on the body and the gear joint that used it.
    EXPECT_EQ(m_scene.world.GetJointCount(), joints - 2);
    EXPECT_EQ(m_car.getBodyByName("ignore"), nullptr);
    // The slot stays empty and later bodies keep their index; if they moved up, index 10 would now
    // return "spoiler".
    EXPECT_EQ(m_car.getBodyByIndex(10), nullptr);
    EXPECT_EQ(m_car.getJointByName("ignoreJoint"), nullptr);
    EXPECT_EQ(m_car.getJointByName("ignoreGear"), nullptr);
    // World and reader can be compared directly because the joints in this world all belong to
    // this car.
    EXPECT_EQ(int(m_car.getJoints().size()), joints - 2);
    EXPECT_EQ(int(m_car.getBodies().size()), 12);
    EXPECT_NE(m_car.getBodyByName("spoiler"), nullptr);
    // Stepping makes the solver visit the remaining joints, where a leftover gear with a dead
    // partner would show.
    for (int step = 0; step < 30; ++step)
    {
        m_scene.world.Step(1.0f / 60.0f, 8, 3);
    }
    EXPECT_TRUE(m_car.getBodyByName("carBody")->GetPosition().IsValid());
}

// The part after "wheel" or "wheelJoint" is carried over unchanged and may be empty, so "wheel"
// pairs with "wheelJoint". Names without the expected prefix give an empty string, even "whee",
// which is shorter than the prefix.
TEST_F(CarModelTest, WheelAndJointNamesPair)
{
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"wheel1", "wheelJoint1"}, {"wheelFront", "wheelJointFront"}, {"wheel", "wheelJoint"}};
    for (const auto& [wheel, joint] : pairs)
    {
        EXPECT_EQ(b2dJsonCar::wheelJointNameOf(wheel), joint);
        EXPECT_EQ(b2dJsonCar::wheelNameOf(joint), wheel);
    }
    EXPECT_EQ(b2dJsonCar::wheelJointNameOf("whee"), "");
    EXPECT_EQ(b2dJsonCar::wheelNameOf("wheel1"), "");
    EXPECT_EQ(b2dJsonCar::wheelNameOf("suspension"), "");
}

// Each case breaks one naming rule in an otherwise good model. The read must then give no car,
// name the culprit, and leave neither bodies nor filled part lists behind.
TEST_F(CarModelTest, ModelsBreakingTheNameRulesGiveNoCar)
{
    struct Case
    {
        const char* what;
        // A plain function pointer, which a lambda converts to as long as it captures nothing.
        void (*change)(Json::Value& model);
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"no carBody", [](Json::Value& m) { m["body"][0]["name"] = "chassis"; }, "0 bodies named \"carBody\""},
        {"two carBody", [](Json::Value& m) { m["body"][11]["name"] = "carBody"; }, "2 bodies named \"carBody\""},
        {"wheel without circle",
         [](Json::Value& m) { m["body"][2]["fixture"] = m["body"][0]["fixture"]; }, "\"wheel1\" has no circle"},
        {"wheel joint renamed", [](Json::Value& m) { m["joint"][1]["name"] = "suspension1"; },
         "no wheel joint \"wheelJoint1\""},
        {"wheel joint on another body", [](Json::Value& m) { m["joint"][2]["bodyB"] = 4; },
         "no wheel joint \"wheelJointFront\""},
        {"wheel joint without its wheel",
         [](Json::Value& m) {
             // A copy, so the original "wheelJoint1" stays valid. The new joint would belong to a
             // wheel named "wheelRear", which the model does not have; it is hung on body 4,
             // "frontwheel".
             Json::Value extra = m["joint"][1];
             extra["name"] = "wheelJointRear";
             extra["bodyB"] = 4;
             m["joint"].append(extra);
         },
         "\"wheelJointRear\" is not named"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh model each time, so that changes from one case do not reach the next.
        Json::Value model = parse(kCarModel);
        c.change(model);
        m_log.clear();
        EXPECT_EQ(readCar(model), nullptr);
        EXPECT_NE(m_error.find(c.reason), std::string::npos) << m_error;
        // The log carries the same message the caller receives.
        EXPECT_TRUE(m_log.saw("b2dJsonCar: no car: " + m_error));
        // Only the placement body is left.
        EXPECT_EQ(m_scene.world.GetBodyCount(), 1);
        EXPECT_EQ(m_scene.world.GetJointCount(), 0);
        EXPECT_TRUE(m_car.getWheels().empty());
        EXPECT_TRUE(m_car.getAttachments().empty());
        EXPECT_EQ(m_car.getStickBody(), nullptr);
    }
}

TEST_F(CarModelTest, ModelFilesAreReadThroughTheDataFiles)
{
    // Enciphered, as the race reads it: car_json/<key>.json lives in decode/<key>.tea.
    writeEnciphered("car_json/testcar.json", kCarModel);
    // The final argument selects the enciphered form: true looks up the deciphered data file,
    // false below reads the file under its own name.
    b2Body* chassis = m_car.readCarFromFile("car_json/testcar.json", m_placement, &m_scene.world, m_error, true);
    ASSERT_NE(chassis, nullptr) << m_error;
    // Drawn at 1 and moved by the placement's 12, as when the model is read from a document.
    EXPECT_FLOAT_EQ(chassis->GetPosition().x, 13.0f);

    // Plain, under its own name.
    testsupport::writeFile(m_dir / "car_json" / "plain.json", kCarModel);
    b2dJsonCar plain;
    EXPECT_NE(plain.readCarFromFile("car_json/plain.json", nullptr, &m_scene.world, m_error, false), nullptr)
        << m_error;

    // A model that is missing gives no car, and says so.
    b2dJsonCar missing;
    // Two cars already stand in this world, so the count is remembered instead of being written as
    // a number.
    const int bodies = m_scene.world.GetBodyCount();
    EXPECT_EQ(missing.readCarFromFile("car_json/nocar.json", m_placement, &m_scene.world, m_error, true), nullptr);
    // The path leads the message, so a log line tells which model failed.
    EXPECT_EQ(m_error, "car_json/nocar.json: the car model is missing or empty");
    EXPECT_TRUE(m_log.saw("b2dJsonCar: no car: car_json/nocar.json: the car model is missing or empty"));
    EXPECT_EQ(m_scene.world.GetBodyCount(), bodies);
    // A plain file stored under the enciphered name is garbage once deciphered.
    testsupport::writeFile(m_dir / "decode" / "garbled.tea", kCarModel);
    EXPECT_EQ(missing.readCarFromFile("car_json/garbled.json", m_placement, &m_scene.world, m_error, true), nullptr);
    // rfind with start 0 can match just at the beginning, so a result of 0 means "starts with";
    // the parser's details after it are left open.
    EXPECT_EQ(m_error.rfind("car_json/garbled.json: not valid JSON", 0), 0u) << m_error;
    EXPECT_EQ(m_scene.world.GetBodyCount(), bodies);
}

