/*
 * Runs the hub screen. onEnter fills the display, offers windows and takes the social role; update
 * then refreshes level, energy and jars from the save every frame, and onExit gives up the
 * listener and delegate roles. Building touches lead to another scene and buttons mostly to a
 * window added as a child, and both are ignored once a scene change has been asked for. Social
 * results return through the fb callbacks, which work on one message window kept between openings.
 * The event arguments have to be stored before onEnter, which reads them.
 */
#include "scene/StartMenuLayer.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/Touch.h"
#include "data/GameUtil.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "net/DayBonusNetworkTime.h"
#include "net/EventInfo.h"
#include "save/DBHandler.h"
#include "save/TimeEconomy.h"
#include "scene/AskFriendPopWindow.h"
#include "scene/ChooseMapLayer.h"
#include "scene/CollectPopWindow.h"
#include "scene/DayBonusPopWindow.h"
#include "scene/EnergyPopWindow.h"
#include "scene/EventPopWindow.h"
#include "scene/FBConnectPopWindow.h"
#include "scene/FBMessagePopWindow.h"
#include "scene/FirstCarPopWindow.h"
#include "scene/GameLoaders.h"
#include "scene/GarageLayer.h"
#include "scene/InputNamePopWindow.h"
#include "scene/MenuDisplay.h"
#include "scene/PVPEventPopWindow.h"
#include "scene/SaveDamagedPopWindow.h"
#include "scene/ScreenScene.h"
#include "scene/SettingPopLayer.h"
#include "scene/SocialRole.h"
#include "scene/ShopLayer.h"

#include <set>
#include <string>

ENG_SCENE_MEMBERS(StartMenuLayer, {"m_pCoinLabel", &StartMenuLayer::m_pCoinLabel},
                  {"m_pGemLabel", &StartMenuLayer::m_pGemLabel},
                  {"m_pShopBuildingNode", &StartMenuLayer::m_pShopBuildingNode},
                  {"m_pGarageBuildingNode", &StartMenuLayer::m_pGarageBuildingNode},
                  {"m_pPlayBuildingNode", &StartMenuLayer::m_pPlayBuildingNode},
                  {"m_pLevelLabel", &StartMenuLayer::m_pLevelLabel},
                  {"m_pExpSprite", &StartMenuLayer::m_pExpSprite},
                  {"m_pEventNode", &StartMenuLayer::m_pEventNode},
                  {"m_pEventButtonEffect", &StartMenuLayer::m_pEventButtonEffect},
                  {"m_pEnergySprite", &StartMenuLayer::m_pEnergySprite},
                  {"m_pEnergyCountLabel", &StartMenuLayer::m_pEnergyCountLabel},
                  {"m_pEnergyTimeLabel", &StartMenuLayer::m_pEnergyTimeLabel},
                  {"m_pCollectCoinBarSprite", &StartMenuLayer::m_pCollectCoinBarSprite},
                  {"m_pCollectCoinLabel", &StartMenuLayer::m_pCollectCoinLabel},
                  {"m_pCollectGemBarSprite", &StartMenuLayer::m_pCollectGemBarSprite},
                  {"m_pCollectGemLabel", &StartMenuLayer::m_pCollectGemLabel},
                  {"m_pIncomingBox", &StartMenuLayer::m_pIncomingBox},
                  {"m_pMsgCountLabel", &StartMenuLayer::m_pMsgCountLabel},
                  {"m_pInviteNode", &StartMenuLayer::m_pInviteNode})
ENG_SCENE_SELECTORS(StartMenuLayer, {"onSettingBtnClicked", &StartMenuLayer::onSettingBtnClicked},
                    {"onEventBtnClicked", &StartMenuLayer::onEventBtnClicked},
                    {"onPVPEventBtnClicked", &StartMenuLayer::onPVPEventBtnClicked},
                    {"onCollectCoinBtnClicked", &StartMenuLayer::onCollectCoinBtnClicked},
                    {"onCollectGemBtnClicked", &StartMenuLayer::onCollectGemBtnClicked},
                    {"onInviteBtnClicked", &StartMenuLayer::onInviteBtnClicked},
                    {"onBoxBtnClicked", &StartMenuLayer::onBoxBtnClicked},
                    {"onEnergyBtnClicked", &StartMenuLayer::onEnergyBtnClicked})

