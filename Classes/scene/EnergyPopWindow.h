#pragma once

#include "base/RefPtr.h"
#include "node/Label.h"
#include "node/Menu.h"
#include "node/ProgressTimer.h"
#include "node/Sprite.h"
#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

/// The energy count, the time to the next point and the refill for gems
/// ("energy_window.ccbi"); with the hint that energy is too low for the race when opened
/// from the map choice. The count, time and bar follow the energy every frame.
class EnergyPopWindow : public PopWindow,
                        public eng::BoundSelectors<EnergyPopWindow>,
                        public eng::BoundMembers<EnergyPopWindow>
{
public:
    static constexpr const char* kSceneFile = "energy_window.ccbi";
    static constexpr const char* kGemsFormat = "you have %d gems.";

    static EnergyPopWindow* create();
    /// Null (logged) when the file cannot be read.
    static EnergyPopWindow* node(bool showTip);
    static const eng::SelectorTable<EnergyPopWindow>& sceneSelectors();
    static const eng::MemberTable<EnergyPopWindow>& sceneMembers();

    bool init() override;
    void onEnter() override;
    void update(float dt) override;

    bool isTipShown() const { return m_showTip; }
    eng::ProgressTimer* getEnergyBar() const { return m_pEnergyBar.get(); }

    /// The button sound, the refill (50 gems: energy to the cap; with fewer gems nothing
    /// changes), then closes.
    void onConfirmBtnClicked(eng::Ref* sender) override;
    /// The button sound, then closes.
    void onCancelBtnClicked(eng::Ref* sender) override;
    /// Asking friends comes with the social features; the button is hidden until then.
    void onAskFriendBtnClicked(eng::Ref* sender);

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

    bool m_showTip = false;
    eng::RefPtr<eng::ProgressTimer> m_pEnergyBar;
};

ENG_NODE_LOADER(EnergyPopWindow);
