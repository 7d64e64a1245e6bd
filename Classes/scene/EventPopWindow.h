#pragma once

#include "base/RefPtr.h"
#include "node/Label.h"
#include "node/Menu.h"
#include "scene/Listeners.h"
#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

#include <array>
#include <vector>

class LoadingLayer;
class ScrollView;
class TopRecordNode;

/// The timed event ("event2.ccbi"): four tabbed pages (overview, rewards, world ranking,
/// play), the event period with a live countdown, the player's own rank, score and per-map
/// results, the ranking in a scroll view (a touched row opens that player's detail) and one
/// play tile per event map.
///
/// The pages are the children of "m_pContentContainer" in the layout, left to right in tab
/// order; the window keeps them and shows one at a time once the results are shown. The
/// overview page holds two views, "m_pRunningView" and "m_pEventOverView", and the latter
/// "m_pRewardClaimedView" and "m_pRewardPendingView"; the rewards page lists the rank rewards
/// in "m_pRewardListNode".
///
/// On entry the window asks the event service what is due (a fetch, a post, or nothing
/// when the stored record is fresh): while it waits, an overlay covers the pages and the
/// close button, at the highest touch priority, stays usable above it; with no answer the
/// overlay stays until the window is closed. It stops listening when it leaves the screen.
class EventPopWindow : public PopWindow,
                       public eng::BoundSelectors<EventPopWindow>,
                       public eng::BoundMembers<EventPopWindow>,
                       public EventResultListener
{
public:
    static constexpr const char* kSceneFile = "event2.ccbi";
    static constexpr int kPageCount = 4;
    static constexpr int kRankingTab = 2;
    static constexpr int kPlayTab = 3;
    static constexpr const char* kTabPicture = "ui/event_btn1_1.png";
    static constexpr const char* kOtherTabPicture = "ui/event_btn1_2.png";
    /// The ranking's scroll view is asked before the window and its rows.
    static constexpr int kRankingTouchPriority = -129;

    static EventPopWindow* create();
    /// Null (logged) when the file cannot be read.
    static EventPopWindow* node(int initialTab);
    static const eng::SelectorTable<EventPopWindow>& sceneSelectors();
    static const eng::MemberTable<EventPopWindow>& sceneMembers();

    bool init() override;
    void onEnter() override;
    void onExit() override;

    /// Redraws every page from the stored record and lifts the overlay.
    void onEventResult() override;

    /// Selects tab `index`: its button lit, the others plain; with the results shown the
    /// content holds that page only.
    void setTabIndex(int index);
    int getTabIndex() const { return m_tabIndex; }
    bool isResultShown() const { return m_resultShown; }
    /// The overlay while an answer is awaited (null before the first wait).
    LoadingLayer* getLoadingLayer() const { return m_pLoading.get(); }
    /// The ranking's view and rows, once the results are shown and the ranking page has been.
    ScrollView* getRankingView() const { return m_pRankingView; }
    const std::vector<TopRecordNode*>& getRankingRows() const { return m_rows; }
    /// Page `index` (0 to 3), kept whether shown or not.
    eng::Node* getPage(int index) const;

    bool ccTouchBegan(eng::Touch* touch, eng::Event* event) override;
    void ccTouchEnded(eng::Touch* touch, eng::Event* event) override;
    void ccTouchCancelled(eng::Touch* touch, eng::Event* event) override;

    void onTabBtnClicked(eng::Ref* sender);
    void onOverViewPlayBtnClicked(eng::Ref* sender);
    /// The button sound, then closes.
    void onCancelBtnClicked(eng::Ref* sender) override;

    eng::RefPtr<eng::Menu> m_pTabContainer;
    eng::RefPtr<eng::Label> m_pPlayTabLabel;
    eng::RefPtr<eng::Node> m_pContentContainer;
    eng::RefPtr<eng::Node> m_pLoadingContainer;
    eng::RefPtr<eng::Node> m_pTopRankNode;
    eng::RefPtr<eng::Label> m_pEventPeriodLabel;
    eng::RefPtr<eng::Label> m_pCountDownLabel;
    eng::RefPtr<eng::Label> m_pOverViewRankLabel;
    eng::RefPtr<eng::Label> m_pEventOverRankLabel;
    eng::RefPtr<eng::Label> m_pSelfRankLabel;
    eng::RefPtr<eng::Label> m_pSelfBestScoreLabel;
    eng::RefPtr<eng::Node> m_pSelfScoreInfoNode;
    eng::RefPtr<eng::Label> m_pRewardTip1Label;
    eng::RefPtr<eng::Label> m_pRewardTip2Label;
    eng::RefPtr<eng::Node> m_pRunningView;
    eng::RefPtr<eng::Node> m_pEventOverView;
    eng::RefPtr<eng::Node> m_pRewardClaimedView;
    eng::RefPtr<eng::Node> m_pRewardPendingView;
    /// The rewards page's list of the rank rewards, filled from the reward table.
    eng::RefPtr<eng::Node> m_pRewardListNode;

private:
    /// Takes the pages out of the content container, in tab order, localised once.
    void keepPages();
    void showWaiting(bool waiting);
    void showCountdown();
    void showOwnRecord();
    void showRanking();
    void showPlayTiles();
    void showRewards();
    void stopListening();
    /// The tab buttons, left to right.
    std::vector<eng::Node*> tabButtons() const;
    TopRecordNode* rowAt(const eng::Vec2& worldPoint) const;

    int m_initialTab = 0;
    int m_tabIndex = 0;
    bool m_resultShown = false;
    int m_countdownBase = 0;
    int m_countdownSeconds = 0;
    int m_selectedRow = -1;
    /// The ranking and play pages wait for their first showing since the last result.
    bool m_rankingStale = false;
    bool m_tilesStale = false;
    std::array<eng::RefPtr<eng::Node>, kPageCount> m_pages;
    eng::RefPtr<LoadingLayer> m_pLoading;
    /// Held by the ranking node as its child, and the rows by the view's container.
    ScrollView* m_pRankingView = nullptr;
    std::vector<TopRecordNode*> m_rows;
};

ENG_NODE_LOADER(EventPopWindow);
