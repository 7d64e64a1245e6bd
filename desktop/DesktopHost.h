#pragma once

#include "Options.h"
#include "SdlWindow.h"
#include "core/TouchInput.h"

#include <string>

union SDL_Event;

/// Runs the game on the desktop: opens the window, launches the application and turns SDL
/// events into touches, keys and background/foreground changes until the window closes or
/// the frame budget of --frames is spent.
class DesktopHost
{
public:
    explicit DesktopHost(const Options& options);
    ~DesktopHost();
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    /// The process exit code: 0 on a normal end.
    int run();

private:
    bool start();
    void handleEvent(const SDL_Event& event);
    void handleKey(const SDL_Event& event, bool down);
    void handleWindowEvent(const SDL_Event& event);
    void enterBackground();
    void enterForeground();
    /// A key held as a touch on one side of the screen (x in parts of the visible width).
    void keyTouch(int id, float xFraction, bool down);
    eng::Vec2 toDesign(float windowX, float windowY) const;
    void saveScreenshot(const std::string& path) const;
    std::string nextScreenshotPath() const;

    Options m_options;
    SdlWindow m_window;
    eng::TouchInput m_touches;
    bool m_quit = false;
    bool m_inBackground = false;
    bool m_screenshotRequested = false;
};
