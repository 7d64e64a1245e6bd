#pragma once

#include "base/Geometry.h"
#include "base/RefPtr.h"
#include "world/BodyNode.h"
#include "world/ContactTable.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class b2Body;
class b2World;
class b2WheelJoint;
class b2dJsonCar;
class CarCCBNode;
class StickNode;
class WheelNode;

namespace eng
{
class Layer;
class ParticleEmitter;
} // namespace eng

/// What the player's car needs of the race it drives in. The race scene implements it.
/// The car, its wheels and its driver call these only from their update steps, never from
/// inside a physics step.
class HeroCarRace
{
public:
    /// Race states.
    static constexpr int kRacePaused = 0;
    static constexpr int kRaceRunning = 1;
    static constexpr int kRaceEnding = 3;
    static constexpr int kRaceOver = 4;
    /// Driving commands (OperateState).
    static constexpr int kCommandNone = 0;
    static constexpr int kCommandAccelerate = 1;
    static constexpr int kCommandBrake = 2;

    virtual ~HeroCarRace() = default;

    /// The race world (metres).
    virtual b2World* getWorld() const = 0;
    /// The layer every drawn level object sits in (points).
    virtual eng::Layer* getWorldLayer() const = 0;
    /// Queues a body for destruction after this frame's steps.
    virtual void removeB2Body(b2Body* body) = 0;

    /// 0 paused, 1 running, 3 ending, 4 over.
    virtual int getRaceState() const = 0;
    /// The player's command: 0 none, 1 accelerate, 2 brake or reverse.
    virtual int getCurrentCommand() const = 0;
    /// The start countdown or the first-race guide is showing: the car may not be driven.
    virtual bool isCountingDown() const = 0;
    virtual bool isGuideShowing() const = 0;
    /// MAPTYPE code of the map (1 endless).
    virtual int getMapType() const = 0;
    /// The finish x (metres), written by the finish marker.
    virtual float getEndPositionX() const = 0;
    /// A head-to-head race on an unlocked map: lucky cars get their bonus levels.
    virtual bool getPVPFlag() const = 0;

    /// The driver's head hit something hard (the crash sound).
    virtual void setHeadHitFlag(bool hit) = 0;
    /// The driver crashed or the car fell off the level: the race ends 1.5 s later.
    virtual void carDie() = 0;
    /// The tank is empty: the race ends on the next frame.
    virtual void carOutOfGas() = 0;
    /// The car passed the finish.
    virtual void EndNodeTouchedByHero() = 0;
};

/// How one wheel drives, grips and springs, from the catalogue and the car's levels.
struct WheelPhysicsParam
{
    float friction = 0.0f;
    float dampingRatio = 0.0f;
    float frequency = 0.0f;      ///< Hz
    float motorSpeed = 0.0f;     ///< rad/s: the car's top speed at this wheel's radius
    float maxMotorTorque = 0.0f; ///< N·m before the drive factor
    float radius = 0.0f;         ///< m
    bool driveForward = false;
    bool driveBackward = false;
};

/// The car the player drives: the level object of the model's "carBody", built from the
/// car's model file at the level's car marker, tuned from the saved levels through the
/// catalogue's level tables, and driven by the race's current command. Around it live one
/// WheelNode per wheel, the driver's StickNode (the crash sensor), the car picture whose
/// parts follow the bodies, two dirt effects and a trailing wall that keeps the car from
/// driving back more than 30 m behind the furthest point reached (it follows in steps).
///
/// The race makes it with `create`(saved car id), then `initWithBody`(marker, race);
/// `update` every frame after the world steps. After `setCarReleaseFlag`(true) the wheels
/// and then the main body are removed; `isReleased` tells the race to take the next car.
class HeroCar : public BodyNode
{
public:
    /// One entry of the speed sample queue (metres, seconds of the car's life).
    struct HeroCarPosTime
    {
        float x = 0.0f;
        float y = 0.0f;
        float time = 0.0f;
    };

    /// Fuel per second while the car may be driven.
    static constexpr float kFuelBurnRate = 1.0f;
    /// How far (m) the car may drive back behind the furthest point it reached.
    static constexpr float kTrailingWallDistance = 30.0f;
    /// The wall may lag this far (m) behind where it should stand while the car is well
    /// ahead of it: moving a static body costs the broad phase a pass, so it moves in steps.
    static constexpr float kTrailingWallSlack = 15.0f;
    /// The car's main body coming this close (m) to where the wall should stand brings the
    /// wall there at once, so the car always meets it at the full distance.
    static constexpr float kTrailingWallGuard = 10.0f;
    /// The car dies when its main body falls behind this x (m).
    static constexpr float kDeathX = -50.0f;
    static constexpr const char* kDirtEffectFile = "effect/car_dirt_1.ccbi";

