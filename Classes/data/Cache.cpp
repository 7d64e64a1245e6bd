#include "data/Cache.h"

#include "base/Log.h"
#include "data/GameDataLoader.h"
#include "save/DBHandler.h"
#include "scene/CarBoothNode.h"
#include "scene/GarageBoothNode.h"
#include "scene/ShopBoothNode.h"

void Cache::init()
{
    clear();
    // Catalogue order, so the log and any build failure read in the same order every run.
    GameDataLoader* catalogue = GameDataLoader::getInstance();
    for (const std::string& carKey : catalogue->getCarKeys())
    {
        const CarInfo_Config* config = catalogue->findCarConfig(carKey);
        if (config && config->inShop)
        {
            storeShopBooth(carKey, ShopBoothNode::node(*config));
        }
        for (const CarInfo_DB& car : DBHandler::getInstance()->getCarsByKey(carKey))
        {
            addOwnedCarBooths(car.id);
        }
    }
    eng::log("Cache: %zu shop, %zu garage and %zu car-choice booths", m_shopBooths.size(), m_garageBooths.size(),
             m_carBooths.size());
}

bool Cache::addOwnedCarBooths(int carId)
{
    GarageBoothNode* garageBooth = GarageBoothNode::node(carId);
    CarBoothNode* carBooth = CarBoothNode::node(carId);
    storeGarageBooth(carId, garageBooth);
    storeCarBooth(carId, carBooth);
    if (!garageBooth || !carBooth)
    {
        eng::log("Cache: the booths of car %d could not all be built", carId);
        return false;
    }
    return true;
}

void Cache::removeOwnedCarBooths(int carId)
{
    removeGarageBooth(carId);
    removeCarBooth(carId);
}

void Cache::clear()
{
    m_shopBooths.clear();
    m_garageBooths.clear();
    m_carBooths.clear();
}

void Cache::storeShopBooth(const std::string& carKey, eng::Node* booth)
{
    m_shopBooths.store(carKey, booth);
}

eng::Node* Cache::getShopBooth(const std::string& carKey) const
{
    return m_shopBooths.fetch(carKey);
}

void Cache::removeShopBooth(const std::string& carKey)
{
    m_shopBooths.remove(carKey);
}

void Cache::storeGarageBooth(int carId, eng::Node* booth)
{
    m_garageBooths.store(carId, booth);
}

eng::Node* Cache::getGarageBooth(int carId) const
{
    return m_garageBooths.fetch(carId);
}

void Cache::removeGarageBooth(int carId)
{
    m_garageBooths.remove(carId);
}

void Cache::storeCarBooth(int carId, eng::Node* booth)
{
    m_carBooths.store(carId, booth);
}

eng::Node* Cache::getCarBooth(int carId) const
{
    return m_carBooths.fetch(carId);
}

void Cache::removeCarBooth(int carId)
{
    m_carBooths.remove(carId);
}
