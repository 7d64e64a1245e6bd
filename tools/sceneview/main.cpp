// sceneview: opens one scene file in a window, plays a timeline, and lists what the file binds.
//
//   sceneview FILE [--timeline NAME] [--resources DIR] [--size WxH]
//                  [--headless] [--frames N] [--screenshot OUT.png]
//
// Game classes are not registered here, so every custom class shows as a plain node of its
// entry's type; the list at the start names them. Keys: R replays the timeline, Esc quits.

#include "DesktopPlatform.h"
#include "PointerEvents.h"
#include "SdlWindow.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/TouchInput.h"
#include "node/EditBox.h"
#include "node/Node.h"
#include "node/Scene.h"
#include "platform/FileUtils.h"
#include "render/GLES2Renderer.h"
#include "level/BackGroundLayer.h"
#include "scene/GameLoaders.h"
#include "scenefile/SceneReader.h"
#include "ToolHelp.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The step of a headless run, whatever the real speed of the machine: 120 frames are 2 seconds of
// timeline each time, which makes screenshots repeatable.
constexpr float kFrameTime = 1.0f / 60.0f;
// Upper limit for a measured step. After a 2 second stall, such as a dragged window, the scene
// moves on by 0.25 s instead of jumping.
constexpr float kMaxFrameTime = 0.25f;

// The defaults hold for whatever the command line leaves out. An empty timeline selects the file's
// auto-play one, and an empty screenshot saves none.
struct ViewOptions
{
    std::string file;
    std::string timeline;
    std::string resources;
    std::string screenshot;
    bool headless = false;
    // Negative runs until the user quits. parseArgs() lets only values from 1 up replace it, so 0
    // does not come from the command line.
    long frames = -1;
    int width = 1136;
    int height = 640;
    float driveSpeed = 0.0f;
};

const char* const kUsage =
    "usage: sceneview FILE [--timeline NAME] [--resources DIR] [--size WxH]\n"
    "                      [--headless] [--frames N] [--screenshot OUT.png]\n"
    "  FILE            a scene file: a path on disk, or a name inside the resources\n"
    "  --timeline NAME play this timeline (default: the file's auto-play one)\n"
    "  --resources DIR where pictures and nested files are found (default: the staged Resources)\n"
    "  --size WxH      design size in points (default 1136x640; the game runs 960 to 1136 wide)\n"
    "  --headless      draw offscreen, without a window\n"
    "  --frames N      stop after N frames (fixed 1/60 s frames when headless)\n"
    "  --screenshot F  save the last frame as a PNG\n"
    "  --drive SPEED   race backgrounds see a car moving SPEED points per second (default 0;\n"
    "                  their drifting pieces move either way)\n";

// Goes through the arguments once and stops at the first error, leaving its text in `error`.
// Options may stand before or after FILE. A repeated option overwrites the earlier value, while a
// second FILE is refused.
std::optional<ViewOptions> parseArgs(const std::vector<std::string>& args, std::string& error)
{
    ViewOptions options;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        // Takes the next argument whatever it looks like and moves `i` past it, so the loop does
        // not see it again. That is what lets "--drive -200" through, where a lone "-200" would be
        // an unknown option; it also means "--timeline --headless" asks for a timeline called
        // "--headless".
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--timeline" || arg == "--resources" || arg == "--screenshot")
        {
            if (!value(arg == "--timeline" ? options.timeline : arg == "--resources" ? options.resources : options.screenshot))
            {
                return std::nullopt;
            }
        }
        else if (arg == "--headless")
        {
            options.headless = true;
        }
        else if (arg == "--frames")
        {
            if (!value(text))
            {
                return std::nullopt;
            }
            char* end = nullptr;
            options.frames = std::strtol(text.c_str(), &end, 10);
            // strtol leaves `end` at the first character it could not use, so "30x" fails on the
            // "x". An empty text gives 0 and fails on the lower bound.
            if (*end != '\0' || options.frames < 1)
            {
                error = "--frames wants a positive number";
                return std::nullopt;
            }
        }
        else if (arg == "--drive")
        {
            if (!value(text))
            {
                return std::nullopt;
            }
            char* end = nullptr;
            // A negative speed is allowed and sends the car left.
            options.driveSpeed = std::strtof(text.c_str(), &end);
            if (*end != '\0')
            {
                error = "--drive wants a number";
                return std::nullopt;
            }
        }
        else if (arg == "--size")
        {
            // Both numbers have to convert: "960x640" gives 2, "960" gives 1 and is refused. If
            // the value is missing, the message set by value() is replaced by the one below.
            if (!value(text) || std::sscanf(text.c_str(), "%dx%d", &options.width, &options.height) != 2 ||
                options.width < 16 || options.height < 16)
            {
                error = "--size wants WIDTHxHEIGHT";
                return std::nullopt;
            }
        }
        else if (!arg.empty() && arg[0] == '-')
        {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        else if (options.file.empty())
        {
            options.file = arg;
        }
        else
        {
            error = "only one scene file, please";
            return std::nullopt;
        }
    }
    if (options.file.empty())
    {
        error = "no scene file given";
        return std::nullopt;
    }
    return options;
}