namespace
{
/// The experience and energy bars start half full until the first frame fills them.
constexpr float kStartPercent = 50.0f;

// Multiplies before dividing: 30 of 120 gives 3000 / 120 = 25. A cap of 0 or less gives an empty
// bar instead of a division by zero. The result is not limited to 100 here.
float jarPercent(int amount, int cap)
{
    return cap > 0 ? static_cast<float>(amount) * 100.0f / static_cast<float>(cap) : 0.0f;
}

// Accepts null, so a member that the scene file did not supply can be passed straight in.
void hide(eng::Node* node)
{
    if (node)
    {
        node->setVisible(false);
    }
}

void playButtonSound()
{
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
}
} // namespace

StartMenuLayer* StartMenuLayer::create()
{
    return eng::createAutoreleased<StartMenuLayer>();
}

eng::Scene* StartMenuLayer::scene(bool openEvent, int tab, const std::string& mapKey, bool flag)
{
    eng::NodeLoaderLibrary* library = GameLoaders::newLibrary();
    StartMenuLayer* layer = nullptr;
    eng::Scene* scene =
        loadScreenScene("StartMenuLayer", StartMenuLayerLoader::loader(), kSceneFile, layer, library);
    // The layer is used without a null check, so loadScreenScene has to set it even when the scene
    // file cannot be read. These values are stored before the scene is handed out to be run.
    layer->m_openEvent = openEvent;
    layer->m_eventTab = tab;
    layer->m_eventMapKey = mapKey;
    layer->m_eventFlag = flag;
    return scene;
}

bool StartMenuLayer::init()
{
    if (!BasicLayer::init())
    {
        return false;
    }
    setName("StartMenuLayer");
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(0);
    setTouchEnabled(true);
    setKeypadEnabled(true);
    return true;
}

void StartMenuLayer::onNodeLoaded(eng::Node* node, eng::NodeLoader* loader)
{
    (void)node, (void)loader;
    // Needs the sprites already bound from the scene file. The jar bars start empty; showLevel and
    // showEnergyAndJars put the real values into all four.
    m_pExpBar.reset(MenuDisplay::replaceWithBar(m_pExpSprite.get(), kStartPercent));
    m_pEnergyBar.reset(MenuDisplay::replaceWithBar(m_pEnergySprite.get(), kStartPercent));
    m_pCollectCoinBar.reset(MenuDisplay::replaceWithBar(m_pCollectCoinBarSprite.get(), 0.0f));
    m_pCollectGemBar.reset(MenuDisplay::replaceWithBar(m_pCollectGemBarSprite.get(), 0.0f));
}

void StartMenuLayer::onEnter()
{
    BasicLayer::onEnter();
    scheduleUpdate();
    showEventEntry();
    // The box shows once the count of incoming requests is known and not 0.
    hide(m_pIncomingBox.get());
    if (m_pInviteNode)
    {
        m_pInviteNode->setVisible(true);
    }
    // showLevel skips its work while the experience equals m_shownExp. The -1 differs from any
    // experience of 0 or more, so the label and bar are written again on each entry.
    m_shownExp = -1;
    showLevel();
    showEnergyAndJars();
    // onEnter can run again for the same layer, while the localization is applied only the first
    // time.
    if (!m_localized)
    {
        GameUtil::localization(this, "");
        m_localized = true;
    }
    SettingPopLayer::applyStoredVolumes();
    offerEntryWindows();
    DayBonusNetworkTime* dayBonus = DayBonusNetworkTime::getInstance();
    // Set before the fetch, so that even an answer delivered at once reaches onDayBonusFetched.
    dayBonus->setListener(this);
    dayBonus->fetchIfDue();
    // Last, so that it lies over any other entry window and is read first.
    const std::string keptAs = DBHandler::getInstance()->takeSetAsideNotice();
    if (!keptAs.empty())
    {
        showWindow(SaveDamagedPopWindow::node(keptAs), "the damaged-save window");
    }
    // Taken before the check below, so that the answer comes to this hub's
    // fbIncomingRequestCallback.
    SocialRole::take(this);
    SocialPlugin* social = SocialService::getInstance()->getPlugin();
    if (social->isLoggedIn())
    {
        social->checkIncomingRequests();
    }
    if (m_openEvent)
    {
        // The null sender marks an opening asked for by the scene and not by a tap: no button
        // sound plays, and the stored tab, map key and flag apply.
        onEventBtnClicked(nullptr);
    }
}

