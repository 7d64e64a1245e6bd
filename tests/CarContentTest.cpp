// The cars and sounds that ship: every car of the catalogue has a model the race can build and
// drive, a race and a menu picture that bind the model's bodies, and an icon; every sound the
// game names decodes. Everything is read from the staged resources through the game's readers.

#include "app/SoundPaths.h"
#include "audio/Mp3Decoder.h"
#include "data/GameDataLoader.h"
#include "node/Sprite.h"
#include "platform/FileUtils.h"
#include "render/Image.h"
#include "testing/TestHost.h"
#include "vehicle/CarCCBNode.h"
#include "vehicle/b2dJsonCar.h"
#include "world/Box2dCompat.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

constexpr float kStep = 1.0f / 60.0f;
/// The physics turns a body by at most b2_maxRotation per step: the fastest a wheel can spin.
constexpr float kMaxWheelSpin = b2_maxRotation / kStep;

/// One item of a car's wheel list: "wheel1:yes/no".
struct WheelItem
{
    std::string name;
    bool driveForward = false;
};

std::vector<WheelItem> wheelItems(const std::string& wheelList)
{
    std::vector<WheelItem> items;
    size_t start = 0;
    while (start <= wheelList.size())
    {
        const size_t end = std::min(wheelList.find(';', start), wheelList.size());
        const std::string item = wheelList.substr(start, end - start);
        const size_t colon = item.find(':');
        const std::string flags = colon == std::string::npos ? "" : item.substr(colon + 1);
        items.push_back({item.substr(0, colon), flags.substr(0, flags.find('/')) == "yes"});
        start = end + 1;
    }
    return items;
}

float levelValue(CarProperty property, int level, int column = 0)
{
    const CarLevel_Config* row = GameDataLoader::getInstance()->findLevelConfig(property, level);
    return row ? row->values[static_cast<size_t>(column)] : 0.0f;
}

float circleRadius(const b2Body* wheel)
{
    const b2Fixture* first = wheel->GetFixtureList();
    if (!first || first->GetType() != b2Shape::e_circle)
    {
        return 0.0f;
    }
    return first->GetShape()->m_radius;
}

bool touching(b2World& world, const b2Body* a, const b2Body* b)
{
    for (b2Contact* contact = world.GetContactList(); contact; contact = contact->GetNext())
    {
        const b2Body* x = contact->GetFixtureA()->GetBody();
        const b2Body* y = contact->GetFixtureB()->GetBody();
        if (contact->IsTouching() && ((x == a && y == b) || (x == b && y == a)))
        {
            return true;
        }
    }
    return false;
}

/// The lowest and highest end of the ranges the garage allows.
enum class Tuning
{
    Lowest,
    Highest
};

/// One car model in a world of its own on flat ground, set up the way the race sets up the
/// hero car: the collision groups, the wheels' grip and springs from the catalogue's tables
/// at the chosen levels, and the motor rule while accelerating. The weight factor scales
/// chassis and wheels alike, and the springs follow the masses, so it is left out.
class CarRig
{
public:
    CarRig(const CarInfo_Config& car, Tuning tuning) : m_car(car)
    {
        m_world = Box2dCompat::makeRaceWorld(1.0f);
        const std::string file = "car_json/" + car.carKey + ".json";
        m_chassis = m_model.readCarFromFile(file, nullptr, m_world.get(), m_error, true);
        if (!m_chassis)
        {
            return;
        }
        m_model.clearIgnoreBodies();
        auto level = [&](CarProperty p)
        { return tuning == Tuning::Lowest ? car.range(p).min : car.range(p).max; };
        m_topSpeed = levelValue(CarProperty::Engine, level(CarProperty::Engine));
        m_grip = levelValue(CarProperty::Tire, level(CarProperty::Tire));
        m_fourWheelDrive = levelValue(CarProperty::FourWD, car.range(CarProperty::FourWD).min);
        const int suspension = level(CarProperty::Suspension);
        const float damping = car.suspensionFactorA * levelValue(CarProperty::Suspension, suspension, 0);
        const float frequency = car.suspensionFactorB * levelValue(CarProperty::Suspension, suspension, 1);

        setFilters();
        float lowest = 1e9f;
        m_mass = m_chassis->GetMass();
        for (const auto& [name, wheel] : m_model.getWheels())
        {
            m_mass += wheel->GetMass();
            lowest = std::min(lowest, wheel->GetPosition().y - circleRadius(wheel));
            for (b2Fixture* f = wheel->GetFixtureList(); f; f = f->GetNext())
            {
                f->SetFriction(m_grip);
            }
        }
        for (const auto& [name, joint] : m_model.getWheelJoints())
        {
            Box2dCompat::setWheelSpring(joint, frequency, damping);
        }
        makeGround(lowest - 0.005f);
        for (const WheelItem& item : wheelItems(car.wheelSpec))
        {
            m_drivesForward[item.name] = item.driveForward;
        }
    }