const char* targetName(eng::SceneTarget target)
{
    return target == eng::SceneTarget::Owner ? "owner" : "root";
}

// The widths only pad: a longer name pushes the rest of its line to the right and is not cut.
void printRecords(const char* title, const std::vector<eng::SceneReader::BindingRecord>& records)
{
    std::printf("%s (%zu):\n", title, records.size());
    for (const auto& record : records)
    {
        std::printf("  %-28s -> %-5s %-20s %s\n", record.name.c_str(), targetName(record.target),
                    record.nodeClass.c_str(), record.file.c_str());
    }
}

// Needs a reader that has already read its file, since it prints what that reading recorded.
void printBindings(const eng::SceneReader& reader)
{
    std::printf("root class: %s\n", reader.getRootClassName().c_str());
    printRecords("members", reader.getMemberRecords());
    printRecords("selectors", reader.getSelectorRecords());
    printRecords("timeline callbacks", reader.getCallbackRecords());
    // The set sorts the names and drops repeats, so a class used by ten nodes is listed and
    // counted once. The two iterators come from separate calls, so the getter has to return a
    // reference to one and the same container.
    std::set<std::string> unknown(reader.getUnknownClasses().begin(), reader.getUnknownClasses().end());
    std::printf("classes not registered, shown as their type (%zu):\n", unknown.size());
    for (const std::string& name : unknown)
    {
        std::printf("  %s\n", name.c_str());
    }
    const eng::SceneAnimationManager* manager = reader.getAnimationManager();
    std::printf("timelines:\n");
    for (const std::string& name : manager->getTimelineNames())
    {
        std::printf("  %-28s %.3f s%s\n", name.c_str(), manager->getTimelineLength(name),
                    name == manager->getAutoPlayTimelineName() ? "  (auto-play)" : "");
    }
    // When stdout is a pipe it is buffered, and the loop that follows may run for a long time;
    // without the flush the list could stay unseen until the program ends.
    std::fflush(stdout);
}

/// The scene file as the reader should see it: a file on disk by its absolute path (its
/// folder joins the search paths, for nested files beside it), otherwise a resource name.
std::string locate(const std::string& file)
{
    // The error_code overloads do not throw. A path that cannot be examined counts as no regular
    // file and is passed on as a resource name. A file on disk wins over a resource of the same
    // name.
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec))
    {
        const std::filesystem::path path = std::filesystem::absolute(file, ec);
        eng::FileUtils::getInstance()->addSearchPath(path.parent_path().string());
        return path.string();
    }
    return file;
}

/// A race that is always running, with a car going right at a steady speed, so race
/// backgrounds can be watched outside a race.
class DemoRace : public BackGroundRace
{
public:
    explicit DemoRace(float speed) : m_speed(speed) {}
    int getRaceState() const override { return kRacing; }
    eng::Vec2 getSmoothCarPosition() const override { return m_car; }
    // Called once per frame by SceneView. At 300 points per second a step of 1/60 s adds 5 points
    // to x; y keeps its starting value.
    void advance(float dt) { m_car.x += m_speed * dt; }

private:
    float m_speed;
    eng::Vec2 m_car;
};

/// The window, the scene and its timeline.
class SceneView
{
public:
    explicit SceneView(const ViewOptions& options) : m_options(options), m_race(options.driveSpeed) {}
    // The body runs before the members are destroyed, so the window and the touch state still
    // exist while the director goes down. That matters for the renderer handed over in run(),
    // whose GL resources need the window's context.
    ~SceneView()
    {
        m_touches.cancelAll();
        eng::TextInput::getInstance()->setActivationCallback(nullptr);
        eng::Director::destroyInstance();
    }