void StartMenuLayer::offerEntryWindows()
{
    DBHandler* db = DBHandler::getInstance();
    if (db->getCarMap().empty())
    {
        showWindow(FirstCarPopWindow::node(), "the first-car window");
        return;
    }
    offerDayBonus();
}

void StartMenuLayer::offerDayBonus()
{
    const DayBonus_DB bonus = DBHandler::getInstance()->queryLastDayBonus();
    // A row with id 0 is never offered. Both the entry and a later fetch can get here in one
    // visit, so the child's name is checked to keep a second window from being stacked on the
    // first; the window has to carry exactly this name.
    if (bonus.id != 0 && !bonus.claimed && !getChildByName("DayBonusPopWindow"))
    {
        showWindow(DayBonusPopWindow::node(this), "the day-bonus window");
    }
}

void StartMenuLayer::onDayBonusFetched()
{
    // A player without a car meets the first-car window first; the bonus waits for the next entry.
    if (!isLeaving() && !DBHandler::getInstance()->getCarMap().empty())
    {
        offerDayBonus();
    }
}

void StartMenuLayer::onExit()
{
    // The static pointer is read directly and may be null. The listener is cleared only while it
    // is still this hub, so one that another object has set since then stays in place.
    DayBonusNetworkTime* dayBonus = DayBonusNetworkTime::m_instance;
    if (dayBonus && dayBonus->getListener() == this)
    {
        dayBonus->setListener(nullptr);
    }
    // With no parent to hand over to, the plug-in is left without a delegate, unless someone else
    // holds the role by now.
    SocialRole::giveBack(this, nullptr);
    BasicLayer::onExit();
}

void StartMenuLayer::update(float dt)
{
    (void)dt;
    showLevel();
    showEnergyAndJars();
    updateUIByDB();
}

void StartMenuLayer::showLevel()
{
    const int exp = DBHandler::getInstance()->getUserRealEXP();
    if (exp == m_shownExp)
    {
        return;
    }
    // Stored before the display is written, so the following frames return early until the
    // experience changes again.
    m_shownExp = exp;
    setLevelAndExpPercentage(RoleUpgradeInfoLoader::getInstance()->getRoleLevelByTotalEXP(exp),
                             expPercentage(exp));
}

void StartMenuLayer::setLevelAndExpPercentage(int level, float percent)
{
    MenuDisplay::setText(m_pLevelLabel.get(), std::to_string(level));
    MenuDisplay::setPercent(m_pExpBar.get(), percent);
}

float StartMenuLayer::expPercentage(int exp)
{
    const RoleUpgradeInfoLoader* levels = RoleUpgradeInfoLoader::getInstance();
    const int level = levels->getRoleLevelByTotalEXP(exp);
    // The top level has no next level to measure against, so this returns before the total for
    // level + 1 is asked for.
    if (level >= levels->getMaxRoleLevel())
    {
        return 100.0f;
    }
    // Progress counts within the current level only. If the level starts at 100 and the next at
    // 300, an experience of 150 gives (150 - 100) * 100 / 200 = 25. A span of 0 or less shows as a
    // full bar.
    const int from = levels->getTotalEXPByLevel(level);
    const int span = levels->getTotalEXPByLevel(level + 1) - from;
    return span > 0 ? static_cast<float>(exp - from) * 100.0f / static_cast<float>(span) : 100.0f;
}

