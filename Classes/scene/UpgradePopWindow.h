#pragma once

#include "base/RefPtr.h"
#include "node/Label.h"
#include "scene/Listeners.h"
#include "scene/PopWindow.h"
#include "scene/UpgradeRows.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

/// Asks to upgrade one property of a car ("upgrade_window.ccbi"): its bar, its level and
/// the price. It stays open after a confirm so the player can go on step by step, and
/// closes at the maximum or once the next level costs more than the player has.
class UpgradePopWindow : public PopWindow,
                         public eng::BoundSelectors<UpgradePopWindow>,
                         public BoundRowMembers<UpgradePopWindow>
{
public:
    static constexpr const char* kSceneFile = "upgrade_window.ccbi";

    /// One property's part of the window.
    struct Row
    {
        eng::RefPtr<eng::Node> m_pNode;
        eng::RefPtr<eng::Node> m_pProgressBG;
        eng::RefPtr<eng::Node> m_pProgress;
        eng::RefPtr<eng::Node> m_pProgressFront;
        eng::RefPtr<eng::Label> m_pLabel;
        static const std::vector<RowMember<Row>>& members();
    };

    static UpgradePopWindow* create();
    /// Null (logged) when the file cannot be read or the code names no upgradable property.
    static UpgradePopWindow* node(UpgradeConfirmListener* listener, const UpgradeData& data);

    const UpgradeData& getData() const { return m_data; }

    /// Plays the purchase sound, tells the listener, then follows the saved car: refreshed,
    /// or closed at the maximum or when the next price cannot be paid.
    void onConfirmBtnClicked(eng::Ref* sender) override;
    void onCancelBtnClicked(eng::Ref* sender) override;

    static const eng::SelectorTable<UpgradePopWindow>& sceneSelectors();
    static const eng::MemberTable<UpgradePopWindow>& sceneMembers();

    eng::RefPtr<eng::Label> m_pCostLabel;
    PropertyRows<Row> m_rows;

protected:
    void fillContent() override;

private:
    /// Reads the car again into the data; false when the window should close.
    bool followSavedCar();

    UpgradeConfirmListener* m_pListener = nullptr; // the opener holds the window
    UpgradeData m_data;
};

ENG_NODE_LOADER(UpgradePopWindow);
