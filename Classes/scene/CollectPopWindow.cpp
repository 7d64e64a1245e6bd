/*
 * Shows how full one jar of the time bonus is and pays it out when the player confirms. node()
 * fixes which jar the window serves, fillContent() sets up the bar and overlay and asks for the
 * network time if the clock is unconfirmed, and update() keeps the numbers in step with the save.
 * The clock's answer comes back through onNetTimeResult(), which lifts the overlay. Both buttons
 * go through the answer state inherited from PopWindow, so a jar is collected at most once per
 * window.
 */
#include "scene/CollectPopWindow.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "net/TimeBonusNetworkTime.h"
#include "race/RaceOutcome.h"
#include "save/DBHandler.h"
#include "save/TimeEconomy.h"
#include "scene/LoadingLayer.h"
#include "scene/MenuDisplay.h"

#include <limits>
#include <string>

ENG_SCENE_MEMBERS(CollectPopWindow, {"m_pGemIcon", &CollectPopWindow::m_pGemIcon},
                  {"m_pCoinIcon", &CollectPopWindow::m_pCoinIcon},
                  {"m_pProgressLabel", &CollectPopWindow::m_pProgressLabel},
                  {"m_pDescLabel", &CollectPopWindow::m_pDescLabel},
                  {"m_pBarSprite", &CollectPopWindow::m_pBarSprite},
                  {"m_pLoadingContainer", &CollectPopWindow::m_pLoadingContainer},
                  {"m_pCloseMenu", &CollectPopWindow::m_pCloseMenu})
ENG_SCENE_SELECTORS(CollectPopWindow, {"onCancelBtnClicked", &CollectPopWindow::onCancelBtnClicked},
                    {"onConfirmBtnClicked", &CollectPopWindow::onConfirmBtnClicked})

namespace
{
constexpr int kBarZOrder = -1;
constexpr float kStartPercent = 50.0f;
/// Ahead of the overlay (LoadingLayer::kTouchPriority), so closing always works.
constexpr int kCloseMenuPriority = std::numeric_limits<int>::min();
/// Coin collections are reported in buckets: doubling from 10, then steps of 100.
constexpr int kCoinBucketFirst = 10;
constexpr int kCoinBucketStep = 100;

bool clockConfirmed()
{
    // Read from the save on each call, so a confirmation that arrives while the window is open
    // counts at the next tap.
    return DBHandler::getInstance()->queryCoinGemTimeBonusDB().timeValid;
}
} // namespace

CollectPopWindow* CollectPopWindow::create()
{
    return eng::createAutoreleased<CollectPopWindow>();
}

CollectPopWindow* CollectPopWindow::node(bool forGems)
{
    auto* window =
        loadWindow<CollectPopWindow>("CollectPopWindow", CollectPopWindowLoader::loader(), kSceneFile);
    if (window)
    {
        // The flag selects the jar for the display, the payout and the analytics event alike; left
        // at its default the window would serve coins.
        window->m_forGems = forGems;
        if (window->m_pGemIcon)
        {
            window->m_pGemIcon->setVisible(forGems);
        }
        if (window->m_pCoinIcon)
        {
            window->m_pCoinIcon->setVisible(!forGems);
        }
    }
    return window;
}

bool CollectPopWindow::init()
{
    if (!PopWindow::init())
    {
        return false;
    }
    setName("CollectPopWindow");
    return true;
}

void CollectPopWindow::onEnter()
{
    PopWindow::onEnter();
    scheduleUpdate();
}

void CollectPopWindow::onExit()
{
    stopListening();
    PopWindow::onExit();
}

