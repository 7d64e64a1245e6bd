#pragma once

#include "base/Geometry.h"
#include "base/RefPtr.h"
#include "scene/BasicLayer.h"
#include "scene/StripPress.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

#include <string>
#include <vector>

namespace eng
{
class Scene;
}
class GarageBoothNode;
class ScrollView;

/// Where a car stands in the garage list.
struct GarageCarParam
{
    int carId = 0;
    int star = 0;
    /// Levels above the catalogue minima, over the six upgradable properties.
    int upgradesDone = 0;
};

/// The garage list ("garage2.ccbi"): the booth of every owned car, best cars first, on a
/// horizontal scroll view. Tapping a booth opens that car; coming back shows the list where
/// it was left; leaving the garage forgets the place.
class GarageLayer : public BasicLayer,
                    public eng::BoundSelectors<GarageLayer>,
                    public eng::BoundMembers<GarageLayer>,
                    public eng::NodeLoadedListener
{
public:
    static constexpr const char* kSceneFile = "garage2.ccbi";
    /// Z-order of the windows the screen opens.
    static constexpr int kWindowZOrder = 100;

    static GarageLayer* create();
    /// A new scene holding the screen; null (logged) when its file cannot be read.
    /// The argument is not used.
    static eng::Scene* scene(int);

    /// The owned cars in list order: higher star first, then more upgrades done.
    static std::vector<GarageCarParam> sortedCars();
    /// The remembered scroll offset (process-wide; (0, 0) until a car is opened).
    static eng::Vec2 getRememberedOffset() { return s_rememberedOffset; }
    /// Forgets the place in the list (leaving the garage does).
    static void forgetScrollOffset() { s_rememberedOffset = eng::Vec2(); }

    bool init() override;
    void onNodeLoaded(eng::Node* node, eng::NodeLoader* loader) override;
    void onExit() override;
    void keyBackClicked() override;
    void registerWithTouchDispatcher() override;
    bool ccTouchBegan(eng::Touch* touch, eng::Event* event) override;
    void ccTouchEnded(eng::Touch* touch, eng::Event* event) override;
    void ccTouchCancelled(eng::Touch* touch, eng::Event* event) override;

    void onBackBtnClicked(eng::Ref* sender);
    /// Opens the car draw's offer.
    void onDrawCarBtnClicked(eng::Ref* sender);
    /// Builds the list again where it is scrolled to, with the cars owned now.
    void onOwnedCarsChanged() override;

    ScrollView* getScrollView() const { return m_pScrollView.get(); }
    const std::vector<eng::RefPtr<GarageBoothNode>>& getBooths() const { return m_booths; }

    static const eng::SelectorTable<GarageLayer>& sceneSelectors();
    static const eng::MemberTable<GarageLayer>& sceneMembers();

    eng::RefPtr<eng::Node> m_pContentContainer;
    eng::RefPtr<eng::Node> m_pTopStrip;
    eng::RefPtr<eng::Node> m_pBottomStrip;

private:
    void buildList();
    /// Frees the cached booths the list shows, for the next screen that shows them.
    void releaseBooths();
    /// The booth under a world point, or -1.
    int boothIndexAt(const eng::Vec2& worldPoint) const;
    /// A scene change is on its way: taps do nothing more.
    static bool isLeaving();

    static eng::Vec2 s_rememberedOffset;

    eng::RefPtr<ScrollView> m_pScrollView;
    std::vector<eng::RefPtr<GarageBoothNode>> m_booths;
    StripPress<GarageBoothNode> m_press;
};

ENG_NODE_LOADER(GarageLayer);