void StartMenuLayer::showEnergyAndJars()
{
    const TimeEconomy::EnergyDisplay energy = TimeEconomy::getEnergyDisplay();
    MenuDisplay::setText(m_pEnergyCountLabel.get(), energy.countText());
    MenuDisplay::setText(m_pEnergyTimeLabel.get(), energy.timeText());
    MenuDisplay::setPercent(m_pEnergyBar.get(), energy.percent);

    const CoinGemTimeBonus_DB& jars = DBHandler::getInstance()->queryCoinGemTimeBonusDB();
    // The caps come from the current rate and not from the saved jars, so a changed rate moves the
    // bars even when the amounts stay the same.
    const TimeBonusRate rate = TimeEconomy::getTimeBonusRate();
    MenuDisplay::setText(m_pCollectCoinLabel.get(), std::to_string(jars.curCoin));
    MenuDisplay::setPercent(m_pCollectCoinBar.get(), jarPercent(jars.curCoin, rate.coinBonusCap));
    MenuDisplay::setText(m_pCollectGemLabel.get(), std::to_string(jars.curGem));
    MenuDisplay::setPercent(m_pCollectGemBar.get(), jarPercent(jars.curGem, rate.gemBonusCap));
}

// ---- touches on the buildings ----

bool StartMenuLayer::isLeaving() const
{
    // The two differ while a scene change is waiting to be carried out. The director has to report
    // the running scene as the next one at all other times, or every tap would be ignored.
    const eng::Director* director = eng::Director::getInstance();
    return director->getNextScene() != director->getRunningScene();
}

BuildingNode* StartMenuLayer::buildingAt(const eng::Vec2& point) const
{
    // Where two buildings overlap, the earlier one in this list wins. A building that was not
    // bound is skipped.
    for (BuildingNode* building :
         {m_pShopBuildingNode.get(), m_pGarageBuildingNode.get(), m_pPlayBuildingNode.get()})
    {
        if (building && building->containsWorldPoint(point))
        {
            return building;
        }
    }
    return nullptr;
}

bool StartMenuLayer::ccTouchBegan(eng::Touch* touch, eng::Event* event)
{
    (void)event;
    // Overwritten on each new touch, also with null, so no building from an earlier touch can be
    // opened by this one.
    m_pTouchedBuilding = isLeaving() ? nullptr : buildingAt(touch->getLocation());
    if (!m_pTouchedBuilding)
    {
        return false;
    }
    m_pTouchedBuilding->playClick();
    return true;
}

void StartMenuLayer::ccTouchEnded(eng::Touch* touch, eng::Event* event)
{
    (void)event;
    // Taken out and cleared first, so the touch is used up whatever follows. Leaving is tested
    // again because a scene change may have been asked for since the touch began.
    BuildingNode* building = m_pTouchedBuilding;
    m_pTouchedBuilding = nullptr;
    if (building && !isLeaving() && building->containsWorldPoint(touch->getLocation()))
    {
        openBuilding(building);
    }
}

void StartMenuLayer::ccTouchCancelled(eng::Touch* touch, eng::Event* event)
{
    (void)touch, (void)event;
    m_pTouchedBuilding = nullptr;
}

void StartMenuLayer::openBuilding(BuildingNode* building)
{
    playButtonSound();
    // The building is recognised by comparing pointers with the bound members, so each new
    // building needs its own branch here as well as a place in buildingAt.
    if (building == m_pShopBuildingNode.get())
    {
        showScreen(ShopLayer::scene(true, ""));
    }
    else if (building == m_pGarageBuildingNode.get())
    {
        showScreen(GarageLayer::scene(0));
    }
    else if (building == m_pPlayBuildingNode.get())
    {
        showScreen(ChooseMapLayer::scene(false));
    }
}

// ---- buttons ----

bool StartMenuLayer::showWindow(eng::Node* window, const char* what)
{
    // Null is the expected failure value, which lets callers pass the result of a node() call
    // without testing it.
    if (!window)
    {
        eng::log("StartMenuLayer: %s could not be made; the hub stays as it is", what);
        return false;
    }
    addChild(window, kWindowZOrder);
    return true;
}

void StartMenuLayer::onSettingBtnClicked(eng::Ref* sender)
{
    (void)sender;
    // The button handlers test this before doing anything, so a late tap adds no window to a hub
    // that is about to be replaced.
    if (isLeaving())
    {
        return;
    }
    playButtonSound();
    showWindow(SettingPopLayer::node(), "the settings window");
}

