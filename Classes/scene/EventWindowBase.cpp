/*
 * Drives a tabbed event window from loading to closing. Setting up takes the pages out of the
 * layout's content container and keeps them, so it must come before the window enters the screen.
 * Entering starts the countdown and asks the derived class for results; an arriving result
 * refreshes the overview texts, marks every page stale and selects a tab. Selecting a tab rebuilds
 * a stale page just before showing it, so the ranking is made only when looked at. Touches on
 * ranking rows are tracked by row index, which also gives the rank for the detail window.
 */
#include "scene/EventWindowBase.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "data/GameUtil.h"
#include "net/NetEvent.h"
#include "node/MenuItem.h"
#include "node/Sprite.h"
#include "save/DBHandler.h"
#include "scene/EventPieces.h"
#include "scene/EventRecordDetailPopWindow.h"
#include "scene/LoadingLayer.h"
#include "scene/MenuDisplay.h"
#include "scene/ScrollView.h"

#include <algorithm>

namespace
{
constexpr const char* kCountdownKey = "eventCountdown";
constexpr float kCountdownSeconds = 1.0f;
/// The detail of a ranked player opens over the window.
constexpr int kDetailZOrderAbove = 1;

// The test is made in the node's own coordinates, so scrolling and parent offsets are accounted
// for. All four edges count as inside.
bool inside(const eng::Node* node, const eng::Size& size, const eng::Vec2& worldPoint)
{
    const eng::Vec2 local = node->convertToNodeSpace(worldPoint);
    return local.x >= 0.0f && local.y >= 0.0f && local.x <= size.width && local.y <= size.height;
}
} // namespace

EventWindowBase::~EventWindowBase() = default;

void EventWindowBase::setUp(int initialTab)
{
    keepPages();
    // The inner maximum keeps the upper bound from dropping to -1 when there are no pages, which
    // would make the clamp's range invalid. With four pages, a request for tab 7 selects tab 3.
    m_initialTab = std::clamp(initialTab, 0, std::max(m_pageCount - 1, 0));
    setTabIndex(m_initialTab);
}

void EventWindowBase::keepPages()
{
    if (!m_pContentContainer)
    {
        return;
    }
    const std::vector<eng::Node*> children = m_pContentContainer->getChildren();
    // The page array sets the limit: of five children only the first four would be kept, though
    // the removal below detaches them all.
    m_pageCount = static_cast<int>(std::min(children.size(), m_pages.size()));
    for (int i = 0; i < m_pageCount; ++i)
    {
        // The reference is taken before the container lets go of its children; without it the page
        // could be destroyed by the removal.
        m_pages[static_cast<size_t>(i)].reset(children[static_cast<size_t>(i)]);
        // Localised here, once: a page is not attached when the window localises itself.
        GameUtil::localization(children[static_cast<size_t>(i)], "");
    }
    m_pContentContainer->removeAllChildrenWithCleanup(false);
}

eng::Node* EventWindowBase::getPage(int index) const
{
    return index >= 0 && index < m_pageCount ? m_pages[static_cast<size_t>(index)].get() : nullptr;
}

void EventWindowBase::onEnter()
{
    // The page shown is localised already; the window's own localisation must not see it.
    if (m_pContentContainer)
    {
        m_pContentContainer->removeAllChildrenWithCleanup(false);
    }
    PopWindow::onEnter();
    // Puts the current page back after the removal above when results were already shown. On a
    // first entry it only sets the tab buttons.
    setTabIndex(m_tabIndex);
    schedule(kCountdownKey, [this](float) { showCountdown(); }, kCountdownSeconds);
    // When nothing is due, the result has already been shown during this call and the overlay
    // stays down.
    if (openForResults())
    {
        showWaiting(true);
    }
}

void EventWindowBase::onExit()
{
    // Done first, so that an answer arriving later does not reach a window that has left the
    // screen.
    stopListening();
    unschedule(kCountdownKey);
    PopWindow::onExit();
}

void EventWindowBase::showWaiting(bool waiting)
{
    // The overlay is made on the first wait and reused after that. Lifting it before any wait does
    // nothing.
    if (!m_pLoading && waiting && m_pLoadingContainer)
    {
        m_pLoading.reset(LoadingLayer::create(m_pLoadingContainer->getContentSize(), true));
        m_pLoadingContainer->addChild(m_pLoading.get());
    }
    if (m_pLoading)
    {
        m_pLoading->setVisible(waiting);
    }
}

// ---- the results ----

