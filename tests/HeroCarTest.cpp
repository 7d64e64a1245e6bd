// The player's car built from the shipped model "newcar4" and the real catalogue, in a real
// race world on flat ground, driven through a small stand-in for the race scene.

#include "app/MotorAudioHelper.h"
#include "app/SoundPaths.h"
#include "base/RefPtr.h"
#include "data/GameDataLoader.h"
#include "data/MapInfo.h"
#include "node/ParticleEmitter.h"
#include "platform/SettingsStore.h"
#include "save/DBHandler.h"
#include "testing/TestHost.h"
#include "vehicle/CarCCBNode.h"
#include "vehicle/HeroCar.h"
#include "vehicle/StickNode.h"
#include "vehicle/WheelNode.h"
#include "vehicle/b2dJsonCar.h"
#include "world/Box2dCompat.h"
#include "world/GameNode.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace
{

constexpr float kFrame = 1.0f / 60.0f;
constexpr const char* kCarKey = "newcar4";

/// The race as the car sees it: a real world and world layer (GameNode::createEmpty), the
/// state, command and flags set by the test, and the calls the car makes counted. The end
/// calls put the race into its ending state as the race scene does.
class FakeRace : public HeroCarRace
{
public:
    // createEmpty gives a real world and layer without loading a map, so the car's bodies and
    // joints behave as in a race while the test decides everything else.
    FakeRace() : m_game(GameNode::createEmpty()) {}

    b2World* getWorld() const override { return m_game->getWorld(); }
    eng::Layer* getWorldLayer() const override { return m_game->getWorldLayer(); }
    void removeB2Body(b2Body* body) override { m_game->removeB2Body(body); }
    int getRaceState() const override { return state; }
    int getCurrentCommand() const override { return command; }
    bool isCountingDown() const override { return countingDown; }
    bool isGuideShowing() const override { return false; }
    int getMapType() const override { return mapTypeCode(MAPTYPE::Endless); }
    // Cars here are built at x = 20, already beyond this value, and the tests still expect an
    // endless race to keep running.
    float getEndPositionX() const override { return 1.0f; }
    bool getPVPFlag() const override { return false; }
    void setHeadHitFlag(bool hit) override { headHit = hit; }
    // The count goes up on each call and nothing blocks a second one, so a test that expects
    // exactly 1 proves that the car itself reports its death once.
    void carDie() override
    {
        ++dieCalls;
        state = kRaceEnding;
    }
    void carOutOfGas() override
    {
        ++outOfGasCalls;
        state = kRaceEnding;
    }
    void EndNodeTouchedByHero() override { state = kRaceEnding; }

    GameNode* game() const { return m_game.get(); }

    // The tests write these values directly and the car reads them through the getters, so a
    // change takes effect with the next frame().
    int state = kRaceRunning;
    int command = kCommandNone;
    bool countingDown = false;
    bool headHit = false;
    int dieCalls = 0;
    int outOfGasCalls = 0;

private:
    // Keeps the world and its layer alive as long as the race object. The ground, the markers and
    // the car all live in this one world.
    eng::RefPtr<GameNode> m_game;
};

/// Level ground: the car's wheels stand on it, the driver's head crashes on it.
class FlatGround : public BodyNode
{
public:
    int getBodyNodeType() const override { return kBodyNodeGround; }
};

} // namespace

// Gives each test a fresh race, level ground and an open database. A test saves a car, builds it
// from the saved id, sets the command in m_race and advances with frame() or run(); nothing moves
// between those calls, so values read after a frame stay put until the next one.
class HeroCarTest : public ::testing::Test
{
protected:
    // A failed assertion here returns at once and the test body is skipped, so no test runs with
    // an empty catalogue or a closed database.
    void SetUp() override
    {
        ASSERT_TRUE(GameDataLoader::getInstance()->init());
        ASSERT_TRUE(db()->initWithFile(m_host.getWritablePath() + DBHandler::kFileName, ""));
        makeGround();
    }
    // The test's own reference and those of the release pool go before the database closes, so a
    // destructor that runs during the drain still finds it open.
    void TearDown() override
    {
        m_car = nullptr;
        eng::ReleasePool::getInstance()->drain();
        db()->close();
    }

    static DBHandler* db() { return DBHandler::getInstance(); }

