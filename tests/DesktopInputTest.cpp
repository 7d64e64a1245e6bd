// The desktop's input mapping: keys and game controllers to host keys, and window points to
// design points at any window size.

#include "HostInput.h"
#include "PointerEvents.h"
#include "SdlWindow.h"
#include "core/Director.h"
#include "core/TouchInput.h"
#include "testing/TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace
{

using eng::HostKey;

// Checks the desktop input path in three stages, with hand-made events and no open window.
// HostInput takes keys, pad buttons and trigger positions and returns a command only when a host
// key really goes down or up, so its answers depend on what is already held. Pointer positions go
// from window points to pixels and then, through the director's frame size, to design points with
// the origin at the bottom left. PointerEvents uses that path to turn mouse and finger events into
// touches, and reports whether it took the event. The helper here spells out a command, or
// "nothing", for failure messages.
std::string describe(const std::optional<HostCommand>& command)
{
    return command ? std::to_string(static_cast<int>(command->key)) + (command->down ? " down" : " up")
                   : "nothing";
}

TEST(HostInput, KeysAndPadButtonsMapToHostKeys)
{
    struct Case
    {
        const char* what;
        // A plain function pointer, so the lambdas in the table can't capture anything.
        std::optional<HostCommand> (*press)(HostInput&);
        std::optional<HostCommand> expected;
    };
    // Being constexpr and passed by value, it can be used inside those lambdas without a capture.
    constexpr SDL_JoystickID kPad = 3;
    // Escape let go gives nothing because it was never pressed. Pad A, the stick and Q have no
    // host key, so even a full press or deflection is ignored.
    const Case cases[] = {
        {"Escape", [](HostInput& in) { return in.keyboard(SDLK_ESCAPE, true); },
         HostCommand{HostKey::Back, true}},
        {"F11", [](HostInput& in) { return in.keyboard(SDLK_F11, true); },
         HostCommand{HostKey::FullScreen, true}},
        {"F12", [](HostInput& in) { return in.keyboard(SDLK_F12, true); },
         HostCommand{HostKey::Screenshot, true}},
        {"D", [](HostInput& in) { return in.keyboard(SDLK_d, true); }, HostCommand{HostKey::Right, true}},
        {"A", [](HostInput& in) { return in.keyboard(SDLK_a, true); }, HostCommand{HostKey::Left, true}},
        {"Escape let go", [](HostInput& in) { return in.keyboard(SDLK_ESCAPE, false); }, std::nullopt},
        {"Q", [](HostInput& in) { return in.keyboard(SDLK_q, true); }, std::nullopt},
        {"pad B", [](HostInput& in) { return in.controllerButton(kPad, SDL_CONTROLLER_BUTTON_B, true); },
         HostCommand{HostKey::Back, true}},
        {"pad Start",
         [](HostInput& in) { return in.controllerButton(kPad, SDL_CONTROLLER_BUTTON_START, true); },
         HostCommand{HostKey::Back, true}},
        {"pad right shoulder",
         [](HostInput& in) { return in.controllerButton(kPad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true); },
         HostCommand{HostKey::Right, true}},
        {"pad left shoulder",
         [](HostInput& in) { return in.controllerButton(kPad, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true); },
         HostCommand{HostKey::Left, true}},
        {"pad A", [](HostInput& in) { return in.controllerButton(kPad, SDL_CONTROLLER_BUTTON_A, true); },
         std::nullopt},
        {"pad right trigger",
         [](HostInput& in) { return in.controllerAxis(kPad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767); },
         HostCommand{HostKey::Right, true}},
        {"pad left trigger",
         [](HostInput& in) { return in.controllerAxis(kPad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767); },
         HostCommand{HostKey::Left, true}},
        {"pad stick", [](HostInput& in) { return in.controllerAxis(kPad, SDL_CONTROLLER_AXIS_LEFTX, 32767); },
         std::nullopt},
    };
    for (const Case& c : cases)
    {
        // A new HostInput for each case: several cases share a host key, and one still held from
        // an earlier case would swallow the next press.
        HostInput input;
        EXPECT_EQ(c.press(input), c.expected) << c.what << " gave " << describe(c.press(input));
    }
}

// Two marks keep a trigger that trembles around one position from pressing again and again. On
// SDL's scale of 0 to 32767 it presses from 16384 and lets go below about 8192; in between it
// stays as it was.
TEST(HostInput, ATriggerPressesPastHalfAndLetsGoBelowAQuarter)
{
    HostInput input;
    struct Step
    {
        int16_t value;
        std::optional<HostCommand> expected;
    };
    // The steps share one HostInput and build on each other: 9000 keeps the key held because it
    // was pressed before, while the higher 12000 doesn't press it because it was let go at 8191.
    const Step steps[] = {
        {8000, std::nullopt},                       // resting foot
        {16383, std::nullopt},                      // just short of half
        {16384, HostCommand{HostKey::Right, true}}, // pressed
        {20000, std::nullopt},
        {9000, std::nullopt},                       // easing off, still above a quarter: held
        {16500, std::nullopt},                      // back up: no second press
        {8191, HostCommand{HostKey::Right, false}}, // let go
        {12000, std::nullopt},                      // between the marks from below: not pressed
        {0, std::nullopt},
    };
    int n = 0;
    for (const Step& step : steps)
    {
        const std::optional<HostCommand> got =
            input.controllerAxis(0, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, step.value);
        EXPECT_EQ(got, step.expected) << "step " << n << " (" << step.value << ") gave " << describe(got);
        ++n;
    }
}

// Every source that presses a host key is remembered separately. The first one to press gives the
// down command and the last one to let go gives the up; whatever happens in between returns
// nothing.
TEST(HostInput, APedalStaysDownUntilItsLastSourceLetsGo)
{
    HostInput input;
    const HostCommand down{HostKey::Right, true};
    const HostCommand up{HostKey::Right, false};
    EXPECT_EQ(input.keyboard(SDLK_RIGHT, true), down);
    EXPECT_EQ(input.keyboard(SDLK_d, true), std::nullopt);
    // The third source for the same key, and it holds on after both keyboard keys are up, so the
    // release comes from the trigger falling to 0.
    EXPECT_EQ(input.controllerAxis(1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000), std::nullopt);
    EXPECT_EQ(input.keyboard(SDLK_RIGHT, false), std::nullopt) << "D and the trigger still hold it";
    EXPECT_EQ(input.keyboard(SDLK_d, false), std::nullopt);
    EXPECT_EQ(input.controllerAxis(1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0), up);
    EXPECT_EQ(input.keyboard(SDLK_d, false), std::nullopt) << "a second release changes nothing";

    // The left pedal is apart from the right one; a script holds like any key.
    EXPECT_EQ(input.script(HostKey::Left, true), (HostCommand{HostKey::Left, true}));
    // Left is still held by the script here, and Right goes down all the same, so the two keys
    // keep separate sets of sources.
    EXPECT_EQ(input.keyboard(SDLK_RIGHT, true), down);
    EXPECT_EQ(input.script(HostKey::Left, false), (HostCommand{HostKey::Left, false}));
}

// A pad that is unplugged sends no more releases, so removing it has to hand back the up commands
// for what it held.
TEST(HostInput, APadPulledOutLetsGoOfWhatOnlyItHeld)
{
    HostInput input;
    input.controllerButton(7, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    input.controllerAxis(7, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    input.controllerAxis(8, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    // Pad 7 held Right by its shoulder and Left by its trigger. Right had no other source and is
    // released; Left stays down through pad 8.
    const std::vector<HostCommand> releases = input.controllerRemoved(7);
    EXPECT_EQ(releases, std::vector<HostCommand>{(HostCommand{HostKey::Right, false})})
        << "pad 8 still holds left";
    // A pad that comes back starts with its trigger let go.
    EXPECT_EQ(input.controllerAxis(7, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000),
              (HostCommand{HostKey::Right, true}));

    // Forgets every source without an up command being expected later: pad 8's trigger falling to
    // 0 then returns nothing, and the left arrow counts as a first press again.
    input.releaseAll();
    EXPECT_EQ(input.controllerAxis(8, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0), std::nullopt)
        << "after the host lifted every finger, nothing is held";
    EXPECT_EQ(input.keyboard(SDLK_LEFT, true), (HostCommand{HostKey::Left, true}));
}

TEST(WindowMapping, TouchesLandOnTheDesignAtEveryWindowSize)
{
    // The design is fixed at launch; the window may then take any size, and the picture
    // keeps its proportions with bars on the sides or above and below.
    eng::TestHost host;
    eng::Director* director = eng::Director::getInstance();
    struct Case
    {
        // Points and pixels are kept apart because SDL gives mouse positions in points while the
        // director's frame is set in pixels; on a high-density screen they differ.
        eng::Size window;   ///< in SDL's window points
        eng::Size drawable; ///< in pixels
        eng::Vec2 at;       ///< window point, origin top left
        eng::Vec2 design;   ///< where it lands, origin bottom left
    };
    // The picture is scaled by the smaller of the two ratios and centred. For 1000 x 320 that is
    // min(1000 / 1136, 320 / 640) = 0.5, leaving bars of (1000 - 568) / 2 = 216. The point (108,
    // 160) gives x = (108 - 216) / 0.5 = -216 and y = 640 - 160 / 0.5 = 320: a touch on a bar
    // lands outside the design and is not clamped to its edge.
    const Case cases[] = {
        {{1136, 640}, {1136, 640}, {0, 0}, {0, 640}},
        {{1136, 640}, {1136, 640}, {1136, 640}, {1136, 0}},
        {{568, 320}, {568, 320}, {142, 80}, {284, 480}},
        // Wider: bars left and right of the picture at half size (568 x 320 from x = 216).
        {{1000, 320}, {1000, 320}, {216, 0}, {0, 640}},
        {{1000, 320}, {1000, 320}, {500, 160}, {568, 320}},
        {{1000, 320}, {1000, 320}, {108, 160}, {-216, 320}},
        // Taller: bars above and below (a picture of 1136 x 640 in a 1136 x 1000 window).
        {{1136, 1000}, {1136, 1000}, {568, 180}, {568, 640}},
        {{1136, 1000}, {1136, 1000}, {0, 820}, {0, 0}},
        {{1136, 1000}, {1136, 1000}, {100, 50}, {100, 770}},
        // A high-density screen: twice the pixels of the window's points.
        {{1136, 640}, {2272, 1280}, {284, 160}, {284, 480}},
        {{800, 900}, {1600, 1800}, {400, 450}, {568, 320}},
    };
    for (const Case& c : cases)
    {
        // Has to come before the conversion, which works out scale and bars from the current frame
        // size.
        director->setFrameSize(c.drawable);
        const eng::Vec2 got =
            director->convertToGL(SdlWindow::windowToPixels(c.at, c.window, c.drawable));
        // The scale is often not a whole number, so a small tolerance absorbs the float rounding.
        EXPECT_NEAR(got.x, c.design.x, 0.01f) << c.window.width << "x" << c.window.height << " at " << c.at.x;
        EXPECT_NEAR(got.y, c.design.y, 0.01f) << c.window.width << "x" << c.window.height << " at " << c.at.y;
    }
}

TEST(PointerEvents, MouseButtonsAndFingersBecomeTouchesAndMadeUpMiceDoNot)
{
    eng::TestHost host;
    // Frame and design have the same size here, so the expected positions differ from the event's
    // only by the flipped y.
    eng::Director::getInstance()->setFrameSize(eng::Size(1136, 640));
    const SdlWindow window; // not opened: window points are pixels
    eng::TouchInput touches;
    // Starts from a zeroed event, and which stays 0 for an ordinary mouse; passing
    // SDL_TOUCH_MOUSEID marks the event as one SDL made up from a finger.
    const auto mouse = [](Uint32 type, int button, int x, int y, Uint32 which = 0) {
        SDL_Event event{};
        event.type = type;
        event.button.button = static_cast<Uint8>(button);
        event.button.which = which;
        event.button.x = x;
        event.button.y = y;
        return event;
    };
    // A missing touch counts as not near, so the check fails cleanly instead of following a null
    // pointer.
    const auto near = [](const eng::Touch* touch, eng::Vec2 at) {
        return touch && std::abs(touch->getLocation().x - at.x) < 0.01f &&
               std::abs(touch->getLocation().y - at.y) < 0.01f;
    };

    EXPECT_TRUE(PointerEvents::forward(mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 40), window, touches));
    // The button number serves as the touch's id. Window y 40 becomes 640 - 40 = 600.
    EXPECT_TRUE(near(touches.getTouch(SDL_BUTTON_LEFT), {100, 600})) << "origin moves to the bottom left";
    EXPECT_TRUE(PointerEvents::forward(mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 200, 40), window, touches));

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    // A motion event names no single button but carries a mask of those held, so this one event
    // has to move two touches.
    motion.motion.state = SDL_BUTTON_LMASK | SDL_BUTTON_RMASK;
    motion.motion.x = 300;
    motion.motion.y = 140;
    EXPECT_TRUE(PointerEvents::forward(motion, window, touches));
    EXPECT_TRUE(near(touches.getTouch(SDL_BUTTON_LEFT), {300, 500})) << "every held button moves";
    EXPECT_TRUE(near(touches.getTouch(SDL_BUTTON_RIGHT), {300, 500}));

    // SDL also reports a finger as a mouse: only the finger counts.
    EXPECT_TRUE(PointerEvents::forward(mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 5, 5, SDL_TOUCH_MOUSEID),
                                       window, touches));
    // The event was taken, as the true above shows, yet it started no touch; otherwise one finger
    // would count twice.
    EXPECT_EQ(touches.getTouch(SDL_BUTTON_MIDDLE), nullptr);
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.fingerId = 7;
    // SDL gives finger positions as fractions of the window: 0.5 * 1136 = 568, and 0.25 * 640 =
    // 160 from the top, so 480 from the bottom.
    finger.tfinger.x = 0.5f;
    finger.tfinger.y = 0.25f;
    EXPECT_TRUE(PointerEvents::forward(finger, window, touches));
    // Finger ids are shifted by a base, so that finger 1 can't be mistaken for mouse button 1.
    EXPECT_TRUE(near(touches.getTouch(PointerEvents::kFingerBase + 7), {568, 480}));
    finger.type = SDL_FINGERUP;
    EXPECT_TRUE(PointerEvents::forward(finger, window, touches));
    EXPECT_EQ(touches.getTouch(PointerEvents::kFingerBase + 7), nullptr);

    EXPECT_TRUE(PointerEvents::forward(mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 300, 140), window, touches));
    EXPECT_EQ(touches.getTouch(SDL_BUTTON_LEFT), nullptr);
    // The right button was never let go, so its touch is the one that remains.
    EXPECT_EQ(touches.getActiveCount(), 1u);

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    EXPECT_FALSE(PointerEvents::forward(key, window, touches)) << "not a pointer";
    EXPECT_FALSE(PointerEvents::editText(SDLK_BACKSPACE, true)) << "no edit box takes text";
}

} // namespace
