/*
 * Turns SDL mouse and finger events into touchDown, touchMove and touchUp calls at points
 * converted by the director. Every pressed mouse button is a touch of its own, and kFingerBase
 * keeps finger ids clear of button numbers. editText() is a separate path for keys and acts only
 * while text input is active.
 */
#include "PointerEvents.h"

#include "SdlWindow.h"
#include "core/Director.h"
#include "core/TouchInput.h"
#include "node/EditBox.h"

namespace
{
eng::Vec2 toDesign(const SdlWindow& window, float x, float y)
{
    return eng::Director::getInstance()->convertToGL(window.toPixels(x, y));
}

void forwardFinger(const SDL_Event& event, eng::TouchInput& touches)
{
    eng::Director* director = eng::Director::getInstance();
    const eng::Size frame = director->getFrameSize();
    // SDL gives finger positions as fractions of the window, so 0.5 on a frame 1136 wide becomes
    // 568.
    const eng::Vec2 point =
        director->convertToGL(eng::Vec2(event.tfinger.x * frame.width, event.tfinger.y * frame.height));
    // SDL's finger id is 64 bits wide; the remainder keeps the touch id small, so finger 1003
    // becomes touch 2003.
    const int id = PointerEvents::kFingerBase + static_cast<int>(event.tfinger.fingerId % 1000);
    if (event.type == SDL_FINGERDOWN)
    {
        touches.touchDown(id, point);
    }
    else if (event.type == SDL_FINGERMOTION)
    {
        touches.touchMove(id, point);
    }
    else
    {
        touches.touchUp(id, point);
    }
}
} // namespace

bool PointerEvents::forward(const SDL_Event& event, const SdlWindow& window, eng::TouchInput& touches)
{
    switch (event.type)
    {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // A mouse event made from a finger is ignored but still reported as handled.
        if (event.button.which != SDL_TOUCH_MOUSEID)
        {
            const eng::Vec2 point = toDesign(window, event.button.x, event.button.y);
            if (event.type == SDL_MOUSEBUTTONDOWN)
            {
                touches.touchDown(event.button.button, point);
            }
            else
            {
                touches.touchUp(event.button.button, point);
            }
        }
        return true;
    case SDL_MOUSEMOTION:
        if (event.motion.which != SDL_TOUCH_MOUSEID)
        {
            // One motion event moves the touch of each button held; with none held, nothing moves.
            for (int button = SDL_BUTTON_LEFT; button <= SDL_BUTTON_X2; ++button)
            {
                if (event.motion.state & SDL_BUTTON(button))
                {
                    touches.touchMove(button, toDesign(window, event.motion.x, event.motion.y));
                }
            }
        }
        return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        forwardFinger(event, touches);
        return true;
    default:
        return false;
    }
}

bool PointerEvents::editText(SDL_Keycode key, bool down)
{
    eng::TextInput* input = eng::TextInput::getInstance();
    if (!input->isActive())
    {
        return false;
    }
    if (down && key == SDLK_BACKSPACE)
    {
        input->deleteBackward();
    }
    else if (down && (key == SDLK_RETURN || key == SDLK_KP_ENTER))
    {
        input->insertReturn();
    }
    // Other keys and all key releases are claimed too while text input is active.
    return true;
}
