// Pictures of the social windows over the hub, for looking at by eye: run with
// SB_SOCIAL_SHOTS=<folder> (they are skipped otherwise), in English, Japanese and Korean (Russian texts are kept but not shown).

#include "MenuScreenFixture.h"

#include "audio/AudioEngine.h"
#include "core/Director.h"
#include "data/LocalLoader.h"
#include "render/GLES2Renderer.h"
#include "scene/AskFriendPopWindow.h"
#include "scene/EnergyPopWindow.h"
#include "scene/FBConnectPopWindow.h"
#include "scene/FBMessagePopWindow.h"
#include "scene/StartMenuLayer.h"

#include "SdlWindow.h"
#include "support/ScriptedSocialPlugin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

// The parameter is the language, so the whole set of pictures is taken once for each language.
class SocialScreenshotTest : public MenuScreenFixture, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        const char* folder = std::getenv("SB_SOCIAL_SHOTS");
        if (!folder)
        {
            GTEST_SKIP() << "set SB_SOCIAL_SHOTS to a folder to take the pictures";
        }
        m_folder = folder;
        if (!m_window.open(1136, 640, true))
        {
            GTEST_SKIP() << "no offscreen GLES 2 context";
        }
        eng::AudioEngine::setForceSilent(true);
        // The renderer needs a current GLES context, so it is created only after the window has
        // opened.
        eng::Director::getInstance()->setRenderer(eng::GLES2Renderer::create());
        MenuScreenFixture::SetUp();
        LocalLoader::getInstance()->init();
        LocalLoader::getInstance()->setCurrentLanguage(GetParam());
        CarInfo_DB car = DBHandler::newCarAtMinimum("newcar4");
        car.id = -1;
        db()->updateCar(car);
        social = testsupport::ScriptedSocialPlugin::install();
        for (const char* name : {"Alda", "Brin", "Cato", "Dara", "Edda", "Finn", "Greta", "Hugo"})
        {
            // The last field is true for Brin alone, the only name here that starts with B.
            social->friends.push_back({std::string("id-") + name, name, name[0] == 'B'});
        }
        social->receive("1", SocialKind::kAskEnergy, "Alda");
        social->receive("2", SocialKind::kSendEnergy, "Brin");
        social->receive("3", SocialKind::kAskEnergy, "Cato");
        // A second ask from Alda, so the message window is pictured with a repeated sender.
        social->receive("4", SocialKind::kAskEnergy, "Alda");
    }
    void TearDown() override
    {
        // The loader is shared by the whole process, so later tests would otherwise run in the
        // last language.
        LocalLoader::getInstance()->setCurrentLanguage(LocalLoader::kEnglish);
        // TearDown runs even after a skip. With the variable unset the folder is empty and the
        // base SetUp never ran, so its TearDown is left out.
        if (!m_folder.empty())
        {
            SocialService::destroyInstance();
            MenuScreenFixture::TearDown();
        }
    }
    // Lets 0.6 seconds pass before saving, so a window just added has time to appear. In Japanese,
    // "social_ask" is saved as social_ask_ja.png.
    void shot(const std::string& name)
    {
        host.runFor(0.6f);
        const char* lang = GetParam() == LocalLoader::kJapanese ? "ja" : GetParam() == LocalLoader::kKorean ? "ko" : "en";
        EXPECT_TRUE(eng::Director::getInstance()->saveScreenshot(m_folder + "/" + name + "_" + lang + ".png"));
    }
    // Each call runs a new hub scene, which clears away the window of the previous picture.
    // Pointers to the earlier hub must not be used afterwards.
    StartMenuLayer* hub()
    {
        host.runScene(StartMenuLayer::scene(false, 0, "", false));
        host.runFrames(3);
        return find<StartMenuLayer>();
    }

    testsupport::ScriptedSocialPlugin* social = nullptr;
    std::string m_folder;
    SdlWindow m_window;
};

TEST_P(SocialScreenshotTest, Windows)
{
    StartMenuLayer* menu = hub();
    ASSERT_NE(menu, nullptr);
    menu->addChild(FBConnectPopWindow::node(), 100);
    shot("social_connect");

    // Set only after the connect window is pictured. The hub is then built again so that it starts
    // out logged in.
    social->loggedIn = true;
    menu = hub();
    shot("social_hub_box");
    menu->addChild(AskFriendPopWindow::node(true), 100);
    host.runFrames(2);
    shot("social_invite");

    menu = hub();
    AskFriendPopWindow* picker = AskFriendPopWindow::node(false);
    menu->addChild(picker, 100);
    host.runFrames(2);
    // Picks the third friend before the picture, so the list must hold at least three entries.
    tapNode(picker->getList().getEntries()[2].get());
    shot("social_ask");

    menu = hub();
    tapNode(host.findNodeByName("boxButton"));
    shot("social_messages");

    menu = hub();
    menu->addChild(EnergyPopWindow::node(false), 100);
    shot("energy_ask_friends");
}

// The language suffix in the file names keeps the three runs from overwriting each other.
INSTANTIATE_TEST_SUITE_P(Languages, SocialScreenshotTest,
                         ::testing::Values(LocalLoader::kEnglish, LocalLoader::kJapanese, LocalLoader::kKorean));

} // namespace
