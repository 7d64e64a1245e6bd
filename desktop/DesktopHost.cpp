#include "DesktopHost.h"

#include "PointerEvents.h"

#include "app/AppDelegate.h"
#include "app/PlatformEntry.h"
#include "app/ScenePictures.h"
#include "app/ScriptStatus.h"
#include "audio/AudioEngine.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/KeypadDispatcher.h"
#include "data/Cache.h"
#include "data/MapInfoLoader.h"
#include "net/HttpClient.h"
#include "node/EditBox.h"
#include "node/Scene.h"
#include "platform/FileUtils.h"
#include "race/RaceGameNode.h"
#include "race/RaceOutcome.h"
#include "render/GLES2Renderer.h"
#include "render/TextureCache.h"
#include "replay/ReplayWatchLayer.h"
#include "save/DBHandler.h"
#include "scene/SplashLayer.h"
#include "scene/StartMenuLayer.h"
#include "testing/ScriptRunner.h"
#include "world/GameNode.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
// Touch ids of the keys that stand for a finger on one side of the screen; mouse buttons
// use their button number and fingers PointerEvents::kFingerBase + their index.
constexpr int kRightKeyTouch = 1001;
constexpr int kLeftKeyTouch = 1002;
constexpr float kFixedFrameTime = 1.0f / 60.0f;
// What --race gives a save that owns no car yet, as if the player had picked it.
constexpr const char* kQuickPlayCarKey = "newcar4";
// A longer frame (a stall, a debugger) counts as this much game time.
constexpr float kMaxFrameTime = 0.25f;

/// A save that owns no car gets the quick-play car with its booths, so --race works on a
/// fresh save.
void giveQuickPlayCar()
{
    DBHandler* db = DBHandler::getInstance();
    if (!db->getCarMap().empty())
    {
        return;
    }
    CarInfo_DB car = DBHandler::newCarAtMinimum(kQuickPlayCarKey);
    if (db->updateCar(car))
    {
        eng::log("the save owns no car: it gets a %s to race with", kQuickPlayCarKey);
        Cache::getInstance()->addOwnedCarBooths(car.id);
    }
}

/// The saved cars a race started from the command line takes on `mapKey`: `given`, else the
/// saved ones in id order, as many as the map takes. A player who owns fewer cars than that
/// takes them round again (one car drives every leg), so a fresh save can quick-play every map.
std::vector<int> raceCarIds(const std::string& mapKey, const std::vector<int>& given)
{
    if (!given.empty())
    {
        return given;
    }
    giveQuickPlayCar();
    const MapInfo* map = MapInfoLoader::getInstance()->findMapInfo(mapKey);
    const size_t wanted = map ? static_cast<size_t>(std::max(map->carCount, 1)) : 1;
    std::vector<int> owned;
    for (const auto& [id, car] : DBHandler::getInstance()->getCarMap())
    {
        owned.push_back(id);
    }
    std::vector<int> ids;
    for (size_t i = 0; !owned.empty() && ids.size() < wanted; ++i)
    {
        ids.push_back(owned[i % owned.size()]);
    }
    return ids;
}

/// Whether the start menu runs (every service is up).
bool atStartMenu()
{
    eng::Scene* running = eng::Director::getInstance()->getRunningScene();
    bool found = false;
    if (running)
    {
        running->walk([&](eng::Node* node) { found = found || dynamic_cast<StartMenuLayer*>(node); });
    }
    return found;
}

/// Replaces the running scene with a race on `mapKey`: false when the race cannot be set up.
bool startRace(const std::string& mapKey, const std::vector<int>& cars)
{
    eng::Scene* race = RaceGameNode::scene(mapKey, raceCarIds(mapKey, cars));
    if (!race)
    {
        eng::log("cannot start a race on '%s'", mapKey.c_str());
        return false;
    }
    eng::Director::getInstance()->replaceScene(race);
    return true;
}

std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

DesktopHost::DesktopHost(const Options& options)
    : m_options(options), m_race(options.raceMap.empty() && options.soakMinutes <= 0.0 ? RaceLaunch::Started
                                                                                       : RaceLaunch::Waiting),
      m_framesLeft(options.frames), m_started(eng::Clock::monotonicSeconds())
{
    m_watch = options.watch.empty() ? RaceLaunch::Started : RaceLaunch::Waiting;
    if (!options.registerName.empty())
    {
        m_nameRegistration.emplace(options.registerName);
    }
}

