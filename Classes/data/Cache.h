#pragma once

#include "base/Service.h"
#include "base/RefPtr.h"
#include "node/Node.h"

#include <deque>
#include <map>
#include <string>

/// Keeps the booth nodes of the shop, the garage and the car choice alive between screens, so
/// those screens open without rebuilding them. A stored node stays alive while it is stored,
/// even when no screen shows it; a screen that shows a cached booth adds it to its own list
/// and takes it away again when the screen goes.
class Cache : public eng::Service<Cache>
{
public:
    /// Empties the three collections and builds the booths of the cars the shop offers and
    /// of the owned cars (after the catalogue and the save are loaded).
    void init();
    /// As init, but only notes the booths: `buildPendingOverFrames` or `buildNextPending`
    /// makes them later, and a screen that finds one missing makes it itself.
    void initLater();
    /// From the next frame on, makes one noted booth a frame until none is left (start-up:
    /// after the start menu's first frame, so that frame does not wait for them).
    void buildPendingOverFrames();
    /// Makes the next noted booth that is not stored yet; false when none is left.
    bool buildNextPending();
    size_t getPendingCount() const { return m_pending.size(); }
    /// Builds and stores a fresh garage booth and car-choice booth for the owned car
    /// `carId` (a car just bought, drawn, won or chosen as the first car); false (logged)
    /// when either cannot be built.
    bool addOwnedCarBooths(int carId);
    /// Drops both booths of a car that is sold (and forgets them when they are still to make).
    void removeOwnedCarBooths(int carId);
    /// Drops every stored node and every booth still to make.
    void clear();

    /// Shop booths, by car key. Storing replaces (and releases) any node stored there;
    /// storing null removes.
    void storeShopBooth(const std::string& carKey, eng::Node* booth);
    eng::Node* getShopBooth(const std::string& carKey) const;
    /// Also forgets the booth when it is still to make.
    void removeShopBooth(const std::string& carKey);

    /// Garage booths, by saved car id.
    void storeGarageBooth(int carId, eng::Node* booth);
    eng::Node* getGarageBooth(int carId) const;
    void removeGarageBooth(int carId);

    /// Car-choice booths, by saved car id.
    void storeCarBooth(int carId, eng::Node* booth);
    eng::Node* getCarBooth(int carId) const;
    void removeCarBooth(int carId);

    size_t getShopBoothCount() const { return m_shopBooths.size(); }
    size_t getGarageBoothCount() const { return m_garageBooths.size(); }
    size_t getCarBoothCount() const { return m_carBooths.size(); }

private:
    friend class eng::Service<Cache>;
    Cache() = default;

    /// One keyed collection holding a reference to each of its nodes.
    template <class Key>
    class NodeCollection
    {
    public:
        void store(const Key& key, eng::Node* node)
        {
            if (!node)
            {
                remove(key);
                return;
            }
            m_nodes[key] = node;
        }
        eng::Node* fetch(const Key& key) const
        {
            const auto it = m_nodes.find(key);
            return it == m_nodes.end() ? nullptr : it->second.get();
        }
        void remove(const Key& key) { m_nodes.erase(key); }
        void clear() { m_nodes.clear(); }
        size_t size() const { return m_nodes.size(); }

    private:
        std::map<Key, eng::RefPtr<eng::Node>> m_nodes;
    };

    /// A booth still to make: the shop's booth of `shopCarKey`, else both booths of the
    /// owned car `carId`.
    struct PendingBooth
    {
        std::string shopCarKey;
        int carId = 0;
    };

    /// The booths init makes, in its order.
    std::deque<PendingBooth> plannedBooths() const;
    void buildBooth(const PendingBooth& booth);
    void logCounts() const;

    std::deque<PendingBooth> m_pending;
    NodeCollection<std::string> m_shopBooths;
    NodeCollection<int> m_garageBooths;
    NodeCollection<int> m_carBooths;
};
