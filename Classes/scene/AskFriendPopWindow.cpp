/*
 * Runs the friend picker from the first request to the last answer. Entering takes the social
 * delegate role and asks for the friend list; the list callback turns the answer into selectable
 * entries, touches change which are selected, and confirm sends the ids of those still selected.
 * m_listedCount and m_selectedCount are kept in step with the entries, so the select-all mark and
 * the invite reward come down to comparing numbers. m_sending is set from confirm until a request
 * answer arrives and blocks a second send in between.
 */
#include "scene/AskFriendPopWindow.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "core/Touch.h"
#include "node/Sprite.h"
#include "race/RaceOutcome.h"
#include "save/DBHandler.h"
#include "scene/LoadingLayer.h"
#include "scene/SocialRole.h"

#include <string>

ENG_SCENE_MEMBERS(AskFriendPopWindow, {"m_pTitleContainer", &AskFriendPopWindow::m_pTitleContainer},
                  {"m_pContainer", &AskFriendPopWindow::m_pContainer},
                  {"m_pLoadingContainer", &AskFriendPopWindow::m_pLoadingContainer},
                  {"m_pSelectAllNode", &AskFriendPopWindow::m_pSelectAllNode},
                  {"m_pFirstTipNode", &AskFriendPopWindow::m_pFirstTipNode},
                  {"m_pCommonTipNode", &AskFriendPopWindow::m_pCommonTipNode},
                  {"m_pSelectedSprite", &AskFriendPopWindow::m_pSelectedSprite},
                  {"m_pNoFriendsNode", &AskFriendPopWindow::m_pNoFriendsNode})
ENG_SCENE_SELECTORS(AskFriendPopWindow, {"onConfirmBtnClicked", &AskFriendPopWindow::onConfirmBtnClicked},
                    {"onCancelBtnClicked", &AskFriendPopWindow::onCancelBtnClicked})

namespace
{
const eng::Size kLoadingSize{370.0f, 100.0f};

void show(eng::Node* node, bool shown)
{
    if (node)
    {
        node->setVisible(shown);
    }
}
} // namespace

AskFriendPopWindow* AskFriendPopWindow::create()
{
    return eng::createAutoreleased<AskFriendPopWindow>();
}

bool AskFriendPopWindow::init()
{
    if (!PopWindow::init())
    {
        return false;
    }
    setName("AskFriendPopWindow");
    return true;
}

AskFriendPopWindow* AskFriendPopWindow::node(bool inviteMode)
{
    auto* window = loadWindow<AskFriendPopWindow>("AskFriendPopWindow", AskFriendPopWindowLoader::loader(),
                                                  kSceneFile);
    if (window)
    {
        window->setMode(inviteMode);
    }
    return window;
}

void AskFriendPopWindow::setMode(bool inviteMode)
{
    m_inviteMode = inviteMode;
    // Child 0 is the title for inviting and child 1 the one for asking, so their order in the
    // layout matters. The count check keeps both indexes in range.
    if (m_pTitleContainer && m_pTitleContainer->getChildrenCount() >= 2)
    {
        m_pTitleContainer->getChildren()[0]->setVisible(inviteMode);
        m_pTitleContainer->getChildren()[1]->setVisible(!inviteMode);
    }
    // Made once: a repeated call keeps the loading layer it has instead of stacking another.
    if (m_pLoadingContainer && !m_pLoading)
    {
        m_pLoading.reset(LoadingLayer::create(kLoadingSize, false));
        m_pLoadingContainer->addChild(m_pLoading.get());
    }
    // kInviteRewardBit is a mask value, not a bit position. A saved mask of 3 gives 3 & 4 = 0, so
    // the first-invite tip shows; a mask of 5 gives 4 and the common tip shows.
    const bool firstInvite = inviteMode && (DBHandler::getInstance()->queryMask().value & kInviteRewardBit) == 0;
    show(m_pFirstTipNode.get(), firstInvite);
    show(m_pCommonTipNode.get(), !firstInvite);
    show(m_pNoFriendsNode.get(), false);
}

void AskFriendPopWindow::onEnter()
{
    PopWindow::onEnter();
    // The role is taken before the request goes out, so that the answer finds this window as the
    // delegate.
    SocialRole::take(this);
    // A window that enters again with friends already listed, or with a send under way, asks for
    // nothing, which keeps the player's selection.
    if (m_listedCount == 0 && !m_sending)
    {
        setLoading(true);
        SocialService::getInstance()->getPlugin()->requestFriendList(0, SocialKind::kMaxFriends);
    }
}

void AskFriendPopWindow::onExit()
{
    SocialRole::giveBack(this, getParent());
    PopWindow::onExit();
}

void AskFriendPopWindow::setLoading(bool shown)
{
    show(m_pLoading.get(), shown);
}

// The sprite's visibility is the toggle's only state; there is no separate flag. Without a bound
// sprite this is false.
bool AskFriendPopWindow::isAllSelectedShown() const
{
    return m_pSelectedSprite && m_pSelectedSprite->isVisible();
}

void AskFriendPopWindow::setAllSelectedShown(bool shown)
{
    show(m_pSelectedSprite.get(), shown);
}

// ---- the list ----