DesktopHost::~DesktopHost()
{
    if (m_dataLoader.joinable())
    {
        m_dataLoader.join(); // a start that failed before waiting for it
    }
    RaceOutcome::setResultObserver(nullptr);
    m_touches.cancelAll();
    eng::TextInput::getInstance()->setActivationCallback(nullptr);
    nativeShutdown();
    eng::Director::destroyInstance();
    closeControllers();
}

bool DesktopHost::start()
{
    // Opening the sound device can take long (sound servers, absent cards): it goes on while
    // the window and the first frames are made.
    eng::AudioEngine::openDeviceAhead();
    // Pictures a drawn frame will need decode on worker threads meanwhile; a run that draws
    // only its screenshots decodes just what those show.
    eng::Director* director = eng::Director::getInstance();
    director->getTextureCache()->setDecodeAhead(drawsEveryFrame());
    LaunchOptions launch;
    launch.randomSeed = m_options.seed;
    launch.autoDrive = m_options.autoDrive;
    launch.serverUrl = m_options.serverUrl;
    // Loading the GL driver takes longest: meanwhile the pictures of the splash and the start
    // menu start decoding (the largest take longer than a frame), and the catalogues and the
    // save load. Nothing on this thread reads a file or a picture until the wait below.
    const bool preloadPictures = drawsEveryFrame();
    m_dataLoader = std::jthread(
        [launch, preloadPictures]
        {
            if (preloadPictures)
            {
                eng::log("start-up (ahead): scene pictures");
                ScenePictures::preload({SplashLayer::kSceneFile, StartMenuLayer::kSceneFile});
            }
            AppDelegate::loadData(launch);
        });
    launch.dataLoadedAhead = true;
    // Each "start-up: <step>" line starts a step; the start-up benchmark times them.
    eng::log("start-up: window and GL context");
    if (!m_window.open(m_options.width, m_options.height, m_options.headless))
    {
        return false;
    }
    eng::log("start-up: renderer");
    auto renderer = std::make_unique<eng::GLES2Renderer>(&SdlWindow::procAddress);
    m_renderer = renderer.get();
    m_renderer->setRasterising(drawsEveryFrame());
    // The keyboard types into an edit box only while one has the focus.
    eng::TextInput::getInstance()->setActivationCallback(
        [](bool active) { active ? SDL_StartTextInput() : SDL_StopTextInput(); });
    SDL_StopTextInput();
    const eng::Size pixels = m_window.getDrawableSize();
    eng::log("start-up: waiting for the data loaders");
    m_dataLoader.join();
    director->setRenderer(std::move(renderer)); // it goes through the texture cache
    eng::log("start-up: splash scene");
    nativeRendererInit(static_cast<int>(pixels.width), static_cast<int>(pixels.height), launch);
    if (m_options.headless || m_options.soakMinutes > 0.0)
    {
        // An unattended run reports each race on stdout and ends with it, unless a script
        // goes on after the race or a soak starts the next one once the result has shown.
        const bool endWithRace = m_options.script.empty() && m_options.soakMinutes <= 0.0;
        RaceOutcome::setResultObserver(
            [this, endWithRace](const RaceResultRecord& record)
            {
                std::printf("%s\n", RaceOutcome::resultJson(record).c_str());
                std::fflush(stdout);
                m_quit = m_quit || endWithRace;
                if (m_soak)
                {
                    m_framesToNextRace = kSoakResultFrames;
                }
            });
    }
    return true;
}

int DesktopHost::run()
{
    std::optional<std::string> script;
    if (!m_options.script.empty() && !(script = readFile(m_options.script)))
    {
        std::fprintf(stderr, "cannot read the script %s\n", m_options.script.c_str());
        return 2;
    }
    if (!start())
    {
        return 1;
    }
    m_lastFrameStart = eng::Clock::monotonicSeconds();
    int status = 0;
    if (script)
    {
        const eng::ScriptResult result = eng::ScriptRunner(*this, std::cout).run(*script);
        if (result.status == eng::ScriptResult::Status::Failed)
        {
            std::fprintf(stderr, "%s\n", result.error.c_str());
            status = kScriptFailed;
        }
    }
    else
    {
        while (runScriptFrame())
        {
        }
    }
    // The frame drawn last is still in the back buffer: the swap comes before the next one.
    if (m_frameRun && !m_options.screenshot.empty())
    {
        saveScreenshot(m_options.screenshot);
    }
    return m_exitCode != 0 ? m_exitCode : status;
}

