#pragma once

#include "base/RefPtr.h"
#include "node/Label.h"
#include "scene/Listeners.h"
#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

/// The daily bonus ("reward_window.ccbi"): shows the 50 gems of the day; confirming closes
/// the window and lets the listener pay them (BasicLayer::onDayBonusConfirm).
class DayBonusPopWindow : public PopWindow,
                          public eng::BoundSelectors<DayBonusPopWindow>,
                          public eng::BoundMembers<DayBonusPopWindow>
{
public:
    static constexpr const char* kSceneFile = "reward_window.ccbi";
    static constexpr int kBonusGems = 50;

    static DayBonusPopWindow* create();
    /// Null (logged) when the file cannot be read. The listener must outlive the window
    /// (the screen that shows it).
    static DayBonusPopWindow* node(DayBonusConfirmListener* listener);
    static const eng::SelectorTable<DayBonusPopWindow>& sceneSelectors();
    static const eng::MemberTable<DayBonusPopWindow>& sceneMembers();

    bool init() override;
    /// Closes, then tells the listener once (a second tap finds the window gone).
    void onConfirmBtnClicked(eng::Ref* sender) override;

    eng::RefPtr<eng::Label> m_pBonusGemLabel;

protected:
    void notifyConfirm() override;

private:
    DayBonusConfirmListener* m_pListener = nullptr;
};

ENG_NODE_LOADER(DayBonusPopWindow);
