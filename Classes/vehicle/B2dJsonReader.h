#pragma once

#include <box2d/box2d.h>
#include <json/value.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

/// One custom property of a scene entry (world, body, fixture or joint) as the editor
/// exports it: a name and one typed value. Only the field of `type` is meaningful.
struct B2dJsonProperty
{
    enum class Type
    {
        Int,
        Float,
        String,
        Vec2,
        Color,
        Bool
    };

    std::string name;
    Type type = Type::Int;
    int intValue = 0;
    float floatValue = 0.0f;
    std::string stringValue;
    b2Vec2 vecValue{0.0f, 0.0f};
    std::array<uint8_t, 4> colorValue{0, 0, 0, 255}; ///< r, g, b, a
    bool boolValue = false;
};

using B2dJsonProperties = std::vector<B2dJsonProperty>;

/// The world-level settings of a scene file (metres, seconds).
struct B2dJsonWorldSettings
{
    b2Vec2 gravity{0.0f, 0.0f};
    bool allowSleep = false;
    bool autoClearForces = false;
    bool continuousPhysics = false;
    bool subStepping = false;
    bool warmStarting = false;
    int velocityIterations = 0;
    int positionIterations = 0;
    float stepsPerSecond = 0.0f;
};

/// Reads physics scenes in the editor's JSON export ("b2dJson") into a Box2D world and keeps
/// what it made findable: bodies in file order, joints (plain ones in file order, then gear
/// joints), the names of bodies, fixtures and joints, and the custom properties.
///
/// A read is all or nothing. Every value is checked before the physics library sees it
/// (the library aborts on degenerate polygons, bad masses and similar), and when anything is
/// wrong the read destroys what it had created, forgets it, logs the reason and returns
/// false, so the world is left as it was.
///
/// Values follow the export's conventions: an absent value is zero, false or ""; a float
/// may be the 8 hexadecimal digits of its IEEE bits as a string; the zero vector may be the
/// plain number 0. Exceptions of practice: an absent `gravityScale` is 1, an absent
/// body `allowSleep` or `active` is true, absent filter bits are category 1 and mask 0xFFFF.
/// Unknown keys are ignored; images are skipped; a joint of an unknown type is skipped
/// with a log line.
class B2dJsonReader
{
public:
    B2dJsonReader() = default;
    virtual ~B2dJsonReader() = default;
    B2dJsonReader(const B2dJsonReader&) = delete;
    B2dJsonReader& operator=(const B2dJsonReader&) = delete;

    /// Parses JSON text (comments allowed, nothing but blanks after the root). On a syntax
    /// error: false, `errorOut` says where.
    static bool parseText(const std::string& text, Json::Value& document, std::string& errorOut);

    /// Builds every body and joint of `document` into `world` (which must not be stepping).
    /// Forgets any earlier read first; the objects of an earlier read stay in their world.
    bool readIntoWorld(const Json::Value& document, b2World* world, std::string& errorOut);
    /// `parseText`, then `readIntoWorld`.
    bool readIntoWorldFromString(const std::string& text, b2World* world, std::string& errorOut);

    /// A new world with the document's settings, holding all of its bodies and joints; null
    /// on any failure. The caller owns the world and must keep it while using this reader.
    std::unique_ptr<b2World> readWorld(const Json::Value& document, std::string& errorOut);
    /// The world settings of a document (defaults for absent values). False on a bad value.
    static bool readWorldSettings(const Json::Value& document, B2dJsonWorldSettings& settings,
                                  std::string& errorOut);

    /// Forgets everything read; the bodies and joints stay in their world.
    virtual void clear();

    b2World* getWorld() const { return m_world; }

