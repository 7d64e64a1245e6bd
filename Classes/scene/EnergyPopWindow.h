#pragma once

#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"

/// The energy count, the time to the next point and the refill for gems
/// ("energy_window.ccbi"); with the hint that energy is too low for the race when opened
/// from the map choice.
class EnergyPopWindow : public PopWindow
{
public:
    static constexpr const char* kSceneFile = "energy_window.ccbi";

    static EnergyPopWindow* create();
    /// Null (logged) when the file cannot be read.
    static EnergyPopWindow* node(bool showTip);

    bool isTipShown() const { return m_showTip; }

private:
    bool m_showTip = false;
};

ENG_NODE_LOADER(EnergyPopWindow);
