#pragma once

#include "base/Color.h"
#include "base/Geometry.h"
#include "base/RefPtr.h"
#include "core/NotificationCenter.h"

#include <memory>
#include <string>
#include <vector>

namespace eng
{

class ActionManager;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;
class TouchDispatcher;

/// How the design area is fitted into the frame.
enum class ResolutionPolicy
{
    /// The whole design area is visible, scaled evenly and letterboxed.
    ShowAll,
    /// The design area is stretched to the frame.
    ExactFit,
};

/// The main loop and the scene stack. Owns the scheduler, the action manager, the touch
/// dispatcher, the notification centre and the renderer. The host calls `mainLoop(dt)`
/// once per frame while `isAnimating()`.
///
/// Coordinates: the frame is the drawable in pixels; the design size is the space nodes
/// live in (points, origin bottom left); with ShowAll the visible size is the design size.
class Director
{
public:
    static Director* getInstance();
    /// The director if it exists, without making one.
    static Director* peekInstance() { return m_instance; }
    /// Ends the running scene and drops every service (tests start afresh with it).
    static void destroyInstance();

    // Frame and design size
    void setFrameSize(const Size& pixels);
    const Size& getFrameSize() const { return m_frameSize; }
    void setDesignResolutionSize(const Size& design, ResolutionPolicy policy);
    Size getWinSize() const { return m_designSize; }
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    /// The pixel rectangle the design area is drawn into (origin bottom left).
    const Rect& getViewport() const { return m_viewport; }
    /// A window point (pixels, origin top left) to design points (origin bottom left).
    Vec2 convertToGL(const Vec2& windowPixel) const;
    void setContentScaleFactor(float factor) { m_contentScaleFactor = factor; }
    float getContentScaleFactor() const { return m_contentScaleFactor; }
    void setDisplayStats(bool display) { m_displayStats = display; }
    bool isDisplayStats() const { return m_displayStats; }

    // Loop
    void setAnimationInterval(double seconds) { m_animationInterval = seconds; }
    double getAnimationInterval() const { return m_animationInterval; }
    /// One frame: scene switch, scheduler (updates, timers, actions), drawing, release pool.
    void mainLoop(float dt);
    /// Draws the running scene again as the last frame left it, updating nothing: for a host
    /// whose renderer visited that frame without rasterising it and now needs its picture.
    void redrawScene() { drawScene(); }
    void stopAnimation();
    void startAnimation();
    bool isAnimating() const { return m_animating; }
    /// Asks the host to leave its loop after this frame.
    void end() { m_ending = true; }
    bool isEnding() const { return m_ending; }
    uint64_t getTotalFrames() const { return m_totalFrames; }
    float getDeltaTime() const { return m_deltaTime; }
    void setClearColor(const Color4F& color) { m_clearColor = color; }

    // Scenes; a change takes effect at the start of the next frame.
    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    void pushScene(Scene* scene);
    void popScene();
    Scene* getRunningScene() const { return m_runningScene.get(); }
    /// The scene that will run from the next frame (the running one when none is pending).
    Scene* getNextScene() const;

    // Services
    Scheduler* getScheduler() const { return m_scheduler.get(); }
    ActionManager* getActionManager() const { return m_actionManager.get(); }
    TouchDispatcher* getTouchDispatcher() const { return m_touchDispatcher.get(); }
    NotificationCenter* getNotificationCenter() const { return m_notificationCenter.get(); }
    TextureCache* getTextureCache() const { return m_textureCache.get(); }
    Renderer* getRenderer() const { return m_renderer.get(); }
    /// Replaces the renderer (the host sets the GL one; tests keep the null one).
    void setRenderer(std::unique_ptr<Renderer> renderer);

    /// Saves the last drawn frame as a PNG file.
    bool saveScreenshot(const std::string& path) const;

    ~Director();

private:
    Director();
    void setNextScene();
    void tearDownScenes();
    void drawScene();
    void updateViewport();

    static Director* m_instance;

    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<ActionManager> m_actionManager;
    std::unique_ptr<TouchDispatcher> m_touchDispatcher;
    std::unique_ptr<NotificationCenter> m_notificationCenter;
    std::unique_ptr<TextureCache> m_textureCache;
    std::unique_ptr<Renderer> m_renderer;

    RefPtr<Scene> m_runningScene;
    RefPtr<Scene> m_nextScene;
    std::vector<RefPtr<Scene>> m_sceneStack;
    bool m_sendCleanupToScene = false;

    Size m_frameSize{960.0f, 640.0f};
    Size m_designSize{960.0f, 640.0f};
    ResolutionPolicy m_policy = ResolutionPolicy::ShowAll;
    Rect m_viewport{0.0f, 0.0f, 960.0f, 640.0f};
    float m_contentScaleFactor = 1.0f;
    bool m_displayStats = false;
    Color4F m_clearColor{0.0f, 0.0f, 0.0f, 1.0f};

    double m_animationInterval = 1.0 / 60.0;
    bool m_animating = true;
    bool m_ending = false;
    bool m_nextDeltaTimeZero = false;
    uint64_t m_totalFrames = 0;
    float m_deltaTime = 0.0f;
};

} // namespace eng
