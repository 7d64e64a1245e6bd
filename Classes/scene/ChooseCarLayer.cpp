#include "scene/ChooseCarLayer.h"

#include "scene/GameLoaders.h"
#include "scene/ScreenScene.h"

ChooseCarLayer* ChooseCarLayer::create()
{
    return eng::createAutoreleased<ChooseCarLayer>();
}

eng::Scene* ChooseCarLayer::scene(const std::string& mapKey)
{
    ChooseCarLayer* layer = nullptr;
    eng::Scene* scene = readScreenScene("ChooseCarLayer", ChooseCarLayerLoader::loader(), kSceneFile, layer, GameLoaders::newLibrary());
    if (layer)
    {
        layer->m_mapKey = mapKey;
    }
    return scene;
}

bool ChooseCarLayer::init()
{
    if (!Layer::init())
    {
        return false;
    }
    setName("ChooseCarLayer");
    return true;
}
