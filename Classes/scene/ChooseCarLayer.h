#pragma once

#include "node/Layer.h"
#include "scenefile/NodeLoader.h"

#include <string>

namespace eng
{
class Scene;
}

/// The car choice before a race on a map ("play2.ccbi").
class ChooseCarLayer : public eng::Layer
{
public:
    static constexpr const char* kSceneFile = "play2.ccbi";

    static ChooseCarLayer* create();
    /// A new scene holding the screen; null (logged) when its file cannot be read.
    static eng::Scene* scene(const std::string& mapKey);

    bool init() override;

private:
    std::string m_mapKey;
};

ENG_NODE_LOADER(ChooseCarLayer);
