#pragma once

#include "node/Layer.h"
#include "scenefile/NodeLoader.h"

#include <string>

namespace eng
{
class Scene;
}

/// The hub, read from "startmenu.ccbi": the shop, garage and race buildings, the player's
/// level, totals, energy and the two collect bars.
class StartMenuLayer : public eng::Layer
{
public:
    static StartMenuLayer* create();
    /// A new scene holding the start menu. With `openEvent` it keeps `tab`, `mapKey` and
    /// `flag` for the event window and opens it. When the scene file cannot be read
    /// (logged) the screen comes up empty.
    static eng::Scene* scene(bool openEvent, int tab, const std::string& mapKey, bool flag);

    bool init() override;
    void onEnter() override;

private:
    bool m_openEvent = false;
    int m_eventTab = 0;
    std::string m_eventMapKey;
    bool m_eventFlag = false;
};

ENG_NODE_LOADER(StartMenuLayer);
