#include "DesktopHost.h"

#include "app/AppDelegate.h"
#include "app/PlatformEntry.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/KeypadDispatcher.h"
#include "data/Cache.h"
#include "data/MapInfoLoader.h"
#include "node/Scene.h"
#include "race/AutoDriver.h"
#include "race/GameNode.h"
#include "race/RaceGameNode.h"
#include "race/RaceOutcome.h"
#include "save/DBHandler.h"
#include "scene/StartMenuLayer.h"
#include "node/EditBox.h"
#include "platform/FileUtils.h"
#include "render/GLES2Renderer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>
#include <thread>

namespace
{
// Touch ids of the keys that stand for a finger on one side of the screen; mouse buttons
// use their button number and fingers kFingerBase + their index.
constexpr int kRightKeyTouch = 1001;
constexpr int kLeftKeyTouch = 1002;
constexpr int kFingerBase = 2000;
constexpr float kRightKeyX = 0.85f;
constexpr float kLeftKeyX = 0.15f;
constexpr float kFixedFrameTime = 1.0f / 60.0f;
// What --race gives a save that owns no car yet, as if the player had picked it.
constexpr const char* kQuickPlayCarKey = "newcar4";
// A longer frame (a stall, a debugger) counts as this much game time.
constexpr float kMaxFrameTime = 0.25f;

/// Where the race asked for with --race stands.
enum class RaceLaunch
{
    Waiting, ///< start-up has not reached the start menu yet
    Started,
    Failed,
};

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

/// The saved cars a --race run takes: those given, else the saved ones in id order, as many
/// as the map takes. A player who owns fewer cars than that takes them round again (one car
/// drives every leg), so a fresh save can quick-play every map.
std::vector<int> raceCarIds(const Options& options)
{
    if (!options.raceCars.empty())
    {
        return options.raceCars;
    }
    giveQuickPlayCar();
    const MapInfo* map = MapInfoLoader::getInstance()->findMapInfo(options.raceMap);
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

/// Once the start menu runs (every service is up), replaces it with the race.
RaceLaunch launchRace(const Options& options)
{
    eng::Scene* running = eng::Director::getInstance()->getRunningScene();
    bool atStartMenu = false;
    if (running)
    {
        running->walk([&](eng::Node* node) { atStartMenu = atStartMenu || dynamic_cast<StartMenuLayer*>(node); });
    }
    if (!atStartMenu)
    {
        return RaceLaunch::Waiting;
    }
    eng::Scene* race = GameNode::scene(options.raceMap, raceCarIds(options));
    if (!race)
    {
        eng::log("cannot start a race on '%s'", options.raceMap.c_str());
        return RaceLaunch::Failed;
    }
    if (options.autoDrive)
    {
        race->walk([](eng::Node* node) {
            if (auto* game = dynamic_cast<RaceGameNode*>(node))
            {
                game->setAutoDriver(std::make_unique<AutoDriver>());
            }
        });
    }
    eng::Director::getInstance()->replaceScene(race);
    return RaceLaunch::Started;
}
} // namespace

DesktopHost::DesktopHost(const Options& options) : m_options(options)
{
}

DesktopHost::~DesktopHost()
{
    RaceOutcome::setResultObserver(nullptr);
    m_touches.cancelAll();
    eng::TextInput::getInstance()->setActivationCallback(nullptr);
    nativeShutdown();
    eng::Director::destroyInstance();
}

bool DesktopHost::start()
{
    if (!m_window.open(m_options.width, m_options.height, m_options.headless))
    {
        return false;
    }
    eng::Director* director = eng::Director::getInstance();
    director->setRenderer(std::make_unique<eng::GLES2Renderer>());
    // The keyboard types into an edit box only while one has the focus.
    eng::TextInput::getInstance()->setActivationCallback(
        [](bool active) { active ? SDL_StartTextInput() : SDL_StopTextInput(); });
    SDL_StopTextInput();
    const eng::Size pixels = m_window.getDrawableSize();
    LaunchOptions launch;
    launch.randomSeed = m_options.seed;
    nativeRendererInit(static_cast<int>(pixels.width), static_cast<int>(pixels.height), launch);
    if (m_options.headless)
    {
        // An unattended run reports each race on stdout and ends with it.
        RaceOutcome::setResultObserver([this](const RaceResultRecord& record) {
            std::printf("%s\n", RaceOutcome::resultJson(record).c_str());
            std::fflush(stdout);
            m_quit = true;
        });
    }
    return true;
}

int DesktopHost::run()
{
    if (!start())
    {
        return 1;
    }
    eng::Director* director = eng::Director::getInstance();
    int64_t framesLeft = m_options.frames;
    RaceLaunch race = m_options.raceMap.empty() ? RaceLaunch::Started : RaceLaunch::Waiting;
    double last = eng::Clock::monotonicSeconds();
    while (!m_quit && !director->isEnding() && framesLeft != 0)
    {
        SDL_Event event;
        while (SDL_PollEvent(&event))
        {
            handleEvent(event);
        }
        const double frameStart = eng::Clock::monotonicSeconds();
        const float measured = static_cast<float>(frameStart - last);
        last = frameStart;
        if (!director->isAnimating())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        director->mainLoop(m_options.fixedDt ? kFixedFrameTime : std::min(measured, kMaxFrameTime));
        if (framesLeft > 0)
        {
            --framesLeft;
        }
        if (race == RaceLaunch::Waiting)
        {
            race = launchRace(m_options);
            if (race == RaceLaunch::Failed)
            {
                break;
            }
        }
        const bool lastFrame = framesLeft == 0 || m_quit || director->isEnding();
        if (lastFrame && !m_options.screenshot.empty())
        {
            saveScreenshot(m_options.screenshot);
        }
        if (m_screenshotRequested)
        {
            m_screenshotRequested = false;
            saveScreenshot(nextScreenshotPath());
        }
        m_window.swap();
        // Offscreen runs with a fixed frame time go as fast as they can.
        if (!(m_window.isHeadless() && m_options.fixedDt))
        {
            const double spent = eng::Clock::monotonicSeconds() - frameStart;
            const double wait = director->getAnimationInterval() - spent;
            if (wait > 0.0)
            {
                std::this_thread::sleep_for(std::chrono::duration<double>(wait));
            }
        }
    }
    return race == RaceLaunch::Failed ? 1 : 0;
}

void DesktopHost::handleEvent(const SDL_Event& event)
{
    eng::Director* director = eng::Director::getInstance();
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
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.which != SDL_TOUCH_MOUSEID)
        {
            m_touches.touchDown(event.button.button, toDesign(event.button.x, event.button.y));
        }
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.which != SDL_TOUCH_MOUSEID)
        {
            for (int button = SDL_BUTTON_LEFT; button <= SDL_BUTTON_X2; ++button)
            {
                if (event.motion.state & SDL_BUTTON(button))
                {
                    m_touches.touchMove(button, toDesign(event.motion.x, event.motion.y));
                }
            }
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.which != SDL_TOUCH_MOUSEID)
        {
            m_touches.touchUp(event.button.button, toDesign(event.button.x, event.button.y));
        }
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        const eng::Size frame = director->getFrameSize();
        const eng::Vec2 point = director->convertToGL(eng::Vec2(event.tfinger.x * frame.width, event.tfinger.y * frame.height));
        const int id = kFingerBase + static_cast<int>(event.tfinger.fingerId % 1000);
        if (event.type == SDL_FINGERDOWN)
        {
            m_touches.touchDown(id, point);
        }
        else if (event.type == SDL_FINGERMOTION)
        {
            m_touches.touchMove(id, point);
        }
        else
        {
            m_touches.touchUp(id, point);
        }
        break;
    }
    case SDL_WINDOWEVENT:
        handleWindowEvent(event);
        break;
    default:
        break;
    }
}