void CollectPopWindow::fillContent()
{
    MenuDisplay::setText(m_pDescLabel.get(), "");
    // Built only while there is no bar yet, so a repeated call keeps the one already standing in
    // for the sprite.
    if (!m_pBar && m_pBarSprite)
    {
        m_pBar.reset(MenuDisplay::replaceWithBar(m_pBarSprite.get(), kStartPercent, kBarZOrder));
    }
    if (!m_pLoading && m_pLoadingContainer)
    {
        m_pLoading.reset(LoadingLayer::create(m_pLoadingContainer->getContentSize(), true));
        m_pLoadingContainer->addChild(m_pLoading.get());
    }
    const bool confirmed = clockConfirmed();
    if (m_pLoading)
    {
        m_pLoading->setVisible(!confirmed);
    }
    if (!confirmed)
    {
        TimeBonusNetworkTime* clock = TimeBonusNetworkTime::getInstance();
        // The overlay is already visible and the listener is set before the fetch, so even an
        // answer given inside fetchTime() reaches onNetTimeResult() and its hiding of the overlay
        // is not undone.
        clock->setListener(this);
        clock->fetchTime();
    }
    if (m_pCloseMenu)
    {
        m_pCloseMenu->setTouchPriority(kCloseMenuPriority);
    }
    showJar();
}

void CollectPopWindow::update(float dt)
{
    (void)dt;
    showJar();
}

void CollectPopWindow::showJar()
{
    const CoinGemTimeBonus_DB& bonus = DBHandler::getInstance()->queryCoinGemTimeBonusDB();
    const TimeBonusRate rate = TimeEconomy::getTimeBonusRate();
    const int amount = m_forGems ? bonus.curGem : bonus.curCoin;
    const int cap = m_forGems ? rate.gemBonusCap : rate.coinBonusCap;
    const int perPeriod = m_forGems ? rate.gemBonusRate : rate.coinBonusRate;
    MenuDisplay::setText(m_pProgressLabel.get(), std::to_string(amount) + "/" + std::to_string(cap));
    MenuDisplay::setText(m_pDescLabel.get(),
                         MenuDisplay::localizedFormat(kRateFormat, {perPeriod, kRateMinutes}));
    // The amount is multiplied as a float before dividing, so 30 of 120 gives 25 percent without
    // integer truncation. A cap of zero shows an empty bar instead of dividing by zero.
    MenuDisplay::setPercent(m_pBar.get(),
                            cap > 0 ? static_cast<float>(amount) * 100.0f / static_cast<float>(cap) : 0.0f);
}

void CollectPopWindow::onNetTimeResult()
{
    // Runs before showJar(), so the label and bar already show what is left. The overlay goes even
    // if the clock stayed unconfirmed; onConfirmBtnClicked() checks that again by itself.
    TimeEconomy::discardUnconfirmedJars();
    stopListening();
    if (m_pLoading)
    {
        m_pLoading->setVisible(false);
    }
    showJar();
}

void CollectPopWindow::stopListening()
{
    TimeBonusNetworkTime* clock = TimeBonusNetworkTime::getInstance();
    // The service is asked for its current listener first, so a listener that has since replaced
    // this window is not cleared.
    if (clock->getListener() == this)
    {
        clock->setListener(nullptr);
    }
}

void CollectPopWindow::onConfirmBtnClicked(eng::Ref* sender)
{
    (void)sender;
    // Only tests the answer. It is taken after the clock check, so a tap refused there leaves the
    // window open for another try.
    if (isAnswered())
    {
        return;
    }
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    // The overlay keeps taps away while the clock is unconfirmed; this covers any other way in.
    if (!clockConfirmed())
    {
        return;
    }
    // Taken before the payout, so a further tap stops at the check above and cannot collect again.
    takeAnswer();
    const int amount = TimeEconomy::collectJar(m_forGems ? TimeEconomy::Jar::Gem : TimeEconomy::Jar::Coin);
    if (m_forGems)
    {
        RaceOutcome::setFlurryInfo("CollectGems", std::to_string(amount), "", true);
    }
    else
    {
        RaceOutcome::setFlurryInfo(
            "CollectCoins",
            std::to_string(RaceOutcome::flurryNormalize(amount, kCoinBucketFirst, kCoinBucketStep)), "",
            false);
    }
    confirm();
}

void CollectPopWindow::onCancelBtnClicked(eng::Ref* sender)
{
    (void)sender;
    // Whichever button takes the answer first decides; after that this one neither sounds nor
    // closes anything.
    if (takeAnswer())
    {
        AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
        close();
    }
}
