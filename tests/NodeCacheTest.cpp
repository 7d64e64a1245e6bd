/*
 * Checks how the booth cache owns its nodes and how it makes booths later. The first tests put
 * plain nodes into the singleton and use reference counts to show when it holds them and when it
 * lets go. The pending tests call initLater() over a real catalogue, which only notes the booths,
 * and then build them by hand or one a frame. Each test begins with init() or initLater(), because
 * the cache outlives a single test.
 */
#include "data/Cache.h"

#include "base/Ref.h"
#include "core/Director.h"
#include "core/Scheduler.h"
#include "data/GameDataLoader.h"
#include "node/Node.h"
#include "support/GameSetup.h"

#include <gtest/gtest.h>

namespace
{

/// A node that says when it is gone.
class WatchedNode : public eng::Node
{
public:
    // The flag must outlive the node, whose destructor writes to it.
    explicit WatchedNode(bool* destroyed) : m_destroyed(destroyed) {}
    ~WatchedNode() override { *m_destroyed = true; }

private:
    bool* m_destroyed;
};

} // namespace

TEST(NodeCache, StoredBoothsLiveUntilReplacedOrRemoved)
{
    Cache* cache = Cache::getInstance();
    cache->init();
    bool firstGone = false;
    bool secondGone = false;
    // Made with new, the node starts with one reference owned by the test. The release() below
    // therefore leaves the cache as sole owner, with no pool to drain first.
    auto* first = new WatchedNode(&firstGone);
    auto* second = new WatchedNode(&secondGone);

    cache->storeGarageBooth(7, first);
    first->release(); // only the cache holds it now
    EXPECT_FALSE(firstGone);
    EXPECT_EQ(cache->getGarageBooth(7), first);

    cache->storeGarageBooth(7, second); // replaces and lets go of the old one
    second->release();
    EXPECT_TRUE(firstGone);
    EXPECT_EQ(cache->getGarageBooth(7), second);
    EXPECT_EQ(cache->getGarageBoothCount(), 1u);

    cache->removeGarageBooth(7);
    // The node dies within the call, as the cache held the last reference.
    EXPECT_TRUE(secondGone);
    EXPECT_EQ(cache->getGarageBooth(7), nullptr);
    cache->removeGarageBooth(7); // nothing there: no effect
}

TEST(NodeCache, TheThreeCollectionsAreKeptApart)
{
    Cache* cache = Cache::getInstance();
    cache->init();
    eng::Node* shop = eng::Node::create();
    eng::Node* garage = eng::Node::create();
    eng::Node* choice = eng::Node::create();
    cache->storeShopBooth("truck", shop);
    cache->storeGarageBooth(3, garage);
    cache->storeCarBooth(3, choice);
    // Nodes from create() are also held by the release pool. Draining it drops that reference, so
    // the nodes checked below live through the cache alone.
    eng::ReleasePool::getInstance()->drain();

    EXPECT_EQ(cache->getShopBooth("truck"), shop);
    // Shop keys are compared with their case.
    EXPECT_EQ(cache->getShopBooth("Truck"), nullptr);
    EXPECT_EQ(cache->getGarageBooth(3), garage);
    EXPECT_EQ(cache->getCarBooth(3), choice);

    cache->removeCarBooth(3);
    EXPECT_EQ(cache->getGarageBooth(3), garage);
    EXPECT_EQ(cache->getCarBooth(3), nullptr);

    // Storing null takes the entry out; an entry with an empty node would still count as 1.
    cache->storeShopBooth("truck", nullptr);
    EXPECT_EQ(cache->getShopBoothCount(), 0u);

    cache->init();
    EXPECT_EQ(cache->getGarageBooth(3), nullptr);
}

TEST(NodeCache, ASoldCarLosesBothOfItsBoothsAndNoOtherCarsOnes)
{
    Cache* cache = Cache::getInstance();
    cache->init();
    for (int id : {4, 5})
    {
        cache->storeGarageBooth(id, eng::Node::create());
        cache->storeCarBooth(id, eng::Node::create());
    }
    eng::ReleasePool::getInstance()->drain();

    cache->removeOwnedCarBooths(4);
    EXPECT_EQ(cache->getGarageBooth(4), nullptr);
    EXPECT_EQ(cache->getCarBooth(4), nullptr);
    EXPECT_NE(cache->getGarageBooth(5), nullptr);
    EXPECT_NE(cache->getCarBooth(5), nullptr);
    cache->clear();
}

