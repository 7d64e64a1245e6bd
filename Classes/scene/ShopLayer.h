#pragma once

#include "base/Geometry.h"
#include "base/RefPtr.h"
#include "scene/BasicLayer.h"
#include "scene/Listeners.h"
#include "scene/StripPress.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

#include <string>
#include <vector>

namespace eng
{
class Scene;
}
class ScrollView;
class ShopBoothNode;

/// The shop list ("shop2.ccbi"): a booth for every car the shop offers that the player does
/// not own, on a horizontal scroll view; the cars the player's level reaches first, then the
/// locked ones, each group from fewer stars to more. Tapping an unlocked booth (or the first
/// one, whatever its lock) opens the car; coming back shows the list where it was. The top
/// strip holds the totals, the gem-to-coin exchange and the car draw.
class ShopLayer : public BasicLayer,
                  public eng::BoundSelectors<ShopLayer>,
                  public eng::BoundMembers<ShopLayer>,
                  public eng::NodeLoadedListener,
                  public ExchangePopWindowListener
{
public:
    static constexpr const char* kSceneFile = "shop2.ccbi";
    /// Z-order of the windows the screen opens.
    static constexpr int kWindowZOrder = 100;

    static ShopLayer* create();
    /// A new scene holding the list; null (logged) when its file cannot be read. With
    /// `clearMapKey` the shop forgets the map it was opened for; otherwise a non-empty
    /// `mapKey` becomes that map and an empty one keeps it.
    static eng::Scene* scene(bool clearMapKey, const std::string& mapKey);

    /// The map key of the car choice the shop was opened from ("" from the hub): back leads
    /// there (process-wide).
    static const std::string& getMapKey() { return s_mapKey; }
    /// The remembered scroll offset (process-wide; (0, 0) until a car is opened).
    static eng::Vec2 getRememberedOffset() { return s_rememberedOffset; }
    static void forgetScrollOffset() { s_rememberedOffset = eng::Vec2(); }
    /// The catalogue keys the list shows to a player of `playerLevel`, in list order.
    static std::vector<std::string> listedCarKeys(int playerLevel);

    bool init() override;
    void onNodeLoaded(eng::Node* node, eng::NodeLoader* loader) override;
    void onExit() override;
    void keyBackClicked() override;
    void registerWithTouchDispatcher() override;
    bool ccTouchBegan(eng::Touch* touch, eng::Event* event) override;
    void ccTouchEnded(eng::Touch* touch, eng::Event* event) override;
    void ccTouchCancelled(eng::Touch* touch, eng::Event* event) override;

    void onBackBtnClicked(eng::Ref* sender);
    void onExchangeBtnClicked(eng::Ref* sender);
    void onDrawCarBtnClicked(eng::Ref* sender);
    /// Trades gems for coins when the player still has them, and shows the new totals.
    void onExchangeConfirmCallback() override;
    /// A car drawn and kept here leaves the list at once.
    void onOwnedCarsChanged() override;

    ScrollView* getScrollView() const { return m_pScrollView.get(); }
    const std::vector<eng::RefPtr<ShopBoothNode>>& getBooths() const { return m_booths; }

    static const eng::SelectorTable<ShopLayer>& sceneSelectors();
    static const eng::MemberTable<ShopLayer>& sceneMembers();

    eng::RefPtr<eng::Node> m_pContentContainer;
    eng::RefPtr<eng::Node> m_pTopStrip;
    eng::RefPtr<eng::Node> m_pBottomStrip;

private:
    void buildList();
    /// The booth a touch at a world point may open, or -1: the first booth under it that is
    /// unlocked or first in the list.
    int openableBoothAt(const eng::Vec2& worldPoint) const;

    static std::string s_mapKey;
    static eng::Vec2 s_rememberedOffset;

    eng::RefPtr<ScrollView> m_pScrollView;
    std::vector<eng::RefPtr<ShopBoothNode>> m_booths;
    StripPress<ShopBoothNode> m_press;
};

ENG_NODE_LOADER(ShopLayer);
