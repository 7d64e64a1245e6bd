/*
 * Opens a window with an OpenGL ES 2 context, first on the video driver SDL chooses and, if that
 * fails or headless is asked for, on the offscreen one. openWith() makes a single attempt, and
 * close() undoes however much of it succeeded, so a second attempt can follow a failed one. The
 * other methods work on the window and context left by the successful attempt.
 */
#include "SdlWindow.h"

#include "base/Log.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace
{
constexpr const char* kOffscreenDriver = "offscreen";

/// Drivers that show nothing on a screen.
bool isInvisibleDriver(const char* driver)
{
    // SDL reports a null driver name when no video driver is running, and strcmp must not get it.
    return driver && (std::strcmp(driver, kOffscreenDriver) == 0 || std::strcmp(driver, "dummy") == 0);
}
} // namespace

SdlWindow::~SdlWindow()
{
    close();
}

bool SdlWindow::open(int width, int height, bool headless)
{
    if (!headless)
    {
        if (openWith(nullptr, width, height))
        {
            return true;
        }
        eng::log("No display could be opened (%s): running headless", SDL_GetError());
    }
    m_headless = true;
    if (!openWith(kOffscreenDriver, width, height))
    {
        eng::log("The offscreen video driver failed too: %s", SDL_GetError());
        return false;
    }
    return true;
}

bool SdlWindow::openWith(const char* driver, int width, int height)
{
    close();
    if (driver)
    {
        // SDL picks its driver during initialisation, so the hint has to be set before that.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    {
        return false;
    }
    // Recorded only after success, so that close() balances exactly one SDL_InitSubSystem call.
    m_sdlStarted = true;
    // SDL falls back to its offscreen driver by itself when there is no display.
    if (!driver && isInvisibleDriver(SDL_GetCurrentVideoDriver()))
    {
        // The driver's name is read before close() shuts video down, and the error text is what
        // open() logs.
        SDL_SetError("only the %s video driver is available", SDL_GetCurrentVideoDriver());
        close();
        return false;
    }
    // SDL uses these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The game draws flat pictures in order: no depth or stencil buffer, no multisampling,
    // so the driver neither makes nor clears them.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    const Uint32 flags =
        SDL_WINDOW_OPENGL | (driver ? 0u : (SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    m_window =
        SDL_CreateWindow("Switchback", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!m_window)
    {
        close();
        return false;
    }
    // Smaller than this, the buttons of a screen are too small to hit.
    SDL_SetWindowMinimumSize(m_window, 320, 180);
    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context)
    {
        close();
        return false;
    }
    // A visible window waits for the screen's refresh on each swap; an offscreen one runs without
    // that wait.
    SDL_GL_SetSwapInterval(driver ? 0 : 1);
    return true;
}

// Goes in reverse order of creation: the context needs its window, and the window needs the video
// subsystem. Each part is checked and reset, so this works after a partly failed openWith() and a
// second call does nothing.
void SdlWindow::close()
{
    if (m_context)
    {
        SDL_GL_DeleteContext(m_context);
        m_context = nullptr;
    }
    if (m_window)
    {
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
    if (m_sdlStarted)
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        m_sdlStarted = false;
    }
}

eng::Size SdlWindow::getDrawableSize() const
{
    int w = 0;
    int h = 0;
    if (m_window)
    {
        SDL_GL_GetDrawableSize(m_window, &w, &h);
    }
    return eng::Size(static_cast<float>(w), static_cast<float>(h));
}

eng::Vec2 SdlWindow::toPixels(float windowX, float windowY) const
{
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    return windowToPixels(eng::Vec2(windowX, windowY),
                          eng::Size(static_cast<float>(w), static_cast<float>(h)), getDrawableSize());
}

eng::Vec2 SdlWindow::windowToPixels(const eng::Vec2& point, const eng::Size& window,
                                    const eng::Size& drawable)
{
    // A window 1136 wide on a drawable 2272 wide gives a factor of 2, so x = 100 becomes 200. A
    // window size of zero gives a factor of 1 instead of a division by zero.
    const float sx = window.width > 0.0f ? drawable.width / window.width : 1.0f;
    const float sy = window.height > 0.0f ? drawable.height / window.height : 1.0f;
    return eng::Vec2(point.x * sx, point.y * sy);
}

void SdlWindow::toggleFullScreen()
{
    if (!m_window || m_headless)
    {
        return;
    }
    const Uint32 mode = isFullScreen() ? 0u : static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (SDL_SetWindowFullscreen(m_window, mode) != 0)
    {
        eng::log("Full screen could not be switched: %s", SDL_GetError());
    }
}

bool SdlWindow::isFullScreen() const
{
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this also
    // recognises the mode that toggleFullScreen() sets.
    return m_window && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SdlWindow::swap()
{
    if (m_window)
    {
        SDL_GL_SwapWindow(m_window);
    }
}

void SdlWindow::finish()
{
    using FinishFn = void (*)();
    // Looked up at run time, and only with a context; if the entry point is not found, the call is
    // skipped.
    if (auto* glFinish = reinterpret_cast<FinishFn>(m_context ? procAddress("glFinish") : nullptr))
    {
        glFinish();
    }
}

void* SdlWindow::procAddress(const char* name)
{
    return SDL_GL_GetProcAddress(name);
}
