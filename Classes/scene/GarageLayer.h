#pragma once

#include "scene/BasicLayer.h"
#include "scenefile/NodeLoader.h"

#include <string>

namespace eng
{
class Scene;
}

/// The garage list: one booth per owned car ("garage2.ccbi").
class GarageLayer : public BasicLayer
{
public:
    static constexpr const char* kSceneFile = "garage2.ccbi";

    static GarageLayer* create();
    /// A new scene holding the screen; null (logged) when its file cannot be read.
    /// The argument is not used.
    static eng::Scene* scene(int);

    bool init() override;

private:
    
};

ENG_NODE_LOADER(GarageLayer);
