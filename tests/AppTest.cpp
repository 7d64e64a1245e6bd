/*
 * Checks how the application starts, goes to the background and comes back, using a test host that
 * runs frames on demand instead of a window. The launch tests point the file search at the test
 * resources, install the desktop platform calls, launch an AppDelegate and then step frames until
 * the splash gives way to the start menu. The director, file utilities, data loader, save handler
 * and cache are singletons that outlive a test, so the launch tests put the search paths back and
 * uninstall the platform at their end. Other tests cover the design resolution, the one-second
 * game tick and the native entry points.
 */
#include "DesktopPlatform.h"
#include "app/AppDelegate.h"
#include "app/GameScheduler.h"
#include "app/PlatformEntry.h"
#include "app/ScenePictures.h"
#include "base/Clock.h"
#include "core/Director.h"
#include "data/GameDataLoader.h"
#include "platform/FileUtils.h"
#include "save/DBHandler.h"
#include "core/Scheduler.h"
#include "data/Cache.h"
#include "data/GameUtil.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "node/Scene.h"
#include "render/TextureCache.h"
#include "scene/SplashLayer.h"
#include "scene/StartMenuLayer.h"
#include "testing/TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

TEST(AppDelegate, DesignResolutionFollowsTheFrameSize)
{
    struct Case
    {
        eng::Size frame;
        eng::Size design;
    };
    const Case cases[] = {
        {{1136, 640}, {1136, 640}}, {{1024, 768}, {1024, 768}}, {{2048, 1536}, {1024, 768}},
        {{1280, 720}, {1136, 640}}, // 1137.8 truncated, then capped
        {{800, 480}, {1066, 640}},  {{960, 640}, {960, 640}},   {{1920, 1080}, {1136, 640}},
        {{1334, 750}, {1136, 640}}, {{480, 320}, {960, 640}},   {{2732, 2048}, {853, 640}},
    };
    for (const Case& c : cases)
    {
        const eng::Size design = AppDelegate::designResolutionFor(c.frame);
        EXPECT_EQ(design, c.design) << c.frame.width << "x" << c.frame.height << " gave " << design.width << "x"
                                    << design.height;
    }
}

TEST(AppDelegate, LaunchShowsTheSplashThenTheStartMenuAfterTheServices)
{
    eng::TestHost host(eng::Size(1280, 720));
    eng::FileUtils* files = eng::FileUtils::getInstance();
    // A copy, not a reference, because the next line replaces the list that has to be put back at
    // the end.
    const std::vector<std::string> savedPaths = files->getSearchPaths();
    files->setSearchPaths({SB_TEST_RESOURCES});
    DesktopPlatform::install("launch-test-device"); // the save's key comes from the device id
    AppDelegate app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    eng::Director* director = eng::Director::getInstance();
    EXPECT_EQ(director->getWinSize(), eng::Size(1136, 640));
    EXPECT_FLOAT_EQ(static_cast<float>(director->getAnimationInterval()), 1.0f / 60.0f);

    host.runFrames(1); // the splash enters and brings up the services
    ASSERT_FALSE(host.findNodesOfClass<SplashLayer>().empty());
    EXPECT_TRUE(GameScheduler::getInstance()->isRunning());

    // Frames are 1/60 s long, so the checks on either side of the 0.05 s limit fall at 2 frames
    // (0.033 s) and 4 frames (0.067 s) after the one that entered the splash.
    host.runFrames(2); // 0.033 s: still the splash
    EXPECT_FALSE(host.findNodesOfClass<SplashLayer>().empty());
    host.runFrames(2); // past 0.05 s
    EXPECT_TRUE(host.findNodesOfClass<SplashLayer>().empty());
    const auto menus = host.findNodesOfClass<StartMenuLayer>();
    ASSERT_EQ(menus.size(), 1u);

    // A fresh start leaves an enciphered save; the player owns no car until they pick one.
    std::ifstream save(host.getWritablePath() + "data.db", std::ios::binary);
    ASSERT_TRUE(save.good());
    std::string header(16, '\0');
    save.read(header.data(), 16);
    // rfind with position 0 can match only at the very start, so a result other than 0 means the
    // file lacks the plain SQLite header.
    EXPECT_NE(header.rfind("SQLite format 3", 0), 0u);
    ASSERT_NE(DBHandler::m_instance, nullptr);
    EXPECT_TRUE(DBHandler::m_instance->getCarMap().empty());
    EXPECT_GT(GameDataLoader::getInstance()->getCarKeys().size(), 0u);
    files->setSearchPaths(savedPaths);
    DesktopPlatform::uninstall();
}

