#pragma once

#include "base/RefPtr.h"
#include "node/Label.h"
#include "net/EventInfo.h"
#include "node/Menu.h"
#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

#include <string>

class ScrollView;

/// One player of the stored world ranking ("event3.ccbi"): rank, flag, name, total score
/// and, per event map in key order, the time, score and cars of that player's best run, in a
/// scroll view whose list is at least as tall as the view, so a short one starts at the top.
/// A rank the stored ranking does not hold shows the rank with an empty record.
class EventRecordDetailPopWindow : public PopWindow,
                                   public eng::BoundSelectors<EventRecordDetailPopWindow>,
                                   public eng::BoundMembers<EventRecordDetailPopWindow>
{
public:
    static constexpr const char* kSceneFile = "event3.ccbi";
    static constexpr float kEntryWidth = 820.0f;
    static constexpr float kEntryHeight = 150.0f;
    /// Ahead of every other handler but the close button, which stays usable over the list.
    static constexpr int kListTouchPriority = -1128;

    static EventRecordDetailPopWindow* create();
    /// The player at `rank` (from 1) of the stored ranking of `eventKey`; null (logged) when
    /// the file cannot be read.
    static EventRecordDetailPopWindow* node(int rank, const std::string& eventKey = kTimedEventKey);
    static const eng::SelectorTable<EventRecordDetailPopWindow>& sceneSelectors();
    static const eng::MemberTable<EventRecordDetailPopWindow>& sceneMembers();

    bool init() override;
    /// Fills the window on its first entry.
    void onEnter() override;
    int getRank() const { return m_rank; }
    ScrollView* getListView() const { return m_pListView; }

    /// The button sound, then closes.
    void onCancelBtnClicked(eng::Ref* sender) override;

    eng::RefPtr<eng::Menu> m_pCloseBtnMenu;
    eng::RefPtr<eng::Label> m_pRankNumLabel;
    eng::RefPtr<eng::Label> m_pUserNameLabel;
    eng::RefPtr<eng::Label> m_pTotalScoreLabel;
    eng::RefPtr<eng::Node> m_pCarDetailContainer;
    eng::RefPtr<eng::Node> m_pFlagContainer;

private:
    void fill(int rank);

    int m_rank = 0;
    std::string m_eventKey;
    bool m_filled = false;
    /// Held by the detail container as its child.
    ScrollView* m_pListView = nullptr;
};

ENG_NODE_LOADER(EventRecordDetailPopWindow);
