/*
 * Looks SDL key, button and axis codes up in constant tables and passes the matches to press(),
 * which decides whether the host has to hear of a change. For Right and Left, m_holders keeps the
 * set of sources holding each key, and a command comes out only when that set turns from empty to
 * non-empty or back. Codes without a table row yield nothing.
 */
#include "HostInput.h"

#include <iterator>

using eng::HostKey;

namespace
{
template <class Code> struct Binding
{
    Code code;
    HostKey key;
};

constexpr Binding<SDL_Keycode> kKeyboard[] = {
    {SDLK_RIGHT, HostKey::Right},    {SDLK_d, HostKey::Right},        {SDLK_LEFT, HostKey::Left},
    {SDLK_a, HostKey::Left},         {SDLK_ESCAPE, HostKey::Back},    {SDLK_AC_BACK, HostKey::Back},
    {SDLK_F11, HostKey::FullScreen}, {SDLK_F12, HostKey::Screenshot},
};

constexpr Binding<int> kPadButtons[] = {
    {SDL_CONTROLLER_BUTTON_B, HostKey::Back},
    {SDL_CONTROLLER_BUTTON_START, HostKey::Back},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, HostKey::Right},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, HostKey::Left},
};

constexpr Binding<int> kPadTriggers[] = {
    {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, HostKey::Right},
    {SDL_CONTROLLER_AXIS_TRIGGERLEFT, HostKey::Left},
};

// The array's length is deduced, so a table can grow without a count to update. The first matching
// row wins.
template <class Code, size_t N> std::optional<HostKey> lookUp(const Binding<Code> (&table)[N], Code code)
{
    for (const Binding<Code>& binding : table)
    {
        if (binding.code == code)
        {
            return binding.key;
        }
    }
    return std::nullopt;
}
} // namespace

std::optional<HostCommand> HostInput::keyboard(SDL_Keycode key, bool down)
{
    const std::optional<HostKey> hostKey = lookUp(kKeyboard, key);
    return hostKey ? press(*hostKey, {SourceKind::Keyboard, 0, key}, down) : std::nullopt;
}

std::optional<HostCommand> HostInput::controllerButton(SDL_JoystickID pad, uint8_t button, bool down)
{
    // The cast is needed: lookUp deduces Code from both arguments, and a uint8_t would clash with
    // the int table.
    const std::optional<HostKey> hostKey = lookUp(kPadButtons, static_cast<int>(button));
    return hostKey ? press(*hostKey, {SourceKind::PadButton, pad, button}, down) : std::nullopt;
}

std::optional<HostCommand> HostInput::controllerAxis(SDL_JoystickID pad, uint8_t axis, int16_t value)
{
    const std::optional<HostKey> hostKey = lookUp(kPadTriggers, static_cast<int>(axis));
    if (!hostKey)
    {
        return std::nullopt;
    }
    const Source source{SourceKind::PadAxis, pad, axis};
    const bool held = m_holders[*hostKey].count(source) != 0;
    // Between the two marks the trigger keeps what it was.
    if (!held && value >= kTriggerPress)
    {
        return press(*hostKey, source, true);
    }
    // With the marks at 16384 and 8192, the values 17000, 12000 and 8000 give a press, nothing,
    // then a release.
    if (held && value < kTriggerRelease)
    {
        return press(*hostKey, source, false);
    }
    return std::nullopt;
}

std::optional<HostCommand> HostInput::script(HostKey key, bool down)
{
    return press(key, {SourceKind::Script, 0, static_cast<int>(key)}, down);
}

std::vector<HostCommand> HostInput::controllerRemoved(SDL_JoystickID pad)
{
    std::vector<HostCommand> releases;
    for (auto& [key, holders] : m_holders)
    {
        // Only a key that this removal frees is reported; one that was already up must not get a
        // second release.
        const bool wasHeld = !holders.empty();
        for (auto it = holders.begin(); it != holders.end();)
        {
            const SourceKind kind = std::get<0>(*it);
            const bool fromPad =
                (kind == SourceKind::PadButton || kind == SourceKind::PadAxis) && std::get<1>(*it) == pad;
            it = fromPad ? holders.erase(it) : std::next(it);
        }
        if (wasHeld && holders.empty())
        {
            releases.push_back({key, false});
        }
    }
    return releases;
}

void HostInput::releaseAll()
{
    m_holders.clear();
}

std::optional<HostCommand> HostInput::press(HostKey key, const Source& source, bool down)
{
    // Keys other than Right and Left are not stored, so each press yields a command and a release
    // yields none.
    if (!isHeld(key))
    {
        return down ? std::optional<HostCommand>(HostCommand{key, true}) : std::nullopt;
    }
    std::set<Source>& holders = m_holders[key];
    const bool wasHeld = !holders.empty();
    if (down)
    {
        holders.insert(source);
    }
    else
    {
        holders.erase(source);
    }
    const bool isHeldNow = !holders.empty();
    // With D and the right arrow both down, letting go of D leaves one holder and returns nothing;
    // letting go of the arrow then returns the release.
    return wasHeld != isHeldNow ? std::optional<HostCommand>(HostCommand{key, isHeldNow}) : std::nullopt;
}
