/*
 * Runs the window of the head-to-head event: it shows the player's standing, the match to race
 * next and the cars for it. Result answers and match answers arrive through callbacks, and both
 * paths end in showMatch, which redraws from m_matchMapKey and m_hasRival. Those two fields hold
 * the chosen match, while m_eventEnded and m_waitingForMatch decide whether another may be asked
 * for. PVPMatch makes the decisions about opening, asking for and taking a match; this class turns
 * its answers into views, other windows and screens.
 */
#include "scene/PVPEventPopWindow.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "data/GameDataLoader.h"
#include "data/GameUtil.h"
#include "data/MapInfoLoader.h"
#include "net/DownloadReplay.h"
#include "net/NetEvent.h"
#include "net/PVPEventMatchInfo.h"
#include "net/PVPMatch.h"
#include "scene/ChooseCarLayer.h"
#include "scene/EnergyPopWindow.h"
#include "scene/EventPieces.h"
#include "scene/MenuDisplay.h"
#include "scene/NoEnoughPopWindow.h"
#include "scene/ScreenScene.h"
#include "scene/ShopLayer.h"

#include <algorithm>
#include <map>
#include <vector>

// Pairs each name used by the layout with the field that receives the node. A layout may lack some
// of them, so the methods below test the pointers or go through helpers that do.
ENG_SCENE_MEMBERS(PVPEventPopWindow, {"m_pGetLuckyCarBtn", &PVPEventPopWindow::m_pGetLuckyCarBtn},
                  {"m_pOverViewMatchBtn", &PVPEventPopWindow::m_pOverViewMatchBtn},
                  {"m_pOverView3RematchBtn", &PVPEventPopWindow::m_pOverView3RematchBtn},
                  {"m_pPVPEventRootNode", &PVPEventPopWindow::m_pPVPEventRootNode},
                  {"m_pTabContainer", &PVPEventPopWindow::m_pTabContainer},
                  {"m_pContentContainer", &PVPEventPopWindow::m_pContentContainer},
                  {"m_pLoadingContainer", &PVPEventPopWindow::m_pLoadingContainer},
                  {"m_pTopRankNode", &PVPEventPopWindow::m_pTopRankNode},
                  {"m_pEventPeriodLabel", &PVPEventPopWindow::m_pEventPeriodLabel},
                  {"m_pCountDownLabel", &PVPEventPopWindow::m_pCountDownLabel},
                  {"m_pEventOverRankLabel", &PVPEventPopWindow::m_pEventOverRankLabel},
                  {"m_pSelfRankLabel", &PVPEventPopWindow::m_pSelfRankLabel},
                  {"m_pSelfBestScoreLabel", &PVPEventPopWindow::m_pSelfBestScoreLabel},
                  {"m_pSelfScoreInfoNode", &PVPEventPopWindow::m_pSelfScoreInfoNode},
                  {"m_pRewardTip1Label", &PVPEventPopWindow::m_pRewardTip1Label},
                  {"m_pRewardTip2Label", &PVPEventPopWindow::m_pRewardTip2Label},
                  {"m_pCarInfoContainer", &PVPEventPopWindow::m_pCarInfoContainer},
                  {"m_pMapIconNode", &PVPEventPopWindow::m_pMapIconNode},
                  {"m_pMapTitleLabel", &PVPEventPopWindow::m_pMapTitleLabel},
                  {"m_pCarCountLabel", &PVPEventPopWindow::m_pCarCountLabel},
                  {"m_pLoseScoreLabel", &PVPEventPopWindow::m_pLoseScoreLabel},
                  {"m_pWinScoreLabel", &PVPEventPopWindow::m_pWinScoreLabel},
                  {"m_pOverViewMyScoreLabel", &PVPEventPopWindow::m_pOverViewMyScoreLabel},
                  {"m_pOverViewRepScoreLabel", &PVPEventPopWindow::m_pOverViewRepScoreLabel},
                  {"m_pOverViewRepRankLabel", &PVPEventPopWindow::m_pOverViewRepRankLabel},
                  {"m_pEventRivalNameLabel", &PVPEventPopWindow::m_pEventRivalNameLabel},
                  {"m_pOverViewMyScoreLabel1", &PVPEventPopWindow::m_pOverViewMyScoreLabel1},
                  {"m_pOverViewMyRankLabel1", &PVPEventPopWindow::m_pOverViewMyRankLabel1},
                  {"m_pRunningView", &PVPEventPopWindow::m_pRunningView},
                  {"m_pEventOverView", &PVPEventPopWindow::m_pEventOverView},
                  {"m_pRewardClaimedView", &PVPEventPopWindow::m_pRewardClaimedView},
                  {"m_pRewardPendingView", &PVPEventPopWindow::m_pRewardPendingView},
                  {"m_pRivalView", &PVPEventPopWindow::m_pRivalView},
                  {"m_pNoRivalView", &PVPEventPopWindow::m_pNoRivalView},
                  {"m_pNoMatchView", &PVPEventPopWindow::m_pNoMatchView})
