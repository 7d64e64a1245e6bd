#include "data/Cache.h"

#include "base/Log.h"

Cache* Cache::m_instance = nullptr;

Cache* Cache::getInstance()
{
    if (!m_instance)
    {
        m_instance = new Cache();
    }
    return m_instance;
}

void Cache::init()
{
    clear();
    // The booths are built here once the shop, garage and car-choice screens provide them.
    eng::log("Cache: %zu shop, %zu garage and %zu car-choice booths", m_shopBooths.size(), m_garageBooths.size(),
             m_carBooths.size());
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
