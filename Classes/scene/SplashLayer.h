#pragma once

#include "base/RefPtr.h"
#include "node/Layer.h"
#include "render/Texture2D.h"
#include "scenefile/NodeLoader.h"

#include <vector>

namespace eng
{
class Scene;
}

/// The first screen, the title picture of "cover.ccbi". On entry it brings up the game's
/// services, then, 0.05 s later, replaces itself with the start menu. When pictures decode
/// ahead, the start menu's go up to the renderer during the splash's frames as their pixels
/// come ready, so the menu's first frame uploads none.
class SplashLayer : public eng::Layer
{
public:
    static constexpr const char* kSceneFile = "cover.ccbi";

    static SplashLayer* create();
    /// A new scene holding the splash read from "cover.ccbi". When the file cannot be read
    /// (logged) the splash comes up without its picture, so the game still starts.
    static eng::Scene* scene();

    bool init() override;
    void onEnter() override;
    void update(float dt) override;

private:
    void showStartMenu();

    /// The start menu's textures still to upload.
    std::vector<eng::RefPtr<eng::Texture2D>> m_menuTextures;
};

ENG_NODE_LOADER(SplashLayer);
