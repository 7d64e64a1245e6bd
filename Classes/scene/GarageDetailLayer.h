#pragma once

#include "base/RefPtr.h"
#include "node/Label.h"
#include "scene/BasicLayer.h"
#include "scene/Listeners.h"
#include "scene/UpgradeRows.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneAnimationManager.h"
#include "scenefile/SceneBindings.h"

#include <string>
#include <vector>

namespace eng
{
class Scene;
}
struct CarInfo_DB;

/// One owned car at a time, with its upgrades and its sale ("garage3.ccbi"); reached from a
/// map's car choice it is the pre-race screen whose play button starts the race
/// ("play3.ccbi").
class GarageDetailLayer : public BasicLayer,
                          public eng::BoundSelectors<GarageDetailLayer>,
                          public BoundRowMembers<GarageDetailLayer>,
                          public eng::NodeLoadedListener,
                          public eng::AnimationManagerHolder,
                          public UpgradeConfirmListener,
                          public SellCarConfirmListener
{
public:
    static constexpr const char* kGarageSceneFile = "garage3.ccbi";
    static constexpr const char* kRaceSceneFile = "play3.ccbi";
    /// The upgrade tips show on the pre-race screen while this many maps are unlocked.
    static constexpr int kTipMinMaps = 2;
    static constexpr int kTipMaxMaps = 7;
    /// Z-order of the windows the screen opens.
    static constexpr int kWindowZOrder = 100;

    /// One property's row on the screen: its bars, and its upgrade button with the price.
    struct Row : DetailBarRow
    {
        eng::RefPtr<eng::Label> m_pPriceLabel;
        eng::RefPtr<eng::Node> m_pBtnContainer;
        eng::RefPtr<eng::Node> m_pClickable;
        eng::RefPtr<eng::Node> m_pTip;
        static const std::vector<RowMember<Row>>& members();
    };

    static GarageDetailLayer* create();
    /// A new scene browsing `carIds`; with a map key, the pre-race screen for that map. Null
    /// (logged) when its file cannot be read or the list is empty.
    static eng::Scene* scene(const std::vector<int>& carIds, const std::string& mapKey);

    bool init() override;
    void onNodeLoaded(eng::Node* node, eng::NodeLoader* loader) override;
    void keyBackClicked() override;
    void setAnimationManager(eng::SceneAnimationManager* manager) override;

    /// Shows the car at `index` of the list.
    void initByCarKeyIndex(int index);

    void onBackBtnClicked(eng::Ref* sender);
    void onPowerBtnClicked(eng::Ref* sender);
    void onEngineBtnClicked(eng::Ref* sender);
    void onSuspensionBtnClicked(eng::Ref* sender);
    void onTireBtnClicked(eng::Ref* sender);
    void onRotationBtnClicked(eng::Ref* sender);
    void onGravityScaleBtnClicked(eng::Ref* sender);
    void onNextBtnClicked(eng::Ref* sender);
    void onPreviousBtnClicked(eng::Ref* sender);
    void onPlayBtnClicked(eng::Ref* sender);
    void onSellBtnClicked(eng::Ref* sender);

    /// Spends the next level's price (checked again against the balance) and raises the
    /// property of `data.upgradeCode` by one; the player and the car are saved.
    void onUpgradeConfirm(UpgradeType& data) override;
    /// Sells the car: it leaves the save and the node cache, its price is paid, and the
    /// garage list shows.
    void onSellCarConfirm(SellCarParam param) override;

    int getCurrentIndex() const { return m_index; }
    int getCurrentCarId() const;
    int getSellPrice() const { return m_sellPrice; }
    const std::string& getMapKey() const { return m_mapKey; }

    static const eng::SelectorTable<GarageDetailLayer>& sceneSelectors();
    static const eng::MemberTable<GarageDetailLayer>& sceneMembers();

    eng::RefPtr<eng::Node> m_pStarContainer;
    eng::RefPtr<eng::Label> m_pSellPriceLabel;
    eng::RefPtr<eng::Label> m_pUpgradeLabel;
    eng::RefPtr<eng::Node> m_pNextBtn;
    eng::RefPtr<eng::Node> m_pPreviousBtn;
    eng::RefPtr<eng::Label> m_pStoryLabel;
    eng::RefPtr<eng::Label> m_pCarnameLabel;
    eng::RefPtr<eng::Node> m_pCarContainer;
    eng::RefPtr<eng::Node> m_pSellcarNode;
    PropertyRows<Row> m_rows;

private:
    /// The upgrade button of one property.
    void upgradeClicked(CarProperty property);
    /// The saved car shown now and its catalogue record; false (logged) when either is missing.
    bool currentCar(CarInfo_DB*& car, const CarInfo_Config*& config) const;
    void showRow(const UpgradeProperty& property, const CarInfo_DB& car, const CarInfo_Config& config);
    void showCarPicture(const CarInfo_Config& config);
    /// Opens the not-enough window for a price the player cannot pay.
    void openNoEnough(bool isGem, int price);
    /// A scene change is on its way (or the race is starting): buttons do nothing more.
    bool isLeaving() const;

    std::vector<int> m_carIds;
    std::string m_mapKey;
    int m_index = 0;
    int m_sellPrice = 0;
    bool m_raceStarting = false;
    eng::RefPtr<eng::SceneAnimationManager> m_animationManager;
};

ENG_NODE_LOADER(GarageDetailLayer);