std::optional<float> DesktopHost::runScriptFrame()
{
    eng::Director* director = eng::Director::getInstance();
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        handleEvent(event);
    }
    if (m_quit || director->isEnding() || m_framesLeft == 0 || m_race == RaceLaunch::Failed ||
        m_watch == RaceLaunch::Failed)
    {
        return std::nullopt;
    }
    if (!director->isAnimating())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_lastFrameStart = eng::Clock::monotonicSeconds();
        return 0.0f;
    }
    // Offscreen runs with a fixed frame time go as fast as they can, except while a request
    // to the server is out: game time then keeps to the clock, so the answer comes within the
    // game time a script or a race allows for it however fast the machine draws.
    const eng::HttpClient* http = eng::HttpClient::peekInstance();
    const bool waitingOnServer = http && http->getOutstandingCount() > 0;
    if (m_frameRun && !(m_window.isHeadless() && m_options.fixedDt && !waitingOnServer))
    {
        const double wait =
            director->getAnimationInterval() - (eng::Clock::monotonicSeconds() - m_lastFrameStart);
        if (wait > 0.0)
        {
            std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
    }
    if (m_frameDrawn)
    {
        m_window.swap();
        m_frameDrawn = false;
        reportMenuShown();
    }
    startControllersWhenMenuShown();
    const double frameStart = eng::Clock::monotonicSeconds();
    const float measured = static_cast<float>(frameStart - m_lastFrameStart);
    m_lastFrameStart = frameStart;
    const float dt = m_options.fixedDt ? kFixedFrameTime : std::min(measured, kMaxFrameTime);
    // Some window managers (or none) change the size without a size event: full screen, docking.
    syncFrameSize();
    director->mainLoop(dt);
    m_frameRun = true;
    m_frameDrawn = m_renderer && m_renderer->isRasterising();
    watchForTheMenu();
    if (m_framesLeft > 0)
    {
        --m_framesLeft;
    }
    if (m_race == RaceLaunch::Waiting && atStartMenu())
    {
        if (m_options.soakMinutes > 0.0)
        {
            m_soak.emplace(SoakRun::catalogueMaps(*MapInfoLoader::getInstance()),
                           m_options.soakMinutes * 60.0, eng::Clock::monotonicSeconds());
        }
        launchNextRace();
    }
    else if (m_framesToNextRace > 0 && --m_framesToNextRace == 0)
    {
        launchNextRace();
    }
    if (m_nameRegistration)
    {
        m_nameRegistration->afterFrame(atStartMenu());
        // On its own (no script, race, soak or watch) the run ends with the answer.
        const bool alone = m_options.script.empty() && m_options.raceMap.empty() &&
                           m_options.soakMinutes <= 0.0 && m_options.watch.empty();
        m_quit = m_quit || (alone && m_nameRegistration->isDone());
    }
    writeFrame();
    launchWatchWhenReady();
    if (m_screenshotRequested)
    {
        m_screenshotRequested = false;
        saveScreenshot(nextScreenshotPath());
    }
    return dt;
}

void DesktopHost::launchNextRace()
{
    const std::string mapKey = m_soak ? m_soak->next(eng::Clock::monotonicSeconds()) : m_options.raceMap;
    if (mapKey.empty())
    {
        m_quit = true;
    }
    else if (startRace(mapKey, m_options.raceCars))
    {
        m_race = RaceLaunch::Started;
    }
    else
    {
        m_race = RaceLaunch::Failed;
        m_exitCode = 1;
    }
}

bool DesktopHost::scriptKey(eng::HostKey key, bool down)
{
    apply(m_input.script(key, down));
    return true;
}

bool DesktopHost::saveScriptScreenshot(const std::string& path)
{
    return m_frameRun && saveScreenshot(path);
}

std::string DesktopHost::describeState()
{
    return scriptStatusJson();
}

