#include "scene/NoEnoughPopWindow.h"

NoEnoughPopWindow* NoEnoughPopWindow::create()
{
    return eng::createAutoreleased<NoEnoughPopWindow>();
}

NoEnoughPopWindow* NoEnoughPopWindow::node(const NoEnoughPopWindowInfo& info)
{
    auto* window = loadWindow<NoEnoughPopWindow>("NoEnoughPopWindow", NoEnoughPopWindowLoader::loader(),
                                                 info.isGem ? kGemSceneFile : kCoinSceneFile);
    if (window)
    {
        window->m_info = info;
    }
    return window;
}