    bool built() const { return m_chassis != nullptr; }
    const std::string& error() const { return m_error; }
    b2World& world() { return *m_world; }
    b2dJsonCar& model() { return m_model; }
    b2Body* chassis() const { return m_chassis; }
    b2Body* ground() const { return m_ground; }
    float topSpeed() const { return m_topSpeed; }

    /// One fixed step, accelerating or not, as the hero car drives: motors on towards the
    /// top speed with the catalogue's torque, and the motors' reaction torque fed back into
    /// the chassis by the car's factor.
    void step(bool accelerate)
    {
        const float speed = m_chassis->GetLinearVelocity().Length();
        for (const auto& [name, joint] : m_model.getWheelJoints())
        {
            const std::string wheel = b2dJsonCar::wheelNameOf(name);
            const float radius = circleRadius(m_model.getWheels().find(wheel)->second);
            const float factor = m_drivesForward[wheel] ? 2.0f : 2.0f * m_fourWheelDrive;
            joint->EnableMotor(accelerate && speed <= m_topSpeed);
            joint->SetMotorSpeed(-m_topSpeed / radius);
            joint->SetMaxMotorTorque(factor * std::fabs(m_mass * -10.0f * m_grip * radius));
        }
        m_world->Step(kStep, 8, 3);
        for (const auto& [name, joint] : m_model.getWheelJoints())
        {
            m_chassis->ApplyTorque(joint->GetReactionTorque(1.0f / kStep) * m_car.airTorqueFactor, true);
        }
    }

    /// Whether the driver's head (the crash sensor), a chassis body or every wheel touches the ground.
    bool driverTouchesGround() { return touching(*m_world, m_model.getStickBody(), m_ground); }
    bool chassisTouchesGround()
    {
        return std::any_of(m_model.getCarBodies().begin(), m_model.getCarBodies().end(),
                           [&](b2Body* body) { return touching(*m_world, body, m_ground); });
    }
    bool wheelsOnGround()
    {
        return std::all_of(m_model.getWheels().begin(), m_model.getWheels().end(),
                           [&](const auto& entry) { return touching(*m_world, entry.second, m_ground); });
    }

private:
    /// The race's rule: car parts never collide with one another, the driver touches only
    /// the ground.
    void setFilters()
    {
        auto regroup = [](b2Body* body, int16 group, bool driver)
        {
            for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
            {
                b2Filter filter = f->GetFilterData();
                filter.groupIndex = group;
                if (driver)
                {
                    filter.categoryBits = 0x0100;
                    filter.maskBits = 0x0001;
                }
                f->SetFilterData(filter);
            }
        };
        for (b2Body* body : m_model.getCarBodies())
        {
            regroup(body, -2, false);
        }
        for (const auto& [name, wheel] : m_model.getWheels())
        {
            regroup(wheel, -2, false);
        }
        for (b2Body* body : m_model.getAttachments())
        {
            const bool collidesWithOthers =
                m_model.getBodyName(body).find("attachment100") != std::string::npos;
            regroup(body, collidesWithOthers ? 3 : -2, false);
        }
        for (b2Body* body : m_model.getDriverParts())
        {
            regroup(body, -2, true);
        }
    }

    /// A long flat road like the level's ground edges.
    void makeGround(float y)
    {
        b2BodyDef def;
        m_ground = m_world->CreateBody(&def);
        b2EdgeShape edge;
        Box2dCompat::setEdge(edge, b2Vec2(-100.0f, y), b2Vec2(1000.0f, y));
        b2FixtureDef fixture;
        fixture.shape = &edge;
        fixture.friction = 1.0f;
        fixture.filter.categoryBits = 0x0001;
        fixture.filter.maskBits = 0xFFFF;
        fixture.filter.groupIndex = -1;
        m_ground->CreateFixture(&fixture);
    }