void DesktopHost::handleEvent(const SDL_Event& event)
{
    if (PointerEvents::forward(event, m_window, m_touches))
    {
        return;
    }
    switch (event.type)
    {
    case SDL_QUIT:
        m_quit = true;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        handleKey(event, event.type == SDL_KEYDOWN);
        break;
    case SDL_TEXTINPUT:
        eng::TextInput::getInstance()->insertText(event.text.text);
        break;
    case SDL_WINDOWEVENT:
        handleWindowEvent(event);
        break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
        handleController(event);
        break;
    default:
        break;
    }
}

void DesktopHost::handleKey(const SDL_Event& event, bool down)
{
    // While typing a name, keys are text, not pedals.
    if (PointerEvents::editText(event.key.keysym.sym, down))
    {
        return;
    }
    if (!event.key.repeat)
    {
        apply(m_input.keyboard(event.key.keysym.sym, down));
    }
}

void DesktopHost::handleController(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_CONTROLLERDEVICEADDED:
        if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which))
        {
            const int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
            if (!m_controllers.emplace(id, pad).second)
            {
                SDL_GameControllerClose(pad); // already open: SDL announces pads present at start twice
            }
            else
            {
                eng::log("Game controller attached: %s", SDL_GameControllerName(pad));
            }
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        for (const HostCommand& release : m_input.controllerRemoved(event.cdevice.which))
        {
            apply(release);
        }
        if (const auto it = m_controllers.find(event.cdevice.which); it != m_controllers.end())
        {
            SDL_GameControllerClose(it->second);
            m_controllers.erase(it);
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        apply(m_input.controllerButton(event.cbutton.which, event.cbutton.button,
                                       event.type == SDL_CONTROLLERBUTTONDOWN));
        break;
    case SDL_CONTROLLERAXISMOTION:
        apply(m_input.controllerAxis(event.caxis.which, event.caxis.axis, event.caxis.value));
        break;
    default:
        break;
    }
}

void DesktopHost::apply(const std::optional<HostCommand>& command)
{
    if (!command)
    {
        return;
    }
    using eng::HostKey;
    switch (command->key)
    {
    case HostKey::Right:
        keyTouch(kRightKeyTouch, eng::kRightSideX, command->down);
        break;
    case HostKey::Left:
        keyTouch(kLeftKeyTouch, eng::kLeftSideX, command->down);
        break;
    case HostKey::Back:
        eng::KeypadDispatcher::getInstance()->dispatchKey(eng::KeypadDispatcher::Key::Back);
        break;
    case HostKey::Menu:
        eng::KeypadDispatcher::getInstance()->dispatchKey(eng::KeypadDispatcher::Key::Menu);
        break;
    case HostKey::FullScreen:
        m_window.toggleFullScreen();
        break;
    case HostKey::Screenshot:
        m_screenshotRequested = true;
        break;
    }
}

void DesktopHost::keyTouch(int id, float xFraction, bool down)
{
    eng::Director* director = eng::Director::getInstance();
    const eng::Size visible = director->getVisibleSize();
    const eng::Vec2 origin = director->getVisibleOrigin();
    const eng::Vec2 point(origin.x + visible.width * xFraction, origin.y + visible.height * 0.5f);
    if (down)
    {
        m_touches.touchDown(id, point);
    }
    else
    {
        m_touches.touchUp(id, point);
    }
}

void DesktopHost::watchForTheMenu()
{
    if (m_menuPending && m_frameDrawn && atStartMenu())
    {
        m_menuPending = false;
        m_menuDrawn = true;
    }
}

void DesktopHost::reportMenuShown()
{
    if (!m_menuDrawn)
    {
        return;
    }
    m_menuDrawn = false;
    m_window.finish(); // shown means drawn, not only handed to the driver
    eng::log("start-up: menu shown, %.0f ms after the host started",
             (eng::Clock::monotonicSeconds() - m_started) * 1000.0);
}

void DesktopHost::startControllersWhenMenuShown()
{
    if (m_controllersTried || (m_menuPending && m_framesBeforeControllers++ < kControllerFrames))
    {
        return;
    }
    m_controllersTried = true;
    // Pads are a bonus: without the subsystem the keyboard and mouse still play. SDL announces
    // the pads already plugged in as they are added, so starting late misses none.
    m_controllersStarted = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!m_controllersStarted)
    {
        eng::log("Game controllers are not available: %s", SDL_GetError());
    }
}

