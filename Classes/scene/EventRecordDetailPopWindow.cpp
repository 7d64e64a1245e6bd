/*
 * Shows one ranked player's event record in a popup, with a list entry for each event map. The
 * factory loads the layout and only stores the rank and event key. The real work waits for the
 * first entry to the screen, when the stored ranking is read, the row for that rank is picked and
 * its per-map results are stacked in a vertical scroll view. The cancel handler closes the window.
 */
#include "scene/EventRecordDetailPopWindow.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "data/GameUtil.h"
#include "net/EventInfo.h"
#include "save/DBHandler.h"
#include "scene/EventPieces.h"
#include "scene/MenuDisplay.h"
#include "scene/ScrollView.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

ENG_SCENE_MEMBERS(EventRecordDetailPopWindow,
                  {"m_pCloseBtnMenu", &EventRecordDetailPopWindow::m_pCloseBtnMenu},
                  {"m_pRankNumLabel", &EventRecordDetailPopWindow::m_pRankNumLabel},
                  {"m_pUserNameLabel", &EventRecordDetailPopWindow::m_pUserNameLabel},
                  {"m_pTotalScoreLabel", &EventRecordDetailPopWindow::m_pTotalScoreLabel},
                  {"m_pCarDetailContainer", &EventRecordDetailPopWindow::m_pCarDetailContainer},
                  {"m_pFlagContainer", &EventRecordDetailPopWindow::m_pFlagContainer})
ENG_SCENE_SELECTORS(EventRecordDetailPopWindow,
                    {"onCancelBtnClicked", &EventRecordDetailPopWindow::onCancelBtnClicked})

namespace
{
/// The close button is asked before the list's scroll view.
constexpr int kCloseMenuPriority = std::numeric_limits<int>::min();
} // namespace

EventRecordDetailPopWindow* EventRecordDetailPopWindow::create()
{
    return eng::createAutoreleased<EventRecordDetailPopWindow>();
}

EventRecordDetailPopWindow* EventRecordDetailPopWindow::node(int rank, const std::string& eventKey)
{
    auto* window = loadWindow<EventRecordDetailPopWindow>(
        "EventRecordDetailPopWindow", EventRecordDetailPopWindowLoader::loader(), kSceneFile);
    if (window)
    {
        window->m_rank = rank;
        window->m_eventKey = eventKey;
    }
    return window;
}

bool EventRecordDetailPopWindow::init()
{
    if (!PopWindow::init())
    {
        return false;
    }
    setName("EventRecordDetailPopWindow");
    return true;
}

void EventRecordDetailPopWindow::onEnter()
{
    PopWindow::onEnter();
    // After the window's localisation: the entries localise their own layout and write texts
    // that are already in the language shown.
    if (!m_filled)
    {
        // Not reset here, so entering the screen again neither reads the ranking anew nor adds a
        // second scroll view to the container.
        m_filled = true;
        fill(m_rank);
    }
}

void EventRecordDetailPopWindow::fill(int rank)
{
    if (m_pCloseBtnMenu)
    {
        m_pCloseBtnMenu->setTouchPriority(kCloseMenuPriority);
    }
    const std::vector<userRankInfo> ranking =
        GameUtil::getTopEventInfo(DBHandler::getInstance()->getEventInfo(m_eventKey).top);
    // Ranks count from 1, so rank 1 reads index 0. Rank 0, or rank 51 in a ranking of 50, falls
    // back to an empty record instead of reading outside the vector.
    const userRankInfo row =
        rank >= 1 && rank <= static_cast<int>(ranking.size()) ? ranking[static_cast<size_t>(rank - 1)] : userRankInfo();
    MenuDisplay::setText(m_pRankNumLabel.get(), std::to_string(rank));
    MenuDisplay::setText(m_pUserNameLabel.get(), row.name);
    MenuDisplay::setText(m_pTotalScoreLabel.get(), std::to_string(row.totalScore));
    EventDisplay::putPicture(m_pFlagContainer.get(), EventDisplay::flagPicture(row.country));

    if (!m_pCarDetailContainer)
    {
        return;
    }
    std::vector<eng::Node*> entries;
    for (const auto& [mapKey, info] : GameUtil::getUserEventInfo(row.info))
    {
        // An entry that cannot be made is left out. The height and positions below count only the
        // entries kept, so no gap remains.
        if (EventMapCarsInfoNode* entry = EventMapCarsInfoNode::node(info))
        {
            entries.push_back(entry);
        }
    }
    const eng::Size view = m_pCarDetailContainer->getContentSize();
    // At least as tall as the view, as the ranking is: a short list then starts at the top
    // (a container smaller than its view rests at the view's bottom).
    const float height = std::max(kEntryHeight * static_cast<float>(entries.size()), view.height);
    eng::Node* container = eng::Node::create();
    container->setContentSize(eng::Size(kEntryWidth, height));
    // y grows upwards, so the first entry gets the highest position. Two entries in a view 400
    // high give a height of 400 and y values of 250 and 100; five give a height of 750, with the
    // first at 600.
    for (size_t k = 1; k <= entries.size(); ++k)
    {
        entries[k - 1]->setPosition(eng::Vec2(0.0f, height - kEntryHeight * static_cast<float>(k)));
        container->addChild(entries[k - 1]);
    }
    // The offset set below is zero when the list just fills the view and negative when it is
    // taller: a 750 high container in a 400 high view moves down by 350, which lines up the two
    // tops.
    m_pListView = ScrollView::create(view, container);
    m_pListView->setDirection(ScrollView::Direction::Vertical);
    m_pListView->setTouchPriority(kListTouchPriority);
    // Scrolled to the top.
    m_pListView->setContentOffset(eng::Vec2(0.0f, view.height - height));
    m_pCarDetailContainer->addChild(m_pListView);
}

void EventRecordDetailPopWindow::onCancelBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (takeAnswer())
    {
        AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
        close();
    }
}