    const CarInfo_Config& m_car;
    std::unique_ptr<b2World> m_world;
    b2dJsonCar m_model;
    std::string m_error;
    b2Body* m_chassis = nullptr;
    b2Body* m_ground = nullptr;
    float m_topSpeed = 0.0f;
    float m_grip = 0.0f;
    float m_fourWheelDrive = 0.0f;
    float m_mass = 0.0f;
    std::map<std::string, bool> m_drivesForward;
};

} // namespace

/// The catalogue and the staged content, read as the game reads them.
class CarContentTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(GameDataLoader::getInstance()->init()) << "car table"; }

    static const std::vector<CarInfo_Config>& cars() { return GameDataLoader::getInstance()->getAllCars(); }

    eng::TestHost m_host;
    testsupport::ScopedSearchPaths m_searchPaths{{SB_TEST_RESOURCES}};
};

TEST_F(CarContentTest, EveryCarHasAModelWithThePartsTheRaceUses)
{
    ASSERT_FALSE(cars().empty());
    for (const CarInfo_Config& car : cars())
    {
        SCOPED_TRACE(car.carKey);
        std::unique_ptr<b2World> world = Box2dCompat::makeRaceWorld(1.0f);
        b2BodyDef markerDef;
        markerDef.position.Set(12.0f, 3.0f);
        b2Body* marker = world->CreateBody(&markerDef);
        b2dJsonCar model;
        std::string error;
        b2Body* chassis =
            model.readCarFromFile("car_json/" + car.carKey + ".json", marker, world.get(), error, true);
        ASSERT_NE(chassis, nullptr) << error;
        EXPECT_EQ(chassis->GetType(), b2_dynamicBody);
        EXPECT_GT(chassis->GetMass(), 0.0f);

        // The wheel list and the model's wheels are the same set, each wheel a circle on its
        // own wheel joint to the chassis, light enough for the chassis to ride on it.
        const std::vector<WheelItem> items = wheelItems(car.wheelSpec);
        std::set<std::string> listed;
        for (const WheelItem& item : items)
        {
            listed.insert(item.name);
            ASSERT_EQ(model.getWheels().count(item.name), 1u) << item.name;
            const b2Body* wheel = model.getWheels().at(item.name);
            const float radius = circleRadius(wheel);
            EXPECT_GE(radius, 0.25f) << item.name;
            EXPECT_LE(radius, 0.8f) << item.name;
            EXPECT_GT(wheel->GetMass(), 0.0f) << item.name;
            EXPECT_LT(wheel->GetMass(), chassis->GetMass()) << item.name;
            const auto joint = model.getWheelJoints().find(b2dJsonCar::wheelJointNameOf(item.name));
            ASSERT_NE(joint, model.getWheelJoints().end()) << item.name;
            EXPECT_EQ(joint->second->GetBodyA(), chassis) << item.name;
            EXPECT_EQ(joint->second->GetBodyB(), wheel) << item.name;
            // The motor must be able to reach the top speed the garage sells: the physics
            // caps how fast a wheel of this radius may turn.
            const float topSpeed = levelValue(CarProperty::Engine, car.range(CarProperty::Engine).max);
            EXPECT_LT(topSpeed / radius, kMaxWheelSpin) << item.name << " at " << topSpeed << " m/s";
        }
        std::set<std::string> modelled;
        for (const auto& [name, wheel] : model.getWheels())
        {
            modelled.insert(name);
        }
        EXPECT_EQ(modelled, listed);
        ASSERT_EQ(
            std::count_if(items.begin(), items.end(), [](const WheelItem& i) { return i.name == "wheel1"; }),
            1);

        // The driver: the head on its weld, carried in the driver parts.
        b2Body* stick = model.getStickBody();
        ASSERT_NE(stick, nullptr);
        ASSERT_NE(model.getStickJoint(), nullptr);
        EXPECT_EQ(model.getStickJoint()->GetType(), e_weldJoint);
        EXPECT_TRUE(model.getStickJoint()->GetBodyA() == stick || model.getStickJoint()->GetBodyB() == stick);
        const auto& driver = model.getDriverParts();
        EXPECT_NE(std::find(driver.begin(), driver.end(), stick), driver.end());
        EXPECT_TRUE(std::any_of(driver.begin(), driver.end(),
                                [&](b2Body* b)
                                { return model.getBodyName(b).find("human") != std::string::npos; }));

        // Placed at the marker, angle 0.
        EXPECT_NEAR(chassis->GetPosition().x, 12.0f, 1e-4f);
        EXPECT_NEAR(chassis->GetPosition().y, 3.0f, 1e-4f);
        EXPECT_FLOAT_EQ(chassis->GetAngle(), 0.0f);
    }
}

