#include "race/AutoDriver.h"

#include "vehicle/HeroCar.h"

#include <box2d/box2d.h>

#include <cmath>

namespace
{
constexpr int kNone = HeroCarRace::kCommandNone;
constexpr int kAccelerate = HeroCarRace::kCommandAccelerate;
constexpr int kBrake = HeroCarRace::kCommandBrake;

/// `angle` brought into [-pi, pi].
float normalised(float angle) { return angle - std::round(angle / (2.0f * b2_pi)) * 2.0f * b2_pi; }

int groundCommand(float pitch, const AutoDriveState& state)
{
    const bool spinningUp = state.angularVelocity > AutoDriver::kFlipSpin;
    if (pitch > AutoDriver::kFlipAngle || (pitch > AutoDriver::kEaseOffAngle && spinningUp))
        return kBrake;
    if (pitch > AutoDriver::kEaseOffAngle)
        return state.speed < AutoDriver::kStallSpeed ? kBrake : kNone;
    if (state.speed > AutoDriver::kTopSpeed)
        return kBrake;
    return state.speed > AutoDriver::kCruiseSpeed ? kNone : kAccelerate;
}

int airCommand(float pitch, const AutoDriveState& state)
{
    const float ahead = pitch + state.angularVelocity * AutoDriver::kAirLookAhead;
    if (ahead > AutoDriver::kAirTolerance)
        return kBrake;
    if (ahead < -AutoDriver::kAirTolerance)
        return kAccelerate;
    return kNone;
}
} // namespace

AutoDriveState AutoDriveState::of(const HeroCar& car)
{
    AutoDriveState state;
    const b2Body* body = car.getBody();
    if (!body)
        return state;
    state.angle = body->GetAngle();
    state.angularVelocity = body->GetAngularVelocity();
    state.inAir = car.isInAir();
    state.speed = body->GetLinearVelocity().x;
    return state;
}

int AutoDriver::chooseCommand(const AutoDriveState& state)
{
    const float pitch = normalised(state.angle);
    return state.inAir ? airCommand(pitch, state) : groundCommand(pitch, state);
}