void StartMenuLayer::onEnergyBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (isLeaving())
    {
        return;
    }
    playButtonSound();
    showWindow(EnergyPopWindow::node(false), "the energy window");
}

void StartMenuLayer::onCollectCoinBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (isLeaving())
    {
        return;
    }
    playButtonSound();
    // The argument chooses the jar: false for coins here, true for gems in the handler below.
    showWindow(CollectPopWindow::node(false), "the coin collect window");
}

void StartMenuLayer::onCollectGemBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (isLeaving())
    {
        return;
    }
    playButtonSound();
    showWindow(CollectPopWindow::node(true), "the gem collect window");
}

void StartMenuLayer::showEventEntry()
{
    if (m_pEventNode)
    {
        m_pEventNode->setVisible(true);
    }
    // The highlight invites a player who has no result in the timed event yet.
    if (m_pEventButtonEffect)
    {
        // A best score of 0 or less counts as having no result.
        m_pEventButtonEffect->setVisible(DBHandler::getInstance()->getEventInfo(kTimedEventKey).bestScore <= 0);
    }
}

// A tap passes its sender and gets the timed event. Only the null sender from onEnter can lead to
// the head-to-head window here, and only when m_eventFlag is set.
void StartMenuLayer::onEventBtnClicked(eng::Ref* sender)
{
    // The scene opened with the head-to-head flag opens that window on entry.
    openEventWindow(sender, !sender && m_openEvent && m_eventFlag);
}

void StartMenuLayer::onPVPEventBtnClicked(eng::Ref* sender)
{
    openEventWindow(sender, true);
}

void StartMenuLayer::openEventWindow(eng::Ref* sender, bool headToHead)
{
    if (isLeaving())
    {
        return;
    }
    if (sender)
    {
        playButtonSound();
    }
    // A name is registered before the first event: the name window hands over to the event.
    if (DBHandler::getInstance()->getUserName().empty())
    {
        // Only the kind of event is handed on; the tab, map key and flag are not passed along this
        // path.
        showWindow(InputNamePopWindow::node(headToHead), "the name window");
        return;
    }
    // What the scene was made with applies to the opening it asked for, once.
    const bool asked = m_openEvent && !sender;
    // A tap has a sender, so it opens at tab 0 with an empty map key and no flag, even in a scene
    // that was made to open an event.
    const int tab = asked ? m_eventTab : 0;
    if (headToHead)
    {
        showWindow(PVPEventPopWindow::node(tab, asked ? m_eventMapKey : "", asked && m_eventFlag),
                   "the head-to-head window");
        return;
    }
    showWindow(EventPopWindow::node(tab), "the event window");
}

// ---- social ----

void StartMenuLayer::onInviteBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (isLeaving())
    {
        return;
    }
    playButtonSound();
    SocialPlugin* social = SocialService::getInstance()->getPlugin();
    if (social->isLoggedIn())
    {
        showWindow(AskFriendPopWindow::node(true), "the friend picker");
        return;
    }
    // The login result goes to whoever holds the role, and a window may have held it since
    // onEnter, so the hub takes it again before logging in.
    SocialRole::take(this);
    // Tests one bit of the mask, value 2: a mask of 3 has it (3 & 2 = 2), a mask of 5 does not (5
    // & 2 = 0). When it is clear the connect window comes first.
    if (DBHandler::getInstance()->queryMask().value & kFirstLoginRewardBit)
    {
        social->login();
    }
    else
    {
        showWindow(FBConnectPopWindow::node(), "the social connect window");
    }
}

