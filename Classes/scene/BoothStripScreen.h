#pragma once

#include "base/Geometry.h"
#include "base/RefPtr.h"
#include "scene/BasicLayer.h"
#include "scene/StripPress.h"
#include "scenefile/SceneHooks.h"

#include <cstddef>
#include <vector>

namespace eng
{
class Scene;
}
class ScrollView;

/// A screen that lists car booths from the cache on a horizontal scroll view (the shop, the
/// garage). A tap on an openable booth opens its car and remembers where the list was
/// scrolled to, so coming back shows it there; the top and bottom strips keep their touches;
/// a car drawn here rebuilds the list in place. Each kind of booth has one remembered place.
/// The screen says which booths it lists, which of them open, what opening one shows, and
/// what stands in an empty list.
template <class Booth> class BoothStripScreen : public BasicLayer, public eng::NodeLoadedListener
{
public:
    using Booths = std::vector<eng::RefPtr<Booth>>;

    /// Z-order of the windows the screen opens.
    static constexpr int kWindowZOrder = 100;

    /// The remembered scroll offset (process-wide; (0, 0) until a car is opened).
    static eng::Vec2 getRememberedOffset() { return s_rememberedOffset; }
    static void forgetScrollOffset() { s_rememberedOffset = eng::Vec2(); }

    bool init() override;
    void onNodeLoaded(eng::Node* node, eng::NodeLoader* loader) override;
    void onExit() override;
    void keyBackClicked() override { onBackBtnClicked(nullptr); }
    void registerWithTouchDispatcher() override;
    bool ccTouchBegan(eng::Touch* touch, eng::Event* event) override;
    void ccTouchEnded(eng::Touch* touch, eng::Event* event) override;
    void ccTouchCancelled(eng::Touch* touch, eng::Event* event) override;

    virtual void onBackBtnClicked(eng::Ref* sender) = 0;
    /// Opens the car draw's offer.
    void onDrawCarBtnClicked(eng::Ref* sender);
    /// Builds the list again where it is scrolled to, with the cars listed now.
    void onOwnedCarsChanged() override;

    ScrollView* getScrollView() const { return m_pScrollView.get(); }
    const Booths& getBooths() const { return m_booths; }

    eng::RefPtr<eng::Node> m_pContentContainer;
    eng::RefPtr<eng::Node> m_pTopStrip;
    eng::RefPtr<eng::Node> m_pBottomStrip;

protected:
    /// `screenName` names the node and the screen's log lines. Both out of line: the scroll
    /// view and the booths are only declared here.
    explicit BoothStripScreen(const char* screenName);
    ~BoothStripScreen() override;

    /// The booths to list, in order, each taken from the cache (or made and kept there) and
    /// showing its car as it is now.
    virtual std::vector<Booth*> listedBooths() = 0;
    /// Whether a tap on booth `index` opens it.
    virtual bool isOpenable(size_t index) const
    {
        (void)index;
        return true;
    }
    /// The scene that shows booth `index`'s car.
    virtual eng::Scene* boothScene(size_t index) = 0;
    /// What stands in the middle of an empty list (null: nothing).
    virtual eng::Node* emptyBoard() { return nullptr; }

    /// A scene change is on its way: taps do nothing more.
    static bool isLeaving();
    static void playButtonSound();

private:
    /// Lists the booths on a new scroll view, scrolled to `offset` as far as the list reaches.
    void buildList(eng::Vec2 offset);
    /// The first openable booth under a world point, or -1.
    int openableBoothAt(const eng::Vec2& worldPoint) const;

    static eng::Vec2 s_rememberedOffset;

    const char* m_screenName;
    eng::RefPtr<ScrollView> m_pScrollView;
    Booths m_booths;
    StripPress<Booth> m_press;
};

class ShopBoothNode;
class GarageBoothNode;
extern template class BoothStripScreen<ShopBoothNode>;
extern template class BoothStripScreen<GarageBoothNode>;
