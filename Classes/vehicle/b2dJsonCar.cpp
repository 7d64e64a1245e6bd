/*
 * Builds a car model in a physics world and sorts its bodies and joints into lists by name. The
 * three public readers all end in readCarDocument, which stores the offset, has the base reader
 * build the scene and then checks the naming rules. onBodyCreated and onJointCreated fill the
 * lists that checkCarRules relies on, and forgetBody and forgetJoint take out pointers to objects
 * that are going away. A failure at any stage returns null through fail, with the reason in
 * errorOut.
 */
#include "vehicle/b2dJsonCar.h"

#include "base/Log.h"
#include "data/GameUtil.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace
{

constexpr std::string_view kCarBody = "carBody";
constexpr std::string_view kWheel = "wheel";
constexpr std::string_view kWheelJoint = "wheelJoint";
constexpr std::string_view kStick = "stick";
constexpr std::string_view kHuman = "human";
constexpr std::string_view kAttachment = "attachment";
constexpr std::string_view kStickJoint = "stickJoint";
constexpr std::string_view kStickJoint1 = "stickJoint1";
constexpr std::string_view kIgnore = "ignore";

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

template <class T>
void eraseFrom(std::vector<T*>& list, const T* object)
{
    std::erase(list, object);
}

template <class T>
void eraseValue(std::map<std::string, T*>& map, const void* object)
{
    // The maps are keyed by name but the caller has only the pointer, so every value is compared.
    // Comparing a b2WheelJoint with a b2Joint as plain addresses works because b2Joint is its only
    // base class.
    std::erase_if(map, [&](const auto& entry) { return entry.second == object; });
}

/// Whether `joint` holds `body` at one of its ends.
bool joins(b2Joint* joint, const b2Body* body)
{
    return joint->GetBodyA() == body || joint->GetBodyB() == body;
}

} // namespace

// ---- reading ------------------------------------------------------------------------------

b2Body* b2dJsonCar::readCarFromFile(const std::string& fileName, b2Body* placement, b2World* world,
                                    std::string& errorOut, bool encrypted)
{
    return readCarText(GameUtil::readDataText(fileName, encrypted), fileName, placement, world, errorOut);
}

b2Body* b2dJsonCar::readCarFromString(const std::string& text, b2Body* placement, b2World* world,
                                      std::string& errorOut)
{
    return readCarText(text, "", placement, world, errorOut);
}

b2Body* b2dJsonCar::readCarFromValue(const Json::Value& document, b2Body* placement, b2World* world,
                                     std::string& errorOut)
{
    return readCarDocument(document, "", placement, world, errorOut);
}

b2Body* b2dJsonCar::readCarText(const std::string& text, const std::string& source, b2Body* placement,
                                b2World* world, std::string& errorOut)
{
    // Cleared before the text is looked at, so that an empty or malformed text does not leave the
    // previous model's parts in the lists.
    clear();
    if (text.empty())
    {
        return fail("the car model is missing or empty", source, errorOut);
    }
    Json::Value document;
    std::string reason;
    if (!parseText(text, document, reason))
    {
        return fail(reason, source, errorOut);
    }
    return readCarDocument(document, source, placement, world, errorOut);
}

b2Body* b2dJsonCar::readCarDocument(const Json::Value& document, const std::string& source, b2Body* placement,
                                    b2World* world, std::string& errorOut)
{
    // Set before the read, which clears the lists but needs the offset for every body.
    m_offset = placement ? placement->GetPosition() : b2Vec2(0.0f, 0.0f);
    std::string reason;
    if (!readIntoWorld(document, world, reason))
    {
        return fail(reason, source, errorOut);
    }
    reason = checkCarRules();
    if (!reason.empty())
    {
        // The rules can only be checked once the model stands in the world, so a breach has to
        // take it all out again. The reason is a string of its own and outlives the names it
        // quotes.
        destroyEverything();
        return fail(reason, source, errorOut);
    }
    return getBodyByName(std::string(kCarBody));
}

b2Body* b2dJsonCar::fail(const std::string& reason, const std::string& source, std::string& errorOut)
{
    errorOut = source.empty() ? reason : source + ": " + reason;
    eng::log("b2dJsonCar: no car: %s", errorOut.c_str());
    return nullptr;
}