ENG_SCENE_SELECTORS(PVPEventPopWindow, {"onCancelBtnClicked", &PVPEventPopWindow::onCancelBtnClicked},
                    {"onTabBtnClicked", &PVPEventPopWindow::onTabBtnClicked},
                    {"onOverViewPlayBtnClicked", &PVPEventPopWindow::onOverViewPlayBtnClicked},
                    {"onOverViewMatchBtnClicked", &PVPEventPopWindow::onOverViewMatchBtnClicked},
                    {"onOverViewRematchBtnClicked", &PVPEventPopWindow::onOverViewRematchBtnClicked},
                    {"onRewardGetLuckyCarBtnClicked", &PVPEventPopWindow::onRewardGetLuckyCarBtnClicked})

namespace
{
/// Windows opened from this one sit above it.
constexpr int kZOrderAbove = 1;

void playButtonSound()
{
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
}

// Lets callers switch views without testing each one, as a view missing from the layout is
// skipped.
void setShown(eng::Node* node, bool shown)
{
    if (node)
    {
        node->setVisible(shown);
    }
}
} // namespace

PVPEventPopWindow::PVPEventPopWindow() : EventWindowBase(kPVPEventKey, kRankingTab)
{
}

PVPEventPopWindow* PVPEventPopWindow::create()
{
    return eng::createAutoreleased<PVPEventPopWindow>();
}

PVPEventPopWindow* PVPEventPopWindow::node(int initialTab, const std::string& pendingMapKey, bool afterRace)
{
    auto* window = loadWindow<PVPEventPopWindow>("PVPEventPopWindow", PVPEventPopWindowLoader::loader(), kSceneFile);
    if (window)
    {
        // Only a head-to-head map's run is ever offered for upload.
        window->m_pendingMapKey = PVPMatch::isHeadToHeadMap(pendingMapKey) ? pendingMapKey : "";
        window->m_afterRace = afterRace;
        // Follows the storing of the pending key, because openForResults hands that key to
        // PVPMatch.
        window->setUp(initialTab);
        // Draws the match part at once; showResultExtras draws it again when there are results to
        // show.
        window->showMatch();
    }
    return window;
}

bool PVPEventPopWindow::init()
{
    if (!EventWindowBase::init())
    {
        return false;
    }
    setName("PVPEventPopWindow");
    return true;
}

bool PVPEventPopWindow::openForResults()
{
    // The window passes itself in to be called back. True tells the caller that an answer is still
    // to come; false means the stored results have already been shown here.
    const PVPMatch::Opening opening = PVPMatch::open(this, this, m_pendingMapKey);
    if (opening.step != PVPMatch::OpenStep::ShowStored)
    {
        return true;
    }
    // Set before the results are shown, since showResultExtras only adds to this flag and derives
    // the state of the buttons from it.
    m_eventEnded = opening.eventEnded;
    onEventResult();
    return false;
}

void PVPEventPopWindow::stopListening()
{
    // Counterpart of the open call in openForResults: it ends the window's part in the match
    // service.
    PVPMatch::leave();
}

void PVPEventPopWindow::onUploadReplaySuccess()
{
    // The answer to the upload is already stored when this is called, so it is shown the same way
    // as an event answer.
    onEventResult();
}

void PVPEventPopWindow::showResultExtras(const Event_DB& event, bool over)
{
    // Once true, the flag stays true: a result with over = true sets it, and a later one with over
    // = false leaves it set.
    m_eventEnded = m_eventEnded || over;
    const std::string points = std::to_string(event.bestScore);
    MenuDisplay::setText(m_pOverViewMyScoreLabel.get(), points);
    // The same score goes into two labels, as the layout has separate places for it.
    MenuDisplay::setText(m_pOverViewMyScoreLabel1.get(), points);
    MenuDisplay::setText(m_pOverViewMyRankLabel1.get(), std::to_string(event.rank));
    setMatchButtonsEnabled(!m_eventEnded);
    showMatch();
}