TEST_F(CarContentTest, EveryCarRestsOnFlatGroundOnItsWheels)
{
    for (const CarInfo_Config& car : cars())
    {
        for (Tuning tuning : {Tuning::Lowest, Tuning::Highest})
        {
            SCOPED_TRACE(car.carKey + (tuning == Tuning::Lowest ? " lowest levels" : " highest levels"));
            CarRig rig(car, tuning);
            ASSERT_TRUE(rig.built()) << rig.error();
            const float startY = rig.chassis()->GetPosition().y;
            bool driverTouched = false;
            bool chassisTouched = false;
            for (int i = 0; i < 180; ++i)
            {
                rig.step(false);
                driverTouched = driverTouched || rig.driverTouchesGround();
                chassisTouched = chassisTouched || rig.chassisTouchesGround();
            }
            EXPECT_FALSE(driverTouched);
            EXPECT_FALSE(chassisTouched);
            EXPECT_TRUE(rig.wheelsOnGround());
            EXPECT_NEAR(rig.chassis()->GetAngle(), 0.0f, 0.05f);
            // Settled on its springs, not sagging onto the wheels.
            EXPECT_LT(std::fabs(rig.chassis()->GetPosition().y - startY), 0.15f);
            EXPECT_LT(rig.chassis()->GetLinearVelocity().Length(), 0.05f);
        }
    }
}

TEST_F(CarContentTest, EveryCarAcceleratesAtFullThrottleWithoutFlipping)
{
    for (const CarInfo_Config& car : cars())
    {
        for (Tuning tuning : {Tuning::Lowest, Tuning::Highest})
        {
            SCOPED_TRACE(car.carKey + (tuning == Tuning::Lowest ? " lowest levels" : " highest levels"));
            CarRig rig(car, tuning);
            ASSERT_TRUE(rig.built()) << rig.error();
            for (int i = 0; i < 60; ++i)
            {
                rig.step(false);
            }
            const float startX = rig.chassis()->GetPosition().x;
            float steepest = 0.0f;
            bool driverTouched = false;
            for (int i = 0; i < 300; ++i)
            {
                rig.step(true);
                steepest = std::max(steepest, std::fabs(rig.chassis()->GetAngle()));
                driverTouched = driverTouched || rig.driverTouchesGround();
            }
            EXPECT_FALSE(driverTouched);
            EXPECT_LT(steepest, 0.6f) << "rad";
            // Five seconds of throttle on the flat come near the top speed.
            EXPECT_GT(rig.chassis()->GetLinearVelocity().x, 0.6f * rig.topSpeed());
            EXPECT_GT(rig.chassis()->GetPosition().x - startX, 5.0f);
        }
    }
}

