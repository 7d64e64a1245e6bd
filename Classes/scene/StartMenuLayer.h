#pragma once

#include "base/RefPtr.h"
#include "net/SocialPlugin.h"
#include "node/Label.h"
#include "node/ProgressTimer.h"
#include "node/Sprite.h"
#include "scene/BasicLayer.h"
#include "scene/HubBuildings.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

#include <string>

class FBMessagePopWindow;
namespace eng
{
class Scene;
}

/// The hub, read from "startmenu.ccbi": the shop, garage and race buildings, the player's
/// level with its experience bar, the coin and gem totals, the energy with the time to the
/// next point, the two collect jars, and the settings, energy and collect buttons.
///
/// A touch that begins on a building plays the building's click; one that also ends on it
/// opens it (the shop, the garage, the map choice). On entry the
/// hub applies the stored sound and music switches and offers the first-car window to a
/// player without a car, else the day bonus when today's is unclaimed. It also asks the
/// network-time server for the server day (DayBonusNetworkTime::fetchIfDue) and offers the
/// bonus as soon as a new day's row arrives while it shows. The event buttons open the timed
/// event and the head-to-head event (the name entry first).
///
/// Social: the hub is the plug-in's delegate while shown. The invite button opens the friend
/// picker (logging in first; the first login pays 100 gems once); the message box shows the
/// count of incoming requests and opens the message window, which gets one ask per sender
/// (later asks of the same sender are used up at once) and every gift.
class StartMenuLayer : public BasicLayer,
                       public DayBonusFetchListener,
                       public eng::BoundSelectors<StartMenuLayer>,
                       public eng::BoundMembers<StartMenuLayer>,
                       public eng::NodeLoadedListener,
                       public SocialDelegate
{
public:
    static constexpr const char* kSceneFile = "startmenu.ccbi";
    /// Windows opened from the hub sit above everything in it.
    static constexpr int kWindowZOrder = 100;
    static constexpr int kFirstLoginRewardGems = 100;
    /// The flag bit of the first-login reward.
    static constexpr int kFirstLoginRewardBit = 2;

    static StartMenuLayer* create();
    /// A new scene holding the start menu. With `openEvent` it opens an event window at
    /// `tab`: with `flag` the head-to-head window, given `mapKey` as the map just raced,
    /// else the timed event's. When the scene file cannot be read
    /// (logged) the screen comes up empty.
    static eng::Scene* scene(bool openEvent, int tab, const std::string& mapKey, bool flag);
    static const eng::SelectorTable<StartMenuLayer>& sceneSelectors();
    static const eng::MemberTable<StartMenuLayer>& sceneMembers();

    bool init() override;
    /// Replaces the four bar pictures by bars.
    void onNodeLoaded(eng::Node* node, eng::NodeLoader* loader) override;
    void onEnter() override;
    void onExit() override;
    /// Offers the day bonus when the answer left an unclaimed row and none is offered yet.
    void onDayBonusFetched() override;
    /// Energy, jars, level and totals follow the save; labels change only when their text does.
    void update(float dt) override;

    /// "%d" level and the experience bar at `percent`.
    void setLevelAndExpPercentage(int level, float percent);
    /// The experience bar's percentage for a total experience: 100 at the top level.
    static float expPercentage(int exp);

    bool ccTouchBegan(eng::Touch* touch, eng::Event* event) override;
    void ccTouchEnded(eng::Touch* touch, eng::Event* event) override;
    void ccTouchCancelled(eng::Touch* touch, eng::Event* event) override;
    /// The hub is the first screen: the back key does nothing here.
    void keyBackClicked() override {}

    void onSettingBtnClicked(eng::Ref* sender);
    void onEnergyBtnClicked(eng::Ref* sender);
    void onCollectCoinBtnClicked(eng::Ref* sender);
    void onCollectGemBtnClicked(eng::Ref* sender);
    /// The name window when no name is registered yet, else the timed event's window.
    void onEventBtnClicked(eng::Ref* sender);
    /// The same for the head-to-head window.
    void onPVPEventBtnClicked(eng::Ref* sender);
    /// The friend picker in invite mode when logged in; else the login (directly once the
    /// first login was rewarded, through the connect window before).
    void onInviteBtnClicked(eng::Ref* sender);
    /// Checks the incoming requests and shows the message window, waiting for them.
    void onBoxBtnClicked(eng::Ref* sender);

    void fbSessionCallback(int code) override;
    void fbSendRequestCallback(int code, const std::vector<std::string>& recipients) override;
    void fbIncomingRequestCallback(int code, int pendingCount) override;

    /// The message window the hub keeps between openings (null until the box is first used).
    FBMessagePopWindow* getMessageWindow() const { return m_pMessageWindow.get(); }

    /// The bars made from the bar pictures (null without their picture).
    eng::ProgressTimer* getExpBar() const { return m_pExpBar.get(); }
    eng::ProgressTimer* getEnergyBar() const { return m_pEnergyBar.get(); }
    eng::ProgressTimer* getCollectCoinBar() const { return m_pCollectCoinBar.get(); }
    eng::ProgressTimer* getCollectGemBar() const { return m_pCollectGemBar.get(); }

    eng::RefPtr<BuildingNode> m_pShopBuildingNode;
    eng::RefPtr<BuildingNode> m_pGarageBuildingNode;
    eng::RefPtr<BuildingNode> m_pPlayBuildingNode;
    eng::RefPtr<eng::Label> m_pLevelLabel;
    eng::RefPtr<eng::Sprite> m_pExpSprite;
    eng::RefPtr<eng::Node> m_pEventNode;
    eng::RefPtr<eng::Node> m_pEventButtonEffect;
    eng::RefPtr<eng::Sprite> m_pEnergySprite;
    eng::RefPtr<eng::Label> m_pEnergyCountLabel;
    eng::RefPtr<eng::Label> m_pEnergyTimeLabel;
    eng::RefPtr<eng::Sprite> m_pCollectCoinBarSprite;
    eng::RefPtr<eng::Label> m_pCollectCoinLabel;
    eng::RefPtr<eng::Sprite> m_pCollectGemBarSprite;
    eng::RefPtr<eng::Label> m_pCollectGemLabel;
    eng::RefPtr<eng::Node> m_pIncomingBox;
    eng::RefPtr<eng::Label> m_pMsgCountLabel;
    eng::RefPtr<eng::Node> m_pInviteNode;

private:
    /// Whether the hub has asked for another screen (taps are ignored from then on).
    bool isLeaving() const;
    /// Shows `window` over the hub; false (logged) when it could not be made.
    bool showWindow(eng::Node* window, const char* what);
    /// The pending requests for the message window: every gift, the first ask of each sender;
    /// the later asks of a sender are used up.
    std::vector<SocialRequest> keepOneAskPerSender();
    /// The first-car window without a car, else the day bonus when unclaimed.
    void offerEntryWindows();
    /// The day-bonus window when the newest row is unclaimed and no such window shows.
    void offerDayBonus();
    /// The building under a point of the screen, in the order shop, garage, race.
    BuildingNode* buildingAt(const eng::Vec2& point) const;
    void openBuilding(BuildingNode* building);
    void showLevel();
    void showEnergyAndJars();
    void showEventEntry();
    void openEventWindow(eng::Ref* sender, bool headToHead);

    bool m_openEvent = false;
    int m_eventTab = 0;
    std::string m_eventMapKey;
    bool m_eventFlag = false;
    bool m_localized = false;
    /// The experience shown, so the level is worked out again only when it changes.
    int m_shownExp = -1;
    BuildingNode* m_pTouchedBuilding = nullptr; // one of the three members above
    eng::RefPtr<eng::ProgressTimer> m_pExpBar;
    eng::RefPtr<eng::ProgressTimer> m_pEnergyBar;
    eng::RefPtr<eng::ProgressTimer> m_pCollectCoinBar;
    eng::RefPtr<eng::ProgressTimer> m_pCollectGemBar;
    eng::RefPtr<FBMessagePopWindow> m_pMessageWindow;
};

ENG_NODE_LOADER(StartMenuLayer);
