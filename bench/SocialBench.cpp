// The friend picker over the hub, with the whole application started as the game starts it and
// a social network that lists N friends at once (the argument: 10, 100 or 500, the most a list
// asks for), drawn by the GL renderer offscreen.
//
// BM_PickerOpen: from making the picker to the end of the first frame drawn with its list (the
// list's answer comes a frame after the request), finished with glFinish.
// BM_PickerFrameDrawnGL: frames of the open picker, each finished with glFinish, with the draw
// calls per frame: the list lies in a scroll view that clips, so most entries are off the view.

#include "BenchSupport.h"
#include "net/SocialPlugin.h"
#include "render/GLES2Renderer.h"
#include "scene/AskFriendPopWindow.h"
#include "scene/StartMenuLayer.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

using benchsupport::OffscreenGL;
using benchsupport::secondsSince;
using benchsupport::SteadyClock;

/// Lists its friends at once; nothing else.
class ListingNetwork : public SocialPlugin
{
public:
    explicit ListingNetwork(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const std::string name = "Friend " + std::to_string(i);
            m_friends.push_back({name, name, true});
        }
    }
    bool isLoggedIn() const override { return true; }
    void login() override { deliverSession(SocialCode::kLoggedIn); }
    void requestFriendList(int, int) override { deliverFriends(SocialCode::kFriendsListed, m_friends); }
    void sendRequest(int, const std::string&, const std::vector<std::string>&,
                     const std::map<std::string, std::string>&) override
    {
        deliverSent(SocialCode::kRequestNotSent, {});
    }
    void checkIncomingRequests() override { deliverIncoming(SocialCode::kIncomingNothing); }

private:
    std::vector<SocialFriend> m_friends;
};

/// The application on its hub with the listing network; the renderer for the counts.
struct PickerApp
{
    explicit PickerApp(int friends, OffscreenGL& gl)
        : renderer(gl.renderer.get()), app(std::move(gl.renderer), "social-bench-device")
    {
        SocialService::getInstance()->setPlugin(std::make_unique<ListingNetwork>(friends));
        ready = app.ensureOneCar("newcar3") >= 0 && app.show(StartMenuLayer::scene(false, 0, "", false));
    }
    ~PickerApp() { SocialService::destroyInstance(); }

    /// The picker opened on the hub and its list shown.
    AskFriendPopWindow* open()
    {
        StartMenuLayer* hub = benchsupport::findOf<StartMenuLayer>(app.host());
        AskFriendPopWindow* picker = hub ? AskFriendPopWindow::node(false) : nullptr;
        if (picker)
        {
            hub->addChild(picker, StartMenuLayer::kWindowZOrder);
            app.host().runFrames(2);
        }
        return picker;
    }

    const eng::GLES2Renderer* renderer;
    benchsupport::StartedApp app;
    bool ready = false;
};

void BM_PickerOpen(benchmark::State& state)
{
    OffscreenGL gl;
    if (!gl.renderer)
    {
        state.SkipWithError("no offscreen GLES 2 context");
        return;
    }
    PickerApp picker(static_cast<int>(state.range(0)), gl);
    if (!picker.ready)
    {
        state.SkipWithError("the hub could not be shown");
        return;
    }
    glFinish();
    for (auto _ : state)
    {
        const SteadyClock::time_point start = SteadyClock::now();
        AskFriendPopWindow* window = picker.open();
        glFinish();
        state.SetIterationTime(secondsSince(start));
        if (!window || window->getListedCount() != state.range(0))
        {
            state.SkipWithError("the list did not come");
            return;
        }
        window->removeFromParent();
        picker.app.host().runFrames(1);
        glFinish();
    }
}
BENCHMARK(BM_PickerOpen)->Arg(10)->Arg(100)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PickerFrameDrawnGL(benchmark::State& state)
{
    OffscreenGL gl;
    if (!gl.renderer)
    {
        state.SkipWithError("no offscreen GLES 2 context");
        return;
    }
    PickerApp picker(static_cast<int>(state.range(0)), gl);
    if (!picker.ready || !picker.open())
    {
        state.SkipWithError("the picker could not be shown");
        return;
    }
    glFinish();
    double drawCalls = 0.0;
    for (auto _ : state)
    {
        const SteadyClock::time_point start = SteadyClock::now();
        picker.app.host().runFrames(1);
        glFinish();
        state.SetIterationTime(secondsSince(start));
        drawCalls += static_cast<double>(picker.renderer->getLastFrameStats().drawCalls);
    }
    state.counters["drawCalls_per_frame"] = benchmark::Counter(drawCalls, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PickerFrameDrawnGL)->Arg(10)->Arg(100)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
