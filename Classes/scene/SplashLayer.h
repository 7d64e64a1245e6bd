#pragma once

#include "node/Layer.h"
#include "scenefile/NodeLoader.h"

namespace eng
{
class Scene;
}

/// The first screen, the title picture of "cover.ccbi". On entry it brings up the game's
/// services, then, 0.05 s later, replaces itself with the start menu.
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

private:
    void showStartMenu();
};

ENG_NODE_LOADER(SplashLayer);
