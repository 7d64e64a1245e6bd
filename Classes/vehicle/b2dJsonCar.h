#pragma once

// Car model files
// ===============
// One file per car key: Resources/car_json/<car key>.json, enciphered at build time into
// decode/<car key>.tea (the race reads it as "car_json/<key>.json", encrypted). It is a
// physics scene in the editor's JSON export. What the reader requires:
//
// Format
// - A JSON object (comments allowed, nothing after it). "body" and "joint" arrays; "image"
//   entries and unknown keys are ignored. Units: metres, radians, kilograms.
// - Numbers are JSON numbers or strings of the 8 hexadecimal digits of the float's IEEE bits
//   ("3F800000" = 1). Every number must be finite. The zero vector may be written as 0.
// - Absent values are 0 / false / "", except: "gravityScale" 1, body "allowSleep" and
//   "active" true, "filter-categoryBits" 1, "filter-maskBits" 65535.
// - Body "type" 0 static, 1 kinematic, 2 dynamic. Damping not negative. When
//   "massData-mass" is above 0 the mass data replace the fixtures' mass; "massData-I" is the
//   inertia about the body origin and must then exceed mass × |massData-center|².
// - Fixtures: one "circle" (center, radius), "polygon" (3 to 8 vertices spanning an area)
//   or "chain" (at least 2 vertices, neighbours more than 0.005 m apart; 2 vertices make an
//   edge; a closed chain repeats its first vertex last).
// - Joints: "bodyA"/"bodyB" are indices into "body" and differ. Types revolute, prismatic
//   (lowerLimit ≤ upperLimit), wheel, distance, weld, rope, motor, friction, gear ("joint1"/
//   "joint2" index revolute or prismatic joints of the file); other types are skipped.
//   Springs are given as frequency (Hz) and damping ratio.
// Any breach rejects the whole file: nothing of it stays in the world, the reason is logged.
//
// Names (exact, case-sensitive; "contains" means anywhere in the name)
// - "carBody": the chassis, exactly one body of that name. The car is placed so that it
//   lands on the level's car marker with angle 0; every car body, attachment and wheel keeps
//   its offset from "carBody" as drawn, so the model may sit anywhere in its scene.
// - A body whose name begins with "wheel" is a wheel ('wheelFront' is, 'frontwheel' is not).
//   The fixture the physics library lists first — the last one in the file — must be a
//   circle (simplest: one circle fixture). Each wheel "wheel<X>" needs a wheel joint
//   "wheelJoint<X>" attached to it, and every wheel joint must be named "wheelJoint<X>" after
//   an existing wheel. The catalogue's wheel list names these wheels; "wheel1" and "wheel2"
//   get the dirt effects. The race sets the wheel joints' springs and the wheels' friction
//   from the catalogue, so the file's values for those are replaced.
// - "stick": the driver's neck and head (touching the ground with it crashes the car), held
//   by the weld joint "stickJoint1". Other joints whose name contains "stickJoint" are
//   released when the driver crashes (only when there are at least two of them).
// - Names containing "human", "attachment" or "stick": driver and decorations, carried with
//   the car; those containing "attachment100" collide with one another. Names containing
//   "stick" or "human" are driver parts (they touch only the ground). Beware substrings:
//   'joystick' is a driver part.
// - Names containing "carBody" (besides "carBody" itself) are further car bodies.
// - "ignore": editor helper bodies, destroyed right after loading (with their joints).
// - The car's race picture binds its parts by body name, so body names the picture shows
//   must match its part names.

#include "vehicle/B2dJsonReader.h"

#include <map>
#include <string>
#include <vector>

/// Reads one car model into the race world at the level's car marker and sorts its parts
/// by the names above, so the hero car can find its chassis, wheels, joints and driver.
class b2dJsonCar : public B2dJsonReader
{
public:
    /// Reads the model file through the game's data-file access (deciphered when
    /// `encrypted`) and builds it at `placement`'s position. Returns the "carBody" body, or
    /// null (logged, with the reason in `errorOut`) when the file is missing, empty, not
    /// JSON, breaks a rule above or has no single "carBody"; then nothing stays in the world.
    b2Body* readCarFromFile(const std::string& fileName, b2Body* placement, b2World* world, std::string& errorOut,
                            bool encrypted);
    /// As above, from JSON text.
    b2Body* readCarFromString(const std::string& text, b2Body* placement, b2World* world, std::string& errorOut);
    /// As above, from a parsed document. Every body is moved by `placement`'s position (none
    /// when null), keeping its angle.
    b2Body* readCarFromValue(const Json::Value& document, b2Body* placement, b2World* world, std::string& errorOut);

    /// Destroys every body named "ignore" (and the joints on it) in the world the model was
    /// read into, and drops them from every list of this reader.
    void clearIgnoreBodies();

    /// The body named "stick", or null.
    b2Body* getStickBody() const;
    /// The joint named "stickJoint1", or null.
    b2Joint* getStickJoint() const;

    /// Bodies whose name contains "carBody", in file order.
    const std::vector<b2Body*>& getCarBodies() const { return m_carBodies; }
    /// Bodies whose name contains "human", "attachment" or "stick", in file order.
    const std::vector<b2Body*>& getAttachments() const { return m_attachments; }
    /// Bodies whose name contains "stick" or "human", in file order.
    const std::vector<b2Body*>& getDriverParts() const { return m_driverParts; }
    /// Bodies whose name begins with "wheel", by name.
    const std::map<std::string, b2Body*>& getWheels() const { return m_wheels; }
    /// Wheel joints by name.
    const std::map<std::string, b2WheelJoint*>& getWheelJoints() const { return m_wheelJoints; }
    /// Joints whose name contains "stickJoint" but is not "stickJoint1", in creation order.
    const std::vector<b2Joint*>& getExtraStickJoints() const { return m_extraStickJoints; }

    /// 'wheelX' -> 'wheelJointX'; "" for a name not beginning with "wheel".
    static std::string wheelJointNameOf(const std::string& wheelName);
    /// 'wheelJointX' -> 'wheelX'; "" for a name not beginning with "wheelJoint".
    static std::string wheelNameOf(const std::string& wheelJointName);

    void clear() override;

protected:
    void onBodyCreated(b2Body* body, int index, const std::string& name) override;
    void onJointCreated(b2Joint* joint, const std::string& name) override;
    void forgetBody(b2Body* body) override;
    void forgetJoint(b2Joint* joint) override;

private:
    /// The name rules a car needs beyond a readable scene; "" when they hold.
    std::string checkCarRules() const;
    /// `source` names the file in the log line ("" for text and documents).
    b2Body* readCarText(const std::string& text, const std::string& source, b2Body* placement, b2World* world,
                        std::string& errorOut);
    b2Body* readCarDocument(const Json::Value& document, const std::string& source, b2Body* placement,
                            b2World* world, std::string& errorOut);
    b2Body* fail(const std::string& reason, const std::string& source, std::string& errorOut);

    b2Vec2 m_offset{0.0f, 0.0f};
    std::vector<b2Body*> m_carBodies;
    std::vector<b2Body*> m_attachments;
    std::vector<b2Body*> m_driverParts;
    std::map<std::string, b2Body*> m_wheels;
    std::map<std::string, b2WheelJoint*> m_wheelJoints;
    std::vector<b2Joint*> m_extraStickJoints;
};
