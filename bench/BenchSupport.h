#pragma once

// What the benchmarks share: where the program and its staged content are, a scratch folder,
// running the game program as a player starts it, the application or a race's content on the
// test host, and an offscreen GL renderer.

#include "SdlWindow.h"
#include "testing/TestHost.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class AppDelegate;
class RaceGameNode;
namespace eng
{
class GLES2Renderer;
class Renderer;
class Scene;
} // namespace eng

namespace benchsupport
{

/// The folder of the running benchmark program (the game and bin/Resources sit beside it).
std::filesystem::path programDir();

/// A fresh folder under /tmp named after `prefix`, removed with the object.
struct ScratchDir
{
    explicit ScratchDir(const std::string& prefix);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::filesystem::path path;
};

/// Runs the program beside the benchmark named `program` with `args`, its standard output
/// into `stdoutPath` (empty: discarded) and its errors discarded; its exit status, -1 when it
/// could not run or did not exit.
int runProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& stdoutPath = "");

using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point start);

/// The first node of class T on the host's running scene, or null.
template <class T> T* findOf(const eng::TestHost& host)
{
    const std::vector<T*> found = host.findNodesOfClass<T>();
    return found.empty() ? nullptr : found.front();
}

/// While it lives: the staged content (bin/Resources beside this program) is where files are
/// looked for, and log lines stay off the benchmark's output.
class StagedContent
{
public:
    StagedContent();
    ~StagedContent();
    StagedContent(const StagedContent&) = delete;
    StagedContent& operator=(const StagedContent&) = delete;

private:
    std::vector<std::string> m_savedSearchPaths;
};

/// The whole application started on the test host as the game starts it, over the staged
/// content, drawing with `renderer` (none: no drawing), up to its hub; `deviceId` is the
/// device the platform reports. Its save is the application's own.
class StartedApp
{
public:
    StartedApp(std::unique_ptr<eng::Renderer> renderer, const std::string& deviceId);
    ~StartedApp();
    StartedApp(const StartedApp&) = delete;
    StartedApp& operator=(const StartedApp&) = delete;

    eng::TestHost& host() { return m_host; }
    /// Runs `scene` as the running screen for a few frames; false when there is none.
    bool show(eng::Scene* scene);
    /// Gives the player a car `carKey` at its minima, with its booths, when the save has
    /// none; the first saved car's id, or -1 when the car could not be saved.
    int ensureOneCar(const char* carKey);

private:
    eng::TestHost m_host;
    StagedContent m_content;
    std::unique_ptr<AppDelegate> m_app;
};

/// The catalogues a race reads, loaded from the staged content, and a save in the host's
/// folder holding one car `carKey`: what a race needs without the rest of the application.
class RaceContent
{
public:
    explicit RaceContent(const char* carKey);
    ~RaceContent();
    RaceContent(const RaceContent&) = delete;
    RaceContent& operator=(const RaceContent&) = delete;

    bool isReady() const { return m_ready; }
    int getCarId() const { return m_carId; }
    eng::TestHost& host() { return m_host; }
    /// The race of `mapKey` with the car running on the host; null when it cannot be made.
    RaceGameNode* runRace(const char* mapKey);

private:
    eng::TestHost m_host;
    StagedContent m_content;
    bool m_ready = false;
    int m_carId = 0;
};

/// An offscreen GL context and the renderer on it; no renderer when there is none.
struct OffscreenGL
{
    OffscreenGL();
    ~OffscreenGL();
    OffscreenGL(const OffscreenGL&) = delete;
    OffscreenGL& operator=(const OffscreenGL&) = delete;

    SdlWindow window;
    std::unique_ptr<eng::GLES2Renderer> renderer;
};

} // namespace benchsupport
