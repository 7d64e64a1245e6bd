#pragma once

#include "base/Geometry.h"
#include "base/RefPtr.h"
#include "node/Layer.h"
#include "scene/Listeners.h"
#include "scene/StripPress.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

#include <string>
#include <vector>

namespace eng
{
class Label;
class Scene;
} // namespace eng

class MapNode;
class ScrollView;

/// The map choice ("play1.ccbi"): a horizontal strip of map tiles to scroll and tap. A locked
/// tile offers its unlock for coins; an unlocked one leads to the car choice when the energy
/// pays for the race, else to the energy window. The strip's position is kept for the whole
/// run (so a return from the car choice or a race finds it where it was); the back button
/// forgets it.
class ChooseMapLayer : public eng::Layer,
                       public eng::BoundSelectors<ChooseMapLayer>,
                       public eng::BoundMembers<ChooseMapLayer>,
                       public UnlockMapPopWindowListener
{
public:
    static constexpr const char* kSceneFile = "play1.ccbi";
    /// Asked before the buttons (-128), so a drag over a tile scrolls.
    static constexpr int kStripTouchPriority = -129;
    static constexpr int kWindowZOrder = 100;
    static constexpr int kRatingZOrder = 1000;
    /// Where the strip starts on a first visit and after the back button.
    static const eng::Vec2 kDefaultStripOffset;

    static ChooseMapLayer* create();
    /// A new scene holding the screen; null (logged) when its file cannot be read.
    static eng::Scene* scene(bool showRating);

    /// The maps the strip shows, in catalogue order: the challenge maps. Event and
    /// head-to-head maps are raced from their own windows, and the endless ground is not
    /// generated yet.
    static std::vector<std::string> stripMapKeys();
    static eng::Vec2 getRememberedOffset() { return s_stripOffset; }
    static void resetRememberedOffset() { s_stripOffset = kDefaultStripOffset; }

    bool init() override;
    void onEnter() override;
    void onExit() override;

    /// The player's coins and gems into the two labels.
    void updateUIByDB();
    /// The unlock window was confirmed for the tapped tile.
    void onUnlockMapConfirmCallback() override;

    void onBackBtnClicked(eng::Ref* sender);
    void keyBackClicked() override;

    bool ccTouchBegan(eng::Touch* touch, eng::Event* event) override;
    void ccTouchEnded(eng::Touch* touch, eng::Event* event) override;
    void ccTouchCancelled(eng::Touch* touch, eng::Event* event) override;

    ScrollView* getScrollView() const { return m_pScrollView.get(); }
    const std::vector<eng::RefPtr<MapNode>>& getTiles() const { return m_tiles; }

    static const eng::SelectorTable<ChooseMapLayer>& sceneSelectors();
    static const eng::MemberTable<ChooseMapLayer>& sceneMembers();

    eng::RefPtr<eng::Label> m_pCoinLabel;
    eng::RefPtr<eng::Label> m_pGemLabel;

private:
    void askForRating();
    void buildStrip();
    /// The tile drawn under a world point, or -1.
    int tileAt(const eng::Vec2& worldPoint) const;
    void openTile(int index);
    void openWindow(eng::Node* window, const char* what);
    /// A scene change has been asked for: further taps do nothing.
    bool isLeaving() const;

    static eng::Vec2 s_stripOffset;

    bool m_showRating = false;
    bool m_forgetOffset = false;
    StripPress<MapNode> m_press;
    int m_tappedIndex = -1;
    eng::RefPtr<ScrollView> m_pScrollView;
    std::vector<eng::RefPtr<MapNode>> m_tiles;
};

ENG_NODE_LOADER(ChooseMapLayer);
