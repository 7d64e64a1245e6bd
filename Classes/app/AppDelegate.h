#pragma once

#include "base/Geometry.h"

#include <optional>
#include <string>

/// What the host knows at launch that changes how the game starts.
struct LaunchOptions
{
    /// Seeds the random generator instead of the time of day (deterministic runs).
    std::optional<long> randomSeed;
    /// Every race the player starts plays its own pedals (the unattended driver).
    bool autoDrive = false;
    /// The host already ran `loadData` (on a thread of its own, while it made the window):
    /// `loadServices` runs only the steps that need the main thread.
    bool dataLoadedAhead = false;
    /// The game server's base URL for every online service; empty for the build's setting.
    std::string serverUrl;
};

/// The application object: where the engine hands control to the game.
class AppDelegate
{
public:
    /// The running application, or null.
    static AppDelegate* m_instance;

    explicit AppDelegate(const LaunchOptions& options = LaunchOptions());
    /// Ends the audio engine, closes the services and stops the economy tick.
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    /// Fixes the design resolution and the frame rate, runs the splash scene and starts
    /// the economy tick. The splash scene brings up the services (`loadServices`).
    bool applicationDidFinishLaunching();
    /// Stops the animation loop, pauses the music and every effect.
    void applicationDidEnterBackground();
    /// Restarts the animation loop, resumes the music and the effects.
    void applicationWillEnterForeground();

    /// The design size for a device frame size in pixels.
    static eng::Size designResolutionFor(const eng::Size& framePixels);

    /// Brings up every process-wide service in start-up order, applies the offline catch-up
    /// and starts the menu music. Synchronous; the splash scene calls it on entry.
    static void loadServices();
    /// The start-up steps that need neither the graphics context, nor nodes, nor sound: the
    /// random seed, the catalogues, the save and its offline catch-up, in start-up order.
    /// A host may run it on a worker thread before the application exists, as long as
    /// nothing else reads files (FileUtils) meanwhile, and then launch with
    /// `dataLoadedAhead`.
    static void loadData(const LaunchOptions& options);

    const LaunchOptions& getLaunchOptions() const { return m_options; }

private:
    LaunchOptions m_options;
};
