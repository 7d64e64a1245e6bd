#pragma once

#include "base/RefPtr.h"
#include "node/Layer.h"
#include "scene/StripPress.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

#include <string>
#include <vector>

namespace eng
{
class Label;
class Scene;
class Sprite;
} // namespace eng

class CarBoothNode;
class ScrollView;

/// The car choice before a race on a map ("play2.ccbi"): the owned cars as booths on a
/// horizontal strip, and for maps of several cars a row of slots that fill as booths are
/// tapped. A one-car map goes to the pre-race screen at the first tap; otherwise "next"
/// does, once every slot holds a car. The booths are the node cache's: each visit shows the
/// kept booths and hands them back when the screen goes.
class ChooseCarLayer : public eng::Layer,
                       public eng::BoundSelectors<ChooseCarLayer>,
                       public eng::BoundMembers<ChooseCarLayer>
{
public:
    static constexpr const char* kSceneFile = "play2.ccbi";
    static constexpr const char* kSlotPicture = "ui/play_carbg.png";
    /// Slot spacing and height in the slot row.
    static constexpr float kSlotSpacing = 120.0f;
    static constexpr float kSlotY = 60.0f;
    static constexpr int kStripTouchPriority = -129;
    static constexpr int kWarningZOrder = 100;

    static ChooseCarLayer* create();
    /// A new scene holding the screen; null (logged) when its file cannot be read.
    static eng::Scene* scene(const std::string& mapKey);

    bool init() override;
    /// Sets the slots up for the map's car count.
    void initByMapKey(const std::string& mapKey);
    void onEnter() override;
    void onExit() override;

    void onBackBtnClicked(eng::Ref* sender);
    void onNextBtnClicked(eng::Ref* sender);
    void onShopBtnClicked(eng::Ref* sender);
    void keyBackClicked() override;

    bool ccTouchBegan(eng::Touch* touch, eng::Event* event) override;
    void ccTouchEnded(eng::Touch* touch, eng::Event* event) override;
    void ccTouchCancelled(eng::Touch* touch, eng::Event* event) override;

    const std::string& getMapKey() const { return m_mapKey; }
    int getCarCount() const { return m_carCount; }
    /// The booths in strip order.
    const std::vector<eng::RefPtr<CarBoothNode>>& getBooths() const { return m_booths; }
    /// The empty frames of the slot row (none on a one-car map).
    std::vector<eng::Sprite*> getSlotFrames() const;
    /// The car id in each slot, -1 for an empty one.
    std::vector<int> getSlotCarIds() const;
    /// The car ids last handed to the pre-race screen.
    const std::vector<int>& getPreRaceCarIds() const { return m_preRaceCarIds; }
    ScrollView* getScrollView() const { return m_pScrollView.get(); }

    static const eng::SelectorTable<ChooseCarLayer>& sceneSelectors();
    static const eng::MemberTable<ChooseCarLayer>& sceneMembers();

    eng::RefPtr<eng::Node> m_pContentContainer;
    eng::RefPtr<eng::Node> m_pSelectedCarContainer;
    eng::RefPtr<eng::Node> m_pNextBtn;
    eng::RefPtr<eng::Node> m_pBottom1;
    eng::RefPtr<eng::Node> m_pBottom2;
    eng::RefPtr<eng::Label> m_pNextLabel;
    eng::RefPtr<eng::Node> m_pNewTipNode;

private:
    struct Slot
    {
        int booth = -1; ///< index into m_booths, -1 empty
        eng::RefPtr<eng::Sprite> frame;
        eng::RefPtr<eng::Node> picture;
    };

    void buildStrip();
    /// The owned cars' ids in strip order: higher star first, then more upgrades done.
    static std::vector<int> sortedCarIds();
    static CarBoothNode* cachedBooth(int carId);
    /// Hands the kept booths back: out of this screen's strip, still alive in the cache.
    void releaseBooths();
    int boothAt(const eng::Vec2& worldPoint) const;
    int filledSlotAt(const eng::Vec2& worldPoint) const;
    void emptySlot(Slot& slot);
    void chooseBooth(int index);
    void goToPreRace(const std::vector<int>& carIds);
    bool isLeaving() const;

    std::string m_mapKey;
    int m_carCount = 1;
    std::vector<Slot> m_slots;
    std::vector<eng::RefPtr<CarBoothNode>> m_booths;
    StripPress<CarBoothNode> m_press;
    eng::RefPtr<ScrollView> m_pScrollView;
    std::vector<int> m_preRaceCarIds;
};

ENG_NODE_LOADER(ChooseCarLayer);