void DesktopHost::handleKey(const SDL_Event& event, bool down)
{
    eng::TextInput* input = eng::TextInput::getInstance();
    if (input->isActive())
    {
        // While typing a name, keys are text, not pedals.
        if (down && event.key.keysym.sym == SDLK_BACKSPACE)
        {
            input->deleteBackward();
        }
        else if (down && (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER))
        {
            input->insertReturn();
        }
        return;
    }
    if (event.key.repeat)
    {
        return;
    }
    switch (event.key.keysym.sym)
    {
    case SDLK_RIGHT:
    case SDLK_d:
        keyTouch(kRightKeyTouch, kRightKeyX, down);
        break;
    case SDLK_LEFT:
    case SDLK_a:
        keyTouch(kLeftKeyTouch, kLeftKeyX, down);
        break;
    case SDLK_ESCAPE:
        if (down)
        {
            eng::KeypadDispatcher::getInstance()->dispatchKey(eng::KeypadDispatcher::Key::Back);
        }
        break;
    case SDLK_F12:
        if (down)
        {
            m_screenshotRequested = true;
        }
        break;
    default:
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
        eng::Director::getInstance()->setFrameSize(m_window.getDrawableSize());
        break;
    default:
        break;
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

eng::Vec2 DesktopHost::toDesign(float windowX, float windowY) const
{
    return eng::Director::getInstance()->convertToGL(m_window.toPixels(windowX, windowY));
}

void DesktopHost::saveScreenshot(const std::string& path) const
{
    if (eng::Director::getInstance()->saveScreenshot(path))
    {
        eng::log("Screenshot saved to %s", path.c_str());
    }
}

std::string DesktopHost::nextScreenshotPath() const
{
    const std::time_t now = static_cast<std::time_t>(eng::Clock::nowSeconds());
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    return eng::FileUtils::getInstance()->getWritablePath() + "screenshot-" + stamp + ".png";
}
