/*
 * Drives the player's car through a race: it builds the bodies from the car's physics file at a
 * marker, tunes them from the level tables and moves the picture with them. `initWithRace` must
 * succeed before `update` does anything. `update` then runs fixed steps for wheels, driver and
 * contacts, collects released wheels, and, while the race is running, turns the current command
 * into motor, spin, fuel, sound and dirt changes. The methods share `m_body`, the wheel maps and
 * the air time; once the wheels are all released, `m_body` is null and updating stops.
 */
#include "vehicle/HeroCar.h"

#include "app/MotorAudioHelper.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "data/GameDataLoader.h"
#include "data/GameUtil.h"
#include "data/MapInfo.h"
#include "node/Layer.h"
#include "node/ParticleEmitter.h"
#include "platform/FileUtils.h"
#include "platform/SettingsStore.h"
#include "save/DBHandler.h"
#include "scenefile/SceneReader.h"
#include "vehicle/CarCCBNode.h"
#include "vehicle/StickNode.h"
#include "vehicle/WheelNode.h"
#include "vehicle/b2dJsonCar.h"
#include "world/Box2dCompat.h"
#include "world/GameNode.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float kStep = 1.0f / 60.0f;
/// Degrees per radian as the tables' spin rates are converted.
constexpr float kTableDegPerRad = 57.3f;
/// The motor sound's level range and pitch.
constexpr float kMaxSoundLevel = 2.0f;
constexpr float kMaxPitch = 2.0f;
/// Average speed is 0 for the first seconds of the car's life; samples every 0.05 s, 15 kept.
constexpr float kSpeedWarmUp = 2.0f;
constexpr float kSpeedSampleInterval = 0.05f;
// A full window holds 15 samples taken more than 0.05 s apart, so it spans at least 14 * 0.05 =
// 0.7 s of driving.
constexpr size_t kSpeedSamplesKept = 15;
/// Where the dirt effects stand in the world layer, and where the car parts stand.
constexpr int kDirtZ = -6;
constexpr int kPictureZ = -7;
constexpr int kPartZ = 1;
/// Collision groups: the car's parts never meet; "attachment100" parts meet one another.
constexpr int16 kCarGroup = -2;
constexpr int16 kCollidingAttachmentGroup = 3;
// Driver parts get this category and a mask of the ground category alone, so they meet ground
// fixtures and pass through the rest.
constexpr uint16 kDriverCategory = 0x0100;
constexpr uint16 kGroundCategory = 0x0001;

/// The dirt of the two driven wheels: which wheel, and the slip (m/s) above which it sprays.
struct DirtWheel
{
    const char* wheel;
    float slipLimit;
};
constexpr DirtWheel kDirtWheels[2] = {{"wheel1", 1.0f}, {"wheel2", 1.5f}};

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

/// A level's table row value; 0 (the table logs) when the level is missing.
float tableValue(CarProperty property, int level, size_t column = 0)
{
    const CarLevel_Config* row = GameDataLoader::getInstance()->findLevelConfig(property, level);
    return row ? row->values[column] : 0.0f;
}

/// The race picture of a car: the catalogue's scene file with "_1" before ".ccbi".
std::string raceSceneFile(const std::string& sceneFile)
{
    const std::string ending = ".ccbi";
    // The length is compared first because the sizes are unsigned: subtracting the ending from a
    // shorter name would wrap around. "car/a.ccbi" becomes "car/a_1.ccbi".
    if (sceneFile.size() >= ending.size() && sceneFile.compare(sceneFile.size() - ending.size(), ending.size(), ending) == 0)
        return sceneFile.substr(0, sceneFile.size() - ending.size()) + "_1" + ending;
    return sceneFile + "_1";
}

/// One wheel list item "name:A/B".
struct WheelSpecItem
{
    std::string name;
    std::string forward;
    std::string backward;
};

// Splits a list such as "wheel1:yes/no;wheel2:no/yes" into names with a forward and a backward
// flag. An item without a colon keeps its whole text as the name and has two empty flags; one
// without a slash has an empty backward flag. Empty flags later count as not driven, since only
// "yes" is accepted. Empty items, as after a trailing semicolon, are dropped.
std::vector<WheelSpecItem> parseWheelSpec(const std::string& wheelList)
{
    std::vector<WheelSpecItem> items;
    for (const std::string& item : GameUtil::split(wheelList, ';'))
    {
        if (item.empty())
            continue;
        WheelSpecItem parsed;
        const size_t colon = item.find(':');
        parsed.name = item.substr(0, colon);
        if (colon != std::string::npos)
        {
            const std::string flags = item.substr(colon + 1);
            const size_t slash = flags.find('/');
            parsed.forward = flags.substr(0, slash);
            parsed.backward = slash == std::string::npos ? std::string() : flags.substr(slash + 1);
        }
        items.push_back(parsed);
    }
    return items;
}

// Puts every fixture of the body into `group`; a null `category` or `mask` leaves those bits as
// the model file set them. In Box2D two fixtures with the same negative group never collide and
// two with the same positive group always do. With different groups the category and mask bits
// decide.
void setFixtureFilters(b2Body* body, int16 group, const uint16* category, const uint16* mask)
{
    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
    {
        b2Filter filter = fixture->GetFilterData();
        filter.groupIndex = group;
        if (category)
            filter.categoryBits = *category;
        if (mask)
            filter.maskBits = *mask;
        fixture->SetFilterData(filter);
    }
}

