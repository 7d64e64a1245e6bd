// `--drive auto` reaches every race through the launch options: a race scene built while
// the running app asks for it has the unattended driver, whoever builds the scene.

#include "app/AppDelegate.h"
#include "base/RefPtr.h"
#include "data/GameDataLoader.h"
#include "data/MapInfoLoader.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "level/AutoTerrainConfigLoader.h"
#include "level/GameNodeParamLoader.h"
#include "node/Scene.h"
#include "race/RaceGameNode.h"
#include "save/DBHandler.h"
#include "testing/TestHost.h"
#include "world/GameNode.h"

#include "support/GameSetup.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// Runs three launch setups through the same steps and checks whether the race found in the built
// scene has an auto driver. Each pass opens its own save and tears everything down, so no case
// inherits the app of the one before.
TEST(AutoDriveLaunch, RacesBuiltWhileTheAppAsksForItDriveThemselves)
{
    eng::TestHost host;
    testsupport::ScopedSearchPaths paths({SB_TEST_RESOURCES});
    ASSERT_TRUE(testsupport::loadRaceCatalogues());

    struct Case
    {
        const char* what;
        std::optional<bool> appAutoDrive; ///< nothing: no app runs
        bool driven;
    };
    const Case cases[] = {
        {"no app", std::nullopt, false},
        {"an app launched to be played", false, false},
        {"an app launched with --drive auto", true, true},
    };
    for (const Case& c : cases)
    {
        DBHandler* db = DBHandler::getInstance();
        int carId = 0;
        ASSERT_TRUE(testsupport::openSaveWithCar(host.getWritablePath() + DBHandler::kFileName,
                                                 testsupport::kStarterCarKey, &carId));
        // Declared outside the if so that the app is still alive when the scene is built below.
        std::unique_ptr<AppDelegate> app;
        // Tests whether a value is present, not the value itself: the false case still creates an
        // app, with autoDrive off, and only nullopt skips it.
        if (c.appAutoDrive)
        {
            LaunchOptions options;
            options.autoDrive = *c.appAutoDrive;
            app = std::make_unique<AppDelegate>(options);
        }
        eng::RefPtr<eng::Scene> scene(RaceGameNode::scene("challenge1", {carId}));
        ASSERT_TRUE(scene) << c.what;
        RaceGameNode* race = nullptr;
        // Keeps the first RaceGameNode met; later matches leave the pointer alone.
        scene->walk([&](eng::Node* node) { race = race ? race : dynamic_cast<RaceGameNode*>(node); });
        ASSERT_NE(race, nullptr) << c.what;
        // EXPECT, unlike the ASSERTs above, lets a mismatch fall through to the teardown and the
        // remaining cases.
        EXPECT_EQ(race->getAutoDriver() != nullptr, c.driven) << c.what;
        // The scene reference goes first, while the app and the save are still there.
        scene = nullptr;
        app.reset(); // closes the save
        db->close();
        eng::ReleasePool::getInstance()->drain();
    }
}
