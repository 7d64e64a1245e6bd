#include "scene/EnergyPopWindow.h"

EnergyPopWindow* EnergyPopWindow::create()
{
    return eng::createAutoreleased<EnergyPopWindow>();
}

EnergyPopWindow* EnergyPopWindow::node(bool showTip)
{
    auto* window = loadWindow<EnergyPopWindow>("EnergyPopWindow", EnergyPopWindowLoader::loader(), kSceneFile);
    if (window)
    {
        window->m_showTip = showTip;
    }
    return window;
}
