/*
 * Turns a tap on one of several buttons with a shared handler into a car key and opens the
 * confirmation for it. The handler finds the sender's place among its siblings and looks it up
 * with carKeyForButton(). The confirmation becomes a child of this window, and that child is also
 * how a later tap learns that one is already open.
 */
#include "scene/FirstCarPopWindow.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "scene/FirstCarConfirmPopWindow.h"

#include <algorithm>

ENG_SCENE_SELECTORS(FirstCarPopWindow, {"onCarBtnClicked", &FirstCarPopWindow::onCarBtnClicked})

FirstCarPopWindow* FirstCarPopWindow::create()
{
    return eng::createAutoreleased<FirstCarPopWindow>();
}

FirstCarPopWindow* FirstCarPopWindow::node()
{
    return loadWindow<FirstCarPopWindow>("FirstCarPopWindow", FirstCarPopWindowLoader::loader(), kSceneFile);
}

bool FirstCarPopWindow::init()
{
    if (!PopWindow::init())
    {
        return false;
    }
    setName("FirstCarPopWindow");
    return true;
}

std::string FirstCarPopWindow::carKeyForButton(int index)
{
    // Index 0 gives "newcar1" and 3 gives "newcar13"; -1 and 4 give an empty key, which the click
    // handler logs and drops.
    return index >= 0 && index < static_cast<int>(kCarKeys.size()) ? kCarKeys[index] : "";
}

void FirstCarPopWindow::onCarBtnClicked(eng::Ref* sender)
{
    auto* button = dynamic_cast<eng::Node*>(sender);
    if (!button || !button->getParent())
    {
        eng::log("FirstCarPopWindow: a car button without its menu");
        return;
    }
    bool confirming = false;
    for (eng::Node* child : getChildren())
    {
        confirming = confirming || dynamic_cast<FirstCarConfirmPopWindow*>(child) != nullptr;
    }
    if (confirming)
    {
        return;
    }
    // The order of the children ties the code to the scene file: moving a button within its menu
    // changes the car it gives.
    const std::vector<eng::Node*>& buttons = button->getParent()->getChildren();
    const auto found = std::find(buttons.begin(), buttons.end(), button);
    const std::string carKey = carKeyForButton(static_cast<int>(found - buttons.begin()));
    if (carKey.empty())
    {
        eng::log("FirstCarPopWindow: the car menu holds more than the %zu car buttons", kCarKeys.size());
        return;
    }
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    FirstCarConfirmPopWindow* confirm = FirstCarConfirmPopWindow::node(this, carKey);
    if (!confirm)
    {
        eng::log("FirstCarPopWindow: the confirmation for %s could not be shown", carKey.c_str());
        return;
    }
    addChild(confirm, kConfirmZOrder);
}