    /// A car for the saved car with that id (its key from the save; "" when the save has no
    /// such car, which then fails to build). Autoreleased.
    static HeroCar* create(int savedCarId);
    ~HeroCar() override;

    /// Builds the car at `marker` in `race`; false (logged, nothing of the car left in the
    /// world, the marker queued for removal) when the model or the catalogue entry is
    /// missing.
    bool initWithRace(b2Body* marker, HeroCarRace* race);
    /// `initWithRace` with the race scene, which must implement HeroCarRace.
    bool initWithBody(b2Body* marker, GameNode* game) override;

    /// One frame (dt s), after the race's world steps.
    void update(float dt) override;

    /// Switches every body of the car on or off and shows or hides the picture.
    void setCarActive(bool active);
    /// Releasing: every wheel removes its body on its next running step, then the main body goes.
    void setCarReleaseFlag(bool release);
    bool isReleased() const { return m_released; }
    void stopMotorSound();

    /// Metres driven from the start marker (the node's x, which the race syncs to the body).
    float getRacingDistance() const;
    /// Camera zoom for the current average speed: 1 at rest, 0.7 at 20 m/s, 0.5 from 40 m/s.
    float getSceneScale() const;
    static float sceneScaleForSpeed(float averageSpeed);
    /// The main body's position in points.
    eng::Vec2 getSmoothCarPosition() const;

    /// Calls `put` with (name, position in points, rotation in degrees clockwise) for every
    /// named body of the model still in the world except "ignore": one replay sample.
    using PosAngleVisitor = std::function<void(const std::string& name, const eng::Vec2& points, float degrees)>;
    void samplingPosAngleInfo(const PosAngleVisitor& put) const;

    void die();
    void outOfGas();

    // ---- fuel ----
    float getFuel() const { return m_fuel; }
    float getFuelCapacity() const { return m_fuelCapacity; }
    /// Fuel in percent of the capacity (the HUD's gauge).
    float getFuelPercent() const;
    /// Adds fuel, capped at the capacity; true when the can held more than fitted.
    bool addFuel(float amount);

    // ---- what the race and the replay read ----
    int getSavedCarId() const { return m_savedCarId; }
    const std::string& getCarKey() const { return m_carKey; }
    const b2dJsonCar* getModel() const { return m_model.get(); }
    StickNode* getStickNode() const { return m_stick.get(); }
    WheelNode* getWheelNode(const std::string& name) const;
    const std::map<std::string, WheelPhysicsParam>& getWheelParams() const { return m_wheelParams; }
    b2Body* getTrailingWall() const { return m_trailingWall; }
    CarCCBNode* getCarPicture() const { return m_picture.get(); }
    /// The dirt effect of "wheel1" (0) or "wheel2" (1); null when none could be made.
    eng::ParticleEmitter* getDirtEffect(int index) const;
    bool isDirtEffectOn(int index) const;

    float getMaxSpinRate() const { return m_maxSpinRate; }           ///< rad/s
    float getSpinAcceleration() const { return m_spinAcceleration; } ///< rad/s²
    float getMinAirTime() const { return m_minAirTime; }             ///< s
    float getAirGravityScale() const { return m_airGravityScale; }
    float getDownForce() const { return m_downForce; }               ///< N
    float getDownForceAirTimeLimit() const { return m_downForceAirTimeLimit; }
    float getFourWheelDriveFactor() const { return m_fourWheelDriveFactor; }
    float getReactionTorqueFactor() const { return m_reactionTorqueFactor; }
    float getTotalMass() const { return m_totalMass; }               ///< kg
    float getAverageSpeed() const { return m_averageSpeed; }         ///< m/s
    float getMotorSoundLevel() const { return m_motorSoundLevel; }
    bool isMotorSoundPlaying() const { return m_motorSoundPlaying; }
    unsigned getMotorSoundId() const { return m_motorSoundId; }
    bool isAccelerating() const { return m_accelerating; }
    float getCurrentAirTime() const { return m_currentAirTime; }
    /// Every wheel is off the ground (touching only pickups counts as off).
    bool isInAir() const;

    // ---- contacts of the main body ----
    void beginContact(b2Contact* contact) override;
    void endContact(b2Contact* contact) override;