    /// A saved newcar4 with every upgradable property at `level` (the fixed ones at their start).
    int saveCar(int level, const std::string& key = kCarKey)
    {
        // Starting from the minimum leaves the properties outside the loop at their start values.
        CarInfo_DB car = DBHandler::newCarAtMinimum(key);
        // The loop casts the codes 0 to kUpgradablePropertyCount - 1, so the upgradable properties
        // must hold the lowest codes of CarProperty without a gap.
        for (int code = 0; code < kUpgradablePropertyCount; ++code)
            car.setLevel(static_cast<CarProperty>(code), level);
        EXPECT_TRUE(db()->updateCar(car));
        return car.id;
    }

    // A default b2BodyDef describes a static body at the origin, so the edge lies at y = 0 from x
    // = -100 m to 2000 m and does not give way under the car. The node wrapped around the body is
    // what marks it as ground in a contact.
    void makeGround()
    {
        b2BodyDef def;
        b2Body* body = world()->CreateBody(&def);
        b2EdgeShape edge;
        Box2dCompat::setEdge(edge, b2Vec2(-100.0f, 0.0f), b2Vec2(2000.0f, 0.0f));
        b2FixtureDef fixture;
        fixture.shape = &edge;
        // With Box2D's default mixing, the square root of the product, a tyre of 0.813 on this
        // ground gives a contact friction of about 0.90.
        fixture.friction = 1.0f;
        // Box2D clones the shape here, so the local edge may go out of scope afterwards.
        body->CreateFixture(&fixture);
        // The node is created autoreleased; this reference keeps it alive beyond the next drain of
        // the pool.
        m_ground = eng::createAutoreleased<FlatGround>();
        m_ground->initWithBody(body, m_race.game());
    }

    /// Builds the saved car at a marker at (x, y) m.
    HeroCar* build(int savedCarId, float x = 20.0f, float y = 1.0f)
    {
        // The car takes its place in the world from this body, which serves no purpose once the
        // car is built.
        b2BodyDef def;
        def.position.Set(x, y);
        b2Body* marker = world()->CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(0.1f, 0.1f);
        marker->CreateFixture(&box, 1.0f);
        HeroCar* car = HeroCar::create(savedCarId);
        const bool built = car->initWithRace(marker, &m_race);
        // Removal is queued during the build and carried out here. It comes before the result is
        // checked so that the marker also leaves the world when the build fails.
        m_race.game()->removeB2Bodies();
        // m_car is left as it was on failure, so a test must check the result before it calls
        // frame(), which uses m_car unchecked.
        if (!built)
            return nullptr;
        m_car = car;
        m_race.getWorldLayer()->addChild(car);
        return car;
    }

    /// One race frame: the world's steps, the car, then the removals and the sprite sync.
    void frame()
    {
        // The world stands still in other race states, while the car is still updated. The ending
        // state is stepped too, so a crashed or empty car goes on moving.
        if (m_race.state == HeroCarRace::kRaceRunning || m_race.state == HeroCarRace::kRaceEnding)
            world()->Step(kFrame, GameNode::kVelocityIterations, GameNode::kPositionIterations);
        // The order matters: the car reads the positions the step has just produced, bodies are
        // destroyed only outside the step because Box2D locks the world during it, and the sprites
        // are synced last, when the dead bodies are gone.
        m_car->update(kFrame);
        m_race.game()->removeB2Bodies();
        m_race.game()->updateSprites();
    }
    void run(float seconds)
    {
        // Rounding guards against a quotient just under a whole number: 59.999 gives 60 frames,
        // where a plain cast would give 59.
        for (int i = 0; i < static_cast<int>(std::lround(seconds / kFrame)); ++i)
            frame();
    }
    /// Lets the car settle on its wheels without a command.
    void settle() { run(1.0f); }

    b2World* world() { return m_race.getWorld(); }
    b2Body* chassis() const { return m_car->getBody(); }
    b2WheelJoint* joint(const std::string& name) const
    {
        // at() throws for a name the model does not have, so a wrong name ends the test instead of
        // yielding a null joint.
        return m_car->getModel()->getWheelJoints().at(name);
    }

    eng::TestHost m_host;
    testsupport::ScopedSearchPaths m_searchPaths{{SB_TEST_RESOURCES}};
    // Declared before m_ground and m_car, so it is destroyed after them and their references are
    // released while the world still exists.
    FakeRace m_race;
    eng::RefPtr<FlatGround> m_ground;
    eng::RefPtr<HeroCar> m_car;
};

