#pragma once

#include "node/Layer.h"

#include <string>

namespace eng
{
class Scene;
}

/// The start screen. For now an empty start scene: the menu, its buildings and windows
/// come with the menus.
class StartMenuLayer : public eng::Layer
{
public:
    static StartMenuLayer* create();
    /// A new scene holding the start menu; `argument` is what the opener passes along.
    static eng::Scene* scene(const std::string& argument);

    bool init() override;
    const std::string& getArgument() const { return m_argument; }

private:
    std::string m_argument;
};
