#pragma once

#include "scene/BoothStripScreen.h"
#include "scene/Listeners.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

#include <string>
#include <vector>

class ShopBoothNode;

/// The shop list ("shop2.ccbi"): a booth for every car the shop offers that the player does
/// not own, on a horizontal scroll view; the cars the player's level reaches first, then the
/// locked ones, each group from fewer stars to more. Tapping an unlocked booth (or the first
/// one, whatever its lock) opens the car; coming back shows the list where it was. The top
/// strip holds the totals, the gem-to-coin exchange and the car draw.
class ShopLayer : public BoothStripScreen<ShopBoothNode>,
                  public eng::BoundSelectors<ShopLayer>,
                  public eng::BoundMembers<ShopLayer>,
                  public ExchangePopWindowListener
{
public:
    static constexpr const char* kSceneFile = "shop2.ccbi";

    ShopLayer() : BoothStripScreen("ShopLayer") {}
    static ShopLayer* create();
    /// A new scene holding the list; null (logged) when its file cannot be read. With
    /// `clearMapKey` the shop forgets the map it was opened for; otherwise a non-empty
    /// `mapKey` becomes that map and an empty one keeps it.
    static eng::Scene* scene(bool clearMapKey, const std::string& mapKey);

    /// The map key of the car choice the shop was opened from ("" from the hub): back leads
    /// there (process-wide).
    static const std::string& getMapKey() { return s_mapKey; }
    /// The catalogue keys the list shows to a player of `playerLevel`, in list order.
    static std::vector<std::string> listedCarKeys(int playerLevel);

    void onBackBtnClicked(eng::Ref* sender) override;
    void onExchangeBtnClicked(eng::Ref* sender);
    /// Trades gems for coins when the player still has them, and shows the new totals.
    void onExchangeConfirmCallback() override;

    static const eng::SelectorTable<ShopLayer>& sceneSelectors();
    static const eng::MemberTable<ShopLayer>& sceneMembers();

private:
    std::vector<ShopBoothNode*> listedBooths() override;
    /// The first booth opens whatever its lock, to show what a locked car is.
    bool isOpenable(size_t index) const override;
    eng::Scene* boothScene(size_t index) override;
    eng::Node* emptyBoard() override;

    static std::string s_mapKey;
};

ENG_NODE_LOADER(ShopLayer);
