#include "scene/ChooseMapLayer.h"

#include "scene/GameLoaders.h"
#include "scene/ScreenScene.h"

ChooseMapLayer* ChooseMapLayer::create()
{
    return eng::createAutoreleased<ChooseMapLayer>();
}

eng::Scene* ChooseMapLayer::scene(bool showRating)
{
    ChooseMapLayer* layer = nullptr;
    eng::Scene* scene = readScreenScene("ChooseMapLayer", ChooseMapLayerLoader::loader(), kSceneFile, layer, GameLoaders::newLibrary());
    if (layer)
    {
        layer->m_showRating = showRating;
    }
    return scene;
}

bool ChooseMapLayer::init()
{
    if (!Layer::init())
    {
        return false;
    }
    setName("ChooseMapLayer");
    return true;
}
