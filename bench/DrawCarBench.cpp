// The car draw's effect over the garage list, over the staged content (bin/Resources beside
// this program) and a save of its own, on the test host. The draw is played again and again:
// the offer is opened and confirmed, the effect runs to its end (the car is drawn and saved
// at its high point), and the drawn car is sold back between two plays, outside the clock.
//
// BM_DrawEffectFrame: frames without a renderer, taken in turns with frames of the garage list
// alone (the same screen, nothing open): `effect_us` is the mean frame during the effect and
// `effect_max_us` its slowest, leaving out the frame of the draw point (`draw_frame_us`),
// which writes the payment and the car to the save; `garage_us` is the plain frame and
// `effect_per_garage` the ratio of the two means.
// BM_DrawEffectFrameDrawnGL: effect frames drawn by the GL renderer offscreen, with the
// frame's draw calls (mean and largest over the effect) beside those of the screen alone
// (`screen_drawCalls`); bare:0 over the garage list, bare:1 over a bare screen, so the
// draw's windows and effect count alone.
// BM_DrawSave: what the draw point writes, side by side: together:0 only the payment (the
// player row alone, the car left for later), together:1 the payment and the drawn car in one
// transaction, as the draw saves them; the car is taken back outside the clock.

#include "BenchSupport.h"
#include "core/Director.h"
#include "data/Cache.h"
#include "data/GameDataLoader.h"
#include "data/LocalLoader.h"
#include "data/MapInfoLoader.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "node/Scene.h"
#include "render/GLES2Renderer.h"
#include "save/CarDraw.h"
#include "save/DBHandler.h"
#include "scene/BasicLayer.h"
#include "scene/DrawCarDetailPopWindow.h"
#include "scene/DrawCarEffectLayer.h"
#include "scene/DrawCarPopWindow.h"
#include "scene/GarageLayer.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{

using benchsupport::findOf;
using benchsupport::OffscreenGL;
using benchsupport::secondsSince;
using benchsupport::SteadyClock;

/// Where the draw is opened: the garage list as a player opens it, or a bare screen with the
/// coin and gem totals, which shows what the draw's windows and effect draw by themselves.
enum class Under
{
    Garage,
    BareScreen
};

/// A screen of a save with one car and gems for the draws, on the test host.
class DrawCarApp
{
public:
    DrawCarApp(std::unique_ptr<eng::Renderer> renderer, Under under) : m_scratch("drawcar-bench")
    {
        eng::Director::getInstance()->setRenderer(std::move(renderer));
        LocalLoader::getInstance()->init();
        m_ready = GameDataLoader::getInstance()->init() && MapInfoLoader::getInstance()->init() &&
                  RoleUpgradeInfoLoader::getInstance()->init() && CarDraw::hasDrawableCar() &&
                  DBHandler::getInstance()->initWithFile((m_scratch.path / "data.db").string(), "bench");
        if (!m_ready)
        {
            return;
        }
        CarInfo_DB car = DBHandler::newCarAtMinimum("newcar3");
        m_ready = DBHandler::getInstance()->updateCar(car);
        Cache::getInstance()->init();
        eng::Scene* scene = nullptr;
        if (under == Under::Garage)
        {
            scene = GarageLayer::scene(0);
        }
        else if ((scene = eng::Scene::create()))
        {
            scene->addChild(eng::createAutoreleased<BasicLayer>());
        }
        m_ready = m_ready && scene;
        if (m_ready)
        {
            m_host.runScene(scene);
            m_host.runFrames(3);
            m_screen = findOf<BasicLayer>(m_host);
            m_ready = m_screen != nullptr;
        }
    }

    ~DrawCarApp()
    {
        m_host.runScene(eng::Scene::create());
        m_host.runFrames(1);
        Cache::getInstance()->clear();
        DBHandler::getInstance()->close();
        eng::Director::getInstance()->setRenderer(nullptr);
    }

    DrawCarApp(const DrawCarApp&) = delete;
    DrawCarApp& operator=(const DrawCarApp&) = delete;

    bool isReady() const { return m_ready; }
    eng::TestHost& host() { return m_host; }

    bool effectPlays() const { return findOf<DrawCarEffectLayer>(m_host) != nullptr; }
    /// The drawn car's window is open: the draw has been made.
    bool isDrawn() const { return findOf<DrawCarDetailPopWindow>(m_host) != nullptr; }

    /// Takes back the car drawn last (sold for nothing), then opens and confirms a new offer
    /// with the gems for it; false when the effect did not start.
    bool startDraw()
    {
        if (DrawCarDetailPopWindow* result = findOf<DrawCarDetailPopWindow>(m_host))
        {
            CarDraw::sellDrawnCar(result->getCarId(), 0);
            result->removeFromParentAndCleanup(true);
        }
        DBHandler* db = DBHandler::getInstance();
        UserInfo_DB user = db->getUserInfo();
        user.gem = CarDraw::kCost;
        db->updateUser(user);
        DrawCarPopWindow* offer = DrawCarPopWindow::node();
        if (!offer)
        {
            return false;
        }
        m_screen->addChild(offer, GarageLayer::kWindowZOrder);
        m_host.runFrames(1);
        offer->onConfirmBtnClicked(nullptr);
        return effectPlays();
    }
    /// Closes what the draw left, so the list shows alone.
    void closeWindows()
    {
        if (DrawCarDetailPopWindow* result = findOf<DrawCarDetailPopWindow>(m_host))
        {
            CarDraw::sellDrawnCar(result->getCarId(), 0);
            result->removeFromParentAndCleanup(true);
        }
    }

private:
    benchsupport::ScratchDir m_scratch;
    eng::TestHost m_host;
    benchsupport::StagedContent m_content;
    BasicLayer* m_screen = nullptr;
    bool m_ready = false;
};

