// The menus, over the staged content (bin/Resources beside this program) and a save with one
// car, on the test host with the whole application started as the game starts it.
//
// BM_OpenScreen: one screen opened from the screen a player opens it from, loading included:
// the previous screen runs, the pictures and parsed scene files it does not use are dropped,
// then the clock runs from making the next screen to the end of its first drawn frame (GL
// renderer offscreen, finished with glFinish). The argument picks the step of kSteps.
// BM_HubFrame: one frame of the hub with every bar moving (energy below its cap, both jars
// filling), without a renderer: what the hub's own updates cost.
// BM_HubFrameDrawnGL: hub frames drawn by the GL renderer offscreen, each finished with
// glFinish (the frames before the first are finished first), with the draw calls and clears
// per frame.

#include "BenchSupport.h"
#include "core/Director.h"
#include "node/Scene.h"
#include "race/RaceGameNode.h"
#include "render/GLES2Renderer.h"
#include "render/TextureCache.h"
#include "save/DBHandler.h"
#include "scene/ChooseCarLayer.h"
#include "scene/ChooseMapLayer.h"
#include "scene/GarageDetailLayer.h"
#include "scene/GarageLayer.h"
#include "scene/StartMenuLayer.h"
#include "scenefile/SceneDocumentCache.h"
#include "world/GameNode.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using benchsupport::OffscreenGL;
using benchsupport::secondsSince;
using benchsupport::SteadyClock;

constexpr const char* kFirstCar = "newcar3";

/// The application started on the test host with a save of its own holding one car, its
/// energy below the cap and its jars filling.
class MenuApp : public benchsupport::StartedApp
{
public:
    explicit MenuApp(std::unique_ptr<eng::Renderer> renderer)
        : StartedApp(std::move(renderer), "menu-bench-device")
    {
        m_carId = ensureOneCar(kFirstCar);
        if (m_carId >= 0)
        {
            DBHandler* db = DBHandler::getInstance();
            Energy_DB energy = db->queryEnergy();
            energy.energy = 1;
            db->updateEnergy(energy);
        }
    }

    bool isReady() const { return m_carId >= 0; }
    int getCarId() const { return m_carId; }

private:
    int m_carId = -1;
};

/// One step a player takes between screens: where they come from and what they open.
struct Step
{
    const char* name;
    std::function<eng::Scene*(int carId)> from;
    std::function<eng::Scene*(int carId)> to;
};

eng::Scene* hub(int)
{
    return StartMenuLayer::scene(false, 0, "", false);
}
eng::Scene* mapChoice(int)
{
    return ChooseMapLayer::scene(false);
}
eng::Scene* garage(int)
{
    return GarageLayer::scene(0);
}

const std::vector<Step>& steps()
{
    static const std::vector<Step> s_steps = {
        {"hub from the map choice", mapChoice, hub},
        {"map choice from the hub", hub, mapChoice},
        {"car choice (one car) from the map choice", mapChoice,
         [](int) { return ChooseCarLayer::scene("challenge1"); }},
        {"car choice (three cars) from the map choice", mapChoice,
         [](int) { return ChooseCarLayer::scene("challenge5"); }},
        {"pre-race garage from the car choice", [](int) { return ChooseCarLayer::scene("challenge1"); },
         [](int id) { return GarageDetailLayer::scene({id}, "challenge1"); }},
        {"race from the pre-race garage", [](int id) { return GarageDetailLayer::scene({id}, "challenge1"); },
         [](int id) { return RaceGameNode::scene("challenge1", {id}); }},
        {"garage from the hub", hub, garage},
        {"car detail from the garage", garage, [](int id) { return GarageDetailLayer::scene({id}, ""); }},
        {"hub from the garage", garage, hub},
    };
    return s_steps;
}

void BM_OpenScreen(benchmark::State& state)
{
    const Step& step = steps()[static_cast<size_t>(state.range(0))];
    OffscreenGL gl;
    if (!gl.renderer)
    {
        state.SkipWithError("no offscreen GLES 2 context");
        return;
    }
    MenuApp app(std::move(gl.renderer));
    if (!app.isReady())
    {
        state.SkipWithError("the application did not start");
        return;
    }
    for (auto _ : state)
    {
        if (!app.show(step.from(app.getCarId())))
        {
            state.SkipWithError("the previous screen could not be made");
            break;
        }
        // Only what the previous screen holds stays loaded.
        eng::Director::getInstance()->getTextureCache()->removeUnusedTextures();
        eng::SceneDocumentCache::getInstance()->clear();
        const SteadyClock::time_point start = SteadyClock::now();
        eng::Scene* next = step.to(app.getCarId());
        if (!next)
        {
            state.SkipWithError("the screen could not be made");
            break;
        }
        eng::Director::getInstance()->replaceScene(next);
        app.host().runFrames(1);
        glFinish();
        state.SetIterationTime(secondsSince(start));
    }
    state.SetLabel(step.name);
}
BENCHMARK(BM_OpenScreen)
    ->DenseRange(0, 8)
    ->ArgName("step")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

void BM_HubFrame(benchmark::State& state)
{
    MenuApp app(nullptr);
    if (!app.isReady() || !app.show(hub(0)))
    {
        state.SkipWithError("the hub could not be shown");
        return;
    }
    for (auto _ : state)
    {
        app.host().runFrames(1);
    }
    state.SetLabel("no renderer");
}
BENCHMARK(BM_HubFrame)->Unit(benchmark::kMicrosecond);

void BM_HubFrameDrawnGL(benchmark::State& state)
{
    OffscreenGL gl;
    if (!gl.renderer)
    {
        state.SkipWithError("no offscreen GLES 2 context");
        return;
    }
    const eng::GLES2Renderer* renderer = gl.renderer.get();
    MenuApp app(std::move(gl.renderer));
    if (!app.isReady() || !app.show(hub(0)))
    {
        state.SkipWithError("the hub could not be shown");
        return;
    }
    // The frames drawn so far are done before the clock runs: the first timed frame pays for
    // its own drawing only.
    glFinish();
    double drawCalls = 0.0;
    double clears = 0.0;
    for (auto _ : state)
    {
        const SteadyClock::time_point start = SteadyClock::now();
        app.host().runFrames(1);
        glFinish();
        state.SetIterationTime(secondsSince(start));
        drawCalls += static_cast<double>(renderer->getLastFrameStats().drawCalls);
        clears += renderer->getLastFrameClears();
    }
    // One iteration is one frame: the counts are per frame.
    state.counters["drawCalls_per_frame"] = benchmark::Counter(drawCalls, benchmark::Counter::kAvgIterations);
    state.counters["clears_per_frame"] = benchmark::Counter(clears, benchmark::Counter::kAvgIterations);
    state.SetLabel(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}
BENCHMARK(BM_HubFrameDrawnGL)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
