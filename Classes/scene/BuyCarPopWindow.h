#pragma once

#include "base/RefPtr.h"
#include "node/Label.h"
#include "scene/Listeners.h"
#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

/// What the buy window asks for: the currency and the price.
struct BuyCarPopWindowInfo
{
    bool isGem = false;
    int price = 0;
};

/// Asks whether to buy a car for the price shown ("shop_coin_window.ccbi" for a coin price,
/// "shop_gem_window.ccbi" for a gem price). Confirm closes it and tells the listener, which
/// buys; cancel closes it.
class BuyCarPopWindow : public PopWindow,
                        public eng::BoundSelectors<BuyCarPopWindow>,
                        public eng::BoundMembers<BuyCarPopWindow>
{
public:
    static constexpr const char* kCoinSceneFile = "shop_coin_window.ccbi";
    static constexpr const char* kGemSceneFile = "shop_gem_window.ccbi";

    static BuyCarPopWindow* create();
    /// Null (logged) when the file cannot be read.
    static BuyCarPopWindow* node(BuyCarPopWindowListener* listener, const BuyCarPopWindowInfo& info);

    bool init() override;
    const BuyCarPopWindowInfo& getInfo() const { return m_info; }

    static const eng::SelectorTable<BuyCarPopWindow>& sceneSelectors();
    static const eng::MemberTable<BuyCarPopWindow>& sceneMembers();

    eng::RefPtr<eng::Label> m_pCostLabel;

protected:
    void fillContent() override;
    void notifyConfirm() override;

private:
    BuyCarPopWindowListener* m_pListener = nullptr; // the opener holds the window
    BuyCarPopWindowInfo m_info;
};

ENG_NODE_LOADER(BuyCarPopWindow);
