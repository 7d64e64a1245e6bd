/*
 * Builds the garage's strip of owned cars, best first, and opens the detail screen for one of
 * them. sortedCars joins the catalogue's car keys with the saved cars and ranks the result;
 * listedBooths turns that ranking into booth nodes, sharing them through Cache between visits.
 * boothScene takes an index into the same booths, so the strip's order decides which car opens.
 */
#include "scene/GarageLayer.h"

#include "data/Cache.h"
#include "data/GameDataLoader.h"
#include "save/DBHandler.h"
#include "scene/GameLoaders.h"
#include "scene/GarageBoothNode.h"
#include "scene/GarageDetailLayer.h"
#include "scene/ScreenScene.h"
#include "scene/StartMenuLayer.h"

#include <algorithm>

ENG_SCENE_MEMBERS(GarageLayer, {"m_pCoinLabel", &GarageLayer::m_pCoinLabel},
                  {"m_pGemLabel", &GarageLayer::m_pGemLabel},
                  {"m_pContentContainer", &GarageLayer::m_pContentContainer},
                  {"m_pTopStrip", &GarageLayer::m_pTopStrip},
                  {"m_pBottomStrip", &GarageLayer::m_pBottomStrip})
ENG_SCENE_SELECTORS(GarageLayer, {"onBackBtnClicked", &GarageLayer::onBackBtnClicked},
                    {"onDrawCarBtnClicked", &GarageLayer::onDrawCarBtnClicked})

GarageLayer* GarageLayer::create()
{
    return eng::createAutoreleased<GarageLayer>();
}

eng::Scene* GarageLayer::scene(int)
{
    GarageLayer* layer = nullptr;
    return readScreenScene("GarageLayer", GarageLayerLoader::loader(), kSceneFile, layer,
                           GameLoaders::newLibrary());
}

std::vector<GarageCarParam> GarageLayer::sortedCars()
{
    GameDataLoader* catalogue = GameDataLoader::getInstance();
    std::vector<GarageCarParam> cars;
    for (const std::string& carKey : catalogue->getAllCarKeyByStarDescending())
    {
        const CarInfo_Config* config = catalogue->findCarConfig(carKey);
        for (const CarInfo_DB& car : DBHandler::getInstance()->getCarsByKey(carKey))
        {
            GarageCarParam param;
            param.carId = car.id;
            param.star = config->star;
            for (const UpgradeProperty& property : kUpgradeProperties)
            {
                // Each property adds its levels above the catalogue minimum: levels 3 and 2 over
                // minima of 1 add 2 + 1 = 3. A car with no upgrades totals 0.
                param.upgradesDone += car.getLevel(property.property) - config->range(property.property).min;
            }
            cars.push_back(param);
        }
    }
    // Stable, so full ties keep the catalogue's order.
    std::stable_sort(cars.begin(), cars.end(),
                     [](const GarageCarParam& a, const GarageCarParam& b)
                     { return a.star != b.star ? a.star > b.star : a.upgradesDone > b.upgradesDone; });
    return cars;
}

std::vector<GarageBoothNode*> GarageLayer::listedBooths()
{
    Cache* cache = Cache::getInstance();
    std::vector<GarageBoothNode*> booths;
    for (const GarageCarParam& car : sortedCars())
    {
        // The cast gives null when no booth is cached for this car id, and a new one is then made
        // and stored.
        auto* booth = dynamic_cast<GarageBoothNode*>(cache->getGarageBooth(car.carId));
        if (!booth)
        {
            booth = GarageBoothNode::node(car.carId);
            cache->storeGarageBooth(car.carId, booth);
        }
        else
        {
            // A reused booth is filled again from its car id, since the car may have changed after
            // the booth was cached.
            booth->initByCarID(car.carId);
        }
        if (booth)
        {
            booths.push_back(booth);
        }
    }
    return booths;
}

eng::Scene* GarageLayer::boothScene(size_t index)
{
    // The detail screen gets a list of just this car, and the empty map key makes it the garage
    // screen instead of the pre-race one. The index must lie within getBooths().
    return GarageDetailLayer::scene({getBooths()[index]->getCarId()}, "");
}

void GarageLayer::onBackBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (isLeaving())
    {
        return;
    }
    playButtonSound();
    forgetScrollOffset();
    showScreen(StartMenuLayer::scene(false, 0, "", false));
}
