#pragma once

#include "scene/BoothStripScreen.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

#include <string>
#include <vector>

class GarageBoothNode;

/// Where a car stands in the garage list.
struct GarageCarParam
{
    int carId = 0;
    int star = 0;
    /// Levels above the catalogue minima, over the six upgradable properties.
    int upgradesDone = 0;
};

/// The garage list ("garage2.ccbi"): the booth of every owned car, best cars first, on a
/// horizontal scroll view. Tapping a booth opens that car; coming back shows the list where
/// it was left; leaving the garage forgets the place.
class GarageLayer : public BoothStripScreen<GarageBoothNode>,
                    public eng::BoundSelectors<GarageLayer>,
                    public eng::BoundMembers<GarageLayer>
{
public:
    static constexpr const char* kSceneFile = "garage2.ccbi";

    GarageLayer() : BoothStripScreen("GarageLayer") {}
    static GarageLayer* create();
    /// A new scene holding the screen; null (logged) when its file cannot be read.
    /// The argument is not used.
    static eng::Scene* scene(int);

    /// The owned cars in list order: higher star first, then more upgrades done.
    static std::vector<GarageCarParam> sortedCars();

    /// Leaving the garage forgets the place in the list.
    void onBackBtnClicked(eng::Ref* sender) override;

    static const eng::SelectorTable<GarageLayer>& sceneSelectors();
    static const eng::MemberTable<GarageLayer>& sceneMembers();

private:
    std::vector<GarageBoothNode*> listedBooths() override;
    eng::Scene* boothScene(size_t index) override;
};

ENG_NODE_LOADER(GarageLayer);
