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
    /// A new scene holding the screen; when the file cannot be read (logged) the screen comes
    /// up without its layout.
    static eng::Scene* scene(const std::string& mapKey);

    bool init() override;

private:
    std::string m_mapKey;
};

ENG_NODE_LOADER(ChooseCarLayer);