TEST_F(HeroCarTest, TuningFollowsTheLevelTablesForTheSavedLevels)
{
    // newcar4's table rows (CarData.csv): every factor of the car is 1 but the reaction
    // torque (0.45); down force, weight and four-wheel drive stay at 20, 55 and 1.
    struct Case
    {
        // Speeds and forces are in the units of the car, but maxSpin and spinAcceleration are in
        // degrees and are divided by 57.3 before comparison: 76.97 becomes about 1.343 rad/s.
        int level;
        float fuel, topSpeed, grip, damping, frequency, maxSpin, spinAcceleration, minAirTime, airGravity;
    };
    const Case cases[] = {
        {8, 26.0f, 10.404f, 0.813f, 0.242f, 2.889f, 76.97f, 117.576f, 0.565f, 1.057f},
        {20, 35.0f, 14.525f, 1.007f, 0.315f, 3.556f, 106.061f, 164.848f, 0.504f, 1.154f},
    };
    // The untuned masses of the model.
    std::unique_ptr<b2World> plain = Box2dCompat::makeRaceWorld(1.0f);
    // The model is read a second time into a world of its own, so its masses are free of tuning
    // and its bodies do not mix with those of the race.
    b2dJsonCar model;
    std::string error;
    b2Body* plainChassis = model.readCarFromFile("car_json/newcar4.json", nullptr, plain.get(), error, true);
    ASSERT_NE(plainChassis, nullptr) << error;
    const float plainMass = plainChassis->GetMass() + model.getWheels().at("wheel1")->GetMass() +
                            model.getWheels().at("wheel2")->GetMass();
    const float radius = WheelNode::circleRadiusOf(model.getWheels().at("wheel1"));

    // The second pass builds its car at the same spot as the first. That does no harm because this
    // test never steps the world, so the two cars cannot push each other.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        HeroCar* car = build(saveCar(c.level), 20.0f, 3.0f);
        ASSERT_NE(car, nullptr);
        // Tuning scales the whole car evenly: the total and the main body are both expected 4 %
        // above the model. The down force and the motor torque below are derived from this scaled
        // mass.
        const float mass = plainMass * 1.04f;
        EXPECT_NEAR(car->getTotalMass(), mass, 1e-3f);
        EXPECT_NEAR(chassis()->GetMass(), plainChassis->GetMass() * 1.04f, 1e-4f);
        EXPECT_FLOAT_EQ(car->getFuelCapacity(), c.fuel);
        EXPECT_FLOAT_EQ(car->getFuel(), c.fuel);
        EXPECT_NEAR(car->getMaxSpinRate(), c.maxSpin / 57.3f, 1e-5f);
        EXPECT_NEAR(car->getSpinAcceleration(), c.spinAcceleration / 57.3f, 1e-5f);
        EXPECT_NEAR(car->getMinAirTime(), c.minAirTime, 1e-6f);
        EXPECT_NEAR(car->getAirGravityScale(), c.airGravity, 1e-6f);
        EXPECT_NEAR(car->getDownForce(), 1.9f * mass, 1e-3f);
        EXPECT_NEAR(car->getDownForceAirTimeLimit(), 0.29f, 1e-6f);
        EXPECT_FLOAT_EQ(car->getFourWheelDriveFactor(), 0.0f);
        EXPECT_NEAR(car->getReactionTorqueFactor(), 0.45f, 1e-6f);

        ASSERT_EQ(car->getWheelParams().size(), 2u);
        // Both wheels share grip, suspension and speed; they differ only in the drive flags, which
        // make wheel1 the driven one in both directions.
        for (const auto& [name, drives] : std::map<std::string, bool>{{"wheel1", true}, {"wheel2", false}})
        {
            SCOPED_TRACE(name);
            const WheelPhysicsParam& p = car->getWheelParams().at(name);
            EXPECT_NEAR(p.friction, c.grip, 1e-6f);
            EXPECT_NEAR(p.dampingRatio, c.damping, 1e-6f);
            EXPECT_NEAR(p.frequency, c.frequency, 1e-6f);
            EXPECT_NEAR(p.radius, radius, 1e-6f);
            // The table holds a road speed and the joint needs an angular one, so it is divided by
            // the radius: a wheel of 0.4 m would need 10.404 / 0.4 = 26.01 rad/s.
            EXPECT_NEAR(p.motorSpeed, c.topSpeed / radius, 1e-3f);
            // This is a friction force times its lever arm: mass times 10 times grip, acting at
            // the wheel's radius. A better grip therefore raises the usable torque as well.
            EXPECT_NEAR(p.maxMotorTorque, mass * 10.0f * c.grip * radius, 1e-3f);
            EXPECT_EQ(p.driveForward, drives);
            EXPECT_EQ(p.driveBackward, drives);
            const b2Body* wheel = car->getWheelNode(name)->getBody();
            // The grip must also reach the fixture, since that is the value Box2D uses in a
            // contact; the parameter alone would change nothing.
            EXPECT_NEAR(wheel->GetFixtureList()->GetFriction(), c.grip, 1e-6f);
        }
        // Placed on the marker; the driver touches only the ground.
        EXPECT_NEAR(chassis()->GetPosition().x, 20.0f, 1e-4f);
        EXPECT_NEAR(chassis()->GetPosition().y, 3.0f, 1e-4f);
        const b2Filter head = car->getStickNode()->getBody()->GetFixtureList()->GetFilterData();
        // Two fixtures of the same negative group never collide in Box2D, whatever their bits, so
        // the head at -2 passes through its own car. Against other groups the bits decide, and the
        // mask 0x0001 admits only that one category.
        EXPECT_EQ(head.categoryBits, 0x0100);
        EXPECT_EQ(head.maskBits, 0x0001);
        EXPECT_EQ(head.groupIndex, -2);
        EXPECT_EQ(chassis()->GetFixtureList()->GetFilterData().groupIndex, -2);
        ASSERT_NE(car->getCarPicture(), nullptr);
        EXPECT_NE(car->getCarPicture()->getPart("carBody"), nullptr);
    }
}