    // ---- bodies ----
    /// The bodies of this read still in the world, in file order.
    const std::vector<b2Body*>& getBodies() const { return m_bodies; }
    /// The body made from entry `index` of the file's body array; null once destroyed.
    b2Body* getBodyByIndex(int index) const;
    /// The file index of a body of this read, or -1.
    int getIndexOfBody(const b2Body* body) const;
    /// "" for unnamed bodies and bodies not of this read.
    const std::string& getBodyName(const b2Body* body) const;
    /// The first body in file order with exactly this name, or null.
    b2Body* getBodyByName(const std::string& name) const;
    /// Every body with exactly this name, in file order.
    std::vector<b2Body*> getBodiesByName(const std::string& name) const;
    /// Every body whose name begins with `prefix`, in file order.
    std::vector<b2Body*> getBodiesByNamePrefix(const std::string& prefix) const;

    // ---- fixtures ----
    const std::string& getFixtureName(const b2Fixture* fixture) const;
    /// The first fixture with this name (bodies in file order, fixtures in body order), or null.
    b2Fixture* getFixtureByName(const std::string& name) const;
    std::vector<b2Fixture*> getFixturesByName(const std::string& name) const;

    // ---- joints ----
    /// Plain joints in file order, then gear joints in file order.
    const std::vector<b2Joint*>& getJoints() const { return m_joints; }
    /// The joint made from entry `index` of the file's joint array; null for skipped entries.
    b2Joint* getJointByIndex(int index) const;
    const std::string& getJointName(const b2Joint* joint) const;
    /// The first joint of `getJoints` order with exactly this name, or null.
    b2Joint* getJointByName(const std::string& name) const;
    std::vector<b2Joint*> getJointsByName(const std::string& name) const;
    std::vector<b2Joint*> getJointsByNamePrefix(const std::string& prefix) const;

    // ---- custom properties ----
    const B2dJsonProperties& getWorldProperties() const { return m_worldProperties; }
    /// The properties of an entry; empty when it has none.
    const B2dJsonProperties& getCustomProperties(const b2Body* body) const;
    const B2dJsonProperties& getCustomProperties(const b2Fixture* fixture) const;
    const B2dJsonProperties& getCustomProperties(const b2Joint* joint) const;
    /// The first property named `name`, or null.
    static const B2dJsonProperty* findProperty(const B2dJsonProperties& properties, const std::string& name);

protected:
    /// Called once per body right after it is created, named and given its properties,
    /// before the next body is read. `name` is "" for unnamed bodies.
    virtual void onBodyCreated(b2Body* body, int index, const std::string& name);
    /// Called once per joint right after it is created and named.
    virtual void onJointCreated(b2Joint* joint, const std::string& name);
    /// Destroys one body of this read in its world and drops it from every list and map,
    /// together with its fixtures, the joints on it and any gear joint using one of those
    /// (the library would leave such a gear joint pointing at a destroyed joint).
    /// Subclasses that keep lists of their own extend `forgetBody`/`forgetJoint`.
    void destroyBody(b2Body* body);
    /// Destroys every body and joint of this read in its world and forgets them.
    void destroyEverything();
    virtual void forgetBody(b2Body* body);
    virtual void forgetJoint(b2Joint* joint);

private:
    struct Builder;

    b2World* m_world = nullptr;
    std::vector<b2Body*> m_bodies;
    std::vector<b2Body*> m_bodiesByIndex;
    std::unordered_map<const b2Body*, int> m_bodyIndices;
    std::vector<b2Joint*> m_joints;
    std::vector<b2Joint*> m_jointsByIndex;
    std::unordered_map<const b2Body*, std::string> m_bodyNames;
    std::unordered_map<const b2Fixture*, std::string> m_fixtureNames;
    std::unordered_map<const b2Joint*, std::string> m_jointNames;
    std::unordered_map<const b2Body*, B2dJsonProperties> m_bodyProperties;
    std::unordered_map<const b2Fixture*, B2dJsonProperties> m_fixtureProperties;
    std::unordered_map<const b2Joint*, B2dJsonProperties> m_jointProperties;
    B2dJsonProperties m_worldProperties;
};
