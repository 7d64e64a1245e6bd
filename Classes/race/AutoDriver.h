#pragma once

class HeroCar;

/// What the unattended driver looks at: the car's main body in the world.
struct AutoDriveState
{
    float angle = 0.0f;           ///< rad, counter-clockwise, 0 level; nose up is positive
    float angularVelocity = 0.0f; ///< rad/s, counter-clockwise
    bool inAir = false;           ///< every wheel off the ground
    float speed = 0.0f;           ///< m/s along x, forward positive

    /// The state of `car`'s main body (a car without a body reads as level and at rest).
    static AutoDriveState of(const HeroCar& car);
};

/// Plays the pedals for unattended runs. On the ground it accelerates unless the nose pitches
/// up too far (then it eases off) or the car is about to flip backwards (then it brakes,
/// which tips the nose down). In the air the pedals spin the car (accelerate: nose up, brake:
/// nose down), so it presses the one that brings the car level for a wheels-first landing.
class AutoDriver
{
public:
    /// Nose-up angle (rad) on the ground beyond which the driver eases off.
    static constexpr float kEaseOffAngle = 0.6f;
    /// Nose-up angle (rad) on the ground beyond which the car is about to flip: brake.
    static constexpr float kFlipAngle = 1.0f;
    /// Nose-up spin (rad/s) that, past the ease-off angle, counts as about to flip.
    static constexpr float kFlipSpin = 1.5f;
    /// In the air: the attitude is judged this far ahead (s) at the current spin.
    static constexpr float kAirLookAhead = 0.35f;
    /// In the air: attitudes within this (rad) of level are left alone.
    static constexpr float kAirTolerance = 0.2f;
    /// Forward speed (m/s) above which the driver coasts: crests then throw the car less.
    static constexpr float kCruiseSpeed = 8.0f;
    /// Forward speed (m/s) above which the driver brakes (downhill the car gains by itself).
    static constexpr float kTopSpeed = 10.0f;
    /// Forward speed (m/s) below which a car with its nose up has stalled and backs off.
    static constexpr float kStallSpeed = 0.5f;

    /// The command for this frame: 1 accelerate, 2 brake or reverse, 0 none.
    static int chooseCommand(const AutoDriveState& state);
    int chooseCommand(const HeroCar& car) const { return chooseCommand(AutoDriveState::of(car)); }
};
