#pragma once

#include "base/Geometry.h"
#include "world/BodyNode.h"

#include <box2d/box2d.h>

#include <cstdint>

class CoinNode;
class PlayerInfoMan;

namespace eng
{
class Node;
}

/// What pickups and markers tell the race scene and read from it, beyond what GameNode
/// itself offers (its world layer and `removeB2Body`). The race scene implements it; a
/// pickup finds it through the scene it is bound to (`PickupRace::of`). Every call happens
/// outside the physics step, so the scene may act at once or keep a flag for its frame.
class PickupRace
{
public:
    /// The race state while the race runs.
    static constexpr int kRaceRunning = 1;

    virtual ~PickupRace() = default;

    /// The scene `game` as a pickup race; null for no scene or one that takes no pickups.
    static PickupRace* of(GameNode* game);

    /// The race state (0 paused, 1 running, 3 ending, 4 over).
    virtual int getRaceState() const = 0;
    /// Coins and experience earned in this race.
    virtual PlayerInfoMan& getRaceEarnings() = 0;

    /// A coin now stands at `position` (points): the coin list, cleared far behind the car.
    virtual void addCoinPosInfo(CoinNode* coin, const eng::Vec2& position) = 0;
    /// The car took `coin` this frame: the collected-coin list (dropped from the coin list).
    virtual void addCollectedCoin(CoinNode* coin) = 0;
    /// Sets the coin-picked flag with the coin's position (points): the sound and effect.
    virtual void setCoinPicked(const eng::Vec2& position) = 0;

    /// The position (points) of the fuel can last taken, for the effect of `AddGas`.
    virtual void setGasPickedPosition(const eng::Vec2& position) = 0;
    /// Fuel = min(fuel + amount, tank size), and sets the fuel-picked flag. True when
    /// fuel + amount went over the tank size.
    virtual bool AddGas(int amount) = 0;

    /// Where the finish stands, metres.
    virtual void setEndPosition(const b2Vec2& metres) = 0;
    /// The car reached the finish (finished, race state 3).
    virtual void EndNodeTouchedByHero() = 0;

    /// Sets the change-car flag: the scene shows the effect and goes on with the next car.
    virtual void setChangeCarFlag() = 0;

    /// Where the player's car started, metres.
    virtual b2Vec2 getCarStartPosition() const = 0;
    /// The player's saved best distance on this map, metres from the start.
    virtual int getBestDistance() const = 0;
    /// A milestone sign now stands at `position` (points): the checkpoint picture list,
    /// cleared far behind the car.
    virtual void addCheckPointImageInfo(eng::Node* sign, const eng::Vec2& position) = 0;

    /// A coin figure showing `value`, or null (logged) when none can be made. This one reads
    /// the coin's file each time; a race hands out figures from a pool instead.
    virtual eng::Node* takeCoinFigure(int value);
    /// A coin figure just taken off the race layer, for the next coin; this one lets it go.
    virtual void returnCoinFigure(eng::Node* figure);
};

/// Set-up and parameter pieces shared by every pickup and marker.
class PickupKit
{
public:
    /// Sensor fixtures: friction 0.2, restitution 0, density 0; category 1, mask 0xFFFF,
    /// group 0.
    static constexpr float kSensorFriction = 0.2f;
    static constexpr uint16_t kSensorCategory = 0x0001;
    static constexpr uint16_t kSensorMask = 0xFFFF;

    /// The marker set-up after the base's: no contact reports, preferred parent 2, not
    /// touchable; the body's fixtures replaced by one sensor of `shape`; the body static.
    static void makeSensorBody(BodyNode& node, b2Body* body, const b2Shape& shape);
    /// `key` read as an integer (atoi) into `value` when present; false when absent.
    static bool readInt(const BodyNodeParameters& parameters, const char* key, int& value);
    /// `key` read as a real (strtod) into `value` when present; false when absent.
    static bool readFloat(const BodyNodeParameters& parameters, const char* key, float& value);
    /// Adds `figure` to the race layer of `game` at `position` (points) and z-order `z`;
    /// nothing for no figure (a piece whose scene file could not be read).
    static void placeInRaceLayer(GameNode* game, eng::Node* figure, const eng::Vec2& position, int z);
    /// Takes `figure` off the layer it stands in, unless that layer is being destroyed
    /// itself (it then lets its children go on its own). True when it took it off.
    static bool removeFromRaceLayer(eng::Node* figure);
};

/// Base of the pickups the car takes once (coins, fuel cans, checkpoints): a static sensor
/// whose shape follows the node type. Taking it switches the body off at once, so it is
/// reported once, and queues the body with the race scene; the node then goes through
/// `startDisappear`.
///
/// A "respawnTime" parameter is read, but attaching the body clears it again: no pickup
/// reappears.
class BonusNode : public BodyNode
{
public:
    /// Sensor shapes, metres: coins (and any other type) a circle, fuel cans and
    /// checkpoints boxes given by their half-extents.
    static constexpr float kCoinSensorRadius = 0.95f;
    static constexpr eng::Vec2 kGasSensorHalfExtents{0.5f, 1.2f};
    static constexpr eng::Vec2 kCheckPointSensorHalfExtents{0.1f, 15.0f};

    /// The base set-up, then the sensor for the node type (a checkpoint's body is also
    /// turned upright); respawn time 0. False without a body or a race scene that takes
    /// pickups.
    bool initWithBody(b2Body* body, GameNode* game) override;
    /// "respawnTime", seconds.
    void setParameters(const BodyNodeParameters& parameters) override;
    /// Removed from its parent with clean-up when the body is gone (true), hidden otherwise.
    void startDisappear(bool removed) override;
    /// Switches the body off and has the race scene remove it.
    void touchedByHero() override;

    float getRespawnTime() const { return m_fRespawnTime; }
    PickupRace* getRace() const { return m_pRace; }
    /// Whether the pickup can still be taken: its body is there and switched on.
    bool isTakeable() const;

protected:
    /// Switches the body off and queues it with the race scene.
    void take();

    float m_fRespawnTime = 0.0f;
    PickupRace* m_pRace = nullptr;
};