/// Sums of frame times or draw calls, with the largest.
struct Tally
{
    void add(double value)
    {
        sum += value;
        largest = std::max(largest, value);
        ++count;
    }
    double mean() const { return count ? sum / count : 0.0; }
    double sum = 0.0;
    double largest = 0.0;
    int count = 0;
};

void BM_DrawEffectFrame(benchmark::State& state)
{
    DrawCarApp app(nullptr, Under::Garage);
    if (!app.isReady())
    {
        state.SkipWithError("the garage with the car draw could not be set up");
        return;
    }
    Tally effect;
    Tally drawFrame;
    Tally garage;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (!app.effectPlays() && !app.startDraw())
        {
            state.SkipWithError("the draw's effect did not start");
            break;
        }
        const bool drawn = app.isDrawn();
        state.ResumeTiming();
        const SteadyClock::time_point start = SteadyClock::now();
        app.host().runFrames(1);
        const double us = secondsSince(start) * 1e6;
        (drawn == app.isDrawn() ? effect : drawFrame).add(us);
        if (!app.effectPlays())
        {
            // The list alone for as many frames, in turn with the effect.
            state.PauseTiming();
            app.closeWindows();
            for (int frame = 0; frame < effect.count + drawFrame.count - garage.count; ++frame)
            {
                const SteadyClock::time_point plain = SteadyClock::now();
                app.host().runFrames(1);
                garage.add(secondsSince(plain) * 1e6);
            }
            state.ResumeTiming();
        }
    }
    state.counters["effect_us"] = effect.mean();
    state.counters["effect_max_us"] = effect.largest;
    state.counters["draw_frame_us"] = drawFrame.mean();
    state.counters["garage_us"] = garage.mean();
    state.counters["effect_per_garage"] = garage.mean() > 0.0 ? effect.mean() / garage.mean() : 0.0;
    state.SetLabel("no renderer");
}
BENCHMARK(BM_DrawEffectFrame)->Unit(benchmark::kMicrosecond)->Iterations(1400);

void BM_DrawEffectFrameDrawnGL(benchmark::State& state)
{
    OffscreenGL gl;
    if (!gl.renderer)
    {
        state.SkipWithError("no offscreen GLES 2 context");
        return;
    }
    const eng::Renderer* renderer = gl.renderer.get();
    const Under under = state.range(0) == 0 ? Under::Garage : Under::BareScreen;
    DrawCarApp app(std::move(gl.renderer), under);
    if (!app.isReady())
    {
        state.SkipWithError("the garage with the car draw could not be set up");
        return;
    }
    Tally calls;
    Tally garageCalls;
    for (auto _ : state)
    {
        if (!app.effectPlays() && !app.startDraw())
        {
            state.SkipWithError("the draw's effect did not start");
            break;
        }
        const SteadyClock::time_point start = SteadyClock::now();
        app.host().runFrames(1);
        glFinish();
        state.SetIterationTime(secondsSince(start));
        calls.add(static_cast<double>(renderer->getLastFrameStats().drawCalls));
        if (!app.effectPlays())
        {
            app.closeWindows();
            app.host().runFrames(1);
            garageCalls.add(static_cast<double>(renderer->getLastFrameStats().drawCalls));
        }
    }
    state.counters["drawCalls"] = calls.mean();
    state.counters["drawCalls_max"] = calls.largest;
    state.counters["screen_drawCalls"] = garageCalls.mean();
    state.SetLabel(std::string(under == Under::Garage ? "over the garage list, " : "over a bare screen, ") +
                   reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}
BENCHMARK(BM_DrawEffectFrameDrawnGL)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("bare")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(400);

void BM_DrawSave(benchmark::State& state)
{
    DrawCarApp app(nullptr, Under::BareScreen);
    if (!app.isReady())
    {
        state.SkipWithError("the save could not be set up");
        return;
    }
    DBHandler* db = DBHandler::getInstance();
    const bool together = state.range(0) == 1;
    for (auto _ : state)
    {
        state.PauseTiming();
        UserInfo_DB user = db->getUserInfo();
        user.gem = CarDraw::kCost;
        db->updateUser(user);
        state.ResumeTiming();
        if (together)
        {
            const int id = CarDraw::payAndSaveDrawnCar("drawcar_3_19");
            state.PauseTiming();
            CarDraw::sellDrawnCar(id, 0);
            state.ResumeTiming();
        }
        else
        {
            user.gem -= CarDraw::kCost;
            db->updateUser(user);
        }
    }
}
BENCHMARK(BM_DrawSave)->Arg(0)->Arg(1)->ArgName("together")->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace
