// Pictures of the map and car choice and their windows, for looking at by eye: run with
// SB_MENU_SHOTS=<folder> (they are skipped otherwise), in English and Japanese.

#include "MenuScreenFixture.h"

#include "core/Director.h"
#include "data/LocalLoader.h"
#include "render/GLES2Renderer.h"
#include "scene/CarBoothNode.h"
#include "scene/ChooseCarLayer.h"
#include "scene/ChooseMapLayer.h"
#include "scene/NoEnoughPopWindow.h"
#include "scene/UnlockMapPopWindow.h"
#include "scene/WarnEnoughCarLayer.h"

#include "SdlWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

// Each test puts one screen on the test host, adds windows over it and saves a PNG after every
// step, once per language. SetUp must get through the folder check, the offscreen window and the
// renderer before the fixture opens its save, and it then switches the language. What is drawn is
// not compared with anything: a test fails on the saving or on a setup step.
class MenuScreenshotTest : public MenuScreenFixture, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        const char* folder = std::getenv("SB_MENU_SHOTS");
        // Skipping here leaves m_folder empty, which is how TearDown knows that the fixture was
        // not set up.
        if (!folder)
        {
            GTEST_SKIP() << "set SB_MENU_SHOTS to a folder to take the pictures";
        }
        m_folder = folder;
        if (!m_window.open(1136, 640, true))
        {
            GTEST_SKIP() << "no offscreen GLES 2 context";
        }
        eng::Director::getInstance()->setRenderer(eng::GLES2Renderer::create());
        MenuScreenFixture::SetUp();
        LocalLoader::getInstance()->init();
        LocalLoader::getInstance()->setCurrentLanguage(GetParam());
    }
    void TearDown() override
    {
        // The loader is shared by the whole process, so the language is put back for the tests
        // that follow.
        LocalLoader::getInstance()->setCurrentLanguage(LocalLoader::kEnglish);
        if (!m_folder.empty())
        {
            MenuScreenFixture::TearDown();
        }
    }
    void shot(const std::string& name)
    {
        // Lets 0.6 s of game time pass, so the picture is not of the very first frame.
        host.runFor(0.6f);
        const std::string lang = GetParam() == LocalLoader::kJapanese ? "ja" : "en";
        EXPECT_TRUE(
            eng::Director::getInstance()->saveScreenshot(m_folder + "/" + name + "_" + lang + ".png"));
    }
    void ownSome()
    {
        for (const char* key : {"newcar1", "newcar13", "newcar8", "newcar15"})
        {
            CarInfo_DB car = DBHandler::newCarAtMinimum(key);
            car.id = -1;
            car.engine += 2;
            db()->updateCar(car);
        }
    }

    std::string m_folder;
    SdlWindow m_window;
};

TEST_P(MenuScreenshotTest, MapChoice)
{
    setCoins(12345);
    unlock("challenge2", 731);
    host.runScene(ChooseMapLayer::scene(false));
    shot("map_choice");
    ChooseMapLayer* screen = find<ChooseMapLayer>();
    // The windows are not removed between pictures. Their rising order (100, 200, 300) puts each
    // new one above the last.
    screen->addChild(UnlockMapPopWindow::node(screen, 7000), 100);
    shot("unlock_window");
    screen->addChild(NoEnoughPopWindow::node({false, 7000, 6999}), 200);
    shot("no_coins_window");
    screen->addChild(NoEnoughPopWindow::node({true, 120, 35}), 300);
    shot("no_gems_window");
}

TEST_P(MenuScreenshotTest, CarChoice)
{
    host.runScene(ChooseCarLayer::scene("challenge1"));
    shot("car_choice_one");
    ownSome();
    // Drops what the first car screen may have left cached before the second is built with more
    // cars.
    Cache::getInstance()->clear();
    host.runScene(ChooseCarLayer::scene("challenge5"));
    host.runFrames(1);
    ChooseCarLayer* screen = find<ChooseCarLayer>();
    // Taps the booths of cars 1 and 2 in that order; an id without a booth is passed over.
    for (int id : {1, 2})
    {
        for (const auto& booth : screen->getBooths())
        {
            if (booth->getCarId() == id)
            {
                tapNode(booth.get());
            }
        }
    }
    shot("car_choice_three");
    screen->addChild(WarnEnoughCarLayer::node(3), 100);
    host.runFrames(1);
    shot("warn_cars");
}

// The parameter also picks the file suffix, so the two runs write map_choice_en.png and
// map_choice_ja.png side by side.
INSTANTIATE_TEST_SUITE_P(Languages, MenuScreenshotTest,
                         ::testing::Values(LocalLoader::kEnglish, LocalLoader::kJapanese));

} // namespace
