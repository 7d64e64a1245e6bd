#include "race/AutoDriver.h"

#include "vehicle/HeroCar.h"
#include "world/BodyNode.h"
#include "world/Box2dCompat.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace
{
constexpr int kNone = HeroCarRace::kCommandNone;
constexpr int kAccelerate = HeroCarRace::kCommandAccelerate;
constexpr int kBrake = HeroCarRace::kCommandBrake;

/// `angle` brought into [-pi, pi].
float normalised(float angle)
{
    return angle - std::round(angle / (2.0f * b2_pi)) * 2.0f * b2_pi;
}

/// The nearest ground or bridge a ray meets (not the car, pickups or markers).
class GroundProbe : public b2RayCastCallback
{
public:
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2&, float fraction) override
    {
        if (fixture->IsSensor())
            return -1.0f;
        const BodyNode* node = Box2dCompat::bodyNodeOf(fixture);
        const bool bare = !node && fixture->GetBody()->GetType() == b2_staticBody;
        const int type = node ? node->getBodyNodeType() : kBodyNodeDefault;
        if (!bare && type != kBodyNodeGround && type != kBodyNodeBridge && type != kBodyNodeBridge2)
            return -1.0f;
        m_height = point.y;
        return fraction; // clip the ray: the closest hit wins
    }
    std::optional<float> m_height;
};

/// Whether any fixture of a loose stone overlaps the box queried.
class StoneQuery : public b2QueryCallback
{
public:
    bool ReportFixture(b2Fixture* fixture) override
    {
        const BodyNode* node = Box2dCompat::bodyNodeOf(fixture);
        m_found = node && node->getBodyNodeType() == kBodyNodeStone;
        return !m_found; // stop at the first stone
    }
    bool m_found = false;
};

bool stoneNear(const b2World& world, const b2Vec2& car)
{
    StoneQuery query;
    b2AABB box;
    box.lowerBound = b2Vec2(car.x - AutoDriveState::kObstacleBehind, car.y - AutoDriveState::kObstacleBelow);
    box.upperBound = b2Vec2(car.x + AutoDriveState::kObstacleAhead, car.y + AutoDriveState::kObstacleAbove);
    world.QueryAABB(&query, box);
    return query.m_found;
}

/// The ground at `x`: the first surface a ray meets going down from just above the car.
/// Where it meets none the ground there rises above the ray's start (the ray starts inside
/// it), and the first surface above is the ground's top. Probing from high above instead
/// would find a cave's ceiling before the ground.
std::optional<float> groundHeight(const b2World& world, float x, float carY)
{
    const b2Vec2 start(x, carY + AutoDriveState::kProbeStartAbove);
    GroundProbe down;
    world.RayCast(&down, start, b2Vec2(x, carY - AutoDriveState::kProbeBelow));
    if (down.m_height)
        return down.m_height;
    GroundProbe up;
    world.RayCast(&up, start, b2Vec2(x, carY + AutoDriveState::kProbeAbove));
    return up.m_height;
}

/// Fills the ground part of `state` from heights probed every kProbeSpacing m.
void readGround(const b2World& world, const b2Vec2& car, AutoDriveState& state)
{
    constexpr int n = AutoDriveState::kProbeCount;
    std::array<std::optional<float>, n> probed;
    for (int i = 0; i < n; ++i)
        probed[i] = groundHeight(
            world, car.x + AutoDriveState::kProbeStart + AutoDriveState::kProbeSpacing * float(i), car.y);
    const auto first = std::find_if(probed.begin(), probed.end(),
                                    [](const std::optional<float>& h) { return h.has_value(); });
    if (first == probed.end())
        return; // no ground in reach: read as level
    std::array<float, n> heights{};
    for (int i = 0; i < n; ++i)
    {
        if (probed[i])
            heights[i] = *probed[i];
        else if (i < first - probed.begin())
            heights[i] = **first; // before the first ground found: level with it
        else
            heights[i] =
                i >= 2 ? 2.0f * heights[i - 1] - heights[i - 2] : heights[i - 1]; // continue the last stretch
    }
    const float spacing = AutoDriveState::kProbeSpacing;
    state.groundSlope = (heights[1] - heights[0]) / spacing;
    state.clearance = car.y - 0.5f * (heights[0] + heights[1]);
    state.slopeAhead = (heights[n - 1] - heights[0]) / (spacing * float(n - 1));
}

