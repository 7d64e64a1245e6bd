/*
 * Fills the timed event's window on top of EventWindowBase, which is given the event key and the
 * starting tab in the constructor. node() loads the layout, builds the reward list from
 * EventRewardLoader and then hands over to setUp. The overrides supply what is particular to this
 * event: the registration with NetEvent, the play tab that disappears once the event is over, and
 * the map tiles of the play page. The tiles are rebuilt for a fresh play page, so they read the
 * player's saved results again.
 */
#include "scene/EventPopWindow.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "data/EventRewardLoader.h"
#include "data/GameDataLoader.h"
#include "data/MapInfoLoader.h"
#include "net/EventInfo.h"
#include "net/NetEvent.h"
#include "node/Sprite.h"
#include "scene/EventPieces.h"
#include "scene/MenuDisplay.h"
#include "scene/ScrollView.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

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
// Lets showPlayTiles find and remove the tiles of an earlier call.
constexpr const char* kPlayTilesName = "playTiles";
constexpr float kTileGap = 24.0f;
// Used both for the height of the scrolled content and for the step between rows, so the two stay
// in agreement.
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

// The open end is tested first. Ranks 101 to 99999 give "101+", 4 to 10 give "4 - 10", and 1 to 1
// gives "1"; a maximum below the minimum also shows just the minimum.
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

// Builds one line of the list in its own coordinates, with everything centred on half the row
// height (17). The caller places the row.
eng::Node* rewardRow(const RankReward& reward)
{
    eng::Node* row = eng::Node::create();
    const float y = kRewardRowHeight / 2.0f;
    auto addText = [&](const std::string& text, float x)
    {
        eng::Label* label = eng::Label::create(text, "", kRewardFontSize);
        label->setColor(kRewardInk);
        // Anchoring at the left edge makes texts of different lengths start at the same column x.
        label->setAnchorPoint(eng::Vec2(0.0f, 0.5f));
        label->setPosition(eng::Vec2(x, y));
        row->addChild(label);
    };
    auto addIcon = [&](const char* picture, float x)
    {
        if (eng::Sprite* icon = eng::Sprite::create(picture))
        {
            icon->setScale(kRewardIconScale);
            // The icon's position lies 18 to the left of the column's text: the coin text starts
            // at 250 and its icon sits at 232.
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
        // Keys missing from the catalogue are skipped. The separator depends on the text gathered
        // so far, not on the loop position, so a skipped first car leaves no leading comma.
        if (const CarInfo_Config* car = GameDataLoader::getInstance()->findCarConfig(carKey))
        {
            cars += (cars.empty() ? "" : ", ") + MenuDisplay::localizedText(car->nameKey);
        }
    }
    addText(cars, kRewardCarX);
    return row;
}
} // namespace

EventPopWindow::EventPopWindow() : EventWindowBase(kTimedEventKey, kRankingTab)
{
}

EventPopWindow* EventPopWindow::create()
{
    return eng::createAutoreleased<EventPopWindow>();
}

EventPopWindow* EventPopWindow::node(int initialTab)
{
    auto* window = loadWindow<EventPopWindow>("EventPopWindow", EventPopWindowLoader::loader(), kSceneFile);
    if (window)
    {
        // The rewards need no event result, so the list can be filled before setUp chooses the
        // tab.
        window->showRewards();
        window->setUp(initialTab);
    }
    return window;
}

bool EventPopWindow::init()
{
    if (!EventWindowBase::init())
    {
        return false;
    }
    setName("EventPopWindow");
    return true;
}

bool EventPopWindow::openForResults()
{
    return NetEvent::getInstance()->openFor(this, kTimedEventKey);
}

void EventPopWindow::stopListening()
{
    NetEvent* events = NetEvent::getInstance();
    // Clears the listener only while it is still this window; otherwise a window that registered
    // later would stop receiving its results.
    if (events->getListener() == this)
    {
        events->setListener(nullptr);
    }
}

void EventPopWindow::showResultExtras(const Event_DB& event, bool over)
{
    const std::vector<eng::Node*> tabs = tabButtons();
    // The size check guards the index below against a layout with fewer tab buttons.
    if (tabs.size() > static_cast<size_t>(kPlayTab))
    {
        tabs[kPlayTab]->setVisible(!over);
    }
    if (m_pPlayTabLabel)
    {
        m_pPlayTabLabel->setVisible(!over);
    }
    // Without a score above 0 the stored rank is not shown, and a dash takes its place.
    MenuDisplay::setText(m_pOverViewRankLabel.get(), event.bestScore > 0 ? std::to_string(event.rank) : "-");
}

