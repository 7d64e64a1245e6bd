#include "scene/EventPopWindow.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "data/EventRewardLoader.h"
#include "data/GameDataLoader.h"
#include "data/GameUtil.h"
#include "data/MapInfoLoader.h"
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
#include <string>

ENG_SCENE_MEMBERS(EventPopWindow, {"m_pTabContainer", &EventPopWindow::m_pTabContainer},
                  {"m_pPlayTabLabel", &EventPopWindow::m_pPlayTabLabel},
                  {"m_pContentContainer", &EventPopWindow::m_pContentContainer},
                  {"m_pLoadingContainer", &EventPopWindow::m_pLoadingContainer},
                  {"m_pTopRankNode", &EventPopWindow::m_pTopRankNode},
                  {"m_pEventPeriodLabel", &EventPopWindow::m_pEventPeriodLabel},
                  {"m_pCountDownLabel", &EventPopWindow::m_pCountDownLabel},
                  {"m_pOverViewRankLabel", &EventPopWindow::m_pOverViewRankLabel},
                  {"m_pEventOverRankLabel", &EventPopWindow::m_pEventOverRankLabel},
                  {"m_pSelfRankLabel", &EventPopWindow::m_pSelfRankLabel},
                  {"m_pSelfBestScoreLabel", &EventPopWindow::m_pSelfBestScoreLabel},
                  {"m_pSelfScoreInfoNode", &EventPopWindow::m_pSelfScoreInfoNode},
                  {"m_pRewardTip1Label", &EventPopWindow::m_pRewardTip1Label},
                  {"m_pRewardTip2Label", &EventPopWindow::m_pRewardTip2Label},
                  {"m_pRunningView", &EventPopWindow::m_pRunningView},
                  {"m_pEventOverView", &EventPopWindow::m_pEventOverView},
                  {"m_pRewardClaimedView", &EventPopWindow::m_pRewardClaimedView},
                  {"m_pRewardPendingView", &EventPopWindow::m_pRewardPendingView},
                  {"m_pRewardListNode", &EventPopWindow::m_pRewardListNode})
ENG_SCENE_SELECTORS(EventPopWindow, {"onCancelBtnClicked", &EventPopWindow::onCancelBtnClicked},
                    {"onTabBtnClicked", &EventPopWindow::onTabBtnClicked},
                    {"onOverViewPlayBtnClicked", &EventPopWindow::onOverViewPlayBtnClicked})

namespace
{
constexpr const char* kCountdownKey = "eventCountdown";
constexpr float kCountdownSeconds = 1.0f;
constexpr const char* kPlayTilesName = "playTiles";
constexpr float kTileGap = 24.0f;
constexpr float kRewardRowHeight = 34.0f;
constexpr float kRewardFontSize = 20.0f;
/// Columns of the reward list: rank range, coins, gems, cars (x of each, in the list).
constexpr float kRewardRankX = 60.0f;
constexpr float kRewardCoinX = 250.0f;
constexpr float kRewardGemX = 420.0f;
constexpr float kRewardCarX = 550.0f;
constexpr float kRewardIconScale = 0.4f;
/// A range reaching this far has no real end: it shows as "N+".
constexpr int kOpenEndedRank = 99999;
const eng::Color3B kRewardInk{46, 52, 64};
/// The detail of a ranked player opens over this window.
constexpr int kDetailZOrderAbove = 1;

void show(eng::Node* node, bool shown)
{
    if (node)
    {
        node->setVisible(shown);
    }
}

bool inside(const eng::Node* node, const eng::Size& size, const eng::Vec2& worldPoint)
{
    const eng::Vec2 local = node->convertToNodeSpace(worldPoint);
    return local.x >= 0.0f && local.y >= 0.0f && local.x <= size.width && local.y <= size.height;
}

std::string rankRange(const RankReward& reward)
{
    if (reward.rankMax >= kOpenEndedRank)
    {
        return std::to_string(reward.rankMin) + "+";
    }
    if (reward.rankMax <= reward.rankMin)
    {
        return std::to_string(reward.rankMin);
    }
    return std::to_string(reward.rankMin) + " - " + std::to_string(reward.rankMax);
}

eng::Node* rewardRow(const RankReward& reward)
{
    eng::Node* row = eng::Node::create();
    const float y = kRewardRowHeight / 2.0f;
    auto addText = [&](const std::string& text, float x)
    {
        eng::Label* label = eng::Label::create(text, "", kRewardFontSize);
        label->setColor(kRewardInk);
        label->setAnchorPoint(eng::Vec2(0.0f, 0.5f));
        label->setPosition(eng::Vec2(x, y));
        row->addChild(label);
    };
    auto addIcon = [&](const char* picture, float x)
    {
        if (eng::Sprite* icon = eng::Sprite::create(picture))
        {
            icon->setScale(kRewardIconScale);
            icon->setPosition(eng::Vec2(x - 18.0f, y));
            row->addChild(icon);
        }
    };
    addText(rankRange(reward), kRewardRankX);
    addIcon("result/icon_coin.png", kRewardCoinX);
    addText(std::to_string(reward.coin), kRewardCoinX);
    addIcon("result/icon_gem.png", kRewardGemX);
    addText(std::to_string(reward.gem), kRewardGemX);
    std::string cars;
    for (const std::string& carKey : reward.carKeys)
    {
        if (const CarInfo_Config* car = GameDataLoader::getInstance()->findCarConfig(carKey))
        {
            cars += (cars.empty() ? "" : ", ") + MenuDisplay::localizedText(car->nameKey);
        }
    }
    addText(cars, kRewardCarX);
    return row;
}
} // namespace

