#pragma once

#include "base/RefPtr.h"
#include "node/Label.h"
#include "scene/BasicLayer.h"
#include "scene/Listeners.h"
#include "scene/UpgradeRows.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

#include <string>
#include <vector>

namespace eng
{
class Scene;
}

/// One car of the shop ("shop3.ccbi"): its stars, price, story, the ranges of its six
/// upgradable properties and the buy button. Buying asks first (or says what is missing);
/// a confirmed purchase saves the money and the car together and goes back to the list.
class ShopDetailLayer : public BasicLayer,
                        public eng::BoundSelectors<ShopDetailLayer>,
                        public BoundRowMembers<ShopDetailLayer>,
                        public eng::NodeLoadedListener,
                        public BuyCarPopWindowListener
{
public:
    static constexpr const char* kSceneFile = "shop3.ccbi";
    /// Z-order of the windows the screen opens.
    static constexpr int kWindowZOrder = 100;

    using Row = DetailBarRow;

    static ShopDetailLayer* create();
    /// A new scene showing the shop car `carKey`, the `boothIndex`-th of the list; null
    /// (logged) when its file cannot be read or the catalogue lacks the car.
    static eng::Scene* scene(const std::string& carKey, int boothIndex);

    bool init() override;
    void onNodeLoaded(eng::Node* node, eng::NodeLoader* loader) override;
    void keyBackClicked() override;

    /// Shows the catalogue car `carKey`.
    void initByCarKey(const std::string& carKey);

    void onBackBtnClicked(eng::Ref* sender);
    void onBuyBtnClicked(eng::Ref* sender);
    /// Buys the car shown (checked again against the save), makes its booths and goes back
    /// to the list.
    void onBuyCarConfirmCallback() override;

    const std::string& getCarKey() const { return m_carKey; }
    int getBoothIndex() const { return m_boothIndex; }

    static const eng::SelectorTable<ShopDetailLayer>& sceneSelectors();
    static const eng::MemberTable<ShopDetailLayer>& sceneMembers();

    eng::RefPtr<eng::Node> m_pStarContainer;
    eng::RefPtr<eng::Label> m_pCarPriceLabel;
    eng::RefPtr<eng::Node> m_pImageGem;
    eng::RefPtr<eng::Node> m_pImageCoin;
    eng::RefPtr<eng::Label> m_pUpgradeLabel;
    eng::RefPtr<eng::Label> m_pStoryLabel;
    eng::RefPtr<eng::Label> m_pCarnameLabel;
    eng::RefPtr<eng::Node> m_pCarContainer;
    PropertyRows<Row> m_rows;

private:
    /// A scene change is on its way, or a window is up: buttons do nothing more.
    bool isBusy() const;
    void openNoEnough(bool isGem, int price);

    std::string m_carKey;
    int m_boothIndex = -1;
};

ENG_NODE_LOADER(ShopDetailLayer);
