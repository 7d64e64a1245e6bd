#pragma once

#include "base/RefPtr.h"
#include "node/Label.h"
#include "scene/Listeners.h"
#include "scene/PopWindow.h"
#include "scene/UpgradeRows.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

#include <string>
#include <vector>

struct CarInfo_Config;

/// The drawn car ("blackmarket2.ccbi"): its picture, stars, required level and the ranges it
/// starts at, with two ways out. Keep ("onCancelBtnClicked") shows the car in the garage and
/// the car choice; sell at once ("onSellBtnClicked") asks with `SellCarPopWindow` and, when
/// confirmed, takes the car back for half its catalogue price in coins.
///
/// The car is already saved when the window opens (the draw saves it with the payment), so
/// closing the program here leaves the player with the car.
class DrawCarDetailPopWindow : public PopWindow,
                               public eng::BoundSelectors<DrawCarDetailPopWindow>,
                               public BoundRowMembers<DrawCarDetailPopWindow>,
                               public SellCarConfirmListener
{
public:
    static constexpr const char* kSceneFile = "blackmarket2.ccbi";
    /// Z-order of the sell window on this one.
    static constexpr int kSellWindowZOrder = 10;

    using Row = DetailBarRow;

    static DrawCarDetailPopWindow* create();
    /// The window of the drawn car `carKey`, saved as `carId`, filled by `initByCarKey`.
    /// Null (logged) when the file cannot be read or the key is not in the catalogue.
    static DrawCarDetailPopWindow* node(const std::string& carKey, int carId);

    /// Fills the window from the catalogue record of `carKey`; false (logged) without one.
    bool initByCarKey(const std::string& carKey);
    /// Makes the booths of a kept car, so the garage and the car choice show it.
    static void keepCar(int carId);

    /// Keeps the car: its booths are made and the window closes.
    void onCancelBtnClicked(eng::Ref* sender) override;
    /// Asks whether to sell the car at once.
    void onSellBtnClicked(eng::Ref* sender);
    /// The sale was confirmed: the car goes, its price is paid in coins, the window closes.
    void onSellCarConfirm(SellCarParam param) override;
    /// The back key keeps the car, once the effect over the window has ended.
    void keyBackClicked() override;

    const std::string& getCarKey() const { return m_carKey; }
    int getCarId() const { return m_carId; }
    int getSellPrice() const { return m_sellPrice; }

    static const eng::SelectorTable<DrawCarDetailPopWindow>& sceneSelectors();
    static const eng::MemberTable<DrawCarDetailPopWindow>& sceneMembers();

    eng::RefPtr<eng::Node> m_pStarContainer;
    eng::RefPtr<eng::Label> m_pCarnameLabel;
    eng::RefPtr<eng::Label> m_pRequiredLevelLabel;
    eng::RefPtr<eng::Label> m_pSellPriceLabel;
    eng::RefPtr<eng::Node> m_pCarContainer;
    eng::RefPtr<eng::Label> m_pUpgradeLabel;
    PropertyRows<Row> m_rows;

private:
    void showCarPicture(const CarInfo_Config& config);
    /// Tells the screen below that its coins, gems or cars changed.
    void refreshScreenBelow();

    std::string m_carKey;
    int m_carId = -1;
    int m_sellPrice = 0;
};

ENG_NODE_LOADER(DrawCarDetailPopWindow);
