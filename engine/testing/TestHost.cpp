#include "testing/TestHost.h"

#include "audio/AudioEngine.h"
#include "base/Clock.h"
#include "base/Ref.h"
#include "core/Director.h"
#include "node/Scene.h"

namespace eng
{

TestHost::TestHost(const Size& frame, const Size& design)
{
    Director::destroyInstance();
    // Tests never open a sound device; the silent output keeps the same state.
    AudioEngine::end();
    AudioEngine::setForceSilent(true);
    Clock::setFixed(kStartSeconds);
    Director* director = Director::getInstance();
    director->setFrameSize(frame);
    director->setDesignResolutionSize(design, ResolutionPolicy::ShowAll);
}

TestHost::~TestHost()
{
    m_touches.cancelAll();
    Director::destroyInstance();
    AudioEngine::end();
    ReleasePool::getInstance()->drain();
    Clock::useSystemTime();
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
    for (float t = 0.0f; t < seconds - 1e-6f; t += kFrameTime)
    {
        runFrames(1);
    }
}

void TestHost::tap(const Vec2& point)
{
    constexpr int kTapId = 9000;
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

} // namespace eng