EventPopWindow* EventPopWindow::create()
{
    return eng::createAutoreleased<EventPopWindow>();
}

EventPopWindow* EventPopWindow::node(int initialTab)
{
    auto* window = loadWindow<EventPopWindow>("EventPopWindow", EventPopWindowLoader::loader(), kSceneFile);
    if (window)
    {
        window->m_initialTab = std::clamp(initialTab, 0, kPageCount - 1);
        window->keepPages();
        window->showRewards();
        window->setTabIndex(window->m_initialTab);
    }
    return window;
}

bool EventPopWindow::init()
{
    if (!PopWindow::init())
    {
        return false;
    }
    setName("EventPopWindow");
    return true;
}

void EventPopWindow::keepPages()
{
    if (!m_pContentContainer)
    {
        return;
    }
    const std::vector<eng::Node*> children = m_pContentContainer->getChildren();
    for (size_t i = 0; i < children.size() && i < m_pages.size(); ++i)
    {
        m_pages[i].reset(children[i]);
        // Localised here, once: a page is not attached when the window localises itself.
        GameUtil::localization(children[i], "");
    }
    m_pContentContainer->removeAllChildrenWithCleanup(false);
}

void EventPopWindow::showRewards()
{
    if (!m_pRewardListNode)
    {
        return;
    }
    m_pRewardListNode->removeAllChildrenWithCleanup(true);
    const std::map<int, RankReward>& rewards = EventRewardLoader::getInstance()->getRewards();
    const eng::Size view = m_pRewardListNode->getContentSize();
    const float height = std::max(kRewardRowHeight * static_cast<float>(rewards.size()), view.height);
    eng::Node* container = eng::Node::create();
    container->setContentSize(eng::Size(view.width, height));
    float top = height;
    for (const auto& [rankMin, reward] : rewards)
    {
        eng::Node* row = rewardRow(reward);
        top -= kRewardRowHeight;
        row->setPosition(eng::Vec2(0.0f, top));
        container->addChild(row);
    }
    ScrollView* list = ScrollView::create(view, container);
    list->setDirection(ScrollView::Direction::Vertical);
    list->setTouchPriority(kRankingTouchPriority);
    list->setContentOffset(eng::Vec2(0.0f, view.height - height));
    m_pRewardListNode->addChild(list);
}


eng::Node* EventPopWindow::getPage(int index) const
{
    return index >= 0 && index < kPageCount ? m_pages[static_cast<size_t>(index)].get() : nullptr;
}

void EventPopWindow::onEnter()
{
    // The page shown is localised already; the window's own localisation must not see it.
    if (m_pContentContainer)
    {
        m_pContentContainer->removeAllChildrenWithCleanup(false);
    }
    PopWindow::onEnter();
    setTabIndex(m_tabIndex);
    schedule(kCountdownKey, [this](float) { showCountdown(); }, kCountdownSeconds);
    const bool waiting = NetEvent::getInstance()->openFor(this, kTimedEventKey);
    if (waiting)
    {
        showWaiting(true);
    }
}

void EventPopWindow::onExit()
{
    stopListening();
    unschedule(kCountdownKey);
    PopWindow::onExit();
}

void EventPopWindow::stopListening()
{
    NetEvent* events = NetEvent::getInstance();
    if (events->getListener() == this)
    {
        events->setListener(nullptr);
    }
}

void EventPopWindow::showWaiting(bool waiting)
{
    if (!m_pLoading && waiting && m_pLoadingContainer)
    {
        m_pLoading.reset(LoadingLayer::create(m_pLoadingContainer->getContentSize(), true));
        m_pLoadingContainer->addChild(m_pLoading.get());
    }
    show(m_pLoading.get(), waiting);
}

