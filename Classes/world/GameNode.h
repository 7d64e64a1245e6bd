#pragma once

#include "base/Geometry.h"
#include "base/RefPtr.h"
#include "node/Layer.h"
#include "world/BodyNode.h"

#include <memory>
#include <string>
#include <vector>

class b2Body;
class b2World;
class MyContactListener;

namespace eng
{
class Scene;
}

/// The race: one layer owning the physics world (metres), its contact listener and the
/// world layer that holds every drawn level object (points, kPTMRatio per metre).
///
/// Physics discipline: bodies are never destroyed inside a step or a contact callback.
/// Objects queue them with `removeB2Body`; the scene destroys the queue once per frame
/// after the steps (`removeB2Bodies`) and then tells each body's object.
class GameNode : public eng::Layer
{
public:
    /// Physics step, s, and the solver's iteration counts.
    static constexpr float kPhysicsStep = 1.0f / 60.0f;
    static constexpr int kVelocityIterations = 10;
    static constexpr int kPositionIterations = 10;
    /// Z-order of the world layer in the scene; level objects sit at 0 inside it.
    static constexpr int kWorldLayerZ = 1;
    /// Objects further ahead of the car than this (points) are switched off.
    static constexpr float kActivationDistance = 3000.0f;

    /// Where an object stands for a distance rule (points).
    struct BodyNodePosInfo
    {
        eng::RefPtr<BodyNode> node;
        eng::Vec2 position;
    };

    /// What a level shape's game-data text says: "name=type" optionally followed by
    /// ",name=key:value;key:value".
    struct LevelObjectData
    {
        std::string type;
        bool hasParameters = false;
        BodyNodeParameters parameters;
    };

    /// A race scene with an empty world (gravity factor as a map's) and an empty world
    /// layer: no level, no car. For tests and tools.
    static GameNode* createEmpty(float gravityFactor = 1.0f);
    ~GameNode() override;

    b2World* getWorld() const { return m_world.get(); }
    /// The static body at the origin with no fixture that drag joints hang from.
    b2Body* getGroundBody() const { return m_groundBody; }
    eng::Layer* getWorldLayer() const { return m_worldLayer; }
    float getGravityFactor() const { return m_gravityFactor; }

    // ---- body removal ----

    /// Queues `body` for destruction after this frame's steps; queuing twice is harmless.
    void removeB2Body(b2Body* body);
    /// Destroys every queued body once, then gives its object `setBody(nullptr)` and
    /// `startDisappear(true)`. Bodies queued meanwhile wait for the next call.
    void removeB2Bodies();
    size_t getPendingRemovalCount() const { return m_pendingRemovals.size(); }

    // ---- level objects ----

    /// Reads a level shape's game-data text; false when it names nothing.
    static bool parseLevelObjectData(const std::string& gameData, LevelObjectData& data);
    /// Makes the object of a level type and hands it the shape's parameters when given;
    /// null for a type the factory does not know.
    BodyNode* makeLevelObject(const std::string& type, const BodyNodeParameters* parameters);
    /// Binds a made object to its body and this scene, adds it to the world layer, and puts
    /// trees and bridges on the activation list.
    void addLevelObject(BodyNode* node, const std::string& type, b2Body* body);
    /// `makeLevelObject` then `addLevelObject`; null (body left as it is) for an unknown type.
    BodyNode* createLevelObject(const std::string& type, b2Body* body, const BodyNodeParameters* parameters);
    /// Adds a node to the world layer at z-order `z`.
    void addBodyNode(eng::Node* node, int z);

    // ---- per-frame helpers ----

    /// Switches listed objects by their distance ahead of `heroPosition` (points): further
    /// than kActivationDistance off, nearer on, behind or level left as they are.
    void updateBodyNodeActiveFlag(const eng::Vec2& heroPosition);
    const std::vector<BodyNodePosInfo>& getActivationList() const { return m_activationList; }
    void removeFromActivationList(BodyNode* node);
    /// Moves and turns every object that follows its body (kPropertyFollowBody).
    void updateSprites();

protected:
    GameNode();
    /// The world with the contact listener installed, and the drag anchor body.
    void initPhysics(float gravityFactor);
    /// A fresh world layer at kWorldLayerZ.
    void initWorldLayer();

private:
    bool initEmpty(float gravityFactor);
    /// Tells every object its body is going away, before the world goes.
    void unbindAllBodies();

    float m_gravityFactor = 1.0f;
    std::unique_ptr<MyContactListener> m_contactListener;
    std::unique_ptr<b2World> m_world;
    b2Body* m_groundBody = nullptr;
    std::vector<b2Body*> m_pendingRemovals;
    /// The bodies removeB2Bodies() is destroying (kept for its capacity).
    std::vector<b2Body*> m_removing;
    eng::Layer* m_worldLayer = nullptr;
    std::vector<BodyNodePosInfo> m_activationList;
};
