#pragma once

#include "base/RefPtr.h"
#include "node/Label.h"
#include "scene/Listeners.h"
#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

/// Asks whether to sell a car for the price shown ("sellcar_window.ccbi").
class SellCarPopWindow : public PopWindow,
                         public eng::BoundSelectors<SellCarPopWindow>,
                         public eng::BoundMembers<SellCarPopWindow>
{
public:
    static constexpr const char* kSceneFile = "sellcar_window.ccbi";

    static SellCarPopWindow* create();
    /// Null (logged) when the file cannot be read.
    static SellCarPopWindow* node(const SellCarParam& param, SellCarConfirmListener* listener);

    const SellCarParam& getParam() const { return m_param; }

    void onCancelBtnClicked(eng::Ref* sender) override;

    static const eng::SelectorTable<SellCarPopWindow>& sceneSelectors();
    static const eng::MemberTable<SellCarPopWindow>& sceneMembers();

    eng::RefPtr<eng::Label> m_pSellPriceLabel;

protected:
    void fillContent() override;
    /// The purchase sound, then the listener sells.
    void notifyConfirm() override;

private:
    SellCarConfirmListener* m_pListener = nullptr; // the opener holds the window
    SellCarParam m_param;
};

ENG_NODE_LOADER(SellCarPopWindow);
