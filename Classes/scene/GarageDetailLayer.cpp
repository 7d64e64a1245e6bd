#include "scene/GarageDetailLayer.h"

#include "scene/GameLoaders.h"
#include "scene/ScreenScene.h"

GarageDetailLayer* GarageDetailLayer::create()
{
    return eng::createAutoreleased<GarageDetailLayer>();
}

eng::Scene* GarageDetailLayer::scene(const std::vector<int>& carIds, const std::string& mapKey)
{
    GarageDetailLayer* layer = nullptr;
    eng::Scene* scene =
        readScreenScene("GarageDetailLayer", GarageDetailLayerLoader::loader(),
                        mapKey.empty() ? kGarageSceneFile : kRaceSceneFile, layer, GameLoaders::newLibrary());
    if (layer)
    {
        layer->m_carIds = carIds;
        layer->m_mapKey = mapKey;
    }
    return scene;
}

bool GarageDetailLayer::init()
{
    if (!BasicLayer::init())
    {
        return false;
    }
    setName("GarageDetailLayer");
    return true;
}