/// A dirt spray made in code for when the effect file is not there.
eng::ParticleEmitter* makeDefaultDirt()
{
    eng::ParticleConfig config;
    config.emissionRate = 40.0f;
    config.life = 0.5f;
    config.lifeVariance = 0.2f;
    config.speed = 120.0f;
    config.speedVariance = 40.0f;
    config.angle = 135.0f;
    config.angleVariance = 25.0f;
    config.gravity = eng::Vec2(0.0f, -300.0f);
    config.positionVariance = eng::Vec2(6.0f, 2.0f);
    config.startSize = 10.0f;
    config.startSizeVariance = 4.0f;
    config.endSize = 4.0f;
    config.startColor = eng::Color4F{0.45f, 0.33f, 0.2f, 1.0f};
    config.endColor = eng::Color4F{0.45f, 0.33f, 0.2f, 0.0f};
    return eng::ParticleEmitter::create(config);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Life

HeroCar::HeroCar(int savedCarId) : m_savedCarId(savedCarId)
{
    // With an unknown id the key stays empty and construction goes on; `initWithRace` looks the
    // car up again and is the place that refuses it.
    if (const CarInfo_DB* saved = DBHandler::getInstance()->findCar(savedCarId))
        m_carKey = saved->carKey;
    else
        eng::log("HeroCar -- no saved car with id %d", savedCarId);
    loadDirtEffects();
}

// The car comes back autoreleased and without any physics. The caller has to retain it or add it
// to a parent, then call `initWithBody` or `initWithRace`.
HeroCar* HeroCar::create(int savedCarId)
{
    auto* car = new HeroCar(savedCarId);
    car->autorelease();
    return car;
}

// The motor sound loops and the emitters hang in the world layer, not under this node, so neither
// would end with the car by itself.
HeroCar::~HeroCar()
{
    stopMotorSound();
    for (DirtEffect& dirt : m_dirt)
    {
        if (dirt.emitter)
            dirt.emitter->removeFromParent();
    }
}

// Gives each dirt slot an emitter of its own, because the two spray at different wheels and switch
// on and off separately. The fallback is chosen per slot, but it is logged at most once per car.
void HeroCar::loadDirtEffects()
{
    eng::SceneReader* reader = eng::SceneReader::create();
    bool logged = false;
    for (DirtEffect& dirt : m_dirt)
    {
        eng::Node* node = eng::FileUtils::getInstance()->isFileExist(kDirtEffectFile)
                              ? reader->readNodeGraphFromFile(kDirtEffectFile)
                              : nullptr;
        auto* emitter = dynamic_cast<eng::ParticleEmitter*>(node);
        if (!emitter)
        {
            if (!logged)
                eng::log("HeroCar -- no particle effect in %s, using the built-in dirt", kDirtEffectFile);
            logged = true;
            emitter = makeDefaultDirt();
        }
        // Free particles stay where they were emitted while the emitter moves along with the
        // wheel. The emitter is stopped at once, and `updateDirtEffect` restarts it when the wheel
        // slips.
        emitter->setPositionType(eng::ParticlePositionType::Free);
        emitter->stopSystem();
        dirt.emitter = emitter;
    }
}

bool HeroCar::initWithBody(b2Body* marker, GameNode* game)
{
    // A cast across the class tree: the scene has to be both a GameNode and a HeroCarRace, and
    // `initWithRace` casts back the other way for the base class.
    auto* race = dynamic_cast<HeroCarRace*>(game);
    if (!race)
    {
        eng::log("HeroCar -- the race scene cannot drive a car");
        return false;
    }
    return initWithRace(marker, race);
}

// Builds the car in an order that the steps depend on. The lists copied from the model feed
// `initCarPhysicsParam`; its wheel parameters are read by `buildWheels`; the wheel nodes made
// there are looked up by `bindDirtWheels`; and the named bodies choose which picture parts are
// followed.
bool HeroCar::initWithRace(b2Body* marker, HeroCarRace* race)
{
    if (!marker || !race || !race->getWorld())
        return false;
    if (!BodyNode::initWithBody(marker, dynamic_cast<GameNode*>(race)))
        return false;
    m_pRace = race;
    m_startPosition = marker->GetPosition();
    m_reportContacts = kReportBegin | kReportEnd | kReportPreSolve;
    m_preferredParent = 2;
    m_touchable = false;
    m_world = race->getWorld();
    m_contacts.clear();
    m_lifeTime = 0.0f;
    m_speedSampleTimer = 0.0f;

    // The marker only says where the car stands.
    destroyAllFixturesFromBody(marker);
    Box2dCompat::setBodyNode(marker, nullptr);
    m_body = nullptr;
    race->removeB2Body(marker);

    const CarInfo_DB* saved = DBHandler::getInstance()->findCar(m_savedCarId);
    const CarInfo_Config* car = GameDataLoader::getInstance()->findCarConfig(m_carKey);
    if (!saved || !car)
    {
        eng::log("HeroCar -- the car '%s' is not in the catalogue", m_carKey.c_str());
        return false;
    }
    m_model = std::make_unique<b2dJsonCar>();
    std::string error;
    b2Body* main = m_model->readCarFromFile("car_json/" + m_carKey + ".json", marker, m_world, error, true);
    if (!main)
    {
        eng::log("HeroCar -- cannot build the car '%s': %s", m_carKey.c_str(), error.c_str());
        m_model.reset();
        return false;
    }
    m_model->clearIgnoreBodies();
    m_body = main;
    Box2dCompat::setBodyNode(main, this);
    // The shift from the model's own coordinates to the marker, taken before anything moves. With
    // the main body modelled at (2, 1) and the marker at (10, 3) it is (8, 2).
    const b2Vec2 offset = m_startPosition - main->GetPosition();

    m_currentAirTime = 0.0f;
    m_downForceAirTimeLimit = 0.0f;
    m_motorSoundLevel = 0.0f;
    m_motorSoundPlaying = false;
    m_accelerating = false;
    m_airGravityScale = 1.0f;
    m_carBodies = m_model->getCarBodies();
    m_attachments = m_model->getAttachments();
    m_wheelBodies = m_model->getWheels();
    m_wheelJoints = m_model->getWheelJoints();
    initCarPhysicsParam(m_carKey);

    if (!buildStick())
        return false;
    placeBodies(offset);
    if (!buildWheels())
        return false;
    bindDirtWheels();
    for (b2Body* body : m_model->getBodies())
    {
        // Bodies left out here have no picture part to follow them and do not appear in
        // `samplingPosAngleInfo`.
        const std::string& name = m_model->getBodyName(body);
        if (!name.empty() && name != "ignore")
            m_namedBodies.emplace_back(name, body);
    }

    m_reactionTorqueFactor = car->airTorqueFactor;
    m_fuelCapacity = tableValue(CarProperty::Power, saved->power);
    m_fuel = m_fuelCapacity;
    initFilterGroup();

    m_picture = CarCCBNode::node(raceSceneFile(car->sceneFile));
    if (m_picture)
    {
        // The root stays at the layer's origin, so `syncPicture` can use a body's position in
        // points directly as the position of its part.
        m_picture->setPosition(eng::Vec2());
        addToWorldLayer(m_picture.get(), kPictureZ);
        // A body without a part of its name is simply not drawn by the picture. If the scene file
        // could not be read, the list stays empty and the car still drives.
        for (const auto& [name, body] : m_namedBodies)
        {
            if (eng::Node* part = m_picture->getPart(name))
                m_pictureParts.push_back({body, part});
        }
    }
    createStaticBlockBody();
    for (DirtEffect& dirt : m_dirt)
    {
        if (dirt.emitter)
            addToWorldLayer(dirt.emitter.get(), kDirtZ);
    }
    return true;
}

void HeroCar::addToWorldLayer(eng::Node* node, int z)
{
    if (eng::Layer* layer = m_pRace->getWorldLayer())
        layer->addChild(node, z);
}

bool HeroCar::buildStick()
{
    b2Body* stickBody = m_model->getStickBody();
    if (!stickBody)
        return true; // a car without a driver cannot crash
    StickNode* stick = StickNode::create();
    if (!stick->initWithRace(stickBody, m_model->getStickJoint(), m_model->getJoints(),
                             m_model->getExtraStickJoints(), m_body, m_pRace))
        return false;
    m_stick = stick;
    addToWorldLayer(stick, kPartZ);
    return true;
}

// Adds the same offset to each listed body, which keeps the distances between them as modelled, so
// the joints are not stretched. The angle is set to 0, whatever the model file gave.
void HeroCar::placeBodies(const b2Vec2& offset)
{
    auto place = [&](b2Body* body) { body->SetTransform(body->GetPosition() + offset, 0.0f); };
    for (b2Body* body : m_carBodies)
        place(body);
    for (b2Body* body : m_attachments)
        place(body);
    for (const auto& [name, wheel] : m_wheelBodies)
        place(wheel);
}

// Creates a node for each wheel and applies its tuned values: the spring goes to the joint, the
// grip to the wheel's fixtures. A wheel the table does not name gets a default parameter entry
// through the map lookup, and one without a joint just skips the spring.
bool HeroCar::buildWheels()
{
    for (const auto& [name, wheelBody] : m_wheelBodies)
    {
        WheelNode* wheel = WheelNode::create();
        if (!wheel->initWithRace(wheelBody, m_pRace))
            return false;
        m_wheelNodes[name] = wheel;
        addToWorldLayer(wheel, kPartZ);
        const WheelPhysicsParam& param = m_wheelParams[name];
        const auto joint = m_wheelJoints.find(b2dJsonCar::wheelJointNameOf(name));
        if (joint != m_wheelJoints.end())
            Box2dCompat::setWheelSpring(joint->second, param.frequency, param.dampingRatio);
        for (b2Fixture* fixture = wheelBody->GetFixtureList(); fixture; fixture = fixture->GetNext())
            fixture->SetFriction(param.friction);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Tuning

float HeroCar::scaleMass(b2Body* body, float factor)
{
    // The factor multiplies the mass the body has now, so a second call on the same body would
    // scale it again. The new mass is returned for the caller's total.
    b2MassData mass;
    body->GetMassData(&mass);
    // The inertia handed back is the old one about the origin: the chassis' feel in the
    // air stays as modelled while its weight changes.
    mass.I = body->GetInertia();
    mass.mass *= factor;
    body->SetMassData(&mass);
    return mass.mass;
}

// Turns the saved levels into driving values. The masses are scaled first because the down force
// and the motor torque are both computed from `m_totalMass`. The wheel bodies must already be in
// `m_wheelBodies`, as their radii set the motor speeds.
void HeroCar::initCarPhysicsParam(const std::string& carKey)
{
    GameDataLoader* catalogue = GameDataLoader::getInstance();
    const CarInfo_Config car = catalogue->getCarConfig(carKey);
    const CarInfo_DB* saved = DBHandler::getInstance()->findCar(m_savedCarId);
    CarLevels levels = saved ? saved->getLevels() : CarLevels{};
    // The bonus levels go into the local copy, so they count for the values looked up below and
    // the saved car keeps its own levels.
    if (m_pRace && m_pRace->getPVPFlag() && GameDataLoader::isPVPLuckyCar(carKey))
    {
        const pvpCarAttr bonus = catalogue->getPvpCarAttr(carKey);
        auto add = [&](CarProperty p, int extra) { levels[static_cast<size_t>(carPropertyCode(p))] += extra; };
        add(CarProperty::Engine, bonus.engine);
        add(CarProperty::Tire, bonus.tire);
        add(CarProperty::Suspension, bonus.suspension);
        add(CarProperty::Power, bonus.power);
        add(CarProperty::MidAir, bonus.midAir);
    }
    auto value = [&](CarProperty p, size_t column = 0)
    { return tableValue(p, levels[static_cast<size_t>(carPropertyCode(p))], column); };

    const float weight = value(CarProperty::WeightFactor);
    m_totalMass = m_body ? scaleMass(m_body, weight) : 0.0f;
    m_airGravityScale = value(CarProperty::GravityScale);
    // The total covers the main body and the wheels; attachments and further car bodies are
    // neither scaled nor counted.
    for (const auto& [name, wheel] : m_wheelBodies)
        m_totalMass += scaleMass(wheel, weight);

    const float topSpeed = value(CarProperty::Engine);
    const float damping = value(CarProperty::Suspension, 0);
    const float frequency = value(CarProperty::Suspension, 1);
    const float grip = value(CarProperty::Tire);
    m_fourWheelDriveFactor = value(CarProperty::FourWD);
    m_downForceAirTimeLimit = value(CarProperty::DownForce, 1);
    // The table value works as an acceleration: 5 with a total mass of 10 gives a force of 50, so
    // a heavier car is pressed down equally hard for its weight.
    m_downForce = value(CarProperty::DownForce, 0) * m_totalMass;
    // The tables give degrees and Box2D wants radians: a rate of 573 becomes 10 rad/s.
    m_maxSpinRate = value(CarProperty::MidAir, 0) / kTableDegPerRad;
    m_spinAcceleration = value(CarProperty::MidAir, 1) / kTableDegPerRad;
    m_minAirTime = value(CarProperty::MidAir, 2) * car.midAirFactor;

    m_wheelParams.clear();
    for (const WheelSpecItem& item : parseWheelSpec(car.wheelSpec))
    {
        const auto body = m_wheelBodies.find(item.name);
        // A wheel the table names but the model lacks gets radius 0, and with it a motor speed and
        // torque of 0, instead of a division by zero.
        const float radius = body == m_wheelBodies.end() ? 0.0f : WheelNode::circleRadiusOf(body->second);
        WheelPhysicsParam& param = m_wheelParams[item.name];
        param.friction = grip;
        param.dampingRatio = car.suspensionFactorA * damping;
        param.frequency = car.suspensionFactorB * frequency;
        // Turns a road speed into a wheel spin: 20 m/s on a radius of 0.5 gives 40 rad/s. `move`
        // multiplies by the radius again to get the 20 back for its speed limit.
        param.motorSpeed = radius > 0.0f ? topSpeed / radius : 0.0f;
        // Car weight times grip times radius, which is the torque at which a tyre carrying the
        // whole car would begin to slip. The absolute value makes the sign of the gravity constant
        // irrelevant.
        param.maxMotorTorque = std::fabs(m_totalMass * -kBaseGravity * grip * radius);
        param.radius = radius;
        param.driveForward = item.forward == "yes";
        param.driveBackward = item.backward == "yes";
    }
    bindWheelDrives();
}

// Pairs each wheel joint with its parameters so that `move` and `brake` need no name lookups. The
// entries point into `m_wheelParams`, so this has to run again after that map is cleared or a
// joint is dropped from `m_wheelJoints`.
void HeroCar::bindWheelDrives()
{
    m_wheelDrives.clear();
    // A joint whose wheel the table does not name drives with the default parameters.
    for (const auto& [name, joint] : m_wheelJoints)
        m_wheelDrives.push_back({joint, &m_wheelParams[b2dJsonCar::wheelNameOf(name)]});
}

void HeroCar::initFilterGroup()
{
    for (b2Body* body : m_carBodies)
        setFixtureFilters(body, kCarGroup, nullptr, nullptr);
    for (const auto& [name, wheel] : m_wheelBodies)
        setFixtureFilters(wheel, kCarGroup, nullptr, nullptr);
    for (b2Body* body : m_attachments)
    {
        // Any name containing this text counts, not just the exact one. The positive group makes
        // these parts collide with one another, and since it differs from the car's group, their
        // own bits decide whether they meet the car.
        const bool collides = contains(m_model->getBodyName(body), "attachment100");
        setFixtureFilters(body, collides ? kCollidingAttachmentGroup : kCarGroup, nullptr, nullptr);
    }
    // The driver comes last, so a part that is also in one of the lists above ends up with the
    // driver's bits.
    for (b2Body* body : m_model->getDriverParts())
        setFixtureFilters(body, kCarGroup, &kDriverCategory, &kGroundCategory);
}

// Builds the wall that follows the car and stops it from driving far back. `SetAsBox` takes half
// sizes, so the wall is 1 m wide and 600 m high, and its front starts at x = -0.5.
void HeroCar::createStaticBlockBody()
{
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position.Set(-1.0f, 0.0f);
    m_trailingWall = m_world->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 300.0f);
    // Set after `SetAsBox`, which would otherwise overwrite it with the library's default polygon
    // radius.
    box.m_radius = 0.01f;
    b2FixtureDef fixture;
    fixture.shape = &box;
    // Box2D mixes two frictions by the root of their product, so 0 here means the wheels find no
    // grip on the wall and cannot climb it.
    fixture.friction = 0.0f;
    fixture.filter.categoryBits = kGroundCategory;
    fixture.filter.maskBits = 0xFFFF;
    // Deliberately not the car's group: with -1 against -2 the category and mask bits apply and
    // the wall can stop the car.
    fixture.filter.groupIndex = -1;
    m_trailingWall->CreateFixture(&fixture);
}

// ---------------------------------------------------------------------------------------
// Frame

void HeroCar::update(float dt)
{
    if (m_released || !m_pRace)
        return;
    // Counted before the state check, so this clock, which the speed warm-up uses, also runs while
    // the race is in another state.
    m_lifeTime += dt;
    const int state = m_pRace->getRaceState();
    if (state != HeroCarRace::kRaceRunning && state != HeroCarRace::kRaceEnding)
        return;

    // Frame time is saved up and spent in steps of 1/60 s, so the wheel and driver logic does not
    // depend on the frame rate. A frame of 0.04 s runs two steps and carries about 0.0067 s over
    // to the next.
    m_stepAccumulator += dt;
    while (m_stepAccumulator >= kStep)
    {
        m_stepAccumulator -= kStep;
        fixedStep();
    }
    // This can set `m_body` to null and mark the car released, so the check after it must stay
    // ahead of the driving code, which uses `m_body` unchecked.
    collectReleasedWheels();
    if (m_released || !m_body)
        return;
    // While the race is ending the picture still follows the bodies, but commands, fuel, sound and
    // the death check stand still.
    if (state == HeroCarRace::kRaceRunning)
        runningStep(dt);
    syncPicture();
}

// Passes the wheel motors' reaction on to the chassis, then updates wheels, driver and contacts.
// The joint reports an impulse scaled by the inverse step, 60, to become a torque.
// `m_reactionTorqueFactor` sets how strongly driving tilts the car. A joint that touches no
// dynamic car body is passed over.
void HeroCar::fixedStep()
{
    auto isCarBody = [&](b2Body* b) { return std::find(m_carBodies.begin(), m_carBodies.end(), b) != m_carBodies.end(); };
    for (const auto& [name, joint] : m_wheelJoints)
    {
        const float torque = joint->GetReactionTorque(1.0f / kStep);
        b2Body* target = isCarBody(joint->GetBodyA()) ? joint->GetBodyA()
                         : isCarBody(joint->GetBodyB()) ? joint->GetBodyB()
                                                        : nullptr;
        if (target && target->GetType() == b2_dynamicBody)
            target->ApplyTorque(torque * m_reactionTorqueFactor, true);
    }
    for (const auto& [name, wheel] : m_wheelNodes)
        wheel->update(kStep);
    if (m_stick)
        m_stick->update(kStep);
    updateCollisions();
}

// The per-frame part of driving. Order matters after `move`: `updateWheelMidAirTime` has to come
// before the spin and the down force, which both compare that time with their limits, and the spin
// may switch off motors that `move` has just switched on.
void HeroCar::runningStep(float dt)
{
    const float x = m_body->GetPosition().x;
    if (x < kDeathX)
        die();
    // Endless maps have no finish, so the end position is ignored there.
    if (m_pRace->getMapType() != mapTypeCode(MAPTYPE::Endless) && x > m_pRace->getEndPositionX())
        m_pRace->EndNodeTouchedByHero();
    m_furthestX = std::max(m_furthestX, x);
    // During the countdown or a guide the car takes no commands and burns no fuel, while the wall,
    // sound, speed and dirt are still updated.
    if (!m_pRace->isCountingDown() && !m_pRace->isGuideShowing())
    {
        move(m_pRace->getCurrentCommand(), dt);
        updateHeroGas(dt);
    }
    moveTrailingWall();
    updateMotorSound(dt);
    AnalyzeCarAvgSpeed(dt);
    updateWheelMidAirTime(dt);
    updateCarBodyAngularVelocity(dt);
    applyForceToCar();
    updateGasEffectFlag(dt);
}

// Keeps the wall a fixed distance behind the furthest point reached, never left of x = -1. As
// `m_furthestX` does not shrink, the wall only moves forward. It moves once it lags by more than
// the slack or the car gets within the guard distance, which spares the static body a move in each
// frame. Its height follows the car.
void HeroCar::moveTrailingWall()
{
    if (!m_trailingWall)
        return;
    const float target = std::max(m_furthestX - kTrailingWallDistance, -1.0f);
    const float lag = target - m_trailingWall->GetPosition().x;
    if (lag <= 0.0f)
        return;
    // The car left the wall's place at least kTrailingWallDistance ago; it takes a good
    // while to come back within the guard, and the wall is there before it does.
    if (lag > kTrailingWallSlack || m_body->GetPosition().x - target < kTrailingWallGuard)
        m_trailingWall->SetTransform(b2Vec2(target, m_body->GetPosition().y - 1.0f), 0.0f);
}

void HeroCar::syncPicture()
{
    for (const PicturePart& picture : m_pictureParts)
    {
        picture.part->setPosition(Box2dCompat::toPoints(picture.body->GetPosition()));
        picture.part->setRotation(Box2dCompat::spriteRotation(picture.body->GetAngle()));
    }
}

// Call this before the body is removed: both lists hold plain pointers that `syncPicture` and
// `samplingPosAngleInfo` read without a check.
void HeroCar::forgetNamedBody(b2Body* body)
{
    std::erase_if(m_namedBodies, [body](const auto& entry) { return entry.second == body; });
    std::erase_if(m_pictureParts, [body](const PicturePart& picture) { return picture.body == body; });
}

// Drops the pointers to wheels whose nodes are released, and ends the car when none is left.
// Released nodes stay in `m_wheelNodes`, so the missing entry in `m_wheelBodies` is what marks a
// wheel as already handled on later frames.
void HeroCar::collectReleasedWheels()
{
    if (m_wheelNodes.empty())
        return;
    bool allReleased = true;
    for (const auto& [name, wheel] : m_wheelNodes)
    {
        if (!wheel->isReleased())
        {
            allReleased = false;
            continue;
        }
        const auto body = m_wheelBodies.find(name);
        if (body == m_wheelBodies.end())
            continue;
        forgetNamedBody(body->second);
        for (DirtEffect& dirt : m_dirt)
        {
            // Keeps the emitter and its state but returns the wheel pointers and radius to their
            // defaults. `updateDirtEffect` then sees no wheel and switches a running spray off.
            if (dirt.wheelBody == body->second)
                dirt = DirtEffect{dirt.emitter, dirt.timer, dirt.on};
        }
        m_wheelJoints.erase(b2dJsonCar::wheelJointNameOf(name));
        m_wheelBodies.erase(body);
        // Rebuilt at once, since the old list still holds the joint just dropped.
        bindWheelDrives();
    }
    if (!allReleased)
        return;
    if (m_body)
    {
        b2Body* main = m_body;
        forgetNamedBody(main);
        m_carBodies.erase(std::remove(m_carBodies.begin(), m_carBodies.end(), main), m_carBodies.end());
        // The link from body to node is cut and the lists are cleaned before the race gets the
        // body, so nothing here refers to it afterwards.
        Box2dCompat::setBodyNode(main, nullptr);
        m_pRace->removeB2Body(main);
        m_body = nullptr;
    }
    eng::log("heroCar -- released");
    m_released = true;
}

// ---------------------------------------------------------------------------------------
// Driving

bool HeroCar::isInAir() const
{
    // One wheel on the ground is enough to count as grounded. Without wheel nodes the answer is
    // true, as `all_of` is for an empty range.
    return std::all_of(m_wheelNodes.begin(), m_wheelNodes.end(),
                       [](const auto& entry) { return entry.second->isInAir(); });
}

void HeroCar::setWheelMotorsOff()
{
    for (const auto& [name, joint] : m_wheelJoints)
        joint->EnableMotor(false);
}

// Turns the command into motor settings. No command lets the wheels roll freely; a command against
// the current motion brakes first; otherwise the motors drive. The sound level rises and falls
// with these choices, in seconds.
void HeroCar::move(int command, float dt)
{
    const bool inAir = isInAir();
    for (b2Body* body : m_carBodies)
        body->SetGravityScale(inAir ? m_airGravityScale : 1.0f);
    if (command == HeroCarRace::kCommandNone)
    {
        setWheelMotorsOff();
        m_motorSoundLevel -= dt;
        m_accelerating = false;
        return;
    }
    // `m_accelerating` still holds the previous frame's answer here. With the pedal held in the
    // air the level therefore rises here and again below, by 2 * dt a frame.
    if (inAir)
        m_motorSoundLevel += m_accelerating ? dt : -dt;

    const b2Vec2 velocity = m_body->GetLinearVelocity();
    const float speed = velocity.Length();
    const bool forward = command == HeroCarRace::kCommandAccelerate;
    // Accelerating while rolling back at 3 m/s brakes until the speed is under 1 m/s, and only
    // then drives forward. Without that threshold the car could not leave a standstill.
    if (speed >= 1.0f && (forward ? velocity.x <= 0.0f : velocity.x >= 0.0f))
    {
        m_motorSoundLevel -= dt;
        m_accelerating = false;
        brake();
        return;
    }
    m_motorSoundLevel += dt;
    m_accelerating = true;
    for (const auto& [joint, params] : m_wheelDrives)
    {
        const WheelPhysicsParam& p = *params;
        const bool drives = forward ? p.driveForward : p.driveBackward;
        // Driven wheels get twice the tuned torque; the others get a share of it. With a
        // four-wheel-drive factor of 0.5 that share is 1.0 times the torque, and with 0 they add
        // no drive.
        const float factor = drives ? 2.0f : 2.0f * m_fourWheelDriveFactor;
        // Above its top speed the car coasts.
        joint->EnableMotor(speed <= p.motorSpeed * p.radius);
        // Box2D counts angles counter-clockwise, so a negative speed rolls the wheel towards
        // positive x.
        joint->SetMotorSpeed(forward ? -p.motorSpeed : p.motorSpeed);
        joint->SetMaxMotorTorque(factor * p.maxMotorTorque);
    }
}

// Braking is a motor that aims for zero spin. It acts on all wheels alike, driven or not, with the
// plain torque instead of the doubled one.
void HeroCar::brake()
{
    for (const auto& [joint, params] : m_wheelDrives)
    {
        const WheelPhysicsParam& p = *params;
        joint->EnableMotor(true);
        joint->SetMotorSpeed(0.0f);
        joint->SetMaxMotorTorque(p.maxMotorTorque);
    }
}

// Fuel is clamped to 0, so as long as it burns, each further frame on an empty tank calls
// `outOfGas` again until fuel is added.
void HeroCar::updateHeroGas(float dt)
{
    m_fuel -= dt * m_fuelBurnRate;
    if (m_fuel < 0.0f)
    {
        m_fuel = 0.0f;
        outOfGas();
    }
}

float HeroCar::getFuelPercent() const { return m_fuelCapacity > 0.0f ? m_fuel * 100.0f / m_fuelCapacity : 0.0f; }

// Returns true when part of the amount did not fit. With a capacity of 50 and 40 in the tank,
// adding 20 gives 50 and true, while adding 10 gives 50 and false.
bool HeroCar::addFuel(float amount)
{
    const bool overflow = m_fuel + amount > m_fuelCapacity;
    m_fuel = std::min(m_fuel + amount, m_fuelCapacity);
    return overflow;
}

void HeroCar::updateMotorSound(float dt)
{
    (void)dt;
    // Setting the level back to 0 keeps it from sinking below zero during a long coast, so the
    // sound returns as soon as the car drives again.
    if (!eng::SettingsStore::getInstance()->getBoolForKey("sound_on", true) || m_motorSoundLevel <= 0.0f)
    {
        stopMotorSound();
        m_motorSoundLevel = 0.0f;
        return;
    }
    m_motorSoundLevel = std::min(m_motorSoundLevel, kMaxSoundLevel);
    MotorAudioHelper* audio = MotorAudioHelper::getInstance();
    if (!m_motorSoundPlaying)
    {
        m_motorSoundId = audio->playSoundEffect(SoundPaths::kEngineMotor, true);
        // An id of 0 means the sound did not start; the flag then stays false and the next frame
        // tries again.
        m_motorSoundPlaying = m_motorSoundId != 0;
    }
    if (m_motorSoundPlaying)
        audio->modifyPitch(m_motorSoundId, std::min(m_motorSoundLevel + 0.1f, kMaxPitch));
}

void HeroCar::stopMotorSound()
{
    if (!m_motorSoundPlaying)
        return;
    MotorAudioHelper::getInstance()->stopSoundEffect(m_motorSoundId);
    m_motorSoundPlaying = false;
    m_motorSoundId = 0;
}

// Averages over the sample window: the straight distance from the oldest to the newest sample,
// divided by the time between them. From (0, 0) at 3.0 s to (7, 0) at 3.7 s that is 10 m/s.
// Driving back and forth within the window partly cancels out. Until three samples exist the last
// value stands.
void HeroCar::AnalyzeCarAvgSpeed(float dt)
{
    if (m_lifeTime < kSpeedWarmUp)
    {
        m_averageSpeed = 0.0f;
        return;
    }
    m_speedSampleTimer += dt;
    if (m_speedSampleTimer > kSpeedSampleInterval)
    {
        m_speedSampleTimer = 0.0f;
        if (m_speedSamples.size() >= kSpeedSamplesKept)
            m_speedSamples.pop_front();
        const b2Vec2 p = m_body->GetPosition();
        m_speedSamples.push_back({p.x, p.y, m_lifeTime});
    }
    if (m_speedSamples.size() < 3)
        return;
    const HeroCarPosTime& oldest = m_speedSamples.front();
    const HeroCarPosTime& newest = m_speedSamples.back();
    const float span = std::fabs(newest.time - oldest.time);
    if (span > 0.0f)
        m_averageSpeed = std::hypot(newest.x - oldest.x, newest.y - oldest.y) / span;
    m_smoothPosition = eng::Vec2((oldest.x + newest.x) * 0.5f * kPTMRatio, (oldest.y + newest.y) * 0.5f * kPTMRatio);
}

// Zooms out as the car gets faster, in two straight pieces that meet at 0.7: 0 m/s gives 1.0, 10
// gives 0.85, 20 gives 0.7, 30 gives 0.6, and from 40 on it stays at 0.5.
float HeroCar::sceneScaleForSpeed(float v)
{
    if (v < 20.0f)
        return 1.0f - (v / 20.0f) * 0.3f;
    return 0.7f - std::min((v - 20.0f) / 20.0f, 1.0f) * 0.2f;
}

float HeroCar::getSceneScale() const { return sceneScaleForSpeed(m_averageSpeed); }

void HeroCar::updateWheelMidAirTime(float dt) { m_currentAirTime = isInAir() ? m_currentAirTime + dt : 0.0f; }

// Lets the player turn the car once it has been in the air for `m_minAirTime`: accelerating adds
// positive spin, braking negative, up to the maximum rate. A spin the other way is first cut to a
// tenth per frame: 3 rad/s becomes 0.3, then 0.03, and from the third frame the new direction
// builds up.
void HeroCar::updateCarBodyAngularVelocity(float dt)
{
    const int command = m_pRace->getCurrentCommand();
    if (command == HeroCarRace::kCommandNone || !isInAir() || m_currentAirTime < m_minAirTime)
        return;
    const float omega = m_body->GetAngularVelocity();
    const float direction = command == HeroCarRace::kCommandBrake ? -1.0f : 1.0f;
    const bool sameWay = direction > 0.0f ? omega > 0.0f : omega < 0.0f;
    if (std::fabs(omega) < 0.1f || sameWay)
    {
        const float spun = std::clamp(omega + direction * m_spinAcceleration * dt, -m_maxSpinRate, m_maxSpinRate);
        for (b2Body* body : m_carBodies)
            body->SetAngularVelocity(spun);
        // `move` may have switched the motors on earlier in this frame; off, they no longer push
        // against the spin just set.
        setWheelMotorsOff();
    }
    else
    {
        m_body->SetAngularVelocity(omega * 0.1f);
    }
}

// Presses the car down. On the ground the force follows the car's own downward direction, so it
// holds on slopes: at angle 0 it is (0, -F), at a quarter turn (F, 0). In the air it points
// straight down and stops once the air time reaches its limit.
void HeroCar::applyForceToCar()
{
    const bool inAir = isInAir();
    if ((inAir && m_currentAirTime >= m_downForceAirTimeLimit) || m_body->GetType() != b2_dynamicBody)
        return;
    b2Vec2 force(0.0f, -m_downForce);
    if (!inAir)
    {
        const float a = m_body->GetAngle() - b2_pi / 2.0f;
        force.Set(m_downForce * std::cos(a), m_downForce * std::sin(a));
    }
    m_body->ApplyForce(force, m_body->GetWorldCenter(), true);
}

void HeroCar::updateGasEffectFlag(float dt)
{
    const float speed = m_body->GetLinearVelocity().Length();
    for (int i = 0; i < 2; ++i)
    {
        m_dirt[i].timer += dt;
        updateDirtEffect(i, kDirtWheels[i].slipLimit, speed);
    }
}

// Caches body, node and radius for the two spraying wheels. Body and node are set together or both
// left null, which is why `updateDirtEffect` tests just the body before using the node.
void HeroCar::bindDirtWheels()
{
    for (int i = 0; i < 2; ++i)
    {
        DirtEffect& dirt = m_dirt[i];
        const auto body = m_wheelBodies.find(kDirtWheels[i].wheel);
        const auto node = m_wheelNodes.find(kDirtWheels[i].wheel);
        const bool found = body != m_wheelBodies.end() && node != m_wheelNodes.end();
        dirt.wheelBody = found ? body->second : nullptr;
        dirt.wheelNode = found ? node->second.get() : nullptr;
        dirt.radius = found ? WheelNode::circleRadiusOf(body->second) : 0.0f;
    }
}

void HeroCar::updateDirtEffect(int index, float slipLimit, float speed)
{
    DirtEffect& dirt = m_dirt[index];
    bool spinning = false;
    const float radius = dirt.radius;
    if (dirt.wheelBody)
    {
        // Slip is the gap between rim speed and car speed. At 30 rad/s on a radius of 0.5 the rim
        // runs at 15 m/s, so at a car speed of 10 the slip is 5 and dirt flies. A locked wheel on
        // a moving car sprays too, as the gap counts in both directions.
        const float rim = std::fabs(dirt.wheelBody->GetAngularVelocity() * radius);
        spinning = std::fabs(rim - speed) > slipLimit && !dirt.wheelNode->isInAir();
    }
    if (!dirt.emitter)
        return;
    if (!spinning)
    {
        if (dirt.on)
            dirt.emitter->stopSystem();
        dirt.on = false;
        return;
    }
    // The emitter is restarted only when slipping begins; doing it in each frame would keep
    // throwing away the particles in flight.
    if (!dirt.on)
    {
        dirt.on = true;
        dirt.timer = 0.0f;
        dirt.emitter->resetSystem();
    }
    // The emitter runs on its own schedule in the scene; here it is only placed under the tyre.
    const b2Vec2 wheel = dirt.wheelBody->GetPosition();
    // Placed 1.1 radii below the wheel's centre: for a radius of 0.5 that is 0.55 m, just under
    // the tyre.
    dirt.emitter->setPosition(eng::Vec2(kPTMRatio * wheel.x, kPTMRatio * wheel.y - kPTMRatio * 1.1f * radius));
}

// Contacts enter through `beginContact` and `endContact` and are reported from here, once per
// fixed step.
void HeroCar::updateCollisions() { m_contacts.reportTouches(); }

// ---------------------------------------------------------------------------------------
// Race calls

void HeroCar::setCarActive(bool active)
{
    auto setActive = [active](b2Body* body)
    {
        if (body)
            Box2dCompat::setBodyActive(body, active);
    };
    if (m_stick)
        setActive(m_stick->getBody());
    for (b2Body* body : m_attachments)
        setActive(body);
    for (b2Body* body : m_carBodies)
        setActive(body);
    for (const auto& [name, wheel] : m_wheelBodies)
        setActive(wheel);
    if (m_picture)
        m_picture->setVisible(active);
}

void HeroCar::setCarReleaseFlag(bool release)
{
    m_releaseFlag = release;
    // The wheels need the flag as well, because `collectReleasedWheels` ends the car by asking
    // their nodes.
    for (const auto& [name, wheel] : m_wheelNodes)
        wheel->setReleaseFlag(release);
}

// Converts the node's position back to metres, so it needs no body. The result is negative behind
// the start.
float HeroCar::getRacingDistance() const { return getPosition().x / kPTMRatio - m_startPosition.x; }

eng::Vec2 HeroCar::getSmoothCarPosition() const
{
    // Once the main body has been removed, the node's own position stands in for it.
    return m_body ? Box2dCompat::toPoints(m_body->GetPosition()) : getPosition();
}

// Hands out the name, position in points and sprite rotation of the named bodies, with the same
// conversions as `syncPicture`. Bodies of collected wheels are no longer among them.
void HeroCar::samplingPosAngleInfo(const PosAngleVisitor& put) const
{
    for (const auto& [name, body] : m_namedBodies)
        put(name, Box2dCompat::toPoints(body->GetPosition()), Box2dCompat::spriteRotation(body->GetAngle()));
}

void HeroCar::die()
{
    if (m_pRace)
        m_pRace->carDie();
}

void HeroCar::outOfGas()
{
    if (m_pRace)
        m_pRace->carOutOfGas();
}

WheelNode* HeroCar::getWheelNode(const std::string& name) const
{
    const auto found = m_wheelNodes.find(name);
    return found == m_wheelNodes.end() ? nullptr : found->second.get();
}

eng::ParticleEmitter* HeroCar::getDirtEffect(int index) const
{
    return index >= 0 && index < 2 ? m_dirt[index].emitter.get() : nullptr;
}

bool HeroCar::isDirtEffectOn(int index) const { return index >= 0 && index < 2 && m_dirt[index].on; }

void HeroCar::beginContact(b2Contact* contact) { m_contacts.beginContact(contact, m_body); }

void HeroCar::endContact(b2Contact* contact) { m_contacts.endContact(contact, m_body); }
