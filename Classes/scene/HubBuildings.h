#pragma once

#include "base/RefPtr.h"
#include "node/Node.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneAnimationManager.h"
#include "scenefile/SceneHooks.h"

// The three buildings of the start menu. Each is the root of its own scene file
// ("building_shop.ccbi", "building_garage.ccbi", "building_race.ccbi") with a size (the area
// a touch opens it from) and a "click" timeline that the hub plays when a touch begins on it.

/// What the three buildings share: the click timeline and the touch area.
class BuildingNode : public eng::Node, public eng::AnimationManagerHolder
{
public:
    static constexpr const char* kClickTimeline = "click";

    void setAnimationManager(eng::SceneAnimationManager* manager) override { m_pAnimationManager = manager; }
    /// Plays the "click" timeline from its start; false (logged once per call) without one.
    bool playClick();
    /// Whether a point of the screen lies inside the building's area.
    bool containsWorldPoint(const eng::Vec2& point) const;

private:
    eng::RefPtr<eng::SceneAnimationManager> m_pAnimationManager;
};

/// Named after its class so tests and scripts find it.
template <class Self> class NamedBuilding : public BuildingNode
{
public:
    static Self* create()
    {
        Self* building = eng::createAutoreleased<Self>();
        if (building)
        {
            building->setName(Self::kClassName);
        }
        return building;
    }
};

/// The car shop's building; a tap opens the shop.
class ShopBuildingNode : public NamedBuilding<ShopBuildingNode>
{
public:
    static constexpr const char* kClassName = "ShopBuildingNode";
};

/// The garage's building; a tap opens the garage.
class GarageBuildingNode : public NamedBuilding<GarageBuildingNode>
{
public:
    static constexpr const char* kClassName = "GarageBuildingNode";
};

/// The race track's building; a tap opens the map choice.
class PlayBuildingNode : public NamedBuilding<PlayBuildingNode>
{
public:
    static constexpr const char* kClassName = "PlayBuildingNode";
};

ENG_NODE_LOADER(ShopBuildingNode);
ENG_NODE_LOADER(GarageBuildingNode);
ENG_NODE_LOADER(PlayBuildingNode);
