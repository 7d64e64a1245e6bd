/*
 * Fills and empties three keyed collections of booth nodes: shop booths by car key, garage and
 * car-choice booths by saved car id. One queue, `m_pending`, feeds them; `init` drains it at once,
 * while `initLater` leaves it for `buildPendingOverFrames`, which takes one entry a frame.
 * Building skips what is already stored, so screens may store booths of their own while the queue
 * is running. The catalogue and the save must be loaded before the queue is planned, and `clear`
 * both empties the queue and stops the per-frame update.
 */
#include "data/Cache.h"

#include "base/Log.h"
#include "core/Director.h"
#include "core/Scheduler.h"
#include "data/GameDataLoader.h"
#include "save/DBHandler.h"
#include "scene/CarBoothNode.h"
#include "scene/GarageBoothNode.h"
#include "scene/ShopBoothNode.h"

void Cache::init()
{
    initLater();
    while (buildNextPending())
    {
    }
    logCounts();
}

void Cache::initLater()
{
    clear();
    m_pending = plannedBooths();
}

std::deque<Cache::PendingBooth> Cache::plannedBooths() const
{
    // Catalogue order, so the log and any build failure read in the same order every run.
    std::deque<PendingBooth> booths;
    GameDataLoader* catalogue = GameDataLoader::getInstance();
    for (const std::string& carKey : catalogue->getCarKeys())
    {
        const CarInfo_Config* config = catalogue->findCarConfig(carKey);
        if (config && config->inShop)
        {
            booths.push_back({carKey, 0});
        }
        // Owned cars are found through catalogue keys, so a saved car whose key the catalogue
        // lacks gets no entry. A shop key with saved cars 4 and 9 yields {key, 0}, {"", 4} and
        // {"", 9}.
        for (const CarInfo_DB& car : DBHandler::getInstance()->getCarsByKey(carKey))
        {
            booths.push_back({"", car.id});
        }
    }
    return booths;
}

void Cache::buildPendingOverFrames()
{
    if (m_pending.empty())
    {
        return;
    }
    eng::Scheduler* scheduler = eng::Director::getInstance()->getScheduler();
    scheduler->scheduleUpdate(this, 0,
                              [this, scheduler](float)
                              {
                                  buildNextPending();
                                  // Tested after the build, so the update also stops when a
                                  // removal emptied the queue between frames.
                                  if (m_pending.empty())
                                  {
                                      scheduler->unscheduleUpdate(this);
                                      logCounts();
                                  }
                              });
}

bool Cache::buildNextPending()
{
    if (m_pending.empty())
    {
        return false;
    }
    // Copied, because `pop_front` destroys the element. Popping before building means a booth that
    // fails is not tried again.
    const PendingBooth booth = m_pending.front();
    m_pending.pop_front();
    buildBooth(booth);
    return true;
}

void Cache::buildBooth(const PendingBooth& booth)
{
    if (!booth.shopCarKey.empty())
    {
        const CarInfo_Config* config = GameDataLoader::getInstance()->findCarConfig(booth.shopCarKey);
        if (config && !getShopBooth(booth.shopCarKey))
        {
            storeShopBooth(booth.shopCarKey, ShopBoothNode::node(*config));
        }
        return;
    }
    // A screen may have made one of them meanwhile; a fresh one would replace the one it shows.
    if (!getGarageBooth(booth.carId) && !getCarBooth(booth.carId))
    {
        addOwnedCarBooths(booth.carId);
        return;
    }
    // One of the two is already stored: make just the missing one and keep the other.
    if (!getGarageBooth(booth.carId))
    {
        storeGarageBooth(booth.carId, GarageBoothNode::node(booth.carId));
    }
    if (!getCarBooth(booth.carId))
    {
        storeCarBooth(booth.carId, CarBoothNode::node(booth.carId));
    }
}

void Cache::logCounts() const
{
    eng::log("Cache: %zu shop, %zu garage and %zu car-choice booths", m_shopBooths.size(),
             m_garageBooths.size(), m_carBooths.size());
}

bool Cache::addOwnedCarBooths(int carId)
{
    GarageBoothNode* garageBooth = GarageBoothNode::node(carId);
    CarBoothNode* carBooth = CarBoothNode::node(carId);
    // A null result removes what was stored under the id, so a failed build leaves no older booth
    // behind; the half that succeeded stays stored even when false is returned.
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
    // Shop entries carry car id 0, so the empty-key test keeps them from matching a `carId` of 0.
    std::erase_if(m_pending, [carId](const PendingBooth& booth)
                  { return booth.shopCarKey.empty() && booth.carId == carId; });
}

void Cache::clear()
{
    m_pending.clear();
    if (eng::Director* director = eng::Director::peekInstance())
    {
        director->getScheduler()->unscheduleUpdate(this);
    }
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
    std::erase_if(m_pending, [&carKey](const PendingBooth& booth) { return booth.shopCarKey == carKey; });
}

void Cache::storeGarageBooth(int carId, eng::Node* booth)
{
    m_garageBooths.store(carId, booth);
}

eng::Node* Cache::getGarageBooth(int carId) const
{
    return m_garageBooths.fetch(carId);
}

// The queue is left alone: if the car still has an entry there, the booth is built again.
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