TEST_F(HeroCarTest, ACarThatCannotBeBuiltFailsWithALogLine)
{
    // A saved car whose model file is missing, and the race scene that is not a car's race.
    ASSERT_TRUE(GameDataLoader::getInstance()->initFromLines(
        {"#CARS,star,wheels,airTorqueFactor,suspensionFactorB,suspensionFactorA,rotation,engine,tire,suspension,power,"
         "downForce,weightFactor,4wd,booster,gravityScale,price,sceneFile,shopLevel/driveLevel,boothStyle,sound,"
         "boothText/detailText,drawWeight,inShop,midAirFactor",
         "nomodel/No Model,1,wheel1:yes/yes,0.45,1,1,1/2,1/2,1/2,1/2,1/2,1/2,1/2,1/1,1/1,1/2,coin:500,"
         "car/nomodel.ccbi,1/1,1,motor_small.mp3,a/b,,1,1"}));
    // The key is in the catalogue and the car is saved, so the build gets as far as the model file
    // before it fails.
    const int id = saveCar(1, "nomodel");
    // Counted before build() creates its marker, so a marker or half-built body left behind would
    // show up as a difference.
    const size_t bodies = static_cast<size_t>(world()->GetBodyCount());
    {
        // The capture ends with this block, so the one further down starts without these lines.
        testsupport::LogCapture log;
        EXPECT_EQ(build(id), nullptr);
        EXPECT_TRUE(log.saw("cannot build the car 'nomodel'")) << testing::PrintToString(log.lines());
    }
    EXPECT_EQ(static_cast<size_t>(world()->GetBodyCount()), bodies) << "the marker is removed, nothing added";

    b2BodyDef def;
    // This entry takes a plain GameNode, which offers none of the race calls the car depends on,
    // so it has to refuse.
    HeroCar* car = HeroCar::create(id);
    testsupport::LogCapture log;
    EXPECT_FALSE(car->initWithBody(world()->CreateBody(&def), m_race.game()));
    EXPECT_TRUE(log.saw("cannot drive a car"));
}

// Fuel burns at one unit per second, so the 26 units of level 8 last 26 s. The run lengths below
// are chosen around that.
TEST_F(HeroCarTest, FuelBurnsOnlyWhileDrivableAndRunsOutOnce)
{
    HeroCar* car = build(saveCar(8));
    ASSERT_NE(car, nullptr);
    m_race.countingDown = true;
    run(2.0f);
    EXPECT_FLOAT_EQ(car->getFuel(), 26.0f) << "no burning during the countdown";

    m_race.countingDown = false;
    // 13 s use 13 of 26 units. The tolerance of 0.2 % is about 0.05 units, or three frames of
    // burning.
    run(13.0f);
    EXPECT_NEAR(car->getFuelPercent(), 50.0f, 0.2f);
    // The result tells whether the tank is full afterwards: 13 + 5 = 18 stays below 26 and gives
    // false, while 100 more is cut to 26 and gives true.
    EXPECT_FALSE(car->addFuel(5.0f));
    EXPECT_TRUE(car->addFuel(100.0f)) << "more than fits";
    EXPECT_FLOAT_EQ(car->getFuel(), 26.0f);

    // The tank was just filled, so about 0.1 units remain after this run, and the 12 frames that
    // follow cross zero with some frames to spare on both sides.
    run(25.9f);
    EXPECT_EQ(m_race.outOfGasCalls, 0);
    run(0.2f);
    EXPECT_EQ(m_race.outOfGasCalls, 1);
    EXPECT_FLOAT_EQ(car->getFuel(), 0.0f);
    EXPECT_EQ(m_race.state, HeroCarRace::kRaceEnding);
    // The car is still updated in the ending state with an empty tank, which is where a repeated
    // report would come from.
    run(1.0f);
    EXPECT_EQ(m_race.outOfGasCalls, 1);
    EXPECT_EQ(m_race.dieCalls, 0);
}

