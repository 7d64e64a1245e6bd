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
    /// A new scene holding the screen; when the file cannot be read (logged) the screen comes
    /// up without its layout.
    static eng::Scene* scene(int unused);

    bool init() override;

private:
    
};

ENG_NODE_LOADER(GarageLayer);