// Complements showResultExtras, which hides the play tab's button: a player on that tab when the
// event ends is moved to tab 0, and other tabs are kept.
int EventPopWindow::tabAfterResult(int tab, bool over) const
{
    // An ended event has no play page.
    return over && tab == kPlayTab ? 0 : tab;
}

void EventPopWindow::preparePage(int index, bool fresh)
{
    // Tiles are built only when the play page is fresh, so returning to an existing page keeps
    // them. Other pages need no preparation here.
    if (index == kPlayTab && fresh)
    {
        showPlayTiles();
    }
}

void EventPopWindow::onOverViewPlayBtnClicked(eng::Ref* sender)
{
    (void)sender;
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    setTabIndex(kPlayTab);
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
    // The content is at least as high as the view, so a short list starts at the top edge instead
    // of the bottom. For a view of 300, five rows need 170 and get 300, while twelve rows get 408.
    const float height = std::max(kRewardRowHeight * static_cast<float>(rewards.size()), view.height);
    eng::Node* container = eng::Node::create();
    container->setContentSize(eng::Size(view.width, height));
    float top = height;
    // The map iterates by ascending key, so the best ranks come first and are laid out downwards
    // from the top. In content 408 high, the first row is placed at 374.
    for (const auto& [rankMin, reward] : rewards)
    {
        eng::Node* row = rewardRow(reward);
        top -= kRewardRowHeight;
        row->setPosition(eng::Vec2(0.0f, top));
        container->addChild(row);
    }
    ScrollView* list = ScrollView::create(view, container);
    list->setDirection(ScrollView::Direction::Vertical);
    list->setTouchPriority(kListTouchPriority);
    // Scrolls to the top of the list at the start: 300 - 408 = -108 brings the content's upper
    // edge level with the view's. When both heights are equal, the offset is 0.
    list->setContentOffset(eng::Vec2(0.0f, view.height - height));
    m_pRewardListNode->addChild(list);
}


void EventPopWindow::showPlayTiles()
{
    eng::Node* page = getPage(kPlayTab);
    if (!page)
    {
        return;
    }
    // The old tiles go first, so a rebuilt page does not show two sets on top of each other.
    if (eng::Node* old = page->getChildByName(kPlayTilesName))
    {
        page->removeChild(old);
    }
    eng::Node* tiles = eng::Node::create();
    tiles->setName(kPlayTilesName);
    std::vector<EventPlayFragmentNode*> made;
    for (const char* mapKey : EventDisplay::kEventMapKeys)
    {
        // A tile that cannot be loaded is left out, and the row is centred using the number
        // actually made.
        if (EventPlayFragmentNode* tile = EventPlayFragmentNode::node(kTimedEventKey, mapKey))
        {
            tile->setMapShowInfo(EventDisplay::mapTitle(mapKey),
                                 MapInfoLoader::getInstance()->getMapInfoByKey(mapKey).carCount);
            made.push_back(tile);
        }
    }
    // The first tile's size is used for all of them, which holds because they come from the same
    // layout file.
    const float tileWidth = made.empty() ? 0.0f : made.front()->getContentSize().width;
    const float tileHeight = made.empty() ? 0.0f : made.front()->getContentSize().height;
    // One gap fewer than tiles. The max keeps the unsigned subtraction from wrapping when no tile
    // was made, giving 0 gaps.
    const float width = static_cast<float>(made.size()) * tileWidth +
                        static_cast<float>(std::max<size_t>(made.size(), 1) - 1) * kTileGap;
    const eng::Size pageSize = page->getContentSize();
    // Three tiles 200 wide need 600 + 2 * 24 = 648; on a page of 800 they start at 76, 300 and
    // 524, leaving 76 on the right as well.
    float x = (pageSize.width - width) / 2.0f;
    for (EventPlayFragmentNode* tile : made)
    {
        tile->setPosition(eng::Vec2(x, (pageSize.height - tileHeight) / 2.0f));
        tiles->addChild(tile);
        x += tileWidth + kTileGap;
    }
    page->addChild(tiles);
}

