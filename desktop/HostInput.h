#pragma once

#include "testing/ScriptHost.h"

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_keycode.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

/// A host key going down or up.
struct HostCommand
{
    eng::HostKey key;
    bool down;
    bool operator==(const HostCommand&) const = default;
};

/// Turns the desktop's keyboard and game controllers (and a script's keys) into host keys.
///
/// Right and Left are held keys (a finger held on that side): they go down when the first
/// of their sources (keys, shoulder buttons, triggers, the script) is pressed and up when
/// the last is let go, so two sources never lift each other's finger. The other keys act
/// when pressed. A trigger presses at `kTriggerPress` of its travel and lets go only below
/// `kTriggerRelease`, so a foot resting near one point does not chatter the pedal.
class HostInput
{
public:
    static constexpr int kTriggerPress = 16384;  ///< half of SDL's 0..32767
    static constexpr int kTriggerRelease = 8192; ///< a quarter

    std::optional<HostCommand> keyboard(SDL_Keycode key, bool down);
    std::optional<HostCommand> controllerButton(SDL_JoystickID pad, uint8_t button, bool down);
    std::optional<HostCommand> controllerAxis(SDL_JoystickID pad, uint8_t axis, int16_t value);
    std::optional<HostCommand> script(eng::HostKey key, bool down);
    /// A controller went away: the releases of what it held.
    std::vector<HostCommand> controllerRemoved(SDL_JoystickID pad);
    /// Forgets every held source (the host has lifted their fingers already).
    void releaseAll();

    static bool isHeld(eng::HostKey key) { return key == eng::HostKey::Right || key == eng::HostKey::Left; }

private:
    enum class SourceKind
    {
        Keyboard,
        PadButton,
        PadAxis,
        Script,
    };
    /// What holds a key: its kind, the device (a pad's instance id) and the key, button or axis.
    using Source = std::tuple<SourceKind, int64_t, int>;

    std::optional<HostCommand> press(eng::HostKey key, const Source& source, bool down);

    std::map<eng::HostKey, std::set<Source>> m_holders;
};
