#pragma once

#include "base/RefPtr.h"
#include "net/SocialPlugin.h"
#include "node/Label.h"
#include "node/Menu.h"
#include "node/ProgressTimer.h"
#include "node/Sprite.h"
#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

/// The energy count, the time to the next point and the refill for gems
/// ("energy_window.ccbi"); with the hint that energy is too low for the race when opened
/// from the map choice. The count, time and bar follow the energy every frame. Its
/// ask-friends button opens the friend picker (logging in first); the window is the social
/// plug-in's delegate while shown, for the login's result.
class EnergyPopWindow : public PopWindow,
                        public eng::BoundSelectors<EnergyPopWindow>,
                        public eng::BoundMembers<EnergyPopWindow>,
                        public SocialDelegate
{
public:
    static constexpr const char* kSceneFile = "energy_window.ccbi";
    static constexpr const char* kGemsFormat = "you have %d gems.";
    static constexpr int kFirstLoginRewardGems = 50;
    /// The flag bit of the first-login reward.
    static constexpr int kFirstLoginRewardBit = 2;

    static EnergyPopWindow* create();
    /// Null (logged) when the file cannot be read.
    static EnergyPopWindow* node(bool showTip);
    static const eng::SelectorTable<EnergyPopWindow>& sceneSelectors();
    static const eng::MemberTable<EnergyPopWindow>& sceneMembers();

    bool init() override;
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;

    bool isTipShown() const { return m_showTip; }
    eng::ProgressTimer* getEnergyBar() const { return m_pEnergyBar.get(); }

    /// The button sound, the refill (50 gems: energy to the cap; with fewer gems nothing
    /// changes), then closes.
    void onConfirmBtnClicked(eng::Ref* sender) override;
    /// The button sound, then closes.
    void onCancelBtnClicked(eng::Ref* sender) override;
    /// The friend picker in ask mode on the window's parent when logged in (this window
    /// then goes); else the login, directly once the first login was rewarded, through the
    /// connect window before.
    void onAskFriendBtnClicked(eng::Ref* sender);
    /// Logged in: the picker as above; the first login pays 50 gems once.
    void fbSessionCallback(int code) override;
    /// The incoming requests are the screen's under the window (the hub's message box).
    void fbIncomingRequestCallback(int code, int pendingCount) override;

    eng::RefPtr<eng::Label> m_pTipLabel;
    eng::RefPtr<eng::Sprite> m_pEnergySprite;
    eng::RefPtr<eng::Label> m_pEnergyCountLabel;
    eng::RefPtr<eng::Label> m_pEnergyTimeLabel;
    eng::RefPtr<eng::Label> m_pGemLabel;
    /// The ask-friends button's menu.
    eng::RefPtr<eng::Menu> m_pAskFriendMenu;

protected:
    void fillContent() override;

private:
    void showEnergy();
    /// The picker in ask mode on the parent, in this window's place.
    void openFriendPicker();

    bool m_showTip = false;
    eng::RefPtr<eng::ProgressTimer> m_pEnergyBar;
};

ENG_NODE_LOADER(EnergyPopWindow);