TEST(AppDelegate, DataLoadedAheadOnAThreadThenTheMenuFirstAndItsBoothsOverTheNextFrames)
{
    eng::TestHost host(eng::Size(1280, 720));
    eng::FileUtils* files = eng::FileUtils::getInstance();
    const std::vector<std::string> savedPaths = files->getSearchPaths();
    files->setSearchPaths({SB_TEST_RESOURCES});
    DesktopPlatform::install("launch-test-device");
    // As the desktop host does while it makes the window.
    LaunchOptions options;
    options.randomSeed = 1;
    // Joined at once: the load is complete before the test reads the singletons from its own
    // thread, and the captured options outlive the thread.
    std::thread([&options] { AppDelegate::loadData(options); }).join();
    ASSERT_NE(DBHandler::m_instance, nullptr);
    EXPECT_TRUE(DBHandler::m_instance->isOpen());
    EXPECT_GT(GameDataLoader::getInstance()->getCarKeys().size(), 0u);
    // Set only after the load has finished, and before the delegate is built with these options.
    options.dataLoadedAhead = true;
    AppDelegate app(options);
    ASSERT_TRUE(app.applicationDidFinishLaunching());

    Cache* cache = Cache::getInstance();
    int frames = 0;
    // The limit of 10 frames ends the loop when the menu never appears; the assertion after it
    // then reports the failure.
    for (; frames < 10 && host.findNodesOfClass<StartMenuLayer>().empty(); ++frames)
    {
        host.runFrames(1);
    }
    ASSERT_FALSE(host.findNodesOfClass<StartMenuLayer>().empty());
    EXPECT_EQ(cache->getShopBoothCount(), 0u) << "the menu's first frame waits for no booth";
    // Read right after the menu's first frame, so it is the full number of booths still to be
    // made. Running that many frames must be enough to finish them, at one booth a frame.
    const size_t pending = cache->getPendingCount();
    ASSERT_GT(pending, 0u);
    host.runFrames(static_cast<int>(pending));
    EXPECT_EQ(cache->getShopBoothCount(), pending);
    EXPECT_EQ(cache->getPendingCount(), 0u);
    files->setSearchPaths(savedPaths);
    DesktopPlatform::uninstall();
}

TEST(AppDelegate, PicturesDecodedAheadTheStartMenusTexturesAreUpBeforeItsFirstFrame)
{
    eng::TestHost host(eng::Size(1136, 640));
    eng::FileUtils* files = eng::FileUtils::getInstance();
    const std::vector<std::string> savedPaths = files->getSearchPaths();
    files->setSearchPaths({SB_TEST_RESOURCES});
    DesktopPlatform::install("launch-test-device");
    eng::TextureCache* textures = eng::Director::getInstance()->getTextureCache();
    textures->setDecodeAhead(true);
    // Decoded before the launch, as the window's making gives them time to be.
    const std::vector<eng::RefPtr<eng::Texture2D>> menuTextures = ScenePictures::textures({StartMenuLayer::kSceneFile});
    // Also guards the allUp check below, since all_of is true for an empty list.
    ASSERT_GT(menuTextures.size(), 3u);
    for (const auto& texture : menuTextures)
    {
        // Asking for the pixels makes sure that decoding is behind us, so what remains for the
        // launch is the upload to the device.
        texture->getPixels();
    }
    // A texture counts as up when it has a device handle and no changed pixels waiting to be
    // uploaded.
    const auto allUp = [&menuTextures]
    {
        return std::all_of(menuTextures.begin(), menuTextures.end(), [](const eng::RefPtr<eng::Texture2D>& texture)
                           { return texture->getDeviceHandle() != 0 && !texture->isDeviceDirty(); });
    };
    AppDelegate app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    host.runFrames(1);
    EXPECT_FALSE(allUp()) << "the splash's first frame is not held up by the menu's pictures";
    bool upBeforeTheMenu = false;
    for (int frames = 0; frames < 10 && host.findNodesOfClass<StartMenuLayer>().empty(); ++frames)
    {
        // Sampled before each frame, so when the loop ends the value tells how things stood just
        // before the frame that brought the menu.
        upBeforeTheMenu = allUp();
        host.runFrames(1);
    }
    ASSERT_FALSE(host.findNodesOfClass<StartMenuLayer>().empty());
    EXPECT_TRUE(upBeforeTheMenu);
    textures->setDecodeAhead(false);
    files->setSearchPaths(savedPaths);
    DesktopPlatform::uninstall();
}