TEST_F(HeroCarTest, AccelerateDrivesBrakeStopsThenReverses)
{
    HeroCar* car = build(saveCar(20));
    ASSERT_NE(car, nullptr);
    settle();
    const float startX = chassis()->GetPosition().x;
    // These are the tuned base values. The joints receive them with a sign and a factor that
    // depend on the command.
    const WheelPhysicsParam& rear = car->getWheelParams().at("wheel1");
    const WheelPhysicsParam& front = car->getWheelParams().at("wheel2");

    m_race.command = HeroCarRace::kCommandAccelerate;
    run(4.0f);
    EXPECT_TRUE(car->isAccelerating());
    EXPECT_GT(chassis()->GetLinearVelocity().x, 8.0f);
    EXPECT_GT(chassis()->GetPosition().x - startX, 15.0f);
    // Box2D counts angles anticlockwise, so a wheel rolling towards greater x turns with a
    // negative speed.
    EXPECT_FLOAT_EQ(joint("wheelJoint1")->GetMotorSpeed(), -rear.motorSpeed);
    // Driving doubles the base torque of a driven wheel; braking, checked further down, uses it
    // once.
    EXPECT_FLOAT_EQ(joint("wheelJoint1")->GetMaxMotorTorque(), 2.0f * rear.maxMotorTorque);
    EXPECT_FLOAT_EQ(joint("wheelJoint2")->GetMaxMotorTorque(), 0.0f) << "rear drive, no four-wheel factor";
    EXPECT_GT(car->getRacingDistance(), 15.0f);
    // The trailing wall follows the furthest point in steps: never closer than 30 m.
    const float furthest = chassis()->GetPosition().x;
    // The wall lags by up to kTrailingWallSlack before it moves, so the gap lies between the
    // distance and the distance plus the slack. The 0.5 m on either side is tolerance.
    const float wallBehind = furthest - car->getTrailingWall()->GetPosition().x;
    EXPECT_GE(wallBehind, HeroCar::kTrailingWallDistance - 0.5f);
    EXPECT_LE(wallBehind, HeroCar::kTrailingWallDistance + HeroCar::kTrailingWallSlack + 0.5f);

    m_race.command = HeroCarRace::kCommandBrake;
    frame();
    // On the first braking frame the car still rolls forwards, so the motors are held at speed 0.
    // The undriven front wheel gets torque as well, because both wheels brake.
    EXPECT_FALSE(car->isAccelerating());
    EXPECT_TRUE(joint("wheelJoint1")->IsMotorEnabled());
    EXPECT_FLOAT_EQ(joint("wheelJoint1")->GetMotorSpeed(), 0.0f);
    EXPECT_FLOAT_EQ(joint("wheelJoint2")->GetMaxMotorTorque(), front.maxMotorTorque) << "braking uses the base torque";
    run(3.0f);
    // Three seconds are enough to stop and to change over to reverse, where the motor speed has
    // the opposite sign to driving.
    EXPECT_LT(chassis()->GetLinearVelocity().x, 0.0f) << "backwards once stopped";
    EXPECT_FLOAT_EQ(joint("wheelJoint1")->GetMotorSpeed(), rear.motorSpeed);
    const float wallX = car->getTrailingWall()->GetPosition().x;
    const float reversedFrom = chassis()->GetPosition().x;
    run(1.0f);
    // Makes sure that the car really went back; with a standing car the check of the wall would
    // prove nothing.
    EXPECT_LT(chassis()->GetPosition().x, reversedFrom - 1.0f);
    EXPECT_FLOAT_EQ(car->getTrailingWall()->GetPosition().x, wallX) << "the wall never moves back";

    m_race.command = HeroCarRace::kCommandNone;
    frame();
    // Without a command the motor is switched off rather than set to speed 0, which would act as a
    // brake.
    EXPECT_FALSE(joint("wheelJoint1")->IsMotorEnabled());
    EXPECT_EQ(m_race.dieCalls, 0);
}