// ---- the results ----

void EventPopWindow::onEventResult()
{
    const Event_DB event = DBHandler::getInstance()->getEventInfo(kTimedEventKey);
    const bool firstResult = !m_resultShown;
    m_resultShown = true;
    showWaiting(false);

    const int now = GameUtil::getNowSec();
    const int remaining = NetEvent::remainingSeconds(event, now);
    const bool over = remaining < 1;
    const std::vector<eng::Node*> tabs = tabButtons();
    if (tabs.size() > static_cast<size_t>(kPlayTab))
    {
        tabs[kPlayTab]->setVisible(!over);
    }
    show(m_pPlayTabLabel.get(), !over);
    show(m_pRunningView.get(), !over);
    show(m_pEventOverView.get(), over);
    // A settled event without a score of the player's paid nothing: no reward to speak of.
    const bool settled = (event.flag & Event_DB::kSettled) != 0;
    show(m_pRewardClaimedView.get(), settled && event.bestScore > 0);
    show(m_pRewardPendingView.get(), !settled);

    m_countdownBase = now;
    m_countdownSeconds = over ? 0 : remaining;
    showCountdown();

    const std::string rankText = event.bestScore > 0 ? std::to_string(event.rank) : "-";
    MenuDisplay::setText(m_pEventPeriodLabel.get(), event.period);
    for (eng::Label* label : {m_pOverViewRankLabel.get(), m_pSelfRankLabel.get(), m_pEventOverRankLabel.get()})
    {
        MenuDisplay::setText(label, rankText);
    }
    MenuDisplay::setText(m_pSelfBestScoreLabel.get(), std::to_string(event.bestScore));
    showOwnRecord();
    // The ranking and the play tiles are made when their page is first shown: most openings
    // look at the overview only, and fifty rows are most of the window's making.
    m_rankingStale = true;
    m_tilesStale = true;

    // The first answer opens the tab asked for; a later one leaves the player where they are,
    // unless that is the play page of an event that has ended.
    int tab = firstResult ? m_initialTab : m_tabIndex;
    if (over && tab == kPlayTab)
    {
        tab = 0;
    }
    setTabIndex(tab);
}

void EventPopWindow::showCountdown()
{
    if (!m_resultShown)
    {
        return;
    }
    MenuDisplay::setText(m_pCountDownLabel.get(),
                         EventDisplay::countdown(m_countdownBase + m_countdownSeconds - GameUtil::getNowSec()));
}

void EventPopWindow::showOwnRecord()
{
    EventDisplay::fillScoreRows(m_pSelfScoreInfoNode.get(),
                                GameUtil::getUserEventInfo(DBHandler::getInstance()->getEventInfo(kTimedEventKey).self));
}

void EventPopWindow::showRanking()
{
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
        GameUtil::getTopEventInfo(DBHandler::getInstance()->getEventInfo(kTimedEventKey).top);
    const eng::Size view = m_pTopRankNode->getContentSize();
    std::vector<TopRecordNode*> rows;
    for (size_t i = 0; i < ranking.size(); ++i)
    {
        TopRecordNode* row = TopRecordNode::node();
        if (!row)
        {
            break;
        }
        row->setRecord(static_cast<int>(i) + 1, ranking[i]);
        rows.push_back(row);
    }
    const float rowHeight = rows.empty() ? 0.0f : rows.front()->getContentSize().height;
    const float height = std::max(rowHeight * static_cast<float>(rows.size()), view.height);
    eng::Node* container = eng::Node::create();
    container->setContentSize(eng::Size(view.width, height));
    for (size_t i = 0; i < rows.size(); ++i)
    {
        rows[i]->setPosition(eng::Vec2(0.0f, height - static_cast<float>(i + 1) * rowHeight));
        container->addChild(rows[i]);
    }
    m_pRankingView = ScrollView::create(view, container);
    m_pRankingView->setDirection(ScrollView::Direction::Vertical);
    m_pRankingView->setTouchPriority(kRankingTouchPriority);
    m_pRankingView->setContentOffset(eng::Vec2(0.0f, view.height - height));
    m_pTopRankNode->addChild(m_pRankingView);
    m_rows = rows;
}

