#pragma once

// What tests of screens and races set up alike: the catalogues the start-up loads, a fresh
// save with the player's first car, and the host's scene let go of afterwards.

#include "base/Geometry.h"
#include "save/DBHandler.h"
#include "testing/TestHost.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace eng
{
class Node;
}

class RaceGameNode;

namespace testsupport
{

/// The car a fresh save starts with in these tests.
inline constexpr const char* kStarterCarKey = "newcar4";

/// Loads what a race reads, as the start-up does, from the search paths: the car and map
/// catalogues, the obstacle parameters, the endless terrain and the player levels.
::testing::AssertionResult loadRaceCatalogues();
/// Opens the save at `path` and adds one car of `carKey` at its lowest levels; its id goes to
/// `carId` when given.
::testing::AssertionResult openSaveWithCar(const std::string& path, const std::string& carKey,
                                           int* carId = nullptr);
/// Runs an empty scene on `host` for a frame and releases what the last one left.
void leaveScene(eng::TestHost& host);
/// The world point of a node's centre, where a finger taps it.
eng::Vec2 centreOf(const eng::Node* node);
/// Runs the race scene of `mapKey` with `carIds` on `host`; its race, or null when none was made.
RaceGameNode* startRace(eng::TestHost& host, const std::string& mapKey, const std::vector<int>& carIds);

/// A race on the test host over the staged content: the catalogues, a fresh save (so the
/// first race shows the guide) with the starter car `m_carId`, and the race let go of after.
template <class Base = ::testing::Test> class RaceFixture : public Base
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(loadRaceCatalogues());
        ASSERT_TRUE(
            openSaveWithCar(m_host.getWritablePath() + DBHandler::kFileName, kStarterCarKey, &m_carId));
    }
    void TearDown() override
    {
        leaveScene(m_host);
        db()->close();
    }

    static DBHandler* db() { return DBHandler::getInstance(); }

    eng::TestHost m_host;
    ScopedSearchPaths m_searchPaths{{SB_TEST_RESOURCES}};
    int m_carId = 0;
};

} // namespace testsupport