/// Drives of these lengths (s) end at different points of the wall's step.
class HeroCarWallTest : public HeroCarTest, public ::testing::WithParamInterface<float>
{
};

TEST_P(HeroCarWallTest, TheTrailingWallStopsTheCarThirtyMetresBehindItsFurthestPoint)
{
    // However far the wall lagged while the car drove on, the car reversing meets it at
    // the full distance.
    HeroCar* car = build(saveCar(20));
    ASSERT_NE(car, nullptr);
    settle();
    m_race.command = HeroCarRace::kCommandAccelerate;
    run(GetParam());
    m_race.command = HeroCarRace::kCommandBrake; // brakes, then drives backwards
    float furthest = chassis()->GetPosition().x;
    float nearest = furthest;
    // 900 frames are 15 s, enough to brake and to reverse over the whole distance. The car still
    // rolls forwards at first, so the furthest point has to be followed inside the loop.
    for (int i = 0; i < 900; ++i)
    {
        frame();
        furthest = std::max(furthest, chassis()->GetPosition().x);
        nearest = std::min(nearest, chassis()->GetPosition().x);
    }
    // The car starts at 20 m, so with a distance of 30 m this asks for a drive of more than 15 m.
    ASSERT_GT(furthest, HeroCar::kTrailingWallDistance + 5.0f) << "the drive must leave the start behind";
    // No slack is left once the car has reversed: for a furthest point of 50 m the wall must stand
    // at 20 m, not somewhere behind it.
    EXPECT_FLOAT_EQ(car->getTrailingWall()->GetPosition().x, furthest - HeroCar::kTrailingWallDistance);
    EXPECT_GT(nearest, furthest - HeroCar::kTrailingWallDistance) << "the car got past the wall";
    // The position is that of the main body, and the car's rear meets the wall first, so it stops
    // a little short; 5 m allows for that.
    EXPECT_LT(nearest, furthest - HeroCar::kTrailingWallDistance + 5.0f) << "the car never reached the wall";
}

INSTANTIATE_TEST_SUITE_P(DriveLengths, HeroCarWallTest, ::testing::Values(3.0f, 3.3f, 3.6f, 4.0f, 4.4f));

TEST_F(HeroCarTest, MidAirControlTurnsTheCarAfterTheMinimumAirTime)
{
    // The test lasts about 4 s in free fall, and 200 m keep the car off the ground throughout.
    HeroCar* car = build(saveCar(8), 20.0f, 200.0f);
    ASSERT_NE(car, nullptr);
    m_race.command = HeroCarRace::kCommandAccelerate;
    frame();
    ASSERT_TRUE(car->isInAir());
    EXPECT_NEAR(chassis()->GetGravityScale(), car->getAirGravityScale(), 1e-6f);
    // At level 8 this is 0.565 - 0.1 = 0.465 s, or 28 frames. With the frame already run the car
    // has been airborne for about 0.48 s, still under its minimum.
    run(car->getMinAirTime() - 0.1f);
    // Only the motors' reaction turns it a little meanwhile.
    EXPECT_LT(std::fabs(chassis()->GetAngularVelocity()), 0.1f) << "too early";

    // The car is now about 0.98 s in the air, so it has turned for some 0.42 s. At 2.05 rad/s²
    // that gives about 0.86 rad/s, well above the limit of 0.3 times the acceleration, about 0.62.
    run(0.5f);
    EXPECT_GT(chassis()->GetAngularVelocity(), 0.3f * car->getSpinAcceleration()) << "accelerate lifts the nose";
    EXPECT_FALSE(joint("wheelJoint1")->IsMotorEnabled());
    // The limit of about 1.34 rad/s is reached after some 0.65 s of turning, so after three more
    // seconds the rate must stand exactly at it.
    run(3.0f);
    EXPECT_NEAR(chassis()->GetAngularVelocity(), car->getMaxSpinRate(), 1e-3f);

    // Turning the other way is first cut to a tenth.
    m_race.command = HeroCarRace::kCommandBrake;
    // About 1.34 rad/s falls to 0.134. The same frame may add one step of the opposite turn, 2.05
    // / 60 = 0.034, which the tolerance of 0.05 covers.
    const float before = chassis()->GetAngularVelocity();
    frame();
    EXPECT_NEAR(chassis()->GetAngularVelocity(), before * 0.1f, 0.05f);
}