TEST_F(CarContentTest, PicturesBindTheModelsBodiesAtTheirRestPose)
{
    for (const CarInfo_Config& car : cars())
    {
        SCOPED_TRACE(car.carKey);
        std::unique_ptr<b2World> world = Box2dCompat::makeRaceWorld(1.0f);
        b2dJsonCar model;
        std::string error;
        b2Body* chassis =
            model.readCarFromFile("car_json/" + car.carKey + ".json", nullptr, world.get(), error, true);
        ASSERT_NE(chassis, nullptr) << error;

        CarCCBNode* race = CarCCBNode::node(car.ghostSceneFile);
        CarCCBNode* menu = CarCCBNode::node(car.sceneFile);
        ASSERT_NE(race, nullptr) << car.ghostSceneFile;
        ASSERT_NE(menu, nullptr) << car.sceneFile;
        std::vector<std::string> needed = {"carBody", "stick"};
        for (const auto& [name, wheel] : model.getWheels())
        {
            needed.push_back(name);
        }
        for (const std::string& name : needed)
        {
            EXPECT_NE(race->getPart(name), nullptr) << name;
        }
        for (const auto& [name, part] : race->getParts())
        {
            // A part no body moves would hang where the file put it.
            const b2Body* body = model.getBodyByName(name);
            ASSERT_NE(body, nullptr) << name;
            const b2Vec2 rest = body->GetPosition() - chassis->GetPosition();
            EXPECT_NEAR(part->getPosition().x, rest.x * kPTMRatio, 0.5f) << name;
            EXPECT_NEAR(part->getPosition().y, rest.y * kPTMRatio, 0.5f) << name;
            auto* sprite = dynamic_cast<eng::Sprite*>(part.get());
            ASSERT_NE(sprite, nullptr) << name;
            EXPECT_NE(sprite->getTexture(), nullptr) << name;
            // The menus show the same parts, idling.
            auto* shown = dynamic_cast<eng::Sprite*>(menu->getPart(name));
            ASSERT_NE(shown, nullptr) << name;
            EXPECT_NE(shown->getTexture(), nullptr) << name;
        }
        EXPECT_EQ(menu->getParts().size(), race->getParts().size());
        ASSERT_NE(menu->getAnimationManager(), nullptr);
        EXPECT_FALSE(menu->getAnimationManager()->getAutoPlayTimelineName().empty());
        EXPECT_GT(menu->getContentSize().width, 0.0f);
    }
}

TEST_F(CarContentTest, EveryCarHasAnIcon)
{
    for (const CarInfo_Config& car : cars())
    {
        SCOPED_TRACE(car.iconFile);
        const std::vector<uint8_t> data = eng::FileUtils::getInstance()->getFileData(car.iconFile);
        ASSERT_FALSE(data.empty());
        std::vector<uint8_t> rgba;
        int width = 0;
        int height = 0;
        ASSERT_TRUE(eng::decodeImage(data.data(), data.size(), rgba, width, height));
        EXPECT_EQ(width, 96);
        EXPECT_EQ(height, 64);
        size_t opaque = 0;
        for (size_t i = 3; i < rgba.size(); i += 4)
        {
            opaque += rgba[i] > 200 ? 1 : 0;
        }
        EXPECT_GT(opaque, rgba.size() / 4 / 5) << "mostly blank";
    }
}

TEST(SoundContent, EverySoundOfTheTableDecodes)
{
    testsupport::ScopedSearchPaths searchPaths{{SB_TEST_RESOURCES}};
    struct Case
    {
        const char* path;
        double minSeconds;
        double maxSeconds;
    };
    std::vector<Case> cases = {{SoundPaths::kEngineMotor, 0.3, 3.0}};
    for (const char* music : SoundPaths::kBackgroundMusics)
    {
        cases.push_back({music, 20.0, 40.0});
    }
    for (const char* effect : SoundPaths::kEffects)
    {
        cases.push_back({effect, 0.03, 3.0});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const eng::PcmData pcm = eng::Mp3Decoder::decodeFile(c.path);
        ASSERT_FALSE(pcm.empty());
        EXPECT_EQ(pcm.channels, 1);
        EXPECT_EQ(pcm.sampleRate, 22050);
        EXPECT_GE(pcm.durationSeconds(), c.minSeconds);
        EXPECT_LE(pcm.durationSeconds(), c.maxSeconds);
        const auto peak = std::max_element(pcm.samples.begin(), pcm.samples.end(),
                                           [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); });
        EXPECT_GT(std::abs(*peak), 8000) << "too quiet";
    }
}

TEST(SoundContent, EngineLoopJoinsWithoutAClick)
{
    // The loop is re-pitched and repeated endlessly: the step from its last sample back to
    // its first must be no larger than the steps inside it.
    testsupport::ScopedSearchPaths searchPaths{{SB_TEST_RESOURCES}};
    const eng::PcmData pcm = eng::Mp3Decoder::decodeFile(SoundPaths::kEngineMotor);
    ASSERT_GT(pcm.samples.size(), 100u);
    int largestStep = 0;
    for (size_t i = 1; i < pcm.samples.size(); ++i)
    {
        largestStep = std::max(largestStep, std::abs(pcm.samples[i] - pcm.samples[i - 1]));
    }
    EXPECT_LE(std::abs(pcm.samples.front() - pcm.samples.back()), largestStep);
    EXPECT_GT(largestStep, 0);
}