int speedCommand(const AutoDriveState& state)
{
    // Up a kicker (or the last of a climb) the car needs all its speed for what lies beyond.
    if (state.groundSlope > AutoDriver::kLaunchSlope)
        return state.speed > AutoDriver::kCruiseSpeed + AutoDriver::kBrakeMargin ? kNone : kAccelerate;
    float target = AutoDriver::kCruiseSpeed;
    // A descent ahead slows the car only once it no longer climbs: over a kicker's lip it
    // needs its speed (and the motor's lift on the nose).
    const bool descentAhead =
        state.slopeAhead < AutoDriver::kDescent && state.groundSlope < AutoDriveState::kFlatSlope;
    if (descentAhead || state.groundSlope < AutoDriver::kDescent)
        target = std::min(target, AutoDriver::kDownhillSpeed);
    // Over stones slowly, but not up a climb: there the car needs its speed to get over.
    if (state.stoneAhead && state.groundSlope < AutoDriveState::kFlatSlope)
        target = std::min(target, AutoDriver::kStoneSpeed);
    // Going down, stones roll ahead of the car and it catches them under its body.
    if (state.stoneAhead && state.groundSlope < -AutoDriveState::kFlatSlope)
        target = std::min(target, AutoDriver::kStoneDownhillSpeed);
    // Braking pitches the nose down, so not where the ground bends away ahead (a lip or a
    // crest): the car coasts over it and brakes once it is on the slope beyond.
    const bool edgeAhead = state.slopeAhead < state.groundSlope - AutoDriver::kEdgeBend;
    if (state.speed > target + AutoDriver::kBrakeMargin && !edgeAhead)
        return kBrake;
    return state.speed > target ? kNone : kAccelerate;
}

int groundCommand(float pitch, const AutoDriveState& state)
{
    if (pitch > AutoDriver::kMaxPitch)
        return kBrake;
    // The nose drops fast (off a lip or a crest, where the ground under the car tells
    // little): the motor's reaction lifts it, the brake would pitch the car further over.
    if (state.angularVelocity < -AutoDriver::kNoseDropSpin)
        return kAccelerate;
    const float rearing = pitch - std::atan(state.groundSlope);
    const bool spinningUp = state.angularVelocity > AutoDriver::kFlipSpin;
    if (rearing > AutoDriver::kFlipAngle || (rearing > AutoDriver::kEaseOffAngle && spinningUp))
        return kBrake;
    if (pitch > AutoDriver::kStallPitch && state.speed < AutoDriver::kStallSpeed)
        return kBrake;
    if (rearing > AutoDriver::kEaseOffAngle)
        return kNone;
    return speedCommand(state);
}

int airCommand(float pitch, const AutoDriveState& state)
{
    const float wanted =
        std::clamp(std::atan(state.slopeAhead), AutoDriver::kLandingNoseDown, AutoDriver::kLandingNoseUp);
    const float ahead = pitch + state.angularVelocity * AutoDriver::kAirLookAhead - wanted;
    if (ahead > AutoDriver::kAirTolerance)
        return kBrake;
    if (ahead < -AutoDriver::kAirTolerance)
        return kAccelerate;
    return kNone;
}
} // namespace

AutoDriveState AutoDriveState::of(const HeroCar& car)
{
    AutoDriveState state = ofBody(car);
    state.readGroundOf(car);
    return state;
}

AutoDriveState AutoDriveState::ofBody(const HeroCar& car)
{
    AutoDriveState state;
    const b2Body* body = car.getBody();
    if (!body)
        return state;
    state.angle = body->GetAngle();
    state.angularVelocity = body->GetAngularVelocity();
    state.inAir = car.isInAir();
    state.speed = body->GetLinearVelocity().x;
    state.airTime = car.getCurrentAirTime();
    state.minAirTime = car.getMinAirTime();
    return state;
}

void AutoDriveState::readGroundOf(const HeroCar& car)
{
    const b2Body* body = car.getBody();
    if (!body)
        return;
    readGround(*body->GetWorld(), body->GetPosition(), *this);
    stoneAhead = stoneNear(*body->GetWorld(), body->GetPosition());
}

int AutoDriver::chooseCommand(const HeroCar& car)
{
    if (++m_framesSinceGroundRead >= kGroundReadFrames)
    {
        m_framesSinceGroundRead = 0;
        m_ground = AutoDriveState();
        m_ground.readGroundOf(car);
    }
    AutoDriveState state = AutoDriveState::ofBody(car);
    state.groundSlope = m_ground.groundSlope;
    state.slopeAhead = m_ground.slopeAhead;
    state.clearance = m_ground.clearance;
    state.stoneAhead = m_ground.stoneAhead;
    return chooseCommand(state);
}

int AutoDriver::chooseCommand(const AutoDriveState& state)
{
    const float pitch = normalised(state.angle);
    if (!state.inAir)
        return groundCommand(pitch, state);
    const float offGround = pitch + state.angularVelocity * kAirLookAhead - std::atan(state.groundSlope);
    if (state.clearance > kRollingClearance || std::fabs(offGround) > kRollingAttitude)
        return airCommand(pitch, state);
    return state.airTime < state.minAirTime - kAirControlMargin ? groundCommand(pitch, state) : kNone;
}
