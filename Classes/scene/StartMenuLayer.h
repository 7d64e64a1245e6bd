#pragma once

#include "node/Layer.h"
#include "scenefile/NodeLoader.h"

#include <string>

namespace eng
{
class Scene;
}

/// The start screen, read from "startmenu.ccbi". For now the title screen alone: the menu,
/// its buildings and windows come with the menus.
class StartMenuLayer : public eng::Layer
{
public:
    static StartMenuLayer* create();
    /// A new scene holding the start menu; `argument` is what the opener passes along. When
    /// the scene file cannot be read (logged) the screen comes up empty.
    static eng::Scene* scene(const std::string& argument);

    bool init() override;
    void onEnter() override;
    const std::string& getArgument() const { return m_argument; }

private:
    std::string m_argument;
};

ENG_NODE_LOADER(StartMenuLayer);
