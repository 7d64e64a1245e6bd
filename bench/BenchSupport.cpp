/*
 * Gives the benchmarks their surroundings: files beside the running program, child processes, and
 * engine state that constructors set up and destructors take down. StartedApp launches the whole
 * application, while RaceContent loads the game data and opens a database itself so that a race
 * can run without that launch. Both finish by switching to an empty scene and running a frame, so
 * the old scene can go before what it relies on. Much of the state sits in process-wide
 * singletons, so it is shared beyond the object that set it.
 */
#include "BenchSupport.h"

#include "BuildSettings.h"
#include "app/AppDelegate.h"
#include "base/Log.h"
#include "base/Ref.h"
#include "core/Director.h"
#include "data/Cache.h"
#include "data/GameDataLoader.h"
#include "data/MapInfoLoader.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "level/AutoTerrainConfigLoader.h"
#include "level/GameNodeParamLoader.h"
#include "node/Scene.h"
#include "platform/FileUtils.h"
#include "platform/PlatformCalls.h"
#include "race/RaceGameNode.h"
#include "render/GLES2Renderer.h"
#include "save/DBHandler.h"
#include "world/GameNode.h"

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace benchsupport
{

// Follows the Linux link to the running executable, so the result does not depend on the working
// directory. If the link cannot be read, the path is empty.
fs::path programDir()
{
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

ScratchDir::ScratchDir(const std::string& prefix)
{
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X characters in place, which is why it gets the string's own buffer. On
    // failure the path stays empty and the destructor removes nothing.
    path = ::mkdtemp(pattern.data()) ? pattern : "";
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    if (!path.empty())
    {
        fs::remove_all(path, ec);
    }
}

int runProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& stdoutPath)
{
    const std::string path = (programDir() / program).string();
    std::vector<std::string> words = {path};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into the strings of `words`, so `words` must not change until the spawn
    // is done. The closing null ends the list, as posix_spawn requires.
    std::vector<char*> argv;
    for (std::string& word : words)
    {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutPath.empty())
    {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    else
    {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // A failed spawn or wait gives -1, as does a child ended by a signal. Normal exit codes are 0
    // to 255, so the two cannot be confused.
    if (rc != 0 || waitpid(pid, &status, 0) != pid)
    {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double secondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

StagedContent::StagedContent()
{
    eng::setLogToStderr(false);
    eng::FileUtils* files = eng::FileUtils::getInstance();
    // Saved so that the destructor can put the caller's paths back.
    m_savedSearchPaths = files->getSearchPaths();
    files->setSearchPaths({(programDir() / "Resources").string()});
}

StagedContent::~StagedContent()
{
    eng::FileUtils::getInstance()->setSearchPaths(m_savedSearchPaths);
    eng::setLogToStderr(true);
}

namespace
{

/// Frames a start takes to reach the hub (the splash waits 0.05 s).
constexpr int kFramesToMenu = 5;

} // namespace

StartedApp::StartedApp(std::unique_ptr<eng::Renderer> renderer, const std::string& deviceId)
{
    // The lambda holds its own copy of the id, because the registration outlives this constructor.
    // It is in place before launch, as is the renderer, so startup code can already use both.
    eng::PlatformCalls::getInstance()->registerStaticMethod(
        BuildSettings::kPlatformClass, "androidId", "()Ljava/lang/String;",
        [deviceId](const eng::PlatformArgs&) -> eng::PlatformValue { return deviceId; });
    eng::Director::getInstance()->setRenderer(std::move(renderer));
    m_app = std::make_unique<AppDelegate>();
    m_app->applicationDidFinishLaunching();
    m_host.runFrames(kFramesToMenu);
}

StartedApp::~StartedApp()
{
    // The frame lets the director complete the scene change while the application object still
    // exists.
    m_host.runScene(eng::Scene::create());
    m_host.runFrames(1);
    m_app.reset();
}

bool StartedApp::show(eng::Scene* scene)
{
    if (!scene)
    {
        return false;
    }
    eng::Director::getInstance()->replaceScene(scene);
    m_host.runFrames(3);
    return true;
}

int StartedApp::ensureOneCar(const char* carKey)
{
    DBHandler* db = DBHandler::getInstance();
    // `carKey` matters only when no car is owned; otherwise the first car in the map is returned,
    // whatever its key.
    if (db->getCarMap().empty())
    {
        CarInfo_DB car = DBHandler::newCarAtMinimum(carKey);
        if (!db->updateCar(car))
        {
            return -1;
        }
        // The id is used only after the save has succeeded; a failed save returns -1 instead.
        Cache::getInstance()->addOwnedCarBooths(car.id);
    }
    return db->getCarMap().begin()->first;
}

RaceContent::RaceContent(const char* carKey)
{
    // The chain stops at the first failure, so the database is opened only when all the loaders
    // before it have succeeded.
    const bool loaded =
        GameDataLoader::getInstance()->init() && MapInfoLoader::getInstance()->init() &&
        GameNodeParamLoader::getInstance()->init() && AutoTerrainConfigLoader::getInstance()->init() &&
        RoleUpgradeInfoLoader::getInstance()->init() &&
        DBHandler::getInstance()->initWithFile(m_host.getWritablePath() + DBHandler::kFileName, "");
    CarInfo_DB car = DBHandler::newCarAtMinimum(carKey);
    // The car is saved only if loading worked. Otherwise the id stays 0 and runRace returns null.
    m_ready = loaded && DBHandler::getInstance()->updateCar(car);
    m_carId = m_ready ? car.id : 0;
}

RaceContent::~RaceContent()
{
    m_host.runScene(eng::Scene::create());
    m_host.runFrames(1);
    // Objects still waiting in the pool are released before the database closes, in case their
    // teardown uses it.
    eng::ReleasePool::getInstance()->drain();
    DBHandler::getInstance()->close();
}

RaceGameNode* RaceContent::runRace(const char* mapKey)
{
    if (!isReady())
    {
        return nullptr;
    }
    eng::Scene* scene = RaceGameNode::scene(mapKey, {m_carId});
    if (!scene)
    {
        return nullptr;
    }
    m_host.runScene(scene);
    const std::vector<RaceGameNode*> races = m_host.findNodesOfClass<RaceGameNode>();
    // Exactly one race must be found in the scene; none or several give null.
    return races.size() == 1 ? races.front() : nullptr;
}

OffscreenGL::OffscreenGL()
{
    // The window comes first, because creating the renderer needs its GL context; if opening
    // fails, no renderer is created.
    if (window.open(1136, 640, true))
    {
        renderer = eng::GLES2Renderer::create();
    }
}

OffscreenGL::~OffscreenGL() = default;

} // namespace benchsupport
