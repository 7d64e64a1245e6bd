// The shop list, over the staged content (bin/Resources beside this program) and a save with
// one car at level 1, on the test host with the whole application started as the game starts
// it. The list then holds every car the shop sells but one, most of them locked.
//
// BM_ShopFrame: one frame of the shop list without a renderer: what its own updates cost
// (the scroll view, the idling cars of the booths in view and out of it).
// BM_ShopFrameDrawnGL: shop list frames drawn by the GL renderer offscreen, with the frame's
// draw calls; the argument is how far the strip is scrolled, in booths.

#include "BenchSupport.h"
#include "BuildSettings.h"
#include "app/AppDelegate.h"
#include "base/Log.h"
#include "core/Director.h"
#include "data/Cache.h"
#include "node/Scene.h"
#include "platform/FileUtils.h"
#include "platform/PlatformCalls.h"
#include "render/GLES2Renderer.h"
#include "save/DBHandler.h"
#include "scene/ScrollView.h"
#include "scene/ShopBoothNode.h"
#include "scene/ShopLayer.h"
#include "testing/TestHost.h"

#include "SdlWindow.h"
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace
{

using SteadyClock = std::chrono::steady_clock;

/// Frames a start takes to reach the hub (the splash waits 0.05 s).
constexpr int kFramesToMenu = 5;

/// The application on the test host with a save of its own holding one car, showing the shop.
class ShopApp
{
public:
    explicit ShopApp(std::unique_ptr<eng::Renderer> renderer)
    {
        eng::setLogToStderr(false);
        eng::FileUtils* files = eng::FileUtils::getInstance();
        m_savedSearchPaths = files->getSearchPaths();
        files->setSearchPaths({(benchsupport::programDir() / "Resources").string()});
        eng::PlatformCalls::getInstance()->registerStaticMethod(
            BuildSettings::kPlatformClass, "androidId", "()Ljava/lang/String;",
            [](const eng::PlatformArgs&) -> eng::PlatformValue { return std::string("shop-bench-device"); });
        eng::Director::getInstance()->setRenderer(std::move(renderer));
        m_app = std::make_unique<AppDelegate>();
        m_app->applicationDidFinishLaunching();
        m_host.runFrames(kFramesToMenu);
        DBHandler* db = DBHandler::getInstance();
        if (db->getCarMap().empty())
        {
            CarInfo_DB car = DBHandler::newCarAtMinimum("newcar3");
            db->updateCar(car);
            Cache::getInstance()->addOwnedCarBooths(car.id);
        }
        eng::Director::getInstance()->replaceScene(ShopLayer::scene(true, ""));
        m_host.runFrames(3);
        m_shop = m_host.findNodesOfClass<ShopLayer>().empty() ? nullptr : m_host.findNodesOfClass<ShopLayer>().front();
    }

    ~ShopApp()
    {
        m_host.runScene(eng::Scene::create());
        m_host.runFrames(1);
        m_app.reset();
        eng::FileUtils::getInstance()->setSearchPaths(m_savedSearchPaths);
        eng::setLogToStderr(true);
    }

    ShopApp(const ShopApp&) = delete;
    ShopApp& operator=(const ShopApp&) = delete;

    ShopLayer* shop() const { return m_shop; }
    eng::TestHost& host() { return m_host; }

    /// Scrolls the strip `booths` booths to the left of its start.
    void scrollBy(int booths)
    {
        if (m_shop && !m_shop->getBooths().empty())
        {
            const float width = m_shop->getBooths().front()->getContentSize().width;
            m_shop->getScrollView()->setContentOffset(eng::Vec2(-width * static_cast<float>(booths), 0.0f), false);
            m_host.runFrames(2);
        }
    }

private:
    eng::TestHost m_host;
    std::unique_ptr<AppDelegate> m_app;
    std::vector<std::string> m_savedSearchPaths;
    ShopLayer* m_shop = nullptr;
};

double secondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

struct OffscreenGL
{
    OffscreenGL()
    {
        if (window.open(1136, 640, true))
        {
            renderer = eng::GLES2Renderer::create();
        }
    }
    SdlWindow window;
    std::unique_ptr<eng::GLES2Renderer> renderer;
};

void BM_ShopFrame(benchmark::State& state)
{
    ShopApp app(nullptr);
    if (!app.shop())
    {
        state.SkipWithError("the shop could not be shown");
        return;
    }
    for (auto _ : state)
    {
        app.host().runFrames(1);
    }
    state.counters["booths"] = static_cast<double>(app.shop()->getBooths().size());
    state.SetLabel("no renderer");
}
BENCHMARK(BM_ShopFrame)->Unit(benchmark::kMicrosecond);

void BM_ShopFrameDrawnGL(benchmark::State& state)
{
    OffscreenGL gl;
    if (!gl.renderer)
    {
        state.SkipWithError("no offscreen GLES 2 context");
        return;
    }
    const eng::Renderer* renderer = gl.renderer.get();
    ShopApp app(std::move(gl.renderer));
    if (!app.shop())
    {
        state.SkipWithError("the shop could not be shown");
        return;
    }
    app.scrollBy(static_cast<int>(state.range(0)));
    double drawCalls = 0.0;
    for (auto _ : state)
    {
        const SteadyClock::time_point start = SteadyClock::now();
        app.host().runFrames(1);
        glFinish();
        state.SetIterationTime(secondsSince(start));
        drawCalls += static_cast<double>(renderer->getLastFrameStats().drawCalls);
    }
    state.counters["drawCalls"] = benchmark::Counter(drawCalls, benchmark::Counter::kAvgIterations);
    state.SetLabel(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}
BENCHMARK(BM_ShopFrameDrawnGL)->Arg(0)->Arg(4)->Arg(10)->ArgName("scrolledBooths")->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
