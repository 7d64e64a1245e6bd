#include "scene/RateAppPopWindow.h"

RateAppPopWindow* RateAppPopWindow::create()
{
    return eng::createAutoreleased<RateAppPopWindow>();
}

RateAppPopWindow* RateAppPopWindow::node()
{
    return loadWindow<RateAppPopWindow>("RateAppPopWindow", RateAppPopWindowLoader::loader(), kSceneFile);
}
