/*
 * Lets the platform side start, refresh and end the game, with AppDelegate::m_instance deciding
 * between the first two. While it is null, nativeRendererInit launches the application; once it is
 * set, the same call restores the graphics resources.
 */
#include "app/PlatformEntry.h"

#include "core/Director.h"
#include "render/Renderer.h"
#include "render/TextureCache.h"

namespace
{
constexpr int kJniVersion1_4 = 0x00010004;
constexpr const char* kComeToForeground = "event_come_to_foreground";
} // namespace

extern "C" int JNI_OnLoad(void* vm, void* reserved)
{
    (void)vm;
    (void)reserved;
    return kJniVersion1_4;
}

void nativeRendererInit(int width, int height, const LaunchOptions& options)
{
    eng::Director* director = eng::Director::getInstance();
    if (!AppDelegate::m_instance)
    {
        // Must come before the launch, which works out the design resolution from this frame size.
        director->setFrameSize(eng::Size(static_cast<float>(width), static_cast<float>(height)));
        // Owned through AppDelegate::m_instance until nativeShutdown.
        AppDelegate* app = new AppDelegate(options);
        app->applicationDidFinishLaunching();
        return;
    }
    if (eng::Renderer* renderer = director->getRenderer())
    {
        renderer->reset();
    }
    director->getTextureCache()->reloadAllTextures();
    director->getNotificationCenter()->postNotification(kComeToForeground);
}

void nativeShutdown()
{
    // The destructor clears m_instance, so a second call deletes null, which does nothing, and a
    // later nativeRendererInit launches afresh.
    delete AppDelegate::m_instance;
}
