#pragma once

#include "scene/Listeners.h"
#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

namespace eng
{
class Node;
}

/// Offers gems for coins at the shop's rate ("ipa_window.ccbi"). Confirm closes it and tells
/// the listener, which trades; cancel closes it. `open` offers it only to a player who has
/// the gems, and tells the others what they lack instead.
class ExchangePopWindow : public PopWindow, public eng::BoundSelectors<ExchangePopWindow>
{
public:
    static constexpr const char* kSceneFile = "ipa_window.ccbi";

    static ExchangePopWindow* create();
    /// Null (logged) when the file cannot be read.
    static ExchangePopWindow* node(ExchangePopWindowListener* listener);
    /// Adds to `parent` at `zOrder` the exchange window when the player has the gems one
    /// exchange takes, else the not-enough window for gems; false (logged) when it could
    /// not be made.
    static bool open(eng::Node* parent, int zOrder, ExchangePopWindowListener* listener);

    bool init() override;

    static const eng::SelectorTable<ExchangePopWindow>& sceneSelectors();

protected:
    void notifyConfirm() override;

private:
    ExchangePopWindowListener* m_pListener = nullptr; // the opener holds the window
};

ENG_NODE_LOADER(ExchangePopWindow);