namespace
{

/// Booths noted for later (as at start-up) over the staged catalogue and a save with one car.
class NodeCachePending : public testsupport::RaceFixture<>
{
protected:
    // Works out from the catalogue which cars should get a shop booth, so the expected counts
    // follow the staged data. A key without a config is skipped.
    static std::vector<std::string> shopCarKeys()
    {
        std::vector<std::string> keys;
        GameDataLoader* catalogue = GameDataLoader::getInstance();
        for (const std::string& key : catalogue->getCarKeys())
        {
            const CarInfo_Config* config = catalogue->findCarConfig(key);
            if (config && config->inShop)
            {
                keys.push_back(key);
            }
        }
        return keys;
    }
    void TearDown() override
    {
        // The booths are let go while the fixture's host and data are still up.
        Cache::getInstance()->clear();
        RaceFixture::TearDown();
    }
};

} // namespace

TEST_F(NodeCachePending, NotedBoothsAreMadeLaterAndSpareWhatScreensMadeOrLetGoMeanwhile)
{
    const std::vector<std::string> shopKeys = shopCarKeys();
    // One car leaves the shop below, and at least one other must remain to show that the rest are
    // still made.
    ASSERT_GE(shopKeys.size(), 2u);
    Cache* cache = Cache::getInstance();
    cache->initLater();
    EXPECT_EQ(cache->getShopBoothCount(), 0u);
    EXPECT_EQ(cache->getGarageBoothCount(), 0u);
    // The owned car is one entry although it gets two booths, one for the garage and one for the
    // choice.
    EXPECT_EQ(cache->getPendingCount(), shopKeys.size() + 1) << "each shop car and the owned car";

    // Meanwhile the garage made its booth of the owned car, and a drawn car left the shop.
    eng::Node* garageBooth = eng::Node::create();
    cache->storeGarageBooth(m_carId, garageBooth);
    // Its booth does not exist yet, so this has to cancel the noted one, or the loop below would
    // bring the car back to the shop.
    cache->removeShopBooth(shopKeys.front());
    while (cache->buildNextPending())
    {
    }
    EXPECT_EQ(cache->getPendingCount(), 0u);
    EXPECT_EQ(cache->getGarageBooth(m_carId), garageBooth) << "the booth a screen shows is not replaced";
    // The screen made only the garage booth, so the car's other one is still built.
    EXPECT_NE(cache->getCarBooth(m_carId), nullptr);
    EXPECT_EQ(cache->getShopBooth(shopKeys.front()), nullptr);
    EXPECT_EQ(cache->getShopBoothCount(), shopKeys.size() - 1);
}

TEST_F(NodeCachePending, ACarSoldBeforeItsBoothsWereMadeGetsNoneAndFramesMakeTheRestOneEach)
{
    Cache* cache = Cache::getInstance();
    cache->initLater();
    const size_t shopCount = shopCarKeys().size();
    cache->removeOwnedCarBooths(m_carId);
    EXPECT_EQ(cache->getPendingCount(), shopCount);

    cache->buildPendingOverFrames();
    m_host.runFrames(1);
    EXPECT_EQ(cache->getShopBoothCount(), 1u) << "one booth a frame";
    // One frame more than the booths still to make: with 5 shop cars, 4 are left after the first
    // frame, and the fifth of these frames finds nothing to do.
    m_host.runFrames(static_cast<int>(shopCount));
    EXPECT_EQ(cache->getShopBoothCount(), shopCount);
    EXPECT_EQ(cache->getGarageBooth(m_carId), nullptr);
    EXPECT_EQ(cache->getCarBooth(m_carId), nullptr);
    EXPECT_FALSE(eng::Director::getInstance()->getScheduler()->hasUpdate(cache))
        << "done: no more frame work";
}
