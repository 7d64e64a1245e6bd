// The timed event's window, over the staged content and the whole application started on the
// test host, with a stored event record fresh enough that opening sends no request: fifty
// ranked players (as many as the server lists), each with three maps, and the player's own
// results.
//
// BM_OpenEventWindow: the clock runs from EventPopWindow::node() over the hub to the end of
// its first drawn frame (GL renderer offscreen, finished with glFinish), the window then
// closed. In turns within each iteration the energy window, the hub's simplest window, is
// opened and timed the same way (`energy_ms`, `event_per_energy`), and one frame of the hub
// alone is drawn and timed (`hub_frame_ms`): what any first frame costs before the window's own part. Argument 0: the pictures
// and parsed scene files the hub does not use are dropped before each opening (the first
// opening in a run); 1: they stay (opening it again).

#include "BenchSupport.h"

#include "core/Director.h"
#include "data/GameUtil.h"
#include "net/EventInfo.h"
#include "net/NetEvent.h"
#include "node/Scene.h"
#include "render/GLES2Renderer.h"
#include "render/TextureCache.h"
#include "save/DBHandler.h"
#include "scene/EnergyPopWindow.h"
#include "scene/EventPopWindow.h"
#include "scene/StartMenuLayer.h"
#include "scenefile/SceneDocumentCache.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

using benchsupport::OffscreenGL;
using benchsupport::secondsSince;
using benchsupport::SteadyClock;

constexpr int kRankedPlayers = 50;
constexpr const char* kCountries[] = {"JP", "FR", "", "GB", "RU", "KR", "US", "DE"};

std::string perMapInfo(int score)
{
    std::string info = "[";
    const char* maps[] = {"eventMap10", "eventMap11", "eventMap12"};
    for (int i = 0; i < 3; ++i)
    {
        info += std::string(i ? "," : "") + R"({"mapKey": ")" + maps[i] + R"(", "bestScore": )" +
                std::to_string(score / 3) + R"(, "playTime": "87.25", "carKey": ["newcar4", "newcar1"]})";
    }
    return info + "]";
}

/// A running event stored a moment ago: the window draws it without asking the server.
bool storeFreshEvent()
{
    std::string records = "[";
    for (int i = 0; i < kRankedPlayers; ++i)
    {
        const int score = 9000 - 97 * i;
        records += std::string(i ? "," : "") + R"({"name": "Player)" + std::to_string(i + 1) +
                   R"(", "totalScore": )" + std::to_string(score) + R"(, "country": ")" +
                   kCountries[i % std::size(kCountries)] + R"(", "info": )" + perMapInfo(score) + "}";
    }
    records += "]";
    DBHandler* db = DBHandler::getInstance();
    Event_DB event = db->getEventInfo(kTimedEventKey);
    event.key = kTimedEventKey;
    event.period = "1 Jan - 8 Jan";
    event.countdownNet = 3 * 24 * 3600;
    event.timeLocal = GameUtil::getNowSec();
    event.flag = Event_DB::kSynced;
    event.rank = 12;
    event.bestScore = 4200;
    event.top = R"({ "records" : )" + records + "}";
    event.self = GameUtil::getUserEventStr({{"eventMap10", 1400, 80.5f, {"newcar4"}},
                                            {"eventMap11", 2800, 99.0f, {"newcar4", "newcar1"}}},
                                           event.bestScore);
    return db->updateEventDB(event) && db->updateUserName({"Dara", 0, 0});
}

/// Opens `window` over the running hub and draws one frame; the seconds taken from
/// `start`, the window closed again.
template <class Window> double openAndDraw(benchsupport::StartedApp& app, Window* (*make)(), bool cold)
{
    if (cold)
    {
        eng::Director::getInstance()->getTextureCache()->removeUnusedTextures();
        eng::SceneDocumentCache::getInstance()->clear();
    }
    glFinish();
    const SteadyClock::time_point start = SteadyClock::now();
    Window* window = make();
    if (!window)
    {
        return -1.0;
    }
    app.host().getRunningScene()->addChild(window, StartMenuLayer::kWindowZOrder);
    app.host().runFrames(1);
    glFinish();
    const double seconds = secondsSince(start);
    window->close();
    app.host().runFrames(1);
    return seconds;
}

EventPopWindow* makeEventWindow()
{
    return EventPopWindow::node(0);
}
EnergyPopWindow* makeEnergyWindow()
{
    return EnergyPopWindow::node(false);
}

void BM_OpenEventWindow(benchmark::State& state)
{
    const bool cold = state.range(0) == 0;
    OffscreenGL gl;
    if (!gl.renderer)
    {
        state.SkipWithError("no offscreen GLES 2 context");
        return;
    }
    benchsupport::StartedApp app(std::move(gl.renderer), "event-bench-device");
    if (app.ensureOneCar("newcar4") < 0 || !storeFreshEvent() ||
        !app.show(StartMenuLayer::scene(false, 0, "", false)))
    {
        state.SkipWithError("the hub with a stored event could not be set up");
        return;
    }
    double eventSeconds = 0.0;
    double energySeconds = 0.0;
    double frameSeconds = 0.0;
    for (auto _ : state)
    {
        const double event = openAndDraw(app, makeEventWindow, cold);
        if (event < 0.0 || NetEvent::getInstance()->getListener() != nullptr)
        {
            state.SkipWithError("the window could not be made, or it waited for the server");
            break;
        }
        state.SetIterationTime(event);
        eventSeconds += event;
        state.PauseTiming();
        energySeconds += openAndDraw(app, makeEnergyWindow, cold);
        glFinish();
        const SteadyClock::time_point start = SteadyClock::now();
        app.host().runFrames(1);
        glFinish();
        frameSeconds += secondsSince(start);
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    if (n > 0 && energySeconds > 0.0)
    {
        state.counters["event_ms"] = 1000.0 * eventSeconds / n;
        state.counters["energy_ms"] = 1000.0 * energySeconds / n;
        state.counters["event_per_energy"] = eventSeconds / energySeconds;
        state.counters["hub_frame_ms"] = 1000.0 * frameSeconds / n;
    }
    state.SetLabel(cold ? "first opening (caches dropped)" : "opened again");
}
BENCHMARK(BM_OpenEventWindow)
    ->DenseRange(0, 1)
    ->ArgName("warm")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace
