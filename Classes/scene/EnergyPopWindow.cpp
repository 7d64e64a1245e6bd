/*
 * Shows the player's energy in a popup that refreshes it from TimeEconomy on every scheduled
 * frame, and offers three ways on: refill for gems, close, or ask friends. Confirm and cancel pass
 * through takeAnswer(), while the ask-friends button leaves the window unanswered so that it is
 * still there for a login result. That result arrives in fbSessionCallback, which pays the login
 * reward and then swaps the window for the friend picker. The social role is taken in onEnter and
 * given back in onExit.
 */
#include "scene/EnergyPopWindow.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "race/RaceOutcome.h"
#include "save/DBHandler.h"
#include "save/TimeEconomy.h"
#include "scene/AskFriendPopWindow.h"
#include "scene/FBConnectPopWindow.h"
#include "scene/MenuDisplay.h"
#include "scene/SocialRole.h"

#include <string>

ENG_SCENE_MEMBERS(EnergyPopWindow, {"m_pTipLabel", &EnergyPopWindow::m_pTipLabel},
                  {"m_pEnergySprite", &EnergyPopWindow::m_pEnergySprite},
                  {"m_pEnergyCountLabel", &EnergyPopWindow::m_pEnergyCountLabel},
                  {"m_pEnergyTimeLabel", &EnergyPopWindow::m_pEnergyTimeLabel},
                  {"m_pGemLabel", &EnergyPopWindow::m_pGemLabel},
                  {"m_pAskFriendMenu", &EnergyPopWindow::m_pAskFriendMenu})
ENG_SCENE_SELECTORS(EnergyPopWindow, {"onCancelBtnClicked", &EnergyPopWindow::onCancelBtnClicked},
                    {"onConfirmBtnClicked", &EnergyPopWindow::onConfirmBtnClicked},
                    {"onAskFriendBtnClicked", &EnergyPopWindow::onAskFriendBtnClicked})

namespace
{
/// The energy bar sits under the window's frame picture.
constexpr int kBarZOrder = -1;
// Stands in until fillContent calls showEnergy(), which sets the real percentage in the same pass.
constexpr float kStartPercent = 50.0f;
} // namespace

EnergyPopWindow* EnergyPopWindow::create()
{
    return eng::createAutoreleased<EnergyPopWindow>();
}

EnergyPopWindow* EnergyPopWindow::node(bool showTip)
{
    auto* window =
        loadWindow<EnergyPopWindow>("EnergyPopWindow", EnergyPopWindowLoader::loader(), kSceneFile);
    if (window)
    {
        window->m_showTip = showTip;
        if (window->m_pTipLabel)
        {
            window->m_pTipLabel->setVisible(showTip);
        }
    }
    return window;
}

bool EnergyPopWindow::init()
{
    if (!PopWindow::init())
    {
        return false;
    }
    setName("EnergyPopWindow");
    return true;
}

void EnergyPopWindow::onEnter()
{
    PopWindow::onEnter();
    scheduleUpdate();
    SocialRole::take(this);
}

void EnergyPopWindow::onExit()
{
    SocialRole::giveBack(this, getParent());
    PopWindow::onExit();
}

void EnergyPopWindow::fillContent()
{
    // The check on m_pEnergyBar makes a repeated fill keep the existing bar instead of replacing
    // the sprite again.
    if (!m_pEnergyBar && m_pEnergySprite)
    {
        m_pEnergyBar.reset(MenuDisplay::replaceWithBar(m_pEnergySprite.get(), kStartPercent, kBarZOrder));
    }
    MenuDisplay::setText(m_pGemLabel.get(), MenuDisplay::localizedFormat(
                                                kGemsFormat, {DBHandler::getInstance()->getUserRealGems()}));
    showEnergy();
}

void EnergyPopWindow::update(float dt)
{
    (void)dt;
    showEnergy();
}

// Count, time and bar are all taken from one EnergyDisplay value, so they agree with each other
// within a frame.
void EnergyPopWindow::showEnergy()
{
    const TimeEconomy::EnergyDisplay energy = TimeEconomy::getEnergyDisplay();
    MenuDisplay::setText(m_pEnergyCountLabel.get(), energy.countText());
    MenuDisplay::setText(m_pEnergyTimeLabel.get(), energy.timeText());
    MenuDisplay::setPercent(m_pEnergyBar.get(), energy.percent);
}

void EnergyPopWindow::onConfirmBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (!takeAnswer())
    {
        return;
    }
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    // The purchase is recorded only when the refill reports success; the window is confirmed
    // either way.
    if (TimeEconomy::refillEnergy())
    {
        RaceOutcome::setFlurryInfo("buy_energy", "", "", true);
    }
    confirm();
}

void EnergyPopWindow::onCancelBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (takeAnswer())
    {
        AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
        close();
    }
}

void EnergyPopWindow::onAskFriendBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (isAnswered() || !getParent())
    {
        return;
    }
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    SocialPlugin* social = SocialService::getInstance()->getPlugin();
    // The reward flag is tested as a mask value, not a bit position: a stored mask of 3 gives 3 &
    // 2 = 2 and logs in directly, while 5 & 2 = 0 opens the connect window first.
    if (social->isLoggedIn())
    {
        openFriendPicker();
    }
    else if (DBHandler::getInstance()->queryMask().value & kFirstLoginRewardBit)
    {
        social->login();
    }
    else if (FBConnectPopWindow* connect = FBConnectPopWindow::node())
    {
        getParent()->addChild(connect, getZOrder() + 1);
    }
}

void EnergyPopWindow::fbSessionCallback(int code)
{
    if (code != SocialCode::kLoggedIn || !getParent())
    {
        return;
    }
    SocialRole::payOnce(kFirstLoginRewardBit, kFirstLoginRewardGems);
    // This may close the window, so the call after it goes through the plug-in singleton and uses
    // no member.
    openFriendPicker();
    // What waits for the player shows at once on the screen below (the picker passes the
    // answer on), not at its next check.
    SocialService::getInstance()->getPlugin()->checkIncomingRequests();
}

void EnergyPopWindow::fbIncomingRequestCallback(int code, int pendingCount)
{
    SocialRole::passOnIncoming(getParent(), code, pendingCount);
}

// Callers check getParent() first. If the picker cannot be made, the window stays open and
// unanswered.
void EnergyPopWindow::openFriendPicker()
{
    AskFriendPopWindow* picker = AskFriendPopWindow::node(false);
    if (!picker)
    {
        return;
    }
    // The parent and z order are read from this window, so the picker is added before close().
    getParent()->addChild(picker, getZOrder());
    // The picker has the delegate role now; a window left under it would hold its list still.
    if (takeAnswer())
    {
        close();
    }
}