    // The order counts: the window comes first because the renderer needs its GL context, and the
    // frame and design sizes are set before load(), which asks the director for the visible area.
    // Returns 1 if the window or the scene fails, otherwise 0 once the loop ends.
    int run()
    {
        if (!m_window.open(m_options.width, m_options.height, m_options.headless))
        {
            return 1;
        }
        eng::Director* director = eng::Director::getInstance();
        director->setRenderer(std::make_unique<eng::GLES2Renderer>());
        director->setFrameSize(m_window.getDrawableSize());
        const eng::Size design(static_cast<float>(m_options.width), static_cast<float>(m_options.height));
        director->setDesignResolutionSize(design, eng::ResolutionPolicy::ShowAll);
        // Ties SDL's text events to the engine's text input: they are switched on while it is
        // active and off afterwards.
        eng::TextInput::getInstance()->setActivationCallback(
            [](bool active) { active ? SDL_StartTextInput() : SDL_StopTextInput(); });
        // SDL can start with text input already on. Turning it off here keeps stray SDL_TEXTINPUT
        // events away until the callback asks for them.
        SDL_StopTextInput();

        if (!load())
        {
            return 1;
        }
        loop();
        return 0;
    }

private:
    // Reads the file, prints its bindings, hooks up the timeline messages and only then hands the
    // scene to the director. On false no scene has been started, and run() gives up.
    bool load()
    {
        m_reader = eng::SceneReader::create(GameLoaders::newLibrary());
        // Has to come before the read, because it may add the search path through which nested
        // files are found.
        const std::string file = locate(m_options.file);
        eng::Director* director = eng::Director::getInstance();
        eng::Node* root = m_reader->readNodeGraphFromFile(file, nullptr, director->getVisibleSize());
        if (!root)
        {
            std::fprintf(stderr, "sceneview: %s could not be read (see the log above)\n", m_options.file.c_str());
            return false;
        }
        root->setPosition(director->getVisibleOrigin());
        // Printed ahead of the timeline check, so a mistyped --timeline still shows the names the
        // file does have.
        printBindings(*m_reader);

        eng::SceneAnimationManager* manager = m_reader->getAnimationManager();
        manager->setFinishedCallback([](const std::string& name) { std::printf("timeline %s finished\n", name.c_str()); });
        for (const std::string& name : manager->getCallbackNames())
        {
            // The lambda copies `name`, since the loop's reference is gone by the time the
            // callback fires, but it holds `manager` as a bare pointer. m_reader is kept as a
            // member for the whole view and must not be swapped while callbacks can still run.
            manager->setCallback(name, [name, manager](eng::Ref*) {
                std::printf("callback %s at %.3f s of %s\n", name.c_str(), manager->getElapsed(),
                            manager->getRunningTimelineName().c_str());
            });
        }
        // Only a timeline named on the command line is started here, after the callbacks are in
        // place. Without one, this function starts nothing itself.
        if (!m_options.timeline.empty() && !manager->runTimeline(m_options.timeline))
        {
            std::fprintf(stderr, "sceneview: the file has no timeline \"%s\"\n", m_options.timeline.c_str());
            return false;
        }
        // Remembered for the R key. It stays empty when no timeline was named and the file has no
        // auto-play one; R then does nothing.
        m_timeline = m_options.timeline.empty() ? manager->getAutoPlayTimelineName() : m_options.timeline;

        eng::Scene* scene = eng::Scene::create();
        scene->addChild(root);
        director->runWithScene(scene);
        return true;
    }

