#pragma once

#include "base/RefPtr.h"
#include "node/Label.h"
#include "node/Menu.h"
#include "save/SaveRecords.h"
#include "scene/Listeners.h"
#include "scene/LoadingLayer.h"
#include "scene/PopWindow.h"

#include <array>
#include <string>
#include <vector>

class ScrollView;
class TopRecordNode;

/// What the timed event's window and the head-to-head window share: tabbed pages, the event
/// period with a live countdown, the player's own rank, score and per-map results, the world
/// ranking in a scroll view (a row touched and released in place opens that player's detail),
/// and a waiting overlay while an answer is awaited.
///
/// The pages are the children of "m_pContentContainer" in the layout, in tab order; the
/// window keeps them and shows one at a time once the results are shown (before that, only
/// the tabs and the overlay). The overview page holds "m_pRunningView" and "m_pEventOverView",
/// the latter "m_pRewardClaimedView" and "m_pRewardPendingView". The close button's menu asks
/// for touches first (the layout gives it the lowest priority), so the window can always be
/// closed, the overlay notwithstanding. A window stops listening when it leaves the screen.
///
/// A window class names its event, carries out its opening policy and adds its own parts.
class EventWindowBase : public PopWindow, public EventResultListener
{
public:
    static constexpr const char* kTabPicture = "ui/event_btn1_1.png";
    static constexpr const char* kOtherTabPicture = "ui/event_btn1_2.png";
    /// The lists' scroll views are asked before the window and its rows.
    static constexpr int kListTouchPriority = -129;

    ~EventWindowBase() override;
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
    /// Page `index`, kept whether shown or not; null past the pages.
    eng::Node* getPage(int index) const;
    int getPageCount() const { return m_pageCount; }

    bool ccTouchBegan(eng::Touch* touch, eng::Event* event) override;
    void ccTouchEnded(eng::Touch* touch, eng::Event* event) override;
    void ccTouchCancelled(eng::Touch* touch, eng::Event* event) override;

    void onTabBtnClicked(eng::Ref* sender);
    /// The button sound, then closes.
    void onCancelBtnClicked(eng::Ref* sender) override;

    eng::RefPtr<eng::Menu> m_pTabContainer;
    eng::RefPtr<eng::Node> m_pContentContainer;
    eng::RefPtr<eng::Node> m_pLoadingContainer;
    eng::RefPtr<eng::Node> m_pTopRankNode;
    eng::RefPtr<eng::Label> m_pEventPeriodLabel;
    eng::RefPtr<eng::Label> m_pCountDownLabel;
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

protected:
    static constexpr int kMaxPages = 4;

    explicit EventWindowBase(const char* eventKey, int rankingTab) : m_eventKey(eventKey), m_rankingTab(rankingTab) {}

    /// After loading: keeps the pages (localised once) and selects `initialTab`.
    void setUp(int initialTab);
    /// Asks the window's service what is due on opening and sends it; true while an answer
    /// is awaited. With nothing due the window calls `onEventResult` itself.
    virtual bool openForResults() = 0;
    /// Clears every service slot that may hold this window.
    virtual void stopListening() = 0;
    /// The window's own parts of a result: `over` when the event has ended.
    virtual void showResultExtras(const Event_DB& event, bool over) = 0;
    /// Page `index` is about to be shown, for the first time since the last result when `fresh`.
    virtual void preparePage(int index, bool fresh) { (void)index, (void)fresh; }
    /// The tab to show after a result when `tab` was asked for.
    virtual int tabAfterResult(int tab, bool over) const { (void)over; return tab; }
    /// Whether the ranking rows show the players' per-map columns.
    virtual bool rankingShowsMaps() const { return true; }

    void showWaiting(bool waiting);
    /// The tab buttons, left to right.
    std::vector<eng::Node*> tabButtons() const;
    const std::string& eventKey() const { return m_eventKey; }

private:
    void keepPages();
    void showCountdown();
    void showRanking();
    TopRecordNode* rowAt(const eng::Vec2& worldPoint) const;

    std::string m_eventKey;
    int m_rankingTab;
    int m_pageCount = 0;
    int m_initialTab = 0;
    int m_tabIndex = 0;
    bool m_resultShown = false;
    int m_countdownBase = 0;
    int m_countdownSeconds = 0;
    int m_selectedRow = -1;
    /// Pages that wait for their first showing since the last result.
    std::array<bool, kMaxPages> m_stale{};
    std::array<eng::RefPtr<eng::Node>, kMaxPages> m_pages;
    eng::RefPtr<LoadingLayer> m_pLoading;
    /// Held by the ranking node as its child, and the rows by the view's container.
    ScrollView* m_pRankingView = nullptr;
    std::vector<TopRecordNode*> m_rows;
};