TEST(GameScheduler, TickMeasuresTheRealTimeThatPassedInTheBackground)
{
    eng::TestHost host;
    host.runScene(eng::Scene::create());
    // One coin a second into a jar that never fills.
    ASSERT_TRUE(RoleUpgradeInfoLoader::getInstance()->initFromLines({"#ROLEUPGRADE", "1,0,10,1800/100000,0/0"},
                                                                    "levels.csv"));
    ASSERT_TRUE(DBHandler::getInstance()->initWithFile(host.getWritablePath() + DBHandler::kFileName, ""));
    // Held by reference, so the later reads of curCoin see what the scheduler adds.
    CoinGemTimeBonus_DB& jars = DBHandler::getInstance()->queryCoinGemTimeBonusDB();
    jars.curCoin = 0;
    GameScheduler* scheduler = GameScheduler::getInstance();
    scheduler->init();
    // A little over one second, so that exactly one tick falls due whatever the rounding of the
    // frame times.
    host.runFor(1.05f);
    EXPECT_EQ(jars.curCoin, 1);

    AppDelegate app;
    app.applicationDidEnterBackground();
    EXPECT_FALSE(eng::Director::getInstance()->isAnimating());
    eng::Clock::advance(300.0); // five minutes away; the host runs no frames meanwhile
    app.applicationWillEnterForeground();
    host.runFor(1.05f);
    // One coin from before, 300 for the time away and about one for the last run make 302. The
    // bounds of 301 and 303 leave a second either way, as the tick counts whole seconds.
    EXPECT_GE(jars.curCoin, 1 + 300);
    EXPECT_LE(jars.curCoin, 1 + 302);
    EXPECT_EQ(scheduler->getLastTickSec(), GameUtil::getNowSec());

    scheduler->stop();
    EXPECT_FALSE(scheduler->isRunning());
    // Checks the engine's own scheduler as well, since a callback left there would go on ticking
    // after isRunning() says no.
    EXPECT_FALSE(eng::Director::getInstance()->getScheduler()->isScheduled(scheduler, "GameScheduler::update"));
    DBHandler::getInstance()->close();
}

TEST(PlatformEntry, JniVersionAndContextRecreation)
{
    // Both arguments are null, so the version has to come back without any use of the Java VM.
    EXPECT_EQ(JNI_OnLoad(nullptr, nullptr), 65540);

    eng::TestHost host;
    nativeRendererInit(1136, 640);
    ASSERT_NE(AppDelegate::m_instance, nullptr);
    int posts = 0;
    // Observed only after the first init, so the count covers the second one alone. That call must
    // find the existing delegate and announce a return to the foreground rather than launch again.
    eng::Director::getInstance()->getNotificationCenter()->addObserver(&posts, "event_come_to_foreground",
                                                                        [&](eng::Ref*) { ++posts; });
    nativeRendererInit(1136, 640); // the context was recreated
    EXPECT_EQ(posts, 1);
    nativeShutdown();
    EXPECT_EQ(AppDelegate::m_instance, nullptr);
}
