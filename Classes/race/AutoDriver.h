#pragma once

class HeroCar;

/// What the unattended driver looks at: the car's main body in the world and the ground
/// just ahead of it.
struct AutoDriveState
{
    float angle = 0.0f;           ///< rad, counter-clockwise, 0 level; nose up is positive
    float angularVelocity = 0.0f; ///< rad/s, counter-clockwise
    bool inAir = false;           ///< every wheel off the ground
    float speed = 0.0f;           ///< m/s along x, forward positive
    /// Gradient (rise over run) of the ground under the car; uphill positive.
    float groundSlope = 0.0f;
    /// Gradient of the ground from under the car to 7 m ahead of it.
    float slopeAhead = 0.0f;
    /// Height (m) of the car's centre above the ground straight below it.
    float clearance = 0.0f;
    /// Seconds the wheels have been off the ground, and the air time from which the pedals
    /// turn the car instead of driving the wheels.
    float airTime = 0.0f;
    float minAirTime = 0.0f;
    /// A loose stone lies on the way ahead (within kObstacleAhead m in front of the car).
    bool stoneAhead = false;

    /// The state of `car`'s main body, with the ground probed straight down at points from
    /// just behind it to ahead of it. Ground is the terrain, a bridge, or a static solid the
    /// level left without an object of its own (such as a plank bridge not built as one;
    /// the wheels do not count that as ground, so the car reads as airborne on it). A car
    /// without a body reads as level and at rest; a probe that finds no ground (ground not
    /// built yet) continues the last stretch found, and with none found at all the ground
    /// reads as level.
    static AutoDriveState of(const HeroCar& car);
    /// The same without probing: the ground part is left as it is.
    static AutoDriveState ofBody(const HeroCar& car);
    /// Probes the ground below and ahead of `car` into the ground part of this state.
    void readGroundOf(const HeroCar& car);

    /// Ground probes: the first this far (m) ahead of the car's centre, the others every
    /// `kProbeSpacing` m after it. The first two give the ground under the car, all of them
    /// the gradient ahead.
    static constexpr float kProbeStart = -1.0f;
    static constexpr float kProbeSpacing = 2.0f;
    static constexpr int kProbeCount = 5;
    /// Probes start this high above the car's centre and reach down this far below it; where
    /// the ground rises above their start they look up this far above the car (m). The start
    /// stays under the lowest cave ceiling over the car.
    static constexpr float kProbeStartAbove = 1.0f;
    static constexpr float kProbeBelow = 40.0f;
    static constexpr float kProbeAbove = 14.0f;
    /// Gradients within this of level count as flat.
    static constexpr float kFlatSlope = 0.08f;
    /// Stones are looked for from this far behind the car's centre to this far ahead of it,
    /// and from this far below it to this far above it (m).
    static constexpr float kObstacleBehind = 1.0f;
    static constexpr float kObstacleAhead = 9.0f;
    static constexpr float kObstacleBelow = 5.0f;
    static constexpr float kObstacleAbove = 2.0f;
};

/// Plays the pedals for unattended runs, like a careful player. Deterministic: the same
/// state always gives the same command.
///
/// On the ground it holds a target speed: a cruising speed on the level, full throttle up
/// climbs and kickers (what lies beyond needs the speed), slower downhill (the car gains by
/// itself there), slower still where loose stones lie ahead. Above the target it coasts, well above it brakes, but never where the
/// ground bends away ahead: braking pitches the nose down, which over a lip or a crest tips
/// the car over. The attitude comes first: the motor's reaction lifts the nose and the
/// brake drops it, so a car rearing up beyond the ground's slope eases off or brakes, one
/// whose nose drops fast accelerates, and one stalled on a slope it cannot climb backs
/// down. In the air the pedals spin the car (accelerate: nose up, brake: nose down), so it
/// presses the one that brings the car parallel to the ground ahead for a wheels-first
/// landing. A car that reads as airborne but rolls on something at the ground's angle (a
/// surface the wheels do not count, a small hop) drives on as on the ground until the
/// pedals would turn it, then coasts.
class AutoDriver
{
public:
    virtual ~AutoDriver() = default;

    /// Forward speeds (m/s) the driver aims for: on the level, and downhill. Faster than the
    /// cruising speed even gentle bumps throw a first car about.
    static constexpr float kCruiseSpeed = 8.5f;
    static constexpr float kDownhillSpeed = 6.5f;
    /// Speed (m/s) over loose stones: faster, a stone the front wheel rides up lodges under
    /// the car and tips it over its nose.
    static constexpr float kStoneSpeed = 6.0f;
    /// Going down, stones roll on ahead of the car and it catches them under its body: slower.
    static constexpr float kStoneDownhillSpeed = 5.0f;
    /// Ground under the car rising more steeply than this is a climb or a kicker: full
    /// throttle whatever lies ahead.
    static constexpr float kLaunchSlope = 0.25f;
    /// The gradient ahead this much below the one under the car is an edge: no braking.
    static constexpr float kEdgeBend = 0.3f;
    /// Brakes when the speed is this far (m/s) above the target; coasts in between.
    static constexpr float kBrakeMargin = 1.0f;
    /// A gradient below this (downhill), under the car or ahead of it, is a descent.
    static constexpr float kDescent = -0.2f;
    /// Rearing up: pitch (rad) beyond the ground's angle at which the driver eases off, and
    /// at which (or when also spinning up faster than kFlipSpin) it brakes.
    static constexpr float kEaseOffAngle = 0.3f;
    static constexpr float kFlipAngle = 0.6f;
    static constexpr float kFlipSpin = 1.2f;
    /// Nose-down spin (rad/s) on the ground at which the driver accelerates to lift the nose.
    static constexpr float kNoseDropSpin = 1.0f;
    /// Pitch (rad) beyond which the car is about to go over whatever the ground: brake.
    static constexpr float kMaxPitch = 1.2f;
    /// Forward speed (m/s) below which a car pitched up by kStallPitch (rad) has stalled
    /// and backs off.
    static constexpr float kStallSpeed = 0.3f;
    static constexpr float kStallPitch = 0.5f;
    /// In the air: the attitude is judged this far ahead (s) at the current spin.
    static constexpr float kAirLookAhead = 0.35f;
    /// In the air: attitudes within this (rad) of the wanted one are left alone.
    static constexpr float kAirTolerance = 0.15f;
    /// In the air the car aims for the ground's angle, within these bounds (rad).
    static constexpr float kLandingNoseDown = -0.5f;
    static constexpr float kLandingNoseUp = 0.25f;

    /// A car that reads as airborne is rolling, not flying, when its centre is at most this
    /// high (m) above the ground with its attitude (judged kAirLookAhead ahead) within this
    /// (rad) of the ground's.
    static constexpr float kRollingClearance = 1.6f;
    static constexpr float kRollingAttitude = 0.3f;
    /// On such ground the driver lets go this long (s) before the pedals would turn the car.
    static constexpr float kAirControlMargin = 0.1f;

    /// The command for this frame: 1 accelerate, 2 brake or reverse, 0 none.
    static int chooseCommand(const AutoDriveState& state);
    /// The command for `car` this frame. The ground is probed every kGroundReadFrames frames
    /// (the probes cost more than the rest of the driver, and the ground ahead changes
    /// little in a frame); the car's own motion is read every frame. Virtual so a benchmark
    /// can take the driver's own cost apart from the race's.
    virtual int chooseCommand(const HeroCar& car);

    /// Frames between two readings of the ground.
    static constexpr int kGroundReadFrames = 2;

private:
    AutoDriveState m_ground;
    int m_framesSinceGroundRead = kGroundReadFrames;
};
