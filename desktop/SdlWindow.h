#pragma once

#include "base/Geometry.h"

#include <string>

struct SDL_Window;

/// The desktop window with its OpenGL ES 2 context. Without a display (or when asked to)
/// it opens SDL's offscreen driver instead, which still draws real frames in software.
class SdlWindow
{
public:
    SdlWindow() = default;
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    /// Opens a window of `width`×`height` pixels, or an offscreen surface when `headless`
    /// or when no display can be opened (then it logs why). False when neither works.
    bool open(int width, int height, bool headless);
    bool isHeadless() const { return m_headless; }
    /// The drawable's size in pixels.
    eng::Size getDrawableSize() const;
    /// Window coordinates (SDL's mouse space) to drawable pixels.
    eng::Vec2 toPixels(float windowX, float windowY) const;
    /// The same for a window of `window` points drawn on `drawable` pixels (they differ on
    /// high-density screens).
    static eng::Vec2 windowToPixels(const eng::Vec2& point, const eng::Size& window,
                                    const eng::Size& drawable);
    /// Switches between the window and desktop full screen; nothing offscreen.
    void toggleFullScreen();
    bool isFullScreen() const;
    void swap();
    /// Waits until the context has drawn everything it was given.
    void finish();
    /// A GL entry point of the current context by name (null when it has none).
    static void* procAddress(const char* name);

private:
    bool openWith(const char* driver, int width, int height);
    void close();

    SDL_Window* m_window = nullptr;
    void* m_context = nullptr;
    bool m_headless = false;
    bool m_sdlStarted = false;
};
