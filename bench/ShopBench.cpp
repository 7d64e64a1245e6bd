// The shop list, over the staged content (bin/Resources beside this program) and a save with
// one car at level 1, on the test host with the whole application started as the game starts
// it. The list then holds every car the shop sells but one, most of them locked.
//
// BM_ShopFrame: one frame of the shop list without a renderer: what its own updates cost
// (the scroll view, the idling cars of the booths in view and out of it).
// BM_ShopFrameDrawnGL: shop list frames drawn by the GL renderer offscreen, with the frame's
// draw calls; the argument is how far the strip is scrolled, in booths.

#include "BenchSupport.h"
#include "render/GLES2Renderer.h"
#include "scene/ScrollView.h"
#include "scene/ShopBoothNode.h"
#include "scene/ShopLayer.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using benchsupport::OffscreenGL;
using benchsupport::secondsSince;
using benchsupport::SteadyClock;

/// The application on the test host with a save of its own holding one car, showing the shop.
class ShopApp : public benchsupport::StartedApp
{
public:
    explicit ShopApp(std::unique_ptr<eng::Renderer> renderer)
        : StartedApp(std::move(renderer), "shop-bench-device")
    {
        ensureOneCar("newcar3");
        show(ShopLayer::scene(true, ""));
        m_shop = benchsupport::findOf<ShopLayer>(host());
    }

    ShopLayer* shop() const { return m_shop; }

    /// Scrolls the strip `booths` booths to the left of its start.
    void scrollBy(int booths)
    {
        if (m_shop && !m_shop->getBooths().empty())
        {
            const float width = m_shop->getBooths().front()->getContentSize().width;
            m_shop->getScrollView()->setContentOffset(eng::Vec2(-width * static_cast<float>(booths), 0.0f), false);
            host().runFrames(2);
        }
    }

private:
    ShopLayer* m_shop = nullptr;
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
