#pragma once

#include "base/Geometry.h"

#include <optional>
#include <string>
#include <string_view>

namespace eng
{

/// The keys a host stands in for: the device's back and menu keys, the two screen sides a
/// finger holds to drive, and the desktop's full-screen and screenshot keys.
enum class HostKey
{
    Back,
    Menu,
    Right,
    Left,
    FullScreen,
    Screenshot,
};

/// Where a held side key touches the screen, in parts of the visible width (at mid height).
constexpr float kRightSideX = 0.85f;
constexpr float kLeftSideX = 0.15f;

/// The key a script names ("back", "right", "left", "menu", "f11", "f12"), or nothing.
std::optional<HostKey> hostKeyByName(std::string_view name);

/// What a script runner drives: the running game on the desktop or on the test host.
class ScriptHost
{
public:
    virtual ~ScriptHost() = default;

    /// Runs one frame and gives the game time it lasted (0 while the game is paused in the
    /// background), or nothing once the host has stopped (window closed, frame budget spent).
    virtual std::optional<float> runScriptFrame() = 0;
    /// A finger on the design area.
    virtual void scriptTouchDown(int id, const Vec2& point) = 0;
    virtual void scriptTouchMove(int id, const Vec2& point) = 0;
    virtual void scriptTouchUp(int id, const Vec2& point) = 0;
    /// Presses or releases a key as the keyboard would; false when this host has no such key.
    virtual bool scriptKey(HostKey key, bool down) = 0;
    /// Saves the frame drawn last as a PNG file; false when it cannot.
    virtual bool saveScriptScreenshot(const std::string& path) = 0;
    /// One line (JSON) telling the game's state, for the `print` step.
    virtual std::string describeState() = 0;
};

} // namespace eng
