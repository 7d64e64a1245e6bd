#pragma once

#include "base/RefPtr.h"
#include "scene/Listeners.h"
#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

namespace eng
{
class Label;
}

/// Asks whether to unlock a map for its price, showing the player's coins
/// ("unlock_map_window.ccbi"). Confirm closes the window, then tells the listener, which
/// spends and unlocks.
class UnlockMapPopWindow : public PopWindow,
                           public eng::BoundSelectors<UnlockMapPopWindow>,
                           public eng::BoundMembers<UnlockMapPopWindow>
{
public:
    static constexpr const char* kSceneFile = "unlock_map_window.ccbi";

    static UnlockMapPopWindow* create();
    /// Null (logged) when the file cannot be read.
    static UnlockMapPopWindow* node(UnlockMapPopWindowListener* listener, int price);

    bool init() override;
    int getPrice() const { return m_price; }

    static const eng::SelectorTable<UnlockMapPopWindow>& sceneSelectors();
    static const eng::MemberTable<UnlockMapPopWindow>& sceneMembers();

    eng::RefPtr<eng::Label> m_pCostLabel;
    eng::RefPtr<eng::Label> m_pCoinDBLabel;

protected:
    void fillContent() override;
    void notifyConfirm() override;

private:
    UnlockMapPopWindowListener* m_pListener = nullptr;
    int m_price = 0;
};

ENG_NODE_LOADER(UnlockMapPopWindow);