TEST_F(HeroCarTest, TheHeadOnTheGroundCrashesTheCarOnce)
{
    HeroCar* car = build(saveCar(8), 20.0f, 3.0f);
    ASSERT_NE(car, nullptr);
    // Turn the whole car upside down about its main body: it lands on the driver's head.
    const b2Vec2 centre = chassis()->GetPosition();
    for (b2Body* body : car->getModel()->getBodies())
    {
        // Mirroring the offset through the centre and adding half a turn to the angle is a
        // rotation of the whole car by 180 degrees. The bodies keep their places relative to each
        // other, so no joint is strained.
        const b2Vec2 d = body->GetPosition() - centre;
        body->SetTransform(centre - d, body->GetAngle() + b2_pi);
    }
    StickNode* stick = car->getStickNode();
    ASSERT_NE(stick, nullptr);
    // The type is checked first because the casts below are unchecked.
    ASSERT_EQ(stick->getWeldJoint()->GetType(), e_weldJoint);
    // In Box2D a weld with stiffness 0 is rigid and one above 0 gives way like a spring, so the
    // change after the crash is what lets the driver sway.
    EXPECT_FLOAT_EQ(static_cast<b2WeldJoint*>(stick->getWeldJoint())->GetStiffness(), 0.0f);

    // The head may touch the ground many times in these three seconds, yet only one death may be
    // reported.
    run(3.0f);
    EXPECT_EQ(m_race.dieCalls, 1);
    EXPECT_TRUE(m_race.headHit);
    EXPECT_TRUE(stick->isCrashed());
    EXPECT_FALSE(stick->areJointsPending());
    EXPECT_GT(static_cast<b2WeldJoint*>(stick->getWeldJoint())->GetStiffness(), 0.0f) << "the driver goes limp";
}

TEST_F(HeroCarTest, MotorSoundStartsAndFollowsTheThrottle)
{
    HeroCar* car = build(saveCar(8));
    ASSERT_NE(car, nullptr);
    settle();
    EXPECT_FALSE(car->isMotorSoundPlaying());

    m_race.command = HeroCarRace::kCommandAccelerate;
    // The level climbs by about 1 per second, so half a second gives 0.5 and a pitch of 0.6.
    run(0.5f);
    ASSERT_TRUE(car->isMotorSoundPlaying());
    // A reference to the helper's own table, so the later checks see its current entries without
    // fetching it again.
    const auto& states = MotorAudioHelper::getInstance()->getEffectStates();
    ASSERT_EQ(states.count(car->getMotorSoundId()), 1u);
    EXPECT_EQ(states.at(car->getMotorSoundId()).path, SoundPaths::kEngineMotor);
    EXPECT_TRUE(states.at(car->getMotorSoundId()).loop);
    EXPECT_NEAR(states.at(car->getMotorSoundId()).pitch, car->getMotorSoundLevel() + 0.1f, 1e-5f);
    EXPECT_NEAR(car->getMotorSoundLevel(), 0.5f, 0.02f);

    // After 3.5 s of throttle the level would be 3.5 but is held at 2.0. The pitch has the same
    // ceiling, otherwise it would be 2.1 here.
    run(3.0f);
    EXPECT_FLOAT_EQ(car->getMotorSoundLevel(), 2.0f);
    EXPECT_FLOAT_EQ(states.at(car->getMotorSoundId()).pitch, 2.0f);

    m_race.command = HeroCarRace::kCommandNone;
    // The level falls as fast as it rose, so it takes 2 s from 2.0 to nothing, and only then does
    // the sound stop.
    run(2.1f);
    EXPECT_FALSE(car->isMotorSoundPlaying());
    EXPECT_TRUE(states.empty());

    eng::SettingsStore::getInstance()->setBoolForKey("sound_on", false);
    m_race.command = HeroCarRace::kCommandAccelerate;
    run(0.5f);
    EXPECT_FALSE(car->isMotorSoundPlaying()) << "sound switched off";
    // The store is shared by the whole process, so the setting is put back for the tests that
    // follow.
    eng::SettingsStore::getInstance()->setBoolForKey("sound_on", true);
}

