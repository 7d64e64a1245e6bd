#pragma once

#include "base/Geometry.h"
#include "core/TouchInput.h"
#include "node/Node.h"
#include "testing/ScriptHost.h"

#include <functional>
#include <string>
#include <vector>

namespace eng
{

class Scene;

/// Runs the engine without a window: a fresh director on the null renderer, silent audio, a
/// fixed frame time, a frozen wall clock that moves by the frame time every frame, and a
/// writable directory of its own (removed afterwards) so no test touches the user's files. Tests drive
/// whole screens through it: run frames, touch points, find nodes, or play a script on it
/// (eng::ScriptRunner): the back and menu keys go to the keypad dispatcher, right and left
/// hold a touch on that side; screenshots fail (nothing is drawn).
class TestHost : public ScriptHost
{
public:
    static constexpr float kFrameTime = 1.0f / 60.0f;
    /// 2026-01-01 00:00 UTC, where the test clock starts.
    static constexpr int64_t kStartSeconds = 1767225600;

    explicit TestHost(const Size& frame = Size(1136.0f, 640.0f), const Size& design = Size(1136.0f, 640.0f));
    ~TestHost() override;
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    /// Runs `scene` (it enters on the next frame, which this runs).
    void runScene(Scene* scene);
    /// Runs `count` frames of `kFrameTime` (the clock moves along).
    void runFrames(int count);
    /// Runs frames until `seconds` of game time have passed.
    void runFor(float seconds);

    /// A whole tap (down and up) at a point of the design area.
    void tap(const Vec2& point);
    void touchDown(int id, const Vec2& point) { m_touches.touchDown(id, point); }
    void touchMove(int id, const Vec2& point) { m_touches.touchMove(id, point); }
    void touchUp(int id, const Vec2& point) { m_touches.touchUp(id, point); }

    Scene* getRunningScene() const;
    /// The host's writable directory (ends in "/").
    const std::string& getWritablePath() const { return m_writablePath; }
    /// The first node with this name in the running scene, depth first.
    Node* findNodeByName(const std::string& name) const;
    /// Every node of class T (or derived) in the running scene, depth first.
    /// What `describeState` answers (the game's status line); by default the class of the
    /// running scene's first child.
    void setStateDescriber(std::function<std::string()> describer) { m_describeState = std::move(describer); }

    std::optional<float> runScriptFrame() override;
    void scriptTouchDown(int id, const Vec2& point) override { touchDown(id, point); }
    void scriptTouchMove(int id, const Vec2& point) override { touchMove(id, point); }
    void scriptTouchUp(int id, const Vec2& point) override { touchUp(id, point); }
    bool scriptKey(HostKey key, bool down) override;
    bool saveScriptScreenshot(const std::string& path) override;
    std::string describeState() override;

    template <class T>
    std::vector<T*> findNodesOfClass() const
    {
        std::vector<T*> found;
        if (Node* root = sceneRoot())
        {
            root->walk([&](Node* node) {
                if (T* match = dynamic_cast<T*>(node))
                {
                    found.push_back(match);
                }
            });
        }
        return found;
    }

private:
    Node* sceneRoot() const;

    TouchInput m_touches;
    std::function<std::string()> m_describeState;
    std::string m_writablePath;
    std::string m_previousWritablePath;
};

} // namespace eng
