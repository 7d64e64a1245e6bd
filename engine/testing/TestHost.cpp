/*
 * Runs the engine one fixed frame at a time without a window, for tests and scripts. Building a
 * host swaps process-wide state (director, audio engine, clock, writable path) and destroying it
 * undoes that, so one host must be gone before the next is built. Frames pass through runFrames,
 * while taps, script touches and the side keys share m_touches.
 */
#include "testing/TestHost.h"

#include "audio/AudioEngine.h"
#include "base/Clock.h"
#include "base/Ref.h"
#include "core/Director.h"
#include "core/KeypadDispatcher.h"
#include "node/Scene.h"
#include "testing/NodeLookup.h"
#include "platform/FileUtils.h"

#include <atomic>
#include <filesystem>
#include <unistd.h>

namespace eng
{
namespace
{
std::string makeWritableDirectory()
{
    // The process id keeps parallel test processes apart and the counter keeps the hosts of one
    // process apart: the second host of process 4321 gets a folder ending in 4321-2.
    static std::atomic<int> s_nHosts{0};
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("switchback-host-" + std::to_string(::getpid()) + "-" + std::to_string(++s_nHosts));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    return dir.string() + "/";
}
} // namespace

TestHost::TestHost(const Size& frame, const Size& design)
{
    Director::destroyInstance();
    // Tests never open a sound device; the silent output keeps the same state.
    AudioEngine::end();
    AudioEngine::setForceSilent(true);
    Clock::setFixed(kStartSeconds);
    FileUtils* files = FileUtils::getInstance();
    // Read before it is overwritten below, because the destructor puts it back.
    m_previousWritablePath = files->getWritablePathSetting();
    m_writablePath = makeWritableDirectory();
    files->setWritablePath(m_writablePath);
    Director* director = Director::getInstance();
    director->setFrameSize(frame);
    director->setDesignResolutionSize(design, ResolutionPolicy::ShowAll);
}

TestHost::~TestHost()
{
    m_touches.cancelAll();
    Director::destroyInstance();
    AudioEngine::end();
    // Comes after both teardowns, so objects they left in the pool are released now and not under
    // a later host.
    ReleasePool::getInstance()->drain();
    Clock::useSystemTime();
    FileUtils::getInstance()->setWritablePath(m_previousWritablePath);
    std::error_code ec;
    std::filesystem::remove_all(m_writablePath, ec);
}

void TestHost::runScene(Scene* scene)
{
    Director::getInstance()->runWithScene(scene);
    runFrames(1);
}

void TestHost::runFrames(int count)
{
    for (int i = 0; i < count; ++i)
    {
        Clock::advance(kFrameTime);
        Director::getInstance()->mainLoop(kFrameTime);
    }
}

void TestHost::runFor(float seconds)
{
    // Rounds up to whole frames: 0.04 s runs three, which is 0.05 s. The small slack keeps float
    // rounding from adding a fourth when 0.05 s is asked for; zero or less runs none.
    for (float t = 0.0f; t < seconds - 1e-6f; t += kFrameTime)
    {
        runFrames(1);
    }
}

void TestHost::tap(const Vec2& point)
{
    constexpr int kTapId = 9000;
    // No frame runs between down and up, unlike a script's tap, which holds the touch for one
    // frame.
    m_touches.touchDown(kTapId, point);
    m_touches.touchUp(kTapId, point);
}

Scene* TestHost::getRunningScene() const
{
    return Director::getInstance()->getRunningScene();
}

Node* TestHost::sceneRoot() const
{
    return getRunningScene();
}

Node* TestHost::findNodeByName(const std::string& name) const
{
    Scene* scene = getRunningScene();
    if (!scene)
    {
        return nullptr;
    }
    Node* root = scene;
    return root->getName() == name ? root : root->findDescendantByName(name);
}

std::optional<float> TestHost::runScriptFrame()
{
    runFrames(1);
    return kFrameTime;
}

bool TestHost::scriptKey(HostKey key, bool down)
{
    constexpr int kRightKeyTouch = 9001;
    constexpr int kLeftKeyTouch = 9002;
    switch (key)
    {
    case HostKey::Back:
    case HostKey::Menu:
        // Only the press is dispatched; the release is accepted and does nothing.
        if (down)
        {
            KeypadDispatcher::getInstance()->dispatchKey(key == HostKey::Back ? KeypadDispatcher::Key::Back
                                                                              : KeypadDispatcher::Key::Menu);
        }
        return true;
    case HostKey::Right:
    case HostKey::Left: {
        const Director* director = Director::getInstance();
        const Vec2 point = director->getVisibleOrigin() +
                           Vec2(director->getVisibleSize().width * (key == HostKey::Right ? kRightSideX : kLeftSideX),
                                director->getVisibleSize().height * 0.5f);
        // Separate ids let both sides be held at once, and the release must carry the id of its
        // press.
        const int id = key == HostKey::Right ? kRightKeyTouch : kLeftKeyTouch;
        down ? touchDown(id, point) : touchUp(id, point);
        return true;
    }
    case HostKey::FullScreen:
    case HostKey::Screenshot:
        return false;
    }
    return false;
}

bool TestHost::saveScriptScreenshot(const std::string& path)
{
    return Director::getInstance()->saveScreenshot(path);
}

std::string TestHost::describeState()
{
    if (m_describeState)
    {
        return m_describeState();
    }
    Scene* scene = getRunningScene();
    // With no running scene, or one without children, the screen name is left empty.
    const std::string screen = scene && scene->getChildrenCount() ? nodeClassName(*scene->getChildren().front()) : "";
    return "{\"screen\":\"" + screen + "\"}";
}

} // namespace eng