void StartMenuLayer::onBoxBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (isLeaving())
    {
        return;
    }
    playButtonSound();
    // Made on the first tap and then held by the hub, so it outlives its removal from the screen
    // and is used again. If making it failed, the next tap tries again.
    if (!m_pMessageWindow)
    {
        m_pMessageWindow.reset(FBMessagePopWindow::node());
    }
    if (!m_pMessageWindow)
    {
        eng::log("StartMenuLayer: the message window could not be made; the hub stays as it is");
        return;
    }
    SocialService::getInstance()->getPlugin()->checkIncomingRequests();
    // The waiting state ends in fbIncomingRequestCallback, when an answer other than
    // kIncomingNothing finds the window running.
    m_pMessageWindow->setLoading(true);
    // The window may still be up from an earlier tap; then it keeps its parent and only the check
    // is repeated.
    if (!m_pMessageWindow->getParent())
    {
        showWindow(m_pMessageWindow.get(), "the message window");
    }
}

void StartMenuLayer::fbSessionCallback(int code)
{
    // Any other result is only logged: no picker opens and no reward is paid.
    if (code != SocialCode::kLoggedIn)
    {
        eng::log("StartMenuLayer: social login result %d", code);
        return;
    }
    showWindow(AskFriendPopWindow::node(true), "the friend picker");
    // Called on every successful login; payOnce itself refuses once the bit is set, so no test is
    // needed here.
    SocialRole::payOnce(kFirstLoginRewardBit, kFirstLoginRewardGems);
    // What waits for the player shows at once (the picker passes the answer on), not at the
    // hub's next entry.
    SocialService::getInstance()->getPlugin()->checkIncomingRequests();
}

void StartMenuLayer::fbSendRequestCallback(int code, const std::vector<std::string>& recipients)
{
    (void)recipients;
    // Both outcomes of a send close the message window, while other codes leave it open. The
    // parent is tested because the kept window may not be on screen, and removing it does not
    // destroy it since the hub still holds a reference.
    if ((code == SocialCode::kRequestNotSent || code == SocialCode::kRequestSent) && m_pMessageWindow &&
        m_pMessageWindow->getParent())
    {
        m_pMessageWindow->removeFromParent();
    }
}

void StartMenuLayer::fbIncomingRequestCallback(int code, int pendingCount)
{
    // This code leaves the count and the box as they were, whatever pendingCount holds.
    if (code == SocialCode::kIncomingNothing)
    {
        return;
    }
    // Repeated asks from one sender are still included in this number; it is corrected below when
    // the message window is running.
    MenuDisplay::setText(m_pMsgCountLabel.get(), std::to_string(pendingCount));
    if (m_pIncomingBox)
    {
        m_pIncomingBox->setVisible(pendingCount != 0);
    }
    if (m_pMessageWindow && m_pMessageWindow->isRunning())
    {
        // Has to come before the count is read again, since this call uses up the repeated asks.
        m_pMessageWindow->addPendingRequestArray(keepOneAskPerSender());
        m_pMessageWindow->setLoading(false);
        // The asks used up just now no longer count.
        const int left = SocialService::getInstance()->getPlugin()->getRequestManager().getPendingCount();
        MenuDisplay::setText(m_pMsgCountLabel.get(), std::to_string(left));
    }
}

std::vector<SocialRequest> StartMenuLayer::keepOneAskPerSender()
{
    SocialRequestManager& manager = SocialService::getInstance()->getPlugin()->getRequestManager();
    std::vector<SocialRequest> kept;
    std::vector<std::string> duplicates;
    std::set<std::string> asked;
    for (const auto& [id, request] : manager.getPendingRequests())
    {
        // Gifts are kept however many one sender has sent. A request that is neither gift nor ask
        // is left out of the result but not consumed, so it stays pending.
        if (SocialKind::isGift(request))
        {
            kept.push_back(request);
        }
        else if (SocialKind::isAsk(request))
        {
            // insert reports whether the sender is new. Asks from A, B and A again keep the first
            // two, and the id of the third goes to the duplicates. Which ask counts as first
            // follows the order of the pending requests.
            if (asked.insert(request.sender.id).second)
            {
                kept.push_back(request);
            }
            else
            {
                eng::log("consumeItem %s", id.c_str());
                duplicates.push_back(id);
            }
        }
    }
    // Consumed only after the loop above has ended, because removing a request while the pending
    // ones are being walked could invalidate the iteration. The ids were copied for this reason.
    for (const std::string& id : duplicates)
    {
        manager.consume(id);
    }
    return kept;
}
