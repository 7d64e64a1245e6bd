#include "app/AppDelegate.h"

#include "app/AudioHelper.h"
#include "app/GameScheduler.h"
#include "app/MotorAudioHelper.h"
#include "app/SoundPaths.h"
#include "audio/AudioEngine.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "core/Director.h"
#include "data/Cache.h"
#include "data/EventRewardLoader.h"
#include "data/GameDataLoader.h"
#include "data/LocalLoader.h"
#include "data/MapInfoLoader.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "level/AutoTerrainConfigLoader.h"
#include "level/GameNodeParamLoader.h"
#include "level/StoneShapeCache.h"
#include "net/DayBonusNetworkTime.h"
#include "net/HttpClient.h"
#include "net/TimeBonusNetworkTime.h"
#include "race/RaceGameNode.h"
#include "save/DBHandler.h"
#include "save/TimeEconomy.h"
#include "scene/SplashLayer.h"

#include <cstdlib>
#include <functional>

AppDelegate* AppDelegate::m_instance = nullptr;

namespace
{
/// One step of bringing up the game, in the order the steps must run.
struct StartupStep
{
    const char* name;
    std::function<void(const LaunchOptions&)> run;
    /// Only reads files and fills its own service: it may run on another thread (loadData).
    bool dataOnly = true;
};

void seedRandom(const LaunchOptions& options)
{
    srand48(options.randomSeed ? *options.randomSeed : static_cast<long>(eng::Clock::now().microseconds));
    RaceGameNode::setRunSeed(options.randomSeed);
}

/// The start-up order. Services that later work adds take their place in this list.
const std::vector<StartupStep>& startupSteps()
{
    static const std::vector<StartupStep> s_steps = {
        {"random seed", seedRandom},
        {"stone shapes",
         [](auto&) { StoneShapeCache::getInstance()->addShapesWithFile(StoneShapeCache::kFileName); }},
        {"EventRewardLoader", [](auto&) { EventRewardLoader::getInstance()->initFromFile(); }},
        {"LocalLoader", [](auto&) { LocalLoader::getInstance()->init(); }},
        {"MotorAudioHelper", [](auto&) { MotorAudioHelper::getInstance()->init(); }, false},
        {"AudioHelper", [](auto&) { AudioHelper::getInstance()->init(); }, false},
        {"GameDataLoader", [](auto&) { GameDataLoader::getInstance()->init(); }},
        {"MapInfoLoader", [](auto&) { MapInfoLoader::getInstance()->init(); }},
        {"GameNodeParamLoader", [](auto&) { GameNodeParamLoader::getInstance()->init(); }},
        {"AutoTerrainConfigLoader", [](auto&) { AutoTerrainConfigLoader::getInstance()->init(); }},
        {"RoleUpgradeInfoLoader", [](auto&) { RoleUpgradeInfoLoader::getInstance()->init(); }},
        // An unreadable save leaves the default records in memory and the file untouched.
        {"DBHandler", [](auto&) { DBHandler::getInstance()->init(); }},
        // Nodes, so on the main thread; noted only: the splash has them made after the start
        // menu's first frame.
        {"Cache", [](auto&) { Cache::getInstance()->initLater(); }, false},
        {"offline catch-up", [](auto&) { TimeEconomy::applyOfflineCatchUp(); }},
        {"menu music",
         [](auto&) { AudioHelper::getInstance()->playBackgroundMusic(SoundPaths::kMainInterfaceMusic); },
         false},
    };
    return s_steps;
}

/// Runs the start-up steps that `pick` selects, in order, each after its log line
/// ("<prefix><step>").
template <class Pick> void runSteps(const LaunchOptions& options, const char* prefix, Pick pick)
{
    for (const StartupStep& step : startupSteps())
    {
        if (pick(step))
        {
            eng::log("%s%s", prefix, step.name);
            step.run(options);
        }
    }
}
} // namespace

AppDelegate::AppDelegate(const LaunchOptions& options) : m_options(options)
{
    m_instance = this;
}

AppDelegate::~AppDelegate()
{
    // No answer may arrive, nor a transfer keep running, once the save is closed; the
    // services go with their fetches, so a next run starts them afresh.
    DayBonusNetworkTime::destroyInstance();
    TimeBonusNetworkTime::destroyInstance();
    eng::HttpClient::destroyInstance();
    eng::AudioEngine::end();
    if (DBHandler::m_instance)
    {
        DBHandler::m_instance->close();
    }
    if (GameScheduler::m_instance)
    {
        GameScheduler::m_instance->stop();
    }
    if (m_instance == this)
    {
        m_instance = nullptr;
    }
}

eng::Size AppDelegate::designResolutionFor(const eng::Size& framePixels)
{
    const int w = static_cast<int>(framePixels.width);
    const int h = static_cast<int>(framePixels.height);
    if (w == 1136 && h == 640)
    {
        return eng::Size(1136.0f, 640.0f);
    }
    if ((w == 1024 && h == 768) || (w == 2048 && h == 1536))
    {
        return eng::Size(1024.0f, 768.0f);
    }
    if (h <= 0)
    {
        return eng::Size(1136.0f, 640.0f);
    }
    constexpr int kMaxWidth = 1136;
    const int width = static_cast<int>(static_cast<float>(w) / static_cast<float>(h) * 640.0f);
    return eng::Size(static_cast<float>(width < kMaxWidth ? width : kMaxWidth), 640.0f);
}

bool AppDelegate::applicationDidFinishLaunching()
{
    eng::Director* director = eng::Director::getInstance();
    director->setDesignResolutionSize(designResolutionFor(director->getFrameSize()), eng::ResolutionPolicy::ShowAll);
    director->setContentScaleFactor(1.0f);
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0f / 60.0f);

    director->runWithScene(SplashLayer::scene());
    GameScheduler::getInstance()->init();
    return true;
}

void AppDelegate::applicationDidEnterBackground()
{
    eng::Director::getInstance()->stopAnimation();
    eng::AudioEngine* audio = eng::AudioEngine::getInstance();
    audio->pauseBackgroundMusic();
    audio->pauseAllEffects();
}

void AppDelegate::applicationWillEnterForeground()
{
    eng::Director::getInstance()->startAnimation();
    eng::AudioEngine* audio = eng::AudioEngine::getInstance();
    audio->resumeBackgroundMusic();
    audio->resumeAllEffects();
}

void AppDelegate::loadServices()
{
    const LaunchOptions options = m_instance ? m_instance->getLaunchOptions() : LaunchOptions();
    const bool dataLoaded = options.dataLoadedAhead;
    runSteps(options,
             "start-up: ", [dataLoaded](const StartupStep& step) { return !(dataLoaded && step.dataOnly); });
    eng::log("start-up: splash frames");
}

void AppDelegate::loadData(const LaunchOptions& options)
{
    // Another prefix: the start-up benchmark times the main thread's steps, one after another.
    runSteps(options, "start-up (ahead): ", [](const StartupStep& step) { return step.dataOnly; });
    eng::log("start-up (ahead): done");
}