std::string b2dJsonCar::checkCarRules() const
{
    // Counts exact matches only; m_carBodies would also count names that merely contain "carBody".
    const size_t chassis = getBodiesByName(std::string(kCarBody)).size();
    if (chassis != 1)
    {
        return "the model has " + std::to_string(chassis) + " bodies named \"carBody\" (one needed)";
    }
    for (const auto& [name, body] : m_wheels)
    {
        const b2Fixture* first = body->GetFixtureList();
        if (!first || first->GetType() != b2Shape::e_circle)
        {
            return "wheel \"" + name + "\" has no circle as its first fixture";
        }
        const auto joint = m_wheelJoints.find(wheelJointNameOf(name));
        // The right name is not enough: "wheelJointFront" must also hold the body "wheelFront" at
        // one end.
        if (joint == m_wheelJoints.end() || !joins(joint->second, body))
        {
            return "wheel \"" + name + "\" has no wheel joint \"" + wheelJointNameOf(name) + "\" attached to it";
        }
    }
    // The reverse check, from joints to wheels. It walks all joints instead of m_wheelJoints
    // because unnamed ones are not in that map; for them wheelNameOf gives "", which matches no
    // wheel, so the model is refused.
    for (const b2Joint* joint : getJoints())
    {
        const std::string& name = getJointName(joint);
        if (joint->GetType() == e_wheelJoint && m_wheels.find(wheelNameOf(name)) == m_wheels.end())
        {
            return "wheel joint \"" + name + "\" is not named \"wheelJoint\" after a wheel of the model";
        }
    }
    return {};
}

void b2dJsonCar::clear()
{
    B2dJsonReader::clear();
    m_carBodies.clear();
    m_attachments.clear();
    m_driverParts.clear();
    m_wheels.clear();
    m_wheelJoints.clear();
    m_extraStickJoints.clear();
}

void b2dJsonCar::onBodyCreated(b2Body* body, int, const std::string& name)
{
    // The tests are independent, so one body can land in several lists: "human1" is both an
    // attachment and a driver part, "attachment1" only an attachment.
    if (contains(name, kHuman) || contains(name, kAttachment) || contains(name, kStick))
    {
        m_attachments.push_back(body);
    }
    if (contains(name, kStick) || contains(name, kHuman))
    {
        m_driverParts.push_back(body);
    }
    if (contains(name, kCarBody))
    {
        m_carBodies.push_back(body);
    }
    if (name.starts_with(kWheel))
    {
        m_wheels[name] = body;
    }
    // The angle is taken back from the rotation, which brings it into (-pi, pi].
    const b2Transform& transform = body->GetTransform();
    // The offset is added to the position in the file: a body at (3, 1) with the placement at
    // (100, 20) ends at (103, 21). An angle of 4 comes back as about -2.28, the same direction.
    body->SetTransform(transform.p + m_offset, std::atan2(transform.q.s, transform.q.c));
}

void b2dJsonCar::onJointCreated(b2Joint* joint, const std::string& name)
{
    if (name.empty())
    {
        return;
    }
    if (joint->GetType() == e_wheelJoint)
    {
        m_wheelJoints[name] = static_cast<b2WheelJoint*>(joint);
    }
    // Only the exact name "stickJoint1" is left out, so "stickJoint10" counts as an extra joint.
    // The joint's type does not matter here.
    if (contains(name, kStickJoint) && name != kStickJoint1)
    {
        m_extraStickJoints.push_back(joint);
    }
}

// ---- after reading --------------------------------------------------------------------------

void b2dJsonCar::clearIgnoreBodies()
{
    for (b2Body* body : getBodiesByName(std::string(kIgnore)))
    {
        // Goes through the reader's destroyBody and not straight to the world, because the lists
        // here hold plain pointers that would be left dangling.
        destroyBody(body);
    }
}

void b2dJsonCar::forgetBody(b2Body* body)
{
    // A body may be in several lists, so each one is tried; erasing an absent pointer does
    // nothing.
    eraseFrom(m_carBodies, body);
    eraseFrom(m_attachments, body);
    eraseFrom(m_driverParts, body);
    eraseValue(m_wheels, body);
    B2dJsonReader::forgetBody(body);
}

void b2dJsonCar::forgetJoint(b2Joint* joint)
{
    eraseValue(m_wheelJoints, joint);
    eraseFrom(m_extraStickJoints, joint);
    B2dJsonReader::forgetJoint(joint);
}

b2Body* b2dJsonCar::getStickBody() const { return getBodyByName(std::string(kStick)); }

b2Joint* b2dJsonCar::getStickJoint() const { return getJointByName(std::string(kStickJoint1)); }

std::string b2dJsonCar::wheelJointNameOf(const std::string& wheelName)
{
    // Keeps what follows "wheel": "wheelFront" gives "wheelJointFront", and plain "wheel" gives
    // "wheelJoint".
    return wheelName.starts_with(kWheel) ? std::string(kWheelJoint) + wheelName.substr(kWheel.size()) : std::string();
}

std::string b2dJsonCar::wheelNameOf(const std::string& wheelJointName)
{
    // Undoes wheelJointNameOf: "wheelJointFront" gives "wheelFront". Both directions must agree,
    // since checkCarRules uses one for wheels and the other for joints.
    return wheelJointName.starts_with(kWheelJoint) ? std::string(kWheel) + wheelJointName.substr(kWheelJoint.size())
                                                   : std::string();
}