void AskFriendPopWindow::fbFriendListCallback(int code, const std::vector<SocialFriend>& friends)
{
    if (code != SocialCode::kFriendsListed)
    {
        eng::log("AskFriendPopWindow: friend list result %d", code);
        return;
    }
    std::vector<eng::RefPtr<SelectableEntry>> entries;
    for (const SocialFriend& person : friends)
    {
        // Friends who already play are left out only when inviting; asking for energy lists them
        // too.
        if (m_inviteMode && person.installed)
        {
            continue;
        }
        if (FriendNode* entry = FriendNode::node(person))
        {
            entries.emplace_back(entry);
        }
    }
    // Counted from the entries, not from the answer: 10 friends of whom 4 play give 6 in invite
    // mode. The size has to be read before the entries are moved into the list. Both counts start
    // equal because new entries count as selected.
    m_listedCount = static_cast<int>(entries.size());
    m_selectedCount = m_listedCount;
    m_list.fill(m_pContainer.get(), std::move(entries), kColumns, kColumnWidth, kLeft);
    setAllSelectedShown(true);
    show(m_pNoFriendsNode.get(), m_listedCount == 0);
    setLoading(false);
}

bool AskFriendPopWindow::ccTouchBegan(eng::Touch* touch, eng::Event* event)
{
    PopWindow::ccTouchBegan(touch, event);
    const eng::Vec2 point = touch->getLocation();
    m_list.touchBegan(point);
    if (m_pSelectAllNode && m_pSelectAllNode->isVisible() && m_pSelectAllNode->hitTest(point))
    {
        // The new state is the opposite of the mark shown. With 5 of 6 selected the mark is off,
        // so a tap selects all 6; the next tap clears them and the count becomes 0.
        const bool all = !isAllSelectedShown();
        setAllSelectedShown(all);
        for (const auto& entry : m_list.getEntries())
        {
            entry->setSelected(all);
        }
        m_selectedCount = all ? m_listedCount : 0;
    }
    // Claimed wherever the finger landed, so the end or cancel of this touch comes back here and
    // the list can finish its press.
    return true;
}

void AskFriendPopWindow::ccTouchEnded(eng::Touch* touch, eng::Event* event)
{
    (void)event;
    // The entry is read after the tap has changed it, so one step up or down corrects the count.
    // With 6 of 6 selected, clearing one gives 5 and the mark goes off; selecting it again gives 6
    // and brings it back.
    if (SelectableEntry* entry = m_list.touchEnded(touch->getLocation()))
    {
        m_selectedCount += entry->isSelected() ? 1 : -1;
        setAllSelectedShown(m_selectedCount == m_listedCount);
    }
}

void AskFriendPopWindow::ccTouchCancelled(eng::Touch* touch, eng::Event* event)
{
    (void)touch, (void)event;
    m_list.touchCancelled();
}

// ---- buttons and the answer ----

void AskFriendPopWindow::onConfirmBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (m_sending)
    {
        return;
    }
    std::vector<std::string> ids;
    for (const auto& entry : m_list.getEntries())
    {
        if (entry->isSelected())
        {
            // The cast holds because fbFriendListCallback puts nothing but FriendNode entries into
            // the list.
            ids.push_back(static_cast<FriendNode*>(entry.get())->getFriend().id);
        }
    }
    if (ids.empty())
    {
        return;
    }
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    // Set before the request is sent: an answer delivered during the call would otherwise be
    // overwritten and leave the window waiting.
    m_sending = true;
    setLoading(true);
    SocialService::getInstance()->getPlugin()->sendRequest(SocialKind::kAskType, kAskMessage, ids,
                                                           SocialKind::dataFor(SocialKind::kAskEnergy));
}

void AskFriendPopWindow::fbSendRequestCallback(int code, const std::vector<std::string>& recipients)
{
    if (code != SocialCode::kRequestNotSent && code != SocialCode::kRequestSent)
    {
        return;
    }
    const int sent = static_cast<int>(recipients.size());
    eng::log("fbSendRequestCallback : %d, %d", code, sent);
    m_sending = false;
    setLoading(false);
    // A request that was not sent leaves the window open with its selection, so confirm can be
    // tapped again.
    if (code != SocialCode::kRequestSent)
    {
        return;
    }
    payInviteReward(sent);
    RaceOutcome::setFlurryInfo(m_inviteMode ? "facebook_invite" : "facebook_request", std::to_string(m_listedCount),
                               std::to_string(sent), false);
    // Sent: the picker has done its work.
    close();
}

void AskFriendPopWindow::fbIncomingRequestCallback(int code, int pendingCount)
{
    SocialRole::passOnIncoming(getParent(), code, pendingCount);
}

void AskFriendPopWindow::payInviteReward(int sentCount)
{
    // With 6 friends listed, 6 recipients earn the reward and 5 do not. The test for more than 0
    // keeps an empty list from counting as everyone. The bit passed on is the one setMode tests
    // for the first-invite tip.
    if (m_inviteMode && sentCount > 0 && sentCount == m_listedCount)
    {
        SocialRole::payOnce(kInviteRewardBit, kInviteRewardGems);
    }
}

void AskFriendPopWindow::onCancelBtnClicked(eng::Ref* sender)
{
    (void)sender;
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    // Done before close(), while getParent() still names the screen underneath.
    SocialRole::giveBack(this, getParent());
    close();
}
