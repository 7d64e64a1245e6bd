#pragma once

#include "base/RefPtr.h"
#include "node/Label.h"
#include "scene/EventWindowBase.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

/// The timed event ("event2.ccbi"): the pages and ranking of every event window (see
/// EventWindowBase) on four tabs, overview, rewards, world ranking and play. The overview
/// shows the player's rank ("m_pOverViewRankLabel") and leads to the play page, which holds
/// one tile per event map; the rewards page lists the rank rewards in "m_pRewardListNode".
/// Once the event has ended the play tab and its label are hidden.
///
/// On entry the window asks the event service what is due (a fetch, a post, or nothing when
/// the stored record is fresh).
class EventPopWindow : public EventWindowBase,
                       public eng::BoundSelectors<EventPopWindow>,
                       public eng::BoundMembers<EventPopWindow>
{
public:
    static constexpr const char* kSceneFile = "event2.ccbi";
    static constexpr int kRankingTab = 2;
    static constexpr int kPlayTab = 3;

    EventPopWindow();
    static EventPopWindow* create();
    /// Null (logged) when the file cannot be read.
    static EventPopWindow* node(int initialTab);
    static const eng::SelectorTable<EventPopWindow>& sceneSelectors();
    static const eng::MemberTable<EventPopWindow>& sceneMembers();

    bool init() override;

    /// The button sound, then the play page.
    void onOverViewPlayBtnClicked(eng::Ref* sender);

    eng::RefPtr<eng::Label> m_pPlayTabLabel;
    eng::RefPtr<eng::Label> m_pOverViewRankLabel;
    eng::RefPtr<eng::Node> m_pRewardListNode;

protected:
    bool openForResults() override;
    void stopListening() override;
    void showResultExtras(const Event_DB& event, bool over) override;
    void preparePage(int index, bool fresh) override;
    int tabAfterResult(int tab, bool over) const override;

private:
    void showPlayTiles();
    void showRewards();
};

ENG_NODE_LOADER(EventPopWindow);