void EventWindowBase::onEventResult()
{
    const Event_DB event = DBHandler::getInstance()->getEventInfo(m_eventKey);
    // Read before the flag is set, as it decides the tab at the end. The flag itself must be true
    // before the countdown and tab calls below, which otherwise stop early.
    const bool firstResult = !m_resultShown;
    m_resultShown = true;
    showWaiting(false);

    const int now = GameUtil::getNowSec();
    const int remaining = NetEvent::remainingSeconds(event, now);
    const bool over = remaining < 1;
    auto show = [](eng::Node* node, bool shown)
    {
        if (node)
        {
            node->setVisible(shown);
        }
    };
    show(m_pRunningView.get(), !over);
    show(m_pEventOverView.get(), over);
    // A settled event without a score of the player's paid nothing: no reward to speak of.
    const bool settled = (event.flag & Event_DB::kSettled) != 0;
    // A settled event with a best score of 0 hides both reward views; an unsettled one shows only
    // the pending view.
    show(m_pRewardClaimedView.get(), settled && event.bestScore > 0);
    show(m_pRewardPendingView.get(), !settled);

    // The end time is kept as a base plus a duration, and each tick subtracts the current clock
    // from it. With base 1000 and 90 seconds left, a tick at 1030 shows 60, even if earlier ticks
    // came late or were missed.
    m_countdownBase = now;
    m_countdownSeconds = over ? 0 : remaining;
    showCountdown();

    const std::string rankText = event.bestScore > 0 ? std::to_string(event.rank) : "-";
    MenuDisplay::setText(m_pEventPeriodLabel.get(), event.period);
    MenuDisplay::setText(m_pSelfRankLabel.get(), rankText);
    MenuDisplay::setText(m_pEventOverRankLabel.get(), rankText);
    MenuDisplay::setText(m_pSelfBestScoreLabel.get(), std::to_string(event.bestScore));
    EventDisplay::fillScoreRows(m_pSelfScoreInfoNode.get(), GameUtil::getUserEventInfo(event.self));
    showResultExtras(event, over);
    // The pages made from the result are made when first shown: most openings look at the
    // overview only, and fifty ranking rows are most of a window's making.
    m_stale.fill(true);

    // The first result opens the tab asked for; a later one leaves the player where they are.
    setTabIndex(tabAfterResult(firstResult ? m_initialTab : m_tabIndex, over));
}

void EventWindowBase::showCountdown()
{
    if (!m_resultShown)
    {
        return;
    }
    MenuDisplay::setText(m_pCountDownLabel.get(),
                         EventDisplay::countdown(m_countdownBase + m_countdownSeconds - GameUtil::getNowSec()));
}

void EventWindowBase::showRanking()
{
    // The rows are plain pointers to nodes held by the old view, so they are dropped before that
    // view is removed. The selected index is cleared too, because it refers to the old list.
    m_rows.clear();
    m_selectedRow = -1;
    if (m_pRankingView)
    {
        m_pRankingView->removeFromParentAndCleanup(true);
        m_pRankingView = nullptr;
    }
    if (!m_pTopRankNode)
    {
        return;
    }
    const std::vector<userRankInfo> ranking =
        GameUtil::getTopEventInfo(DBHandler::getInstance()->getEventInfo(m_eventKey).top);
    const eng::Size view = m_pTopRankNode->getContentSize();
    std::vector<TopRecordNode*> rows;
    for (size_t i = 0; i < ranking.size(); ++i)
    {
        TopRecordNode* row = TopRecordNode::node();
        if (!row)
        {
            // Stopping, rather than skipping the row, keeps row index and ranking index equal. The
            // touch code relies on this when it turns an index into a rank.
            break;
        }
        row->setRecord(static_cast<int>(i) + 1, ranking[i]);
        if (row->m_pTopScoreInfoNode)
        {
            row->m_pTopScoreInfoNode->setVisible(rankingShowsMaps());
        }
        rows.push_back(row);
    }
    const float rowHeight = rows.empty() ? 0.0f : rows.front()->getContentSize().height;
    // At least the view's height: a short ranking then sits at the top of the view.
    const float height = std::max(rowHeight * static_cast<float>(rows.size()), view.height);
    eng::Node* container = eng::Node::create();
    container->setContentSize(eng::Size(view.width, height));
    // Rank 1 goes to the top. Fifty rows of height 80 in a view 400 high make a container of 4000,
    // with the first row at 3920 and a starting offset of -3600; three rows keep the height at 400
    // and the offset at 0.
    for (size_t i = 0; i < rows.size(); ++i)
    {
        rows[i]->setPosition(eng::Vec2(0.0f, height - static_cast<float>(i + 1) * rowHeight));
        container->addChild(rows[i]);
    }
    m_pRankingView = ScrollView::create(view, container);
    m_pRankingView->setDirection(ScrollView::Direction::Vertical);
    m_pRankingView->setTouchPriority(kListTouchPriority);
    m_pRankingView->setContentOffset(eng::Vec2(0.0f, view.height - height));
    m_pTopRankNode->addChild(m_pRankingView);
    m_rows = rows;
}

// ---- tabs ----