    // One turn handles the waiting events, moves the backgrounds, runs the director, saves the
    // picture if this is the last frame, then swaps and waits. A quit request ends the loop only
    // after the turn it arrived in is complete.
    void loop()
    {
        eng::Director* director = eng::Director::getInstance();
        // Counts down only while positive, so the default of -1 never reaches 0 and sets no limit.
        long framesLeft = m_options.frames;
        const bool fixed = m_window.isHeadless();
        double last = eng::Clock::monotonicSeconds();
        while (!m_quit && framesLeft != 0)
        {
            SDL_Event event;
            while (SDL_PollEvent(&event))
            {
                handleEvent(event);
            }
            const double frameStart = eng::Clock::monotonicSeconds();
            const float measured = static_cast<float>(frameStart - last);
            last = frameStart;
            // Headless runs ignore the clock. In a window a measured 0.020 s is used as it is, and
            // 0.8 s is cut to 0.25 s.
            const float dt = fixed ? kFrameTime : std::min(measured, kMaxFrameTime);
            // Before mainLoop(), so that the frame it produces already has the backgrounds at
            // their new place.
            driveBackgrounds(dt);
            director->mainLoop(dt);
            if (framesLeft > 0)
            {
                --framesLeft;
            }
            // Taken before the swap, since the back buffer's content is not dependable afterwards.
            // Testing m_quit as well means a run without a frame limit also saves its last picture
            // when the user quits.
            if ((framesLeft == 0 || m_quit) && !m_options.screenshot.empty() &&
                director->saveScreenshot(m_options.screenshot))
            {
                std::printf("screenshot saved to %s\n", m_options.screenshot.c_str());
            }
            m_window.swap();
            if (!fixed)
            {
                // Measured from the start of the frame, so the work and the swap count towards the
                // interval: with 16.7 ms per frame and 6 ms spent, 10.7 ms are slept. A late frame
                // gives a negative value and no sleep. Headless runs skip this and go as fast as
                // they can.
                const double wait = director->getAnimationInterval() - (eng::Clock::monotonicSeconds() - frameStart);
                if (wait > 0.0)
                {
                    std::this_thread::sleep_for(std::chrono::duration<double>(wait));
                }
            }
        }
    }

    /// Race backgrounds move only when their race updates them; the demo race does.
    void driveBackgrounds(float dt)
    {
        eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
        if (!scene)
        {
            return;
        }
        // Moved once, ahead of the walk, so that each background in the frame sees the same car
        // position.
        m_race.advance(dt);
        scene->walk([&](eng::Node* node) {
            if (auto* background = dynamic_cast<BackGroundLayer*>(node))
            {
                // Repeated each frame, so a layer that joins the scene later gets its race too.
                // The race is passed by address and belongs to this view, not to the layer.
                background->setRace(&m_race);
                background->update(dt);
            }
        });
    }

    void handleEvent(const SDL_Event& event)
    {
        // Pointer events get the first look; one that is consumed there does not reach the switch.
        if (PointerEvents::forward(event, m_window, m_touches))
        {
            return;
        }
        switch (event.type)
        {
        case SDL_QUIT:
            m_quit = true;
            break;
        case SDL_TEXTINPUT:
            eng::TextInput::getInstance()->insertText(event.text.text);
            break;
        case SDL_KEYDOWN:
            handleKey(event.key.keysym.sym);
            break;
        default:
            break;
        }
    }

    void handleKey(SDL_Keycode key)
    {
        // Text editing comes before the shortcuts: a key it uses goes no further, so Esc and R
        // work only with keys it leaves alone.
        if (PointerEvents::editText(key, true))
        {
            return;
        }
        if (key == SDLK_ESCAPE)
        {
            m_quit = true;
        }
        else if (key == SDLK_r && !m_timeline.empty())
        {
            m_reader->getAnimationManager()->runTimeline(m_timeline);
        }
    }

    // Members are destroyed in reverse order, so the reader is released while the race, the touch
    // state and the window still exist. Keep m_window above whatever may depend on its GL context.
    ViewOptions m_options;
    SdlWindow m_window;
    eng::TouchInput m_touches;
    DemoRace m_race;
    eng::RefPtr<eng::SceneReader> m_reader;
    std::string m_timeline;
    bool m_quit = false;
};

} // namespace

int main(int argc, char** argv)
{
    if (asksForHelp(argc, argv))
    {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::string error;
    const std::optional<ViewOptions> options = parseArgs(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options)
    {
        std::fprintf(stderr, "sceneview: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    // Sets the base list before the view exists. locate() later adds the scene's own folder to it,
    // so setting the list after that could lose the folder.
    eng::FileUtils::getInstance()->setSearchPaths(DesktopPlatform::resourceSearchPaths(options->resources, argv[0]));
    SceneView view(*options);
    return view.run();
}
