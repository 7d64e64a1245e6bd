#pragma once

// The hub and its windows on a test host: the staged resources, the car catalogue, a small
// player-level table and a fresh save, with helpers to tap a node where it is drawn.

#include "audio/AudioEngine.h"
#include "data/Cache.h"
#include "data/GameDataLoader.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "node/Node.h"
#include "node/Scene.h"
#include "platform/SettingsStore.h"
#include "save/DBHandler.h"
#include "testing/TestHost.h"

#include "GameSetup.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace testsupport
{

class HubFixture : public ::testing::Test
{
protected:
    /// Levels 1 to 3: energy caps 10, 12, 14; coin jars 20/100, 30/150, 40/200; gems 1/3 ...
    static constexpr int kTopLevelExp = 300;

    void SetUp() override
    {
        eng::AudioEngine::setForceSilent(true);
        // Screens the hub leads to, for a tree where their own files are not there yet; the
        // staged resources come first, so their real files win once they exist.
        writeFile(m_stand / "garage2.ccbi",
                  R"({"format":"scene","version":1,"root":{"type":"layer","class":"GarageLayer"}})");
        for (const char* booth : {"garagetable1.ccbi", "garagetable2.ccbi"})
        {
            writeFile(m_stand / booth,
                      R"({"format":"scene","version":1,"root":{"type":"node","class":"GarageBoothNode"}})");
        }
        for (const char* booth : {"playtable1.ccbi", "playtable2.ccbi"})
        {
            writeFile(m_stand / booth,
                      R"({"format":"scene","version":1,"root":{"type":"node","class":"CarBoothNode"}})");
        }
        eng::SettingsStore::destroyInstance();
        ASSERT_TRUE(GameDataLoader::getInstance()->init());
        ASSERT_TRUE(RoleUpgradeInfoLoader::getInstance()->initFromLines(
            {"#ROLEUPGRADE", "1,0,10,20/100,1/3", "2,100,12,30/150,1/4", "3,300,14,40/200,2/5"},
            "levels.csv"));
        // A player with a car, so the first-car window stays away unless a test asks for it.
        ASSERT_TRUE(openSaveWithCar(host.getWritablePath() + DBHandler::kFileName, kStarterCarKey));
        Cache::getInstance()->clear();
        eng::AudioEngine::getInstance()->clearPlayHistory();
    }
    void TearDown() override
    {
        Cache::getInstance()->clear();
        db()->close();
        eng::SettingsStore::destroyInstance();
    }

    static DBHandler* db() { return DBHandler::getInstance(); }

    /// Sells every saved car, as a player who owns none.
    void ownNoCar()
    {
        while (!db()->getCarMap().empty())
        {
            ASSERT_TRUE(db()->sellCar(db()->getCarMap().begin()->first));
        }
    }

    static eng::Vec2 centreOf(const eng::Node* node) { return testsupport::centreOf(node); }
    /// Taps the centre of the node named `name` and lets two frames pass (a scene change
    /// lands on the next one).
    void tapNamed(const std::string& name)
    {
        eng::Node* node = host.findNodeByName(name);
        ASSERT_NE(node, nullptr) << name;
        host.tap(centreOf(node));
        host.runFrames(2);
    }

    /// How often `path` was played since the set-up.
    static size_t playCount(const std::string& path)
    {
        const auto& plays = eng::AudioEngine::getInstance()->getPlayHistory();
        return static_cast<size_t>(
            std::count_if(plays.begin(), plays.end(), [&](const auto& play) { return play.path == path; }));
    }

    eng::TestHost host;
    TempDir m_stand;
    ScopedSearchPaths searchPaths{{SB_TEST_RESOURCES, m_stand.string()}};
    LogCapture log;
};

} // namespace testsupport
