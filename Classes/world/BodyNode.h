#pragma once

#include "base/Geometry.h"
#include "node/Sprite.h"
#include "world/Box2dCollisionProtocol.h"

#include <map>
#include <string>

class b2Body;
class GameNode;

/// Node type numbers: how level objects recognise each other in contacts.
enum BodyNodeType : int
{
    kBodyNodeDefault = 0, ///< coins, finish, stations, bonus markers, the car body, its stick part
    kBodyNodeGround = 1,  ///< Terrain, AutoTerrain
    kBodyNodeBridge = 2,
    kBodyNodeBridge2 = 3,
    kBodyNodeTree = 4,
    kBodyNodeStone = 5,
    kBodyNodeIcicle = 6,
    kBodyNodeWheel = 8,
    kBodyNodeGas = 10,
    kBodyNodeCheckPoint = 12,
};

/// Bits of BodyNode::getReportContacts: which contact callbacks an object wants.
enum ContactReport : int
{
    kReportBegin = 1,
    kReportEnd = 2,
    kReportPreSolve = 4,
    kReportPostSolve = 8,
};

/// Bits of BodyNode::getProperties.
enum BodyNodeProperty : int
{
    /// The race scene moves and turns the sprite with its body every frame.
    kPropertyFollowBody = 1,
};

/// Key → value texts a level shape gives its object ("key:value;key:value").
using BodyNodeParameters = std::map<std::string, std::string>;

/// Base of every level object: a sprite bound to one physics body and to the race scene.
/// The body's user data points back to the object (Box2dCompat::bodyNodeOf).
///
/// Life: made (auto-released) by the factory or by its owner, then `setParameters` when
/// the level gave some, then `initWithBody`. The race scene destroys bodies only between
/// steps and then calls `setBody(nullptr)` and `startDisappear(true)`; after that the
/// object must not touch its body. An object that dies while its body lives unbinds the
/// body, so contacts and removals never reach a dead object.
///
/// Subclasses overriding the contact callbacks ask for them with `setReportContacts`.
class BodyNode : public eng::Sprite, public Box2dCollisionProtocol
{
public:
    ~BodyNode() override;

    virtual b2Body* getBody() const { return m_body; }
    virtual void setBody(b2Body* body) { m_body = body; }
    virtual GameNode* getGame() const { return m_game; }
    virtual void setGame(GameNode* game) { m_game = game; }
    /// Whether a finger may drag the object.
    virtual bool getTouchable() const { return m_touchable; }
    virtual void setTouchable(bool touchable) { m_touchable = touchable; }
    /// ContactReport bits.
    virtual int getReportContacts() const { return m_reportContacts; }
    virtual void setReportContacts(int bits) { m_reportContacts = bits; }
    virtual int getPreferredParent() const { return m_preferredParent; }
    virtual void setPreferredParent(int parent) { m_preferredParent = parent; }
    /// BodyNodeProperty bits.
    virtual int getProperties() const { return m_properties; }

    /// Sets up the sprite (no picture) and binds the body both ways; resets touchable (false),
    /// report bits (0), preferred parent (3) and properties (kPropertyFollowBody). Subclasses
    /// call it first, then set their own values. False when the sprite cannot be set up.
    virtual bool initWithBody(b2Body* body, GameNode* game);
    /// The level's key → value texts for this object; read before `initWithBody`.
    virtual void setParameters(const BodyNodeParameters& parameters);
    /// The scene has destroyed the body (`removed` true).
    virtual void startDisappear(bool removed);
    /// Called once per physics step for every part of the player's car touching the object.
    virtual void touchedByHero();
    virtual int getBodyNodeType() const;
    /// Switches the object's bodies on or off (objects that sleep far from the car).
    virtual void setActive(bool active);
    virtual bool getActiveFlag() const;
    /// The point (points) whose distance to the car decides the object's activation.
    virtual eng::Vec2 getActiveNeedPosition() const;
    /// Queues the object's bodies for removal and takes its sprites away (far behind the car).
    virtual void removeBodyNode();

    /// Destroys every fixture of `body`.
    static void destroyAllFixturesFromBody(b2Body* body);

protected:
    b2Body* m_body = nullptr;
    GameNode* m_game = nullptr;
    bool m_touchable = false;
    int m_reportContacts = 0;
    int m_preferredParent = 3;
    int m_properties = kPropertyFollowBody;
};