// Covers match, rematch and lucky car. The play button is not among them, so a match already
// chosen does not lose its button here.
void PVPEventPopWindow::setMatchButtonsEnabled(bool enabled)
{
    for (eng::MenuItem* button : {m_pOverViewMatchBtn.get(), m_pOverView3RematchBtn.get(), m_pGetLuckyCarBtn.get()})
    {
        if (button)
        {
            button->setEnabled(enabled);
        }
    }
}

// ---- the match ----

void PVPEventPopWindow::showMatch()
{
    // A map is picked here only while none is chosen. Later calls skip this block and redraw the
    // current choice, so a match set by askForMatch or onDownloadReplaySuccess is not replaced.
    if (m_matchMapKey.empty())
    {
        const PVPEventMatchInfo& held = DownloadReplay::getInstance()->getMatchInfo();
        const PVPMatch::MatchButton offer = PVPMatch::decideMatchButton();
        if (offer.step == PVPMatch::MatchStep::OfferLockedMap)
        {
            // The locked map is the next match by the rules; showing it costs nothing.
            m_matchMapKey = offer.mapKey;
            m_hasRival = false;
        }
        else if (held.matchedRank > 0 && PVPMatch::isHeadToHeadMap(held.matchedMap))
        {
            // A match taken earlier in this run (its fee paid) is still the one to race.
            m_matchMapKey = held.matchedMap;
            m_hasRival = true;
        }
    }
    // From here on the fields are only read. With a map chosen, either the rival view or the
    // no-rival view shows; without one, only the no-match view of these three does.
    const bool chosen = !m_matchMapKey.empty();
    setShown(m_pNoMatchView.get(), !chosen);
    setShown(m_pRivalView.get(), chosen && m_hasRival);
    setShown(m_pNoRivalView.get(), chosen && !m_hasRival);
    setShown(m_pOverView3RematchBtn.get(), m_hasRival);
    if (!chosen)
    {
        EventDisplay::putPicture(m_pMapIconNode.get(), "");
        // An empty list clears every slot, so no cards remain from an earlier match.
        showCars({});
        return;
    }
    MenuDisplay::setText(m_pMapTitleLabel.get(), MenuDisplay::localizedText(EventDisplay::mapTitle(m_matchMapKey)));
    MenuDisplay::setText(m_pCarCountLabel.get(),
                         std::to_string(MapInfoLoader::getInstance()->getMapInfoByKey(m_matchMapKey).carCount));
    EventDisplay::putPicture(m_pMapIconNode.get(), "ui/" + m_matchMapKey + ".png");
    if (!m_hasRival)
    {
        // Without a rival the cars come from the game data for this map, and the return skips the
        // labels that need a rival's record.
        showCars(GameDataLoader::getInstance()->getPVPRepCars(m_matchMapKey));
        return;
    }
    const PVPEventMatchInfo& rival = DownloadReplay::getInstance()->getMatchInfo();
    float win = 0.0f;
    float lose = 0.0f;
    GameUtil::getPVPEventResultScore(rival, win, lose);
    // The cast drops the fraction and the plus sign is added by hand: 12.7 shows as "+12". The
    // losing score gets no added sign, so -7.9 shows as "-7" with its own minus.
    MenuDisplay::setText(m_pWinScoreLabel.get(), "+" + std::to_string(static_cast<int>(win)));
    MenuDisplay::setText(m_pLoseScoreLabel.get(), std::to_string(static_cast<int>(lose)));
    MenuDisplay::setText(m_pEventRivalNameLabel.get(), rival.name);
    MenuDisplay::setText(m_pOverViewRepScoreLabel.get(), std::to_string(rival.totalScore));
    MenuDisplay::setText(m_pOverViewRepRankLabel.get(), std::to_string(rival.matchedRank));
    const std::map<std::string, UserEventInfo> runs = GameUtil::getUserEventInfo(rival.info);
    const auto run = runs.find(m_matchMapKey);
    // The rival's record is keyed by map. If it has no run on this one, the empty list leaves the
    // slots without cards.
    showCars(run == runs.end() ? std::vector<std::string>() : run->second.carKeys);
}

