#pragma once

#include <SDL2/SDL.h>

class SdlWindow;

namespace eng
{
class TouchInput;
}

/// What the desktop programs (the game and sceneview) share of SDL's input: mouse buttons and
/// fingers become the game's touches, and an edit box takes its editing keys.
namespace PointerEvents
{
/// Touch ids of fingers are this plus their index; mouse buttons use their button number.
constexpr int kFingerBase = 2000;

/// Hands a mouse or finger event to `touches` in design points; false for any other event.
/// The mouse events SDL makes up from fingers are left out (the finger itself counts).
bool forward(const SDL_Event& event, const SdlWindow& window, eng::TouchInput& touches);

/// While an edit box takes text, backspace and return edit it and every other key is left
/// alone: true when an edit box is taking text (the key is then not the program's).
bool editText(SDL_Keycode key, bool down);
} // namespace PointerEvents
