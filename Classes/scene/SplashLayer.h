#pragma once

#include "node/Layer.h"

namespace eng
{
class Scene;
}

/// The first screen. On entry it brings up the game's services, then, 0.05 s later,
/// replaces itself with the start menu.
class SplashLayer : public eng::Layer
{
public:
    static SplashLayer* create();
    /// A new scene holding the splash.
    static eng::Scene* scene();

    bool init() override;
    void onEnter() override;

private:
    void showStartMenu();
};
