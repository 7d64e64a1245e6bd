#include "scene/GarageLayer.h"

#include "scene/GameLoaders.h"
#include "scene/ScreenScene.h"

GarageLayer* GarageLayer::create()
{
    return eng::createAutoreleased<GarageLayer>();
}

eng::Scene* GarageLayer::scene(int)
{
    GarageLayer* layer = nullptr;
    eng::Scene* scene = readScreenScene("GarageLayer", GarageLayerLoader::loader(), kSceneFile, layer, GameLoaders::newLibrary());
    return scene;
}

bool GarageLayer::init()
{
    if (!BasicLayer::init())
    {
        return false;
    }
    setName("GarageLayer");
    return true;
}