TEST_F(HeroCarTest, EveryPicturePartFollowsItsBodyEachFrame)
{
    HeroCar* car = build(saveCar(8));
    ASSERT_NE(car, nullptr);
    makeGround();
    m_race.command = HeroCarRace::kCommandAccelerate;
    const CarCCBNode* picture = car->getCarPicture();
    ASSERT_NE(picture, nullptr);
    // Names without a picture part are skipped in the callback, so this count proves that the
    // comparisons really took place.
    size_t checked = 0;
    for (int i = 0; i < 90; ++i)
    {
        frame();
        // The car reports where each body should appear, and the part of the same name must
        // already be there, since frame() has run.
        car->samplingPosAngleInfo([&](const std::string& name, const eng::Vec2& position, float rotation) {
            const eng::Node* part = picture->getPart(name);
            if (!part)
                return;
            ++checked;
            EXPECT_NEAR(part->getPosition().x, position.x, 1e-3f) << name << " frame " << i;
            EXPECT_NEAR(part->getPosition().y, position.y, 1e-3f) << name << " frame " << i;
            EXPECT_NEAR(part->getRotation(), rotation, 1e-3f) << name << " frame " << i;
        });
    }
    EXPECT_GE(checked, 90u * 3u) << "the body and both wheels have parts";
    EXPECT_GT(chassis()->GetPosition().x, 20.5f) << "the car moved, so the parts did";
}

TEST_F(HeroCarTest, ReleaseRemovesTheWheelsThenTheMainBody)
{
    HeroCar* car = build(saveCar(8));
    ASSERT_NE(car, nullptr);
    settle();
    const int bodies = world()->GetBodyCount();
    // Deactivation works at once, without a frame, and removes nothing. The bodies go only after
    // the release flag is set.
    car->setCarActive(false);
    EXPECT_FALSE(car->getCarPicture()->isVisible());
    EXPECT_FALSE(chassis()->IsEnabled());
    car->setCarReleaseFlag(true);
    testsupport::LogCapture log;
    // The flag is only noted until the car's next update; that releases the nodes, and the removal
    // step of the same frame takes the bodies out of the world.
    frame();
    EXPECT_TRUE(car->isReleased());
    EXPECT_EQ(log.count("wheelNode -- released"), 2u);
    EXPECT_EQ(log.count("heroCar -- released"), 1u);
    // The three are the two wheels and the main body.
    EXPECT_EQ(world()->GetBodyCount(), bodies - 3);
    EXPECT_EQ(car->getBody(), nullptr);
    // The car is updated once more although it no longer has a body, and must leave everything
    // alone.
    frame();
    EXPECT_EQ(log.count("heroCar -- released"), 1u) << "nothing after release";
}

TEST_F(HeroCarTest, WheelSpinningOnTheGroundThrowsDirt)
{
    HeroCar* car = build(saveCar(20));
    ASSERT_NE(car, nullptr);
    settle();
    // The effect exists from the build on and is only switched on and off, so it can be asked for
    // before any dirt flies.
    ASSERT_NE(car->getDirtEffect(0), nullptr);
    EXPECT_FALSE(car->isDirtEffectOn(0));
    m_race.command = HeroCarRace::kCommandAccelerate;
    bool sprayed = false;
    // Stops at the first frame with dirt, because the slip may end as soon as the car has caught
    // up with its wheel.
    for (int i = 0; i < 30 && !sprayed; ++i)
    {
        frame();
        sprayed = car->isDirtEffectOn(0);
    }
    ASSERT_TRUE(sprayed) << "the driven wheel slips when pulling away";
    EXPECT_TRUE(car->getDirtEffect(0)->isActive());
    const b2Body* wheel = car->getWheelNode("wheel1")->getBody();
    const float radius = car->getWheelParams().at("wheel1").radius;
    // Effects are placed in pixels at 80 to the metre, so x = 20 m is 1600. The tolerance of 20
    // pixels is a quarter of a metre.
    EXPECT_NEAR(car->getDirtEffect(0)->getPosition().x, 80.0f * wheel->GetPosition().x, 20.0f);
    // The dirt starts 1.1 radii below the hub, just under the point where the wheel touches the
    // ground.
    EXPECT_NEAR(car->getDirtEffect(0)->getPosition().y, 80.0f * (wheel->GetPosition().y - 1.1f * radius), 20.0f);
    EXPECT_FALSE(car->isDirtEffectOn(1)) << "the front wheel rolls freely";
}

TEST(HeroCarZoom, FollowsTheAverageSpeed)
{
    // The zoom drops by 0.15 for each of the first two steps of 10, by 0.1 up to 30 and by another
    // 0.1 up to 50. The equal values at 50 and 100 check that it does not fall below 0.5.
    const std::pair<float, float> cases[] = {{0.0f, 1.0f}, {10.0f, 0.85f}, {20.0f, 0.7f},
                                             {30.0f, 0.6f}, {50.0f, 0.5f}, {100.0f, 0.5f}};
    for (const auto& [speed, zoom] : cases)
        EXPECT_NEAR(HeroCar::sceneScaleForSpeed(speed), zoom, 1e-6f) << speed;
}