void DesktopHost::closeControllers()
{
    for (const auto& [id, pad] : m_controllers)
    {
        SDL_GameControllerClose(pad);
    }
    m_controllers.clear();
    if (m_controllersStarted)
    {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        m_controllersStarted = false;
    }
}

void DesktopHost::handleWindowEvent(const SDL_Event& event)
{
    switch (event.window.event)
    {
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
        enterBackground();
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        enterForeground();
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        syncFrameSize();
        break;
    default:
        break;
    }
}

void DesktopHost::syncFrameSize()
{
    // The design keeps its show-all fit; a minimised window's empty size changes nothing.
    const eng::Size pixels = m_window.getDrawableSize();
    eng::Director* director = eng::Director::getInstance();
    if (pixels.width > 0.0f && pixels.height > 0.0f && pixels != director->getFrameSize())
    {
        director->setFrameSize(pixels);
    }
}

void DesktopHost::enterBackground()
{
    if (m_inBackground || !AppDelegate::m_instance)
    {
        return;
    }
    m_inBackground = true;
    // Keys and buttons held while leaving would never see their release.
    m_touches.cancelAll();
    m_input.releaseAll();
    AppDelegate::m_instance->applicationDidEnterBackground();
}

void DesktopHost::enterForeground()
{
    if (!m_inBackground || !AppDelegate::m_instance)
    {
        return;
    }
    m_inBackground = false;
    AppDelegate::m_instance->applicationWillEnterForeground();
}

bool DesktopHost::saveScreenshot(const std::string& path)
{
    eng::Director* director = eng::Director::getInstance();
    if (m_renderer && !m_renderer->isRasterising())
    {
        // The scene stands as the last frame left it: drawing it now gives that frame's picture.
        m_renderer->setRasterising(true);
        director->redrawScene();
        m_renderer->setRasterising(false);
        m_frameDrawn = true;
    }
    if (!director->saveScreenshot(path))
    {
        return false;
    }
    eng::log("Screenshot saved to %s", path.c_str());
    return true;
}

std::string DesktopHost::nextScreenshotPath() const
{
    const std::time_t now = static_cast<std::time_t>(eng::Clock::nowSeconds());
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    return eng::FileUtils::getInstance()->getWritablePath() + "screenshot-" + stamp + ".png";
}

// ---- watching a recorded run ----

void DesktopHost::launchWatchWhenReady()
{
    if (m_watch != RaceLaunch::Waiting)
    {
        return;
    }
    // As --race: once the start menu runs, every catalogue the map needs is loaded.
    bool atStartMenu = false;
    if (eng::Scene* running = eng::Director::getInstance()->getRunningScene())
    {
        running->walk([&](eng::Node* node) { atStartMenu = atStartMenu || dynamic_cast<StartMenuLayer*>(node); });
    }
    if (!atStartMenu)
    {
        return;
    }
    eng::Scene* watch = ReplayWatchLayer::scene(m_options.watch);
    if (!watch)
    {
        std::fprintf(stderr, "cannot watch %s\n", m_options.watch.c_str());
        m_watch = RaceLaunch::Failed;
        m_exitCode = 1;
        return;
    }
    eng::Director::getInstance()->replaceScene(watch);
    m_watch = RaceLaunch::Started;
}

void DesktopHost::writeFrame()
{
    // A watched run's video starts with the run, not with the start-up screens.
    if (m_options.framesDir.empty() || !m_frameDrawn || m_watch != RaceLaunch::Started)
    {
        return;
    }
    if (m_framesWritten == 0 && !eng::FileUtils::createDirectories(m_options.framesDir))
    {
        std::fprintf(stderr, "cannot make the folder %s\n", m_options.framesDir.c_str());
        m_quit = true;
        m_exitCode = 1;
        return;
    }
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06lld.png", static_cast<long long>(++m_framesWritten));
    if (!eng::Director::getInstance()->saveScreenshot(m_options.framesDir + name))
    {
        std::fprintf(stderr, "cannot write %s%s\n", m_options.framesDir.c_str(), name);
        m_quit = true;
        m_exitCode = 1;
    }
}
