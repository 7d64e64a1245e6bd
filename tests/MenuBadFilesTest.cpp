// Every menu screen, window and booth over a damaged scene file: the factory gives nothing
// and says which file, so its opener stays where it is; a walked-to screen leaves the
// player on the screen they were on.

#include "data/Cache.h"
#include "data/LocalLoader.h"
#include "node/Scene.h"
#include "platform/FileUtils.h"
#include "scene/CarBoothNode.h"
#include "scene/ChooseCarLayer.h"
#include "scene/ChooseMapLayer.h"
#include "scene/CollectPopWindow.h"
#include "scene/DayBonusPopWindow.h"
#include "scene/EnergyPopWindow.h"
#include "scene/FirstCarConfirmPopWindow.h"
#include "scene/FirstCarPopWindow.h"
#include "scene/GarageBoothNode.h"
#include "scene/GarageDetailLayer.h"
#include "scene/GarageLayer.h"
#include "scene/MapNode.h"
#include "scene/NoEnoughPopWindow.h"
#include "scene/RateAppPopWindow.h"
#include "scene/ScreenScene.h"
#include "scene/SellCarPopWindow.h"
#include "scene/SettingPopLayer.h"
#include "scene/StartMenuLayer.h"
#include "scene/UnlockMapPopWindow.h"
#include "scene/UpgradePopWindow.h"
#include "scene/VersionPopWindow.h"
#include "scene/WarnEnoughCarLayer.h"
#include "testing/TestHost.h"

#include "support/GameSetup.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

/// A text the scene reader refuses, and a well-formed layout whose root is another class.
constexpr const char* kBroken = "{ \"format\": \"scene\", \"version\": 1, \"root\": ";
// Unlike kBroken, which stops right after the "root" key, this is complete JSON, so the two texts
// fail at different points: one while being parsed, the other only once the root's type is
// compared. Both must stay non-empty, because damage() takes an empty text as a request to remove
// the copy.
constexpr const char* kWrongRoot = R"({ "format": "scene", "version": 1, "root": { "type": "node" } })";

// GoogleTest builds a new fixture object for each test, but the singletons filled by SetUp outlive
// it, so TearDown has to empty and close them again.
class MenuBadFilesTest : public ::testing::Test
{
protected:
    // A failed ASSERT returns from here at once; the test body is then skipped, while TearDown
    // still runs.
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::loadRaceCatalogues());
        LocalLoader::getInstance()->init();
        ASSERT_TRUE(testsupport::openSaveWithCar(m_host.getWritablePath() + DBHandler::kFileName,
                                                 testsupport::kStarterCarKey, &m_carId));
        // The second car exists because the booth file depends on the car: the starter car leads
        // to playtable1 and garagetable1, this one to playtable2 and garagetable2.
        CarInfo_DB plain = DBHandler::newCarAtMinimum("newcar2"); // its booth is the plain one
        ASSERT_TRUE(DBHandler::getInstance()->updateCar(plain));
        m_plainCarId = plain.id;
        Cache::getInstance()->clear();
    }
    // The scene goes first, while the cache and the database its nodes may use are still there.
    void TearDown() override
    {
        testsupport::leaveScene(m_host);
        Cache::getInstance()->clear();
        DBHandler::getInstance()->close();
    }

    /// Puts a damaged copy of `file` before the shipped one (empty text: takes it away again).
    void damage(const std::string& file, const std::string& text)
    {
        // The relative name is kept whole, so "stage/stage01.ccbi" lands in a stage subfolder and
        // is found under the same name as the shipped file.
        const std::filesystem::path copy = m_damaged.path() / file;
        if (text.empty())
        {
            std::filesystem::remove(copy);
        }
        else
        {
            testsupport::writeFile(copy, text);
        }
        // Resources are looked up once per search path list; a file changed behind the
        // game's back needs a fresh list.
        eng::FileUtils* files = eng::FileUtils::getInstance();
        // Handing back the same list looks pointless, but the call itself is what counts. It is
        // needed after a removal too, or a lookup could still point at the deleted copy.
        files->setSearchPaths(files->getSearchPaths());
    }

    eng::TestHost m_host;
    // Must stay declared before m_paths, whose initializer reads this folder's path. Destruction
    // runs in reverse, so m_paths goes before the folder does.
    testsupport::TempDir m_damaged;
    // The damaged copies are found before the shipped files.
    testsupport::ScopedSearchPaths m_paths{{m_damaged.path().string(), SB_TEST_RESOURCES}};
    int m_carId = 0;
    int m_plainCarId = 0;
};