    // ---- building and driving steps ----
    void initCarPhysicsParam(const std::string& carKey);
    void initFilterGroup();
    void createStaticBlockBody();
    void move(int command, float dt);
    void brake();
    void updateHeroGas(float dt);
    void updateMotorSound(float dt);
    void AnalyzeCarAvgSpeed(float dt);
    void updateWheelMidAirTime(float dt);
    void updateCarBodyAngularVelocity(float dt);
    void applyForceToCar();
    void updateGasEffectFlag(float dt);
    void updateCollisions();

private:
    explicit HeroCar(int savedCarId);

    /// The physics of one frame's fixed steps: reaction torque, wheels, stick, touches.
    void fixedStep();
    void runningStep(float dt);
    void moveTrailingWall();
    void syncPicture();
    /// Takes released wheels' bodies out of every list; the main body goes once all are gone.
    void collectReleasedWheels();
    /// Scales a body's mass by `factor` and gives back the new mass.
    static float scaleMass(b2Body* body, float factor);
    void setWheelMotorsOff();
    void placeBodies(const b2Vec2& offset);
    bool buildWheels();
    bool buildStick();
    void loadDirtEffects();
    void addToWorldLayer(eng::Node* node, int z);
    /// Binds each dirt effect to its wheel, once the wheels are built.
    void bindDirtWheels();
    /// Switches one wheel's dirt on at the wheel or off.
    void updateDirtEffect(int index, float slipLimit, float speed);

    struct DirtEffect
    {
        eng::RefPtr<eng::ParticleEmitter> emitter;
        float timer = 0.0f;
        bool on = false;
        /// The wheel it sprays from and its tyre radius (metres); none once it came off.
        b2Body* wheelBody = nullptr;
        WheelNode* wheelNode = nullptr;
        float radius = 0.0f;
    };

    int m_savedCarId = 0;
    std::string m_carKey;
    eng::RefPtr<CarCCBNode> m_picture;
    DirtEffect m_dirt[2];
    float m_minAirTime = 0.0f;
    unsigned m_motorSoundId = 0;
    bool m_motorSoundPlaying = false;
    HeroCarRace* m_pRace = nullptr; // the race owns the car
    b2World* m_world = nullptr;
    float m_lifeTime = 0.0f;
    ContactTable m_contacts;
    std::unique_ptr<b2dJsonCar> m_model;
    float m_maxSpinRate = 0.0f;
    float m_spinAcceleration = 0.0f;
    float m_fuelCapacity = 1000.0f;
    float m_fuelBurnRate = kFuelBurnRate;
    float m_fuel = 1000.0f;
    float m_furthestX = 0.0f;
    b2Body* m_trailingWall = nullptr;
    float m_airGravityScale = 1.0f;
    b2Vec2 m_startPosition{0.0f, 0.0f};
    std::vector<b2Body*> m_carBodies;
    std::vector<b2Body*> m_attachments;
    float m_currentAirTime = 0.0f;
    bool m_releaseFlag = false;
    bool m_released = false;
    eng::RefPtr<StickNode> m_stick;
    std::map<std::string, eng::RefPtr<WheelNode>> m_wheelNodes;
    std::map<std::string, b2Body*> m_wheelBodies;
    std::map<std::string, b2WheelJoint*> m_wheelJoints;
    std::map<std::string, WheelPhysicsParam> m_wheelParams;
    /// Each wheel joint with its wheel's parameters, found once (the motors are set every
    /// frame); in the joints' name order.
    struct WheelDrive
    {
        b2WheelJoint* joint;
        const WheelPhysicsParam* params;
    };
    std::vector<WheelDrive> m_wheelDrives;
    /// Pairs the joints with their parameters again after either changed.
    void bindWheelDrives();
    float m_reactionTorqueFactor = 0.0f;
    float m_downForce = 0.0f;
    float m_downForceAirTimeLimit = 0.0f;
    float m_fourWheelDriveFactor = 0.0f;
    float m_totalMass = 0.0f;
    float m_motorSoundLevel = 0.0f;
    bool m_accelerating = false;
    float m_averageSpeed = 0.0f;
    eng::Vec2 m_smoothPosition;
    std::deque<HeroCarPosTime> m_speedSamples;
    float m_speedSampleTimer = 0.0f;
    float m_stepAccumulator = 0.0f;
    /// The model's named bodies still in the world (the picture and the replay follow them).
    std::vector<std::pair<std::string, b2Body*>> m_namedBodies;
    /// The picture's part of each named body that has one, in the same order, bound once
    /// when the picture is made so a frame looks no part up by name.
    struct PicturePart
    {
        b2Body* body = nullptr;
        eng::RefPtr<eng::Node> part;
    };
    std::vector<PicturePart> m_pictureParts;
    /// Takes a body that left the world out of the named bodies and the picture's parts.
    void forgetNamedBody(b2Body* body);
};
