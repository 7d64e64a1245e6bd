#pragma once

#include "node/Layer.h"
#include "scenefile/NodeLoader.h"

#include <string>

namespace eng
{
class Scene;
}

/// The map choice: a strip of map tiles to scroll and tap ("play1.ccbi").
class ChooseMapLayer : public eng::Layer
{
public:
    static constexpr const char* kSceneFile = "play1.ccbi";

    static ChooseMapLayer* create();
    /// A new scene holding the screen; null (logged) when its file cannot be read.
    static eng::Scene* scene(bool showRating);

    bool init() override;

private:
    bool m_showRating = false;
};

ENG_NODE_LOADER(ChooseMapLayer);
