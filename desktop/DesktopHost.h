#pragma once

#include "HostInput.h"
#include "NameRegistration.h"
#include "Options.h"
#include "SdlWindow.h"
#include "SoakRun.h"
#include "core/TouchInput.h"
#include "testing/ScriptHost.h"

#include <map>
#include <optional>
#include <string>
#include <thread>

union SDL_Event;

namespace eng
{
class GLES2Renderer;
}

/// Runs the game on the desktop: opens the window, launches the application and turns SDL
/// events (keyboard, mouse, fingers, game controllers) into touches, keys and
/// background/foreground changes until the window closes, the frame budget of --frames is
/// spent, the --script has played, or a --soak has run its time.
class DesktopHost : public eng::ScriptHost
{
public:
    /// Exit status of a run whose script had a step that failed.
    static constexpr int kScriptFailed = 3;

    explicit DesktopHost(const Options& options);
    ~DesktopHost() override;
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    /// The process exit code: 0 on a normal end.
    int run();

    // The script's view of the host: one frame of the loop, the mouse's finger, the keys.
    std::optional<float> runScriptFrame() override;
    void scriptTouchDown(int id, const eng::Vec2& point) override { m_touches.touchDown(id, point); }
    void scriptTouchMove(int id, const eng::Vec2& point) override { m_touches.touchMove(id, point); }
    void scriptTouchUp(int id, const eng::Vec2& point) override { m_touches.touchUp(id, point); }
    bool scriptKey(eng::HostKey key, bool down) override;
    bool saveScriptScreenshot(const std::string& path) override;
    std::string describeState() override;

private:
    bool start();
    /// Starts the --race map, or the soak's next one (ending the run when its time is up).
    void launchNextRace();
    int runScript();
    void handleEvent(const SDL_Event& event);
    void handleKey(const SDL_Event& event, bool down);
    void handleController(const SDL_Event& event);
    void handleWindowEvent(const SDL_Event& event);
    /// Gives the director the drawable's size when it has changed.
    void syncFrameSize();
    void apply(const std::optional<HostCommand>& command);
    void enterBackground();
    void enterForeground();
    /// A key held as a touch on one side of the screen (x in parts of the visible width).
    void keyTouch(int id, float xFraction, bool down);
    /// Saves the last frame, rasterising it first when it was only visited.
    bool saveScreenshot(const std::string& path);
    /// Windows show every frame; headless runs only those a screenshot takes, unless --draw-all.
    bool drawsEveryFrame() const
    {
        return !m_window.isHeadless() || m_options.drawAll || !m_options.framesDir.empty();
    }
    std::string nextScreenshotPath() const;
    /// Looking for pads takes a few ms: it waits until the start menu is on the screen, or
    /// kControllerFrames frames when no drawn frame shows it.
    void startControllersWhenMenuShown();
    void closeControllers();
    /// After a frame: notes a drawn frame that holds the start menu for the first time.
    void watchForTheMenu();
    /// After a swap: logs when the start menu first reached the screen.
    void reportMenuShown();

    Options m_options;
    SdlWindow m_window;
    eng::TouchInput m_touches;
    HostInput m_input;
    std::map<int, SDL_GameController*> m_controllers; ///< by joystick instance id
    bool m_controllersStarted = false;
    bool m_controllersTried = false;
    static constexpr int kControllerFrames = 60;
    int m_framesBeforeControllers = 0;
    /// Where the race asked for with --race stands.
    enum class RaceLaunch
    {
        Waiting, ///< start-up has not reached the start menu yet
        Started,
        Failed,
    };
    RaceLaunch m_race = RaceLaunch::Started;

    // Watching a recorded run (--watch) and writing the frames (--frames-dir).
    /// Where the run asked for with --watch stands.
    RaceLaunch m_watch = RaceLaunch::Started;
    int64_t m_framesWritten = 0;
    void launchWatchWhenReady();
    void writeFrame();

    /// Frames of game time a soak leaves each result on the screen before the next race.
    static constexpr int kSoakResultFrames = 90;
    std::optional<SoakRun> m_soak; ///< --soak, once start-up has read the catalogue
    std::optional<NameRegistration> m_nameRegistration; ///< --register-name
    int m_framesToNextRace = 0;    ///< counting down to the soak's next race; 0: none due
    int64_t m_framesLeft = -1;
    double m_lastFrameStart = 0.0;
    eng::GLES2Renderer* m_renderer = nullptr; ///< owned by the director
    bool m_frameRun = false;
    bool m_frameDrawn = false; ///< a drawn frame waits to be shown (the swap comes before the next)
    /// Start-up: the start menu has not been shown yet; `m_menuDrawn` once a drawn frame has it.
    bool m_menuPending = true;
    bool m_menuDrawn = false;
    double m_started = 0.0;    ///< when the host was made, on the monotonic clock
    std::jthread m_dataLoader; ///< first pictures, catalogues and save, loading while the window is made
    bool m_quit = false;
    bool m_inBackground = false;
    bool m_screenshotRequested = false;
    int m_exitCode = 0;
};