void PVPEventPopWindow::showCars(const std::vector<std::string>& carKeys)
{
    if (!m_pCarInfoContainer)
    {
        return;
    }
    // Works on a copy, so sorting does not disturb the container's own order of children. Ordering
    // by x fills the slots from left to right however the layout lists them, and slots with equal
    // x keep their listed order.
    std::vector<eng::Node*> slots = m_pCarInfoContainer->getChildren();
    std::stable_sort(slots.begin(), slots.end(), [](const eng::Node* a, const eng::Node* b)
                     { return a->getPosition().x < b->getPosition().x; });
    for (size_t i = 0; i < slots.size(); ++i)
    {
        // Every slot is emptied, including those that get no new card. With three slots and two
        // keys, the first two are filled and the third stays empty; keys beyond the last slot are
        // ignored.
        slots[i]->removeAllChildrenWithCleanup(true);
        if (i < carKeys.size())
        {
            // A null card leaves its slot empty and the remaining slots are still filled.
            if (EventCarInfoNode* card = EventCarInfoNode::node(carKeys[i]))
            {
                slots[i]->addChild(card);
            }
        }
    }
}

void PVPEventPopWindow::openOverThis(eng::Node* window, const char* what)
{
    // The new window becomes a sibling of this one, so it can be shown only while this window has
    // a parent.
    if (!window || !getParent())
    {
        eng::log("PVPEventPopWindow: %s could not be shown", what);
        return;
    }
    // With this window at z-order 5 the new one gets 6 and is drawn above it.
    getParent()->addChild(window, getZOrder() + kZOrderAbove);
}

void PVPEventPopWindow::askForMatch()
{
    // Checked before the sound and the request, so a refused press has no effect at all. The
    // waiting flag keeps a second request from starting while the first is still open.
    if (isAnswered() || m_waitingForMatch || m_eventEnded)
    {
        return;
    }
    playButtonSound();
    // The window passes itself as the receiver of the answer, which comes back through
    // onDownloadReplaySuccess.
    const PVPMatch::MatchButton button = PVPMatch::pressMatchButton(this);
    switch (button.step)
    {
    case PVPMatch::MatchStep::OfferLockedMap:
        m_matchMapKey = button.mapKey;
        m_hasRival = false;
        // The map key is already set, so showMatch goes straight to drawing it, with the cars from
        // the game data.
        showMatch();
        return;
    case PVPMatch::MatchStep::OpenEnergyWindow:
        openOverThis(EnergyPopWindow::node(true), "the energy window");
        return;
    case PVPMatch::MatchStep::OpenNotEnoughCoins:
        // The false selects the coin layout. A need of 500 with 120 in hand puts 500 in the price
        // label and 120 in the balance label.
        openOverThis(NoEnoughPopWindow::node({false, button.need, button.have}), "the not-enough window");
        return;
    case PVPMatch::MatchStep::AskForMatch:
        // Further presses are ignored from here until onDownloadReplaySuccess clears the flag and
        // hides the waiting display.
        m_waitingForMatch = true;
        showWaiting(true);
        return;
    }
}

void PVPEventPopWindow::onDownloadReplaySuccess(std::string mapKey)
{
    m_waitingForMatch = false;
    showWaiting(false);
    // Only a match reported as taken replaces the choice. Otherwise the earlier map and rival flag
    // stay, and showMatch draws them again.
    if (PVPMatch::takeMatch(mapKey) == PVPMatch::MatchTaken::Taken)
    {
        m_matchMapKey = mapKey;
        m_hasRival = true;
    }
    showMatch();
}

void PVPEventPopWindow::onOverViewMatchBtnClicked(eng::Ref* sender)
{
    (void)sender;
    askForMatch();
}

void PVPEventPopWindow::onOverViewRematchBtnClicked(eng::Ref* sender)
{
    (void)sender;
    // Rematch follows the same path as a first match, so the checks, the sound and the possible
    // outcomes are shared.
    askForMatch();
}

void PVPEventPopWindow::onOverViewPlayBtnClicked(eng::Ref* sender)
{
    (void)sender;
    // The map key is handed to the car choice, so without a chosen match the press ends here,
    // before the sound.
    if (m_matchMapKey.empty() || isAnswered())
    {
        return;
    }
    playButtonSound();
    showScreen(ChooseCarLayer::scene(m_matchMapKey));
}

void PVPEventPopWindow::onRewardGetLuckyCarBtnClicked(eng::Ref* sender)
{
    (void)sender;
    playButtonSound();
    // Unlike the play button this needs no chosen map, as the shop is given nothing from the
    // match.
    showScreen(ShopLayer::scene(true, ""));
}
