#pragma once

#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

#include <array>
#include <string>

/// The first-car choice ("firstcar_window.ccbi"), shown by the start menu while the player
/// owns no car. Four car buttons share "onCarBtnClicked" and are the only children of their
/// menu; a button's place in it picks the car. A player must pick one: the window has no
/// close button and ignores the back key. Picking opens the confirmation over it.
class FirstCarPopWindow : public PopWindow, public eng::BoundSelectors<FirstCarPopWindow>
{
public:
    static constexpr const char* kSceneFile = "firstcar_window.ccbi";
    /// The cars offered, in the order of the buttons.
    static constexpr std::array<const char*, 4> kCarKeys = {"newcar1", "newcar2", "newcar3", "newcar13"};
    static constexpr int kConfirmZOrder = 10;

    static FirstCarPopWindow* create();
    /// Null (logged) when the file cannot be read.
    static FirstCarPopWindow* node();
    static const eng::SelectorTable<FirstCarPopWindow>& sceneSelectors();

    bool init() override;
    /// The player must choose a car: the back key does nothing.
    void keyBackClicked() override {}

    /// The car of the pressed button (its index among its siblings); opens the confirmation
    /// unless one is open already. A sender that is not one of the four buttons is logged.
    void onCarBtnClicked(eng::Ref* sender);
    /// The car key of button `index`, "" outside 0 to 3.
    static std::string carKeyForButton(int index);
};

ENG_NODE_LOADER(FirstCarPopWindow);
