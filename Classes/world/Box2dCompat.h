#pragma once

#include "base/Geometry.h"

#include <box2d/box2d.h>

#include <cfloat>
#include <cstdint>
#include <memory>

class BodyNode;

/// Points per metre, both axes: a body at (x, y) m is drawn at (80x, 80y) points.
inline constexpr float kPTMRatio = 80.0f;
/// Degrees per radian, as the sprite rotation uses it.
inline constexpr float kRadToDeg = 57.29578f;
/// Gravity of a race before the map's factor, m/s² (downwards).
inline constexpr float kBaseGravity = 10.0f;

/// The one place where the race code meets the physics library's interface details:
/// units, user-data pointers, enabling bodies, edge and chain shapes, and joint springs
/// given as frequency and damping ratio. Everything else of the library is used directly.
/// Plain static helpers; the class holds no state.
class Box2dCompat
{
public:
    // ---- units ----

    static b2Vec2 toMeters(const eng::Vec2& points) { return {points.x / kPTMRatio, points.y / kPTMRatio}; }
    static eng::Vec2 toPoints(const b2Vec2& meters) { return {meters.x * kPTMRatio, meters.y * kPTMRatio}; }
    /// Sprite rotation (degrees, clockwise) for a body angle (radians, counter-clockwise).
    static float spriteRotation(float bodyAngle) { return -bodyAngle * kRadToDeg; }

    // ---- world ----

    /// A race world: gravity (0, −10 × factor) m/s², sleeping allowed, continuous collision on.
    static std::unique_ptr<b2World> makeRaceWorld(float gravityFactor)
    {
        auto world = std::make_unique<b2World>(b2Vec2(0.0f, -kBaseGravity * gravityFactor));
        world->SetAllowSleeping(true);
        world->SetContinuousPhysics(true);
        return world;
    }

    // ---- user data ----
    // Bodies, fixtures and joints carry one pointer-sized field. A body's field holds its
    // BodyNode* (or 0); fixtures and joints hold whatever their owner put there.

    template <class T, class UserData>
    static T* userPointer(const UserData& data)
    {
        return reinterpret_cast<T*>(data.pointer);
    }

    template <class T, class UserData>
    static void setUserPointer(UserData& data, T* object)
    {
        data.pointer = reinterpret_cast<uintptr_t>(object);
    }

    /// The level object a body stands for, or null (also for a null body).
    static BodyNode* bodyNodeOf(b2Body* body)
    {
        return body ? userPointer<BodyNode>(body->GetUserData()) : nullptr;
    }

    /// The level object of the body a fixture belongs to, or null.
    static BodyNode* bodyNodeOf(b2Fixture* fixture)
    {
        return fixture ? bodyNodeOf(fixture->GetBody()) : nullptr;
    }

    /// Binds a body to its level object (null unbinds it).
    static void setBodyNode(b2Body* body, BodyNode* node)
    {
        if (body)
            setUserPointer(body->GetUserData(), node);
    }

    static void setBodyNode(b2BodyDef& def, BodyNode* node) { setUserPointer(def.userData, node); }

    /// A solid fixture of `shape` (no sensor; category 1, mask 0xFFFF) in collision `group`.
    static b2FixtureDef solidFixture(const b2Shape* shape, float friction, int16 group, float density = 0.0f,
                                     float restitution = 0.0f)
    {
        b2FixtureDef def;
        def.shape = shape;
        def.friction = friction;
        def.restitution = restitution;
        def.density = density;
        def.isSensor = false;
        def.filter.categoryBits = 0x0001;
        def.filter.maskBits = 0xFFFF;
        def.filter.groupIndex = group;
        return def;
    }

    // ---- bodies ----

    /// Switches a body in or out of the simulation (an inactive body has no contacts).
    static void setBodyActive(b2Body* body, bool active) { body->SetEnabled(active); }
    static bool isBodyActive(const b2Body* body) { return body->IsEnabled(); }

    // ---- shapes ----

    /// A plain segment that collides on both sides, with no smoothing to neighbours.
    static void setEdge(b2EdgeShape& edge, const b2Vec2& v1, const b2Vec2& v2) { edge.SetTwoSided(v1, v2); }

    /// An open chain through `count` vertices. The ends get ghost vertices that continue the
    /// first and last segments straight on. False (chain left empty) for fewer than 2 vertices.
    /// Chain segments here collide on ONE side only: the right-hand side of the direction
    /// of travel. Ground listed left to right is solid below it; list its points right to
    /// left (or use setEdge segments) for ground that carries things on top.
    static bool createChain(b2ChainShape& chain, const b2Vec2* vertices, int count)
    {
        if (count < 2)
            return false;
        const b2Vec2 prev = vertices[0] + (vertices[0] - vertices[1]);
        const b2Vec2 next = vertices[count - 1] + (vertices[count - 1] - vertices[count - 2]);
        chain.CreateChain(vertices, count, prev, next);
        return true;
    }

    // ---- joint springs ----
    // Springs are given as stiffness and damping computed from the bodies' masses; the car
    // data gives frequency (Hz) and damping ratio. Set them after the masses are final.

    /// Wheel joint suspension spring.
    static void setWheelSpring(b2WheelJoint* joint, float frequencyHz, float dampingRatio)
    {
        float stiffness = 0.0f;
        float damping = 0.0f;
        b2LinearStiffness(stiffness, damping, frequencyHz, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
        joint->SetStiffness(stiffness);
        joint->SetDamping(damping);
    }

    static void setWheelSpring(b2WheelJointDef& def, float frequencyHz, float dampingRatio)
    {
        b2LinearStiffness(def.stiffness, def.damping, frequencyHz, dampingRatio, def.bodyA, def.bodyB);
    }

    /// Weld joint softness; a frequency of 0 makes the weld rigid.
    static void setWeldSpring(b2WeldJointDef& def, float frequencyHz, float dampingRatio)
    {
        def.stiffness = 0.0f;
        def.damping = 0.0f;
        if (frequencyHz > 0.0f)
            b2AngularStiffness(def.stiffness, def.damping, frequencyHz, dampingRatio, def.bodyA, def.bodyB);
    }

    static void setWeldSpring(b2WeldJoint* joint, float frequencyHz, float dampingRatio)
    {
        float stiffness = 0.0f;
        float damping = 0.0f;
        if (frequencyHz > 0.0f)
            b2AngularStiffness(stiffness, damping, frequencyHz, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
        joint->SetStiffness(stiffness);
        joint->SetDamping(damping);
    }

    /// Mouse (drag) joint softness.
    static void setMouseSpring(b2MouseJointDef& def, float frequencyHz, float dampingRatio)
    {
        b2LinearStiffness(def.stiffness, def.damping, frequencyHz, dampingRatio, def.bodyA, def.bodyB);
    }

    /// Distance joint of rest length `def.length`: rigid at frequency 0; a free spring about
    /// that length otherwise (no length limits, as a soft distance joint has none).
    static void setDistanceSpring(b2DistanceJointDef& def, float frequencyHz, float dampingRatio)
    {
        def.stiffness = 0.0f;
        def.damping = 0.0f;
        def.minLength = def.length;
        def.maxLength = def.length;
        if (frequencyHz > 0.0f)
        {
            b2LinearStiffness(def.stiffness, def.damping, frequencyHz, dampingRatio, def.bodyA, def.bodyB);
            def.minLength = 0.0f;
            def.maxLength = FLT_MAX;
        }
    }
};
