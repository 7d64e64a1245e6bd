#pragma once

#include "scene/BasicLayer.h"
#include "scenefile/NodeLoader.h"

#include <string>
#include <vector>

namespace eng
{
class Scene;
}

/// One owned car at a time, with its upgrades and its sale ("garage3.ccbi"); reached from a
/// map's car choice it is the pre-race screen whose play button starts the race
/// ("play3.ccbi").
class GarageDetailLayer : public BasicLayer
{
public:
    static constexpr const char* kGarageSceneFile = "garage3.ccbi";
    static constexpr const char* kRaceSceneFile = "play3.ccbi";

    static GarageDetailLayer* create();
    /// A new scene browsing `carIds`; with a map key, the pre-race screen for that map.
    static eng::Scene* scene(const std::vector<int>& carIds, const std::string& mapKey);

    bool init() override;

private:
    std::vector<int> m_carIds;
    std::string m_mapKey;
};

ENG_NODE_LOADER(GarageDetailLayer);
