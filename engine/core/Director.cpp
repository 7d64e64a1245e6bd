/*
 * Runs the frame loop and the scene stack. A frame advances the scheduler, then the audio engine,
 * applies a pending scene change, draws, and last drains the release pool. The scene calls only
 * edit the stack and set `m_nextScene` with a cleanup flag; `setNextScene` later makes the switch
 * and sends the exit and enter callbacks. Frame size, design size and policy feed one viewport
 * rectangle, which drawing and `convertToGL` share, so a change to them has to recompute it.
 */
#include "core/Director.h"

#include "action/ActionManager.h"
#include "audio/AudioEngine.h"
#include "base/Log.h"
#include "base/Ref.h"
#include "core/KeypadDispatcher.h"
#include "core/Scheduler.h"
#include "core/TouchDispatcher.h"
#include "node/Scene.h"
#include "render/Image.h"
#include "render/NullRenderer.h"
#include "render/Renderer.h"
#include "render/TextureCache.h"
#include "scenefile/SceneDocumentCache.h"

#include <algorithm>

namespace eng
{

Director* Director::m_instance = nullptr;

Director* Director::getInstance()
{
    if (!m_instance)
    {
        m_instance = new Director();
    }
    return m_instance;
}

void Director::destroyInstance()
{
    if (!m_instance)
    {
        return;
    }
    // `m_instance` stays set until the delete is done, so scenes and nodes that exit or die here
    // still reach this director instead of making a new one.
    Director* director = m_instance;
    director->tearDownScenes();
    delete director;
    m_instance = nullptr;
    KeypadDispatcher::destroyInstance();
    // Parsed scene files belong to the run that read them.
    SceneDocumentCache::destroyInstance();
}

Director::Director()
    : m_scheduler(std::make_unique<Scheduler>()),
      m_actionManager(std::make_unique<ActionManager>()),
      m_touchDispatcher(std::make_unique<TouchDispatcher>()),
      m_notificationCenter(std::make_unique<NotificationCenter>()),
      m_textureCache(std::make_unique<TextureCache>()),
      m_renderer(std::make_unique<NullRenderer>())
{
    ActionManager* actions = m_actionManager.get();
    // The action manager's address is the scheduling key. The captured raw pointer stays good
    // because the director owns both objects and unschedules everything in its destructor.
    m_scheduler->scheduleUpdate(actions, Scheduler::kSystemPriority, [actions](float dt) { actions->update(dt); });
    updateViewport();
}

Director::~Director()
{
    // Pictures go before the renderer that holds their device copies; nodes that die on
    // the way still find the scheduler and the action manager.
    m_textureCache.reset();
    m_renderer.reset();
    m_touchDispatcher->removeAllDelegates();
    m_scheduler->unscheduleAll();
    m_actionManager->removeAllActions();
}

void Director::tearDownScenes()
{
    if (m_runningScene)
    {
        m_runningScene->onExitTransitionDidStart();
        m_runningScene->onExit();
        m_runningScene->cleanup();
    }
    m_runningScene.reset();
    m_nextScene.reset();
    m_sceneStack.clear();
    // Drained here, while the services still exist, so objects whose last reference is in the pool
    // can use them as they die.
    ReleasePool::getInstance()->drain();
}

// ---------------------------------------------------------------- sizes

void Director::setFrameSize(const Size& pixels)
{
    m_frameSize = pixels;
    updateViewport();
}

void Director::setDesignResolutionSize(const Size& design, ResolutionPolicy policy)
{
    // `convertToGL` divides by the design size, so a zero or negative one is refused and the
    // previous size stays.
    if (design.width <= 0.0f || design.height <= 0.0f)
    {
        log("Director: ignoring design size %gx%g", design.width, design.height);
        return;
    }
    m_designSize = design;
    m_policy = policy;
    updateViewport();
}

void Director::updateViewport()
{
    if (m_policy == ResolutionPolicy::ExactFit || m_designSize.width <= 0.0f || m_designSize.height <= 0.0f)
    {
        m_viewport = Rect(Vec2(), m_frameSize);
        return;
    }
    // The smaller ratio keeps the whole design area in the frame. Frame 1920x1080 with design
    // 960x640: min(2, 1.6875) gives 1620x1080 drawn, with the origin at (150, 0) and a 150 pixel
    // bar on each side.
    const float scale = std::min(m_frameSize.width / m_designSize.width, m_frameSize.height / m_designSize.height);
    const Size drawn = m_designSize * scale;
    m_viewport = Rect((m_frameSize.width - drawn.width) * 0.5f, (m_frameSize.height - drawn.height) * 0.5f,
                      drawn.width, drawn.height);
}

Size Director::getVisibleSize() const
{
    return m_designSize;
}

Vec2 Director::getVisibleOrigin() const
{
    return Vec2();
}

Vec2 Director::convertToGL(const Vec2& windowPixel) const
{
    // Separate scales, because ExactFit may stretch the axes differently. The y axis is flipped
    // before the bars are taken off: with a 1920x1080 frame and a 960x640 design under ShowAll,
    // window pixel (150, 0) becomes (0, 640), the top left of the design area.
    const float scaleX = m_viewport.size.width / m_designSize.width;
    const float scaleY = m_viewport.size.height / m_designSize.height;
    const float fromBottom = m_frameSize.height - windowPixel.y;
    return Vec2((windowPixel.x - m_viewport.origin.x) / scaleX, (fromBottom - m_viewport.origin.y) / scaleY);
}

// ---------------------------------------------------------------- loop

void Director::mainLoop(float dt)
{
    if (m_nextDeltaTimeZero)
    {
        dt = 0.0f;
        m_nextDeltaTimeZero = false;
    }
    // A negative step counts as zero, so time never runs backwards for the callbacks.
    m_deltaTime = std::max(0.0f, dt);
    m_scheduler->update(m_deltaTime);
    AudioEngine::updateIfRunning();
    // Scene changes asked for during the updates show in this very frame.
    if (m_nextScene)
    {
        setNextScene();
    }
    drawScene();
    // After drawing, so an object autoreleased during the updates lives through the frame that
    // shows it.
    ReleasePool::getInstance()->drain();
    ++m_totalFrames;
}

void Director::drawScene()
{
    if (!m_renderer)
    {
        return;
    }
    m_renderer->setProjection(Rect(getVisibleOrigin(), m_designSize), m_viewport, m_frameSize);
    m_renderer->beginFrame(m_clearColor);
    if (m_runningScene)
    {
        m_runningScene->visit(*m_renderer, AffineTransform::identity());
    }
    m_renderer->endFrame();
}

void Director::stopAnimation()
{
    m_animating = false;
}

void Director::startAnimation()
{
    // Calling this while already animating must not swallow a frame's time, hence the check.
    if (!m_animating)
    {
        // The time spent stopped is not a frame.
        m_nextDeltaTimeZero = true;
    }
    m_animating = true;
}

// ---------------------------------------------------------------- scenes

void Director::runWithScene(Scene* scene)
{
    if (!scene)
    {
        log("Director::runWithScene: no scene given");
        return;
    }
    if (m_runningScene || !m_sceneStack.empty())
    {
        replaceScene(scene);
        return;
    }
    pushScene(scene);
    startAnimation();
}

void Director::replaceScene(Scene* scene)
{
    if (!scene)
    {
        log("Director::replaceScene: no scene given");
        return;
    }
    // With an empty stack there is no top slot to overwrite, so this becomes a push.
    if (m_sceneStack.empty())
    {
        pushScene(scene);
        return;
    }
    // The leaving scene loses its stack slot, so `setNextScene` is told to clean it up as well.
    // Only the top slot changes; the depth stays the same. A second call before the switch simply
    // wins over the first.
    m_sendCleanupToScene = true;
    m_sceneStack.back() = scene;
    m_nextScene = scene;
}

void Director::pushScene(Scene* scene)
{
    if (!scene)
    {
        log("Director::pushScene: no scene given");
        return;
    }
    // The scene below keeps its slot and runs again after a pop, so it exits without cleanup.
    m_sendCleanupToScene = false;
    m_sceneStack.emplace_back(scene);
    m_nextScene = scene;
}

void Director::popScene()
{
    if (m_sceneStack.empty())
    {
        return;
    }
    m_sceneStack.pop_back();
    if (m_sceneStack.empty())
    {
        // Popping the last scene asks the host to stop. No change is queued, so `m_runningScene`
        // still holds that scene until teardown.
        end();
        return;
    }
    m_sendCleanupToScene = true;
    m_nextScene = m_sceneStack.back();
}

Scene* Director::getNextScene() const
{
    return m_nextScene ? m_nextScene.get() : m_runningScene.get();
}

void Director::setNextScene()
{
    // Keep the leaving scene alive until it has exited.
    RefPtr<Scene> leaving = m_runningScene;
    // Needs a pending scene: `entering` is used unchecked, and `mainLoop` calls this only when
    // `m_nextScene` is set.
    RefPtr<Scene> entering = m_nextScene;
    // Cleared before the callbacks, so a scene change requested from inside one of them is kept
    // for the next frame.
    m_nextScene.reset();
    if (leaving)
    {
        leaving->onExitTransitionDidStart();
        leaving->onExit();
        if (m_sendCleanupToScene)
        {
            leaving->cleanup();
        }
    }
    // Set before `onEnter`, so code called from there already sees the new scene as the running
    // one.
    m_runningScene = entering;
    entering->onEnter();
    entering->onEnterTransitionDidFinish();
}

// ---------------------------------------------------------------- services

void Director::setRenderer(std::unique_ptr<Renderer> renderer)
{
    // Device copies belong to the old renderer.
    if (m_renderer)
    {
        m_textureCache->releaseDeviceCopies(*m_renderer);
    }
    // May become null; `drawScene` and `saveScreenshot` both check for that.
    m_renderer = std::move(renderer);
}

bool Director::saveScreenshot(const std::string& path) const
{
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    if (!m_renderer || !m_renderer->readPixels(pixels, width, height))
    {
        log("Director: no frame to save as %s", path.c_str());
        return false;
    }
    if (!savePng(path, pixels, width, height))
    {
        log("Director: could not write %s", path.c_str());
        return false;
    }
    return true;
}

} // namespace eng