std::vector<eng::Node*> EventWindowBase::tabButtons() const
{
    if (!m_pTabContainer)
    {
        return {};
    }
    // Tab numbers follow the horizontal position, not the order of the children. Sorting a copy
    // leaves the container's own order alone.
    std::vector<eng::Node*> buttons = m_pTabContainer->getChildren();
    std::stable_sort(buttons.begin(), buttons.end(), [](const eng::Node* a, const eng::Node* b)
                     { return a->getPosition().x < b->getPosition().x; });
    return buttons;
}

void EventWindowBase::setTabIndex(int index)
{
    m_tabIndex = std::clamp(index, 0, std::max(m_pageCount - 1, 0));
    const std::vector<eng::Node*> buttons = tabButtons();
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        if (auto* button = dynamic_cast<eng::MenuItemSprite*>(buttons[i]))
        {
            button->setNormalImage(
                eng::Sprite::create(static_cast<int>(i) == m_tabIndex ? kTabPicture : kOtherTabPicture));
            button->setSelectedImage(eng::Sprite::create(kTabPicture));
        }
    }
    if (!m_resultShown || !m_pContentContainer)
    {
        return;
    }
    // The stale mark is read and cleared together, so a page is fresh once per result. The index
    // stays within the array because the page count never exceeds its size.
    const bool fresh = m_stale[static_cast<size_t>(m_tabIndex)];
    m_stale[static_cast<size_t>(m_tabIndex)] = false;
    if (fresh && m_tabIndex == m_rankingTab)
    {
        showRanking();
    }
    preparePage(m_tabIndex, fresh);
    // This only detaches the old page. The window still holds it, so returning to its tab shows
    // the same node with its contents.
    m_pContentContainer->removeAllChildrenWithCleanup(false);
    if (eng::Node* page = getPage(m_tabIndex))
    {
        m_pContentContainer->addChild(page);
    }
}

void EventWindowBase::onTabBtnClicked(eng::Ref* sender)
{
    const std::vector<eng::Node*> buttons = tabButtons();
    // A sender that is not one of the tab buttons is ignored. Otherwise its place in the sorted
    // list is the tab index.
    const auto found = std::find(buttons.begin(), buttons.end(), dynamic_cast<eng::Node*>(sender));
    if (found == buttons.end())
    {
        return;
    }
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    setTabIndex(static_cast<int>(found - buttons.begin()));
}

void EventWindowBase::onCancelBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (takeAnswer())
    {
        AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
        close();
    }
}

// ---- ranking touches ----

TopRecordNode* EventWindowBase::rowAt(const eng::Vec2& worldPoint) const
{
    // The visible area is tested before the rows, because rows scrolled out of it still have
    // positions that could match the point.
    if (!m_pRankingView || m_tabIndex != m_rankingTab ||
        !inside(m_pRankingView, m_pRankingView->getViewSize(), worldPoint))
    {
        return nullptr;
    }
    // Neighbouring rows share an edge, and a point exactly on it goes to the first match, the
    // better ranked row.
    for (TopRecordNode* row : m_rows)
    {
        if (inside(row, row->getContentSize(), worldPoint))
        {
            return row;
        }
    }
    return nullptr;
}

bool EventWindowBase::ccTouchBegan(eng::Touch* touch, eng::Event* event)
{
    (void)event;
    m_selectedRow = -1;
    if (m_resultShown)
    {
        if (TopRecordNode* row = rowAt(touch->getLocation()))
        {
            m_selectedRow = static_cast<int>(std::find(m_rows.begin(), m_rows.end(), row) - m_rows.begin());
            row->setSelected(true);
        }
    }
    return true; // modal: every touch stays with the window
}

void EventWindowBase::ccTouchEnded(eng::Touch* touch, eng::Event* event)
{
    (void)event;
    // The selection is copied and cleared up front, so each way out below leaves none behind. It
    // is -1 here if no row was pressed or the ranking was rebuilt during the touch.
    const int selected = m_selectedRow;
    m_selectedRow = -1;
    if (selected < 0 || selected >= static_cast<int>(m_rows.size()))
    {
        return;
    }
    TopRecordNode* row = m_rows[static_cast<size_t>(selected)];
    row->setSelected(false);
    // Releasing off the pressed row only removes its highlight. The parent is needed as well,
    // since the detail window is added beside this one.
    if (rowAt(touch->getLocation()) != row || !getParent())
    {
        return;
    }
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    // Row index 0 is rank 1, hence the added one.
    if (EventRecordDetailPopWindow* detail = EventRecordDetailPopWindow::node(selected + 1, m_eventKey))
    {
        getParent()->addChild(detail, getZOrder() + kDetailZOrderAbove);
    }
}

void EventWindowBase::ccTouchCancelled(eng::Touch* touch, eng::Event* event)
{
    (void)touch, (void)event;
    // A cancelled touch clears the highlight without opening a detail. The range check covers both
    // no selection and an index past the current rows.
    if (m_selectedRow >= 0 && m_selectedRow < static_cast<int>(m_rows.size()))
    {
        m_rows[static_cast<size_t>(m_selectedRow)]->setSelected(false);
    }
    m_selectedRow = -1;
}
