#pragma once

// A fixture for the menu screens: the staged content plus a folder of stand-in layouts for
// screens other people build, the real catalogues, a fresh save and an empty node cache.

#include "data/Cache.h"
#include "data/GameDataLoader.h"
#include "data/MapInfoLoader.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "node/Node.h"
#include "node/Scene.h"
#include "save/DBHandler.h"
#include "testing/TestHost.h"

#include "support/GameSetup.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

class MenuScreenFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GameDataLoader::getInstance()->init());
        ASSERT_TRUE(MapInfoLoader::getInstance()->init());
        ASSERT_TRUE(RoleUpgradeInfoLoader::getInstance()->init());
        ASSERT_TRUE(db()->initWithFile(host.getWritablePath() + "menu.db", ""));
        Cache::getInstance()->clear();
    }
    void TearDown() override
    {
        Cache::getInstance()->clear();
        db()->close();
    }

    static DBHandler* db() { return DBHandler::getInstance(); }

    /// A layout of one bare layer of `className`, for a screen or window this test only
    /// needs to reach.
    void standIn(const std::string& file, const std::string& className)
    {
        testsupport::writeFile(layouts / file,
                               R"({ "format": "scene", "version": 1, "root": { "type": "layer", "class": ")" +
                                   className + R"(" } })");
    }

    void setCoins(int coins)
    {
        db()->getUserInfo().coin = coins;
        ASSERT_TRUE(db()->updateUser(db()->getUserInfo()));
    }
    void setEnergy(int energy)
    {
        db()->queryEnergy().energy = energy;
        ASSERT_TRUE(db()->updateEnergy(db()->queryEnergy()));
    }
    void unlock(const std::string& mapKey, int bestDistance = 0)
    {
        MapInfo_DB map;
        map.key = mapKey;
        map.bestDistance = bestDistance;
        ASSERT_TRUE(db()->updateMap(map));
    }

    static eng::Vec2 centreOf(const eng::Node* node) { return testsupport::centreOf(node); }
    void tapNode(const eng::Node* node)
    {
        host.tap(centreOf(node));
        host.runFrames(2);
    }
    /// The first node of class T in the running scene, or null.
    template <class T> T* find() const
    {
        const auto found = host.findNodesOfClass<T>();
        return found.empty() ? nullptr : found.front();
    }
    template <class T> size_t count() const { return host.findNodesOfClass<T>().size(); }

    eng::TestHost host;
    testsupport::TempDir layouts;
    testsupport::ScopedSearchPaths searchPaths{{layouts.string(), SB_TEST_RESOURCES}};
    testsupport::LogCapture log;
};