TEST_F(MenuBadFilesTest, ADamagedFileGivesNoScreenNorWindowAndNamesTheFile)
{
    struct Case
    {
        const char* file;
        // Both ids go to every row, and a lambda leaves unnamed the ones it has no use for.
        std::function<bool(int carId, int plainCarId)> made; ///< true when the factory gave something
    };
    // Static, so that the lambdas below can name these two objects without capturing them.
    static SellCarParam sale;
    static UpgradeData upgrade;
    // The arguments in a row must steer the factory to that row's file. GarageDetailLayer, for
    // example, reads garage3 with an empty map key and play3 with "challenge1".
    const Case cases[] = {
        {"play1.ccbi", [](int, int) { return ChooseMapLayer::scene(false) != nullptr; }},
        {"play2.ccbi", [](int, int) { return ChooseCarLayer::scene("challenge1") != nullptr; }},
        {"garage2.ccbi", [](int, int) { return GarageLayer::scene(0) != nullptr; }},
        {"garage3.ccbi", [](int id, int) { return GarageDetailLayer::scene({id}, "") != nullptr; }},
        {"play3.ccbi", [](int id, int) { return GarageDetailLayer::scene({id}, "challenge1") != nullptr; }},
        {"stage/stage01.ccbi", [](int, int) { return MapNode::node("challenge1") != nullptr; }},
        {"playtable1.ccbi", [](int id, int) { return CarBoothNode::node(id) != nullptr; }},
        {"playtable2.ccbi", [](int, int plain) { return CarBoothNode::node(plain) != nullptr; }},
        {"garagetable1.ccbi", [](int id, int) { return GarageBoothNode::node(id) != nullptr; }},
        {"garagetable2.ccbi", [](int, int plain) { return GarageBoothNode::node(plain) != nullptr; }},
        {"unlock_map_window.ccbi",
         [](int, int) { return UnlockMapPopWindow::node(nullptr, 100) != nullptr; }},
        {"window2.ccbi", [](int, int) { return WarnEnoughCarLayer::node(3) != nullptr; }},
        {"no_enough_coins_window.ccbi",
         [](int, int) {
             // The first value picks the window: false gives the coins file, true the gems file.
             return NoEnoughPopWindow::node({false, 10, 0}) != nullptr;
         }},
        {"no_enough_gems_window.ccbi",
         [](int, int) {
             return NoEnoughPopWindow::node({true, 10, 0}) != nullptr;
         }},
        {"energy_window.ccbi", [](int, int) { return EnergyPopWindow::node(true) != nullptr; }},
        {"collect_window.ccbi", [](int, int) { return CollectPopWindow::node(false) != nullptr; }},
        {"reward_window.ccbi", [](int, int) { return DayBonusPopWindow::node(nullptr) != nullptr; }},
        {"firstcar_window.ccbi", [](int, int) { return FirstCarPopWindow::node() != nullptr; }},
        {"firstcar_window2.ccbi",
         [](int, int) { return FirstCarConfirmPopWindow::node(nullptr, "newcar1") != nullptr; }},
        {"setting.ccbi", [](int, int) { return SettingPopLayer::node() != nullptr; }},
        {"rate_window.ccbi", [](int, int) { return RateAppPopWindow::node() != nullptr; }},
        {"download_window.ccbi", [](int, int) { return VersionPopWindow::node() != nullptr; }},
        {"upgrade_window.ccbi", [](int, int) { return UpgradePopWindow::node(nullptr, upgrade) != nullptr; }},
        {"sellcar_window.ccbi", [](int, int) { return SellCarPopWindow::node(sale, nullptr) != nullptr; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        // Without this check, a factory that always failed would pass the expectations below.
        // Being an ASSERT, it ends the whole test at the first such row.
        ASSERT_TRUE(c.made(m_carId, m_plainCarId)) << "the shipped file makes it";
        for (const char* text : {kBroken, kWrongRoot})
        {
            damage(c.file, text);
            // Made anew for each text, so a message from an earlier attempt cannot satisfy the
            // check on the file name.
            testsupport::LogCapture log;
            // EXPECT rather than ASSERT, so that a failure still reaches the call that takes the
            // damaged copy away.
            EXPECT_FALSE(c.made(m_carId, m_plainCarId)) << text;
            EXPECT_TRUE(log.saw(c.file)) << "the log names the file";
            // The next text or row then starts from the shipped files alone.
            damage(c.file, "");
        }
    }
}

TEST_F(MenuBadFilesTest, AScreenThatCannotBeMadeLeavesThePlayerWhereTheyAre)
{
    m_host.runScene(StartMenuLayer::scene(false, 0, "", false));
    m_host.runFrames(1);
    // Damaged only after the start menu is up and has run a frame, so there is a screen to stay
    // on.
    damage("play1.ccbi", kBroken);
    EXPECT_FALSE(showScreen(ChooseMapLayer::scene(false)));
    // Gives a scene change that was wrongly queued time to happen; checked at once, the old screen
    // could still be there by mere timing.
    m_host.runFrames(2);
    // Exactly one: the menu was neither removed nor built a second time.
    EXPECT_EQ(m_host.findNodesOfClass<StartMenuLayer>().size(), 1u);
    EXPECT_TRUE(m_host.findNodesOfClass<ChooseMapLayer>().empty());
}

} // namespace