void EventPopWindow::showPlayTiles()
{
    eng::Node* page = getPage(kPlayTab);
    if (!page)
    {
        return;
    }
    if (eng::Node* old = page->getChildByName(kPlayTilesName))
    {
        page->removeChild(old);
    }
    eng::Node* tiles = eng::Node::create();
    tiles->setName(kPlayTilesName);
    std::vector<EventPlayFragmentNode*> made;
    for (const char* mapKey : EventDisplay::kEventMapKeys)
    {
        if (EventPlayFragmentNode* tile = EventPlayFragmentNode::node(kTimedEventKey, mapKey))
        {
            tile->setMapShowInfo(EventDisplay::mapTitle(mapKey),
                                 MapInfoLoader::getInstance()->getMapInfoByKey(mapKey).carCount);
            made.push_back(tile);
        }
    }
    const float tileWidth = made.empty() ? 0.0f : made.front()->getContentSize().width;
    const float tileHeight = made.empty() ? 0.0f : made.front()->getContentSize().height;
    const float width = static_cast<float>(made.size()) * tileWidth +
                        static_cast<float>(std::max<size_t>(made.size(), 1) - 1) * kTileGap;
    const eng::Size pageSize = page->getContentSize();
    float x = (pageSize.width - width) / 2.0f;
    for (EventPlayFragmentNode* tile : made)
    {
        tile->setPosition(eng::Vec2(x, (pageSize.height - tileHeight) / 2.0f));
        tiles->addChild(tile);
        x += tileWidth + kTileGap;
    }
    page->addChild(tiles);
}

// ---- tabs ----

std::vector<eng::Node*> EventPopWindow::tabButtons() const
{
    if (!m_pTabContainer)
    {
        return {};
    }
    std::vector<eng::Node*> buttons = m_pTabContainer->getChildren();
    std::stable_sort(buttons.begin(), buttons.end(), [](const eng::Node* a, const eng::Node* b)
                     { return a->getPosition().x < b->getPosition().x; });
    return buttons;
}

void EventPopWindow::setTabIndex(int index)
{
    m_tabIndex = std::clamp(index, 0, kPageCount - 1);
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
    if (m_tabIndex == kRankingTab && m_rankingStale)
    {
        m_rankingStale = false;
        showRanking();
    }
    if (m_tabIndex == kPlayTab && m_tilesStale)
    {
        m_tilesStale = false;
        showPlayTiles();
    }
    m_pContentContainer->removeAllChildrenWithCleanup(false);
    if (eng::Node* page = getPage(m_tabIndex))
    {
        m_pContentContainer->addChild(page);
    }
}

void EventPopWindow::onTabBtnClicked(eng::Ref* sender)
{
    const std::vector<eng::Node*> buttons = tabButtons();
    const auto found = std::find(buttons.begin(), buttons.end(), dynamic_cast<eng::Node*>(sender));
    if (found == buttons.end())
    {
        return;
    }
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    setTabIndex(static_cast<int>(found - buttons.begin()));
}

void EventPopWindow::onOverViewPlayBtnClicked(eng::Ref* sender)
{
    (void)sender;
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    setTabIndex(kPlayTab);
}

void EventPopWindow::onCancelBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (takeAnswer())
    {
        AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
        close();
    }
}

// ---- ranking touches ----

TopRecordNode* EventPopWindow::rowAt(const eng::Vec2& worldPoint) const
{
    if (!m_pRankingView || !m_pRankingView->isVisible() || m_tabIndex != kRankingTab ||
        !inside(m_pRankingView, m_pRankingView->getViewSize(), worldPoint))
    {
        return nullptr;
    }
    for (TopRecordNode* row : m_rows)
    {
        if (inside(row, row->getContentSize(), worldPoint))
        {
            return row;
        }
    }
    return nullptr;
}

bool EventPopWindow::ccTouchBegan(eng::Touch* touch, eng::Event* event)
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

void EventPopWindow::ccTouchEnded(eng::Touch* touch, eng::Event* event)
{
    (void)event;
    const int selected = m_selectedRow;
    m_selectedRow = -1;
    if (selected < 0 || selected >= static_cast<int>(m_rows.size()))
    {
        return;
    }
    TopRecordNode* row = m_rows[static_cast<size_t>(selected)];
    row->setSelected(false);
    if (rowAt(touch->getLocation()) != row || !getParent())
    {
        return;
    }
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    if (EventRecordDetailPopWindow* detail = EventRecordDetailPopWindow::node(selected + 1))
    {
        getParent()->addChild(detail, getZOrder() + kDetailZOrderAbove);
    }
}

void EventPopWindow::ccTouchCancelled(eng::Touch* touch, eng::Event* event)
{
    (void)touch, (void)event;
    if (m_selectedRow >= 0 && m_selectedRow < static_cast<int>(m_rows.size()))
    {
        m_rows[static_cast<size_t>(m_selectedRow)]->setSelected(false);
    }
    m_selectedRow = -1;
}
