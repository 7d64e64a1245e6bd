// The social windows over a scripted social network: the friend picker (invite and ask), the
// start menu's login, invite and message box, the message window and the energy window's
// ask-friends button.

#include "scene/AskFriendPopWindow.h"
#include "scene/EnergyPopWindow.h"
#include "scene/FBConnectPopWindow.h"
#include "scene/FBMessagePopWindow.h"
#include "scene/LoadingLayer.h"
#include "scene/ScrollView.h"
#include "scene/StartMenuLayer.h"

#include "node/Label.h"
#include "node/Sprite.h"

#include "support/HubFixture.h"
#include "support/ScriptedSocialPlugin.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using testsupport::ScriptedSocialPlugin;

// Drives the windows with real taps while a scripted plug-in stands in for the network. A test
// sets the plug-in's friends, codes and inbox before the tap that needs them, then reads what was
// asked of it from its counters and its sent and consumed lists.
class SocialWindowsTest : public testsupport::HubFixture
{
protected:
    void SetUp() override
    {
        HubFixture::SetUp();
        // The service holds the plug-in; this pointer is borrowed and ends with destroyInstance in
        // TearDown. A test that installs a new plug-in must take the new pointer.
        social = ScriptedSocialPlugin::install();
    }
    void TearDown() override
    {
        SocialService::destroyInstance();
        HubFixture::TearDown();
    }

    /// `count` friends "F0", "F1", ...; those whose index is in `playing` have the game.
    static std::vector<SocialFriend> friendsOf(int count, std::vector<int> playing = {})
    {
        std::vector<SocialFriend> out;
        for (int i = 0; i < count; ++i)
        {
            const std::string name = "F" + std::to_string(i);
            // The id differs from the name ("id-F0" for "F0"), so a test can tell whether a
            // request was addressed by id or by the name that is shown.
            out.push_back({"id-" + name, name,
                           std::find(playing.begin(), playing.end(), i) != playing.end()});
        }
        return out;
    }

    /// The picker over a plain scene, its friend list answered.
    AskFriendPopWindow* openPicker(bool invite)
    {
        // A new scene for each picker, so that a window from an earlier round can't be the one a
        // lookup by button name finds.
        host.runScene(eng::Scene::create());
        host.runFrames(1);
        AskFriendPopWindow* picker = AskFriendPopWindow::node(invite);
        EXPECT_NE(picker, nullptr);
        if (picker)
        {
            host.getRunningScene()->addChild(picker, 10);
            // Time for the picker to enter, ask for its friends and get the scripted answer.
            host.runFrames(2);
        }
        return picker;
    }
    StartMenuLayer* enterHub()
    {
        host.runScene(StartMenuLayer::scene(false, 0, "", false));
        host.runFrames(3);
        const auto hubs = host.findNodesOfClass<StartMenuLayer>();
        // Returns null instead of failing here; the tests assert on it, which stops the test
        // itself.
        return hubs.empty() ? nullptr : hubs.front();
    }
    // The first node of the class in the running scene, or null. The tests use null as the sign
    // that a window is closed.
    template <class T> T* find() const
    {
        const auto found = host.findNodesOfClass<T>();
        return found.empty() ? nullptr : found.front();
    }
    // A null node, such as a button that wasn't found by name, is a recorded failure and no tap is
    // sent. The test that called goes on.
    void tapNode(const eng::Node* node)
    {
        ASSERT_NE(node, nullptr);
        host.tap(centreOf(node));
        host.runFrames(2);
    }
    static std::vector<std::string> selectedNames(const AskFriendPopWindow* picker)
    {
        std::vector<std::string> names;
        for (const auto& entry : picker->getList().getEntries())
        {
            if (entry->isSelected())
            {
                // The list holds its entries by a common base type, shared with the message
                // window's bars. In the picker they are FriendNodes, so the cast holds.
                names.push_back(static_cast<FriendNode*>(entry.get())->getFriend().name);
            }
        }
        return names;
    }
    // Remembers which one-time rewards are paid: bit 2 for the first login, bit 4 for the first
    // invitation of all listed friends.
    int mask() const { return db()->queryMask().value; }
    int gems() const { return db()->getUserRealGems(); }
    int energy() const { return db()->queryEnergy().energy; }

    ScriptedSocialPlugin* social = nullptr;
};

// ---- the friend picker ----

TEST_F(SocialWindowsTest, PickerListsTheModesFriendsThreeToARowFromTheTop)
{
    // `playing` holds the indices of friends who have the game; `listed` is what the picker should
    // show, in that order.
    struct Case
    {
        bool invite;
        int friends;
        std::vector<int> playing;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        // Asking: everybody; few enough that the content is the list area's height.
        {false, 4, {1}, {"F0", "F1", "F2", "F3"}},
        // Inviting: only those without the game; seven rows' worth makes the content taller.
        {true, 16, {0, 15}, {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.invite ? "invite" : "ask");
        social->friends = friendsOf(c.friends, c.playing);
        // The plug-in serves both cases, so its counter is compared with its value before this
        // picker opened.
        const int requestsBefore = social->friendRequests;
        AskFriendPopWindow* picker = openPicker(c.invite);
        ASSERT_NE(picker, nullptr);
        EXPECT_FALSE(log.saw("Assertion failed")) << "every member is bound";
        EXPECT_EQ(social->friendRequests, requestsBefore + 1);
        EXPECT_EQ(social->lastFriendRange, std::make_pair(0, 500));
        // An open picker takes the delegate role, since the friend list and the send result have
        // to reach it.
        EXPECT_EQ(social->getDelegate(), picker);
        // The container holds both titles, the invite one first and the ask one second, and the
        // mode shows one of them.
        EXPECT_EQ(picker->m_pTitleContainer->getChildren()[0]->isVisible(), c.invite);
        EXPECT_EQ(picker->m_pTitleContainer->getChildren()[1]->isVisible(), !c.invite);
        // A first invitation shows the reward's tip.
        EXPECT_EQ(picker->m_pFirstTipNode->isVisible(), c.invite);
        EXPECT_EQ(picker->m_pCommonTipNode->isVisible(), !c.invite);

        const auto& entries = picker->getList().getEntries();
        ASSERT_EQ(entries.size(), c.listed.size());
        EXPECT_EQ(selectedNames(picker), c.listed) << "every listed friend starts selected";
        EXPECT_EQ(picker->getListedCount(), static_cast<int>(c.listed.size()));
        EXPECT_EQ(picker->getSelectedCount(), picker->getListedCount());
        EXPECT_TRUE(picker->isAllSelectedShown());
        EXPECT_FALSE(picker->getLoading()->isVisible());
        EXPECT_FALSE(picker->m_pNoFriendsNode->isVisible());

        const float h = entries.front()->getContentSize().height;
        const eng::Size area = picker->m_pContainer->getContentSize();
        // Rounds up to whole rows: 4 friends give (4 + 2) / 3 = 2 rows and 14 give 16 / 3 = 5.
        const size_t rows = (entries.size() + 2) / 3;
        // Never less than the list area. With few rows the content would otherwise be shorter than
        // the view, and the first row couldn't sit at its top.
        const float contentHeight = std::max(static_cast<float>(rows) * h, area.height);
        for (size_t i = 0; i < entries.size(); ++i)
        {
            SCOPED_TRACE(i);
            // Columns are 220 apart after a margin of 40: entry 4 is in column 1, so its x is 260.
            EXPECT_FLOAT_EQ(entries[i]->getPositionX(), static_cast<float>(i % 3) * 220.0f + 40.0f);
            // y grows upwards and a row is placed by its lower edge, so rows are counted down from
            // the content's top: entry 4 is in row 1 and sits two heights below it.
            EXPECT_FLOAT_EQ(entries[i]->getPositionY(), contentHeight - static_cast<float>(i / 3 + 1) * h);
        }
        ScrollView* view = picker->getList().getScrollView();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->getDirection(), ScrollView::Direction::Vertical);
        EXPECT_EQ(view->getTouchPriority(), -129);
        EXPECT_EQ(view->getViewSize().height, area.height);
        EXPECT_FLOAT_EQ(view->getContainer()->getContentSize().height, contentHeight);
        // Scrolled to the top: the first row shows at the top of the view.
        EXPECT_FLOAT_EQ(view->getContentOffset().y, area.height - contentHeight);
        EXPECT_TRUE(view->isNodeVisible(entries.front().get()));
    }
}

TEST_F(SocialWindowsTest, PickerWaitsBehindItsIndicatorUntilTheListComes)
{
    // The friends are set along with the failing code, so a picker that ignored the code would
    // list three of them.
    social->friendCode = SocialCode::kFriendsFailed;
    social->friends = friendsOf(3);
    AskFriendPopWindow* picker = openPicker(false);
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->getLoading()->isVisible()) << "another code is not an answer";
    EXPECT_TRUE(picker->getList().getEntries().empty());
}

TEST_F(SocialWindowsTest, SelectAllAndSingleTogglesKeepTheCounts)
{
    social->friends = friendsOf(5);
    AskFriendPopWindow* picker = openPicker(false);
    ASSERT_NE(picker, nullptr);
    // A reference to the picker's own list, so the same entries are tapped and read throughout.
    const auto& entries = picker->getList().getEntries();
    ASSERT_EQ(entries.size(), 5u);

    tapNode(entries[1].get());
    EXPECT_EQ(picker->getSelectedCount(), 4);
    EXPECT_FALSE(picker->isAllSelectedShown());
    EXPECT_EQ(selectedNames(picker), (std::vector<std::string>{"F0", "F2", "F3", "F4"}));

    tapNode(entries[1].get());
    EXPECT_EQ(picker->getSelectedCount(), 5);
    // The select-all mark follows the count, not the button: it comes back once the fifth friend
    // is selected by hand.
    EXPECT_TRUE(picker->isAllSelectedShown()) << "all selected again by hand";

    // With all five selected the button clears them.
    tapNode(picker->m_pSelectAllNode.get());
    EXPECT_EQ(picker->getSelectedCount(), 0);
    EXPECT_FALSE(picker->isAllSelectedShown());
    EXPECT_TRUE(selectedNames(picker).empty());

    tapNode(entries[3].get());
    EXPECT_EQ(picker->getSelectedCount(), 1);
    EXPECT_EQ(selectedNames(picker), (std::vector<std::string>{"F3"}));

    // With one of five selected the button selects the rest instead of clearing, so a partial
    // selection counts as not all.
    tapNode(picker->m_pSelectAllNode.get());
    EXPECT_EQ(picker->getSelectedCount(), 5);
    EXPECT_TRUE(picker->isAllSelectedShown());
    EXPECT_EQ(selectedNames(picker).size(), 5u);

    // A touch that ends on another entry toggles neither.
    host.touchDown(1, centreOf(entries[0].get()));
    host.runFrames(1);
    // Pressed on entry 0 and let go on entry 1. A toggle on press alone or on release alone would
    // change the count from 5.
    host.touchUp(1, centreOf(entries[1].get()));
    host.runFrames(1);
    EXPECT_EQ(picker->getSelectedCount(), 5);
    EXPECT_EQ(selectedNames(picker).size(), 5u);
}

TEST_F(SocialWindowsTest, ConfirmAsksTheSelectedFriendsAndNothingWithNone)
{
    social->friends = friendsOf(4);
    AskFriendPopWindow* picker = openPicker(false);
    ASSERT_NE(picker, nullptr);
    // Sending closes the picker, and isRunning is read after that. Without this reference the
    // pointer would dangle.
    eng::RefPtr<AskFriendPopWindow> keep(picker);
    // All friends start selected, so one tap leaves none.
    tapNode(picker->m_pSelectAllNode.get());
    tapNode(host.findNodeByName("sendButton"));
    EXPECT_TRUE(social->sent.empty()) << "nobody selected";
    EXPECT_TRUE(picker->isRunning());

    // Tapped in the order 2, 0, but the request lists id-F0 before id-F2: the ids follow the list
    // and not the taps.
    tapNode(picker->getList().getEntries()[2].get());
    tapNode(picker->getList().getEntries()[0].get());
    tapNode(host.findNodeByName("sendButton"));
    ASSERT_EQ(social->sent.size(), 1u);
    const ScriptedSocialPlugin::Sent& ask = social->sent.front();
    EXPECT_EQ(ask.type, 2);
    EXPECT_EQ(ask.message, "Send me one energy, guys!");
    EXPECT_EQ(ask.ids, (std::vector<std::string>{"id-F0", "id-F2"}));
    EXPECT_EQ(ask.data, (std::map<std::string, std::string>{{"ASK_ENERGY", "1"}}));
    EXPECT_TRUE(log.saw("fbSendRequestCallback : 502, 2"));
    EXPECT_FALSE(picker->isRunning()) << "sent: the picker closes";
    EXPECT_EQ(gems(), 0) << "asking pays nothing";
}

TEST_F(SocialWindowsTest, InvitingEveryListedFriendTheFirstTimePaysFiftyGemsOnce)
{
    // gemsAfter is the running total after the case, not what the case pays.
    struct Case
    {
        const char* what;
        bool invite;
        bool deselectOne;
        int sendCode;
        int gemsAfter;
    };
    // The cases share one save and run in this order. The three that pay nothing come first, to
    // show that they don't use up the reward either; the fourth brings 50 and the fifth leaves it
    // at 50.
    const Case cases[] = {
        {"ask mode pays nothing", false, false, SocialCode::kRequestSent, 0},
        {"a subset pays nothing", true, true, SocialCode::kRequestSent, 0},
        {"a dialog closed unsent pays nothing", true, false, SocialCode::kRequestNotSent, 0},
        {"all of them, sent", true, false, SocialCode::kRequestSent, 50},
        {"all of them again", true, false, SocialCode::kRequestSent, 50},
    };
    social->friends = friendsOf(3);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        social->sendCode = c.sendCode;
        // Held: a send that succeeds closes the window, and its loading overlay is read after.
        const eng::RefPtr<AskFriendPopWindow> picker(openPicker(c.invite));
        ASSERT_NE(picker, nullptr);
        // All friends start selected, so one tap is enough to make it a subset.
        if (c.deselectOne)
        {
            tapNode(picker->getList().getEntries()[0].get());
        }
        tapNode(host.findNodeByName("sendButton"));
        EXPECT_EQ(gems(), c.gemsAfter);
        // The bit goes with the payment. Had the unsent dialog set it, the fourth case would be
        // refused its 50 gems.
        EXPECT_EQ((mask() & 4) != 0, c.gemsAfter > 0);
        EXPECT_FALSE(picker->getLoading()->isVisible());
    }
    // Once paid, the first-time tip is gone.
    AskFriendPopWindow* picker = openPicker(true);
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->m_pFirstTipNode->isVisible());
    EXPECT_TRUE(picker->m_pCommonTipNode->isVisible());
}

TEST_F(SocialWindowsTest, InvitingWithNobodyToInvitePaysNothing)
{
    // Both friends have the game already, so nobody is left to invite.
    social->friends = friendsOf(2, {0, 1});
    AskFriendPopWindow* picker = openPicker(true);
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->getList().getEntries().empty());
    EXPECT_TRUE(picker->m_pNoFriendsNode->isVisible());
    // A network that reports a request sent to nobody.
    picker->fbSendRequestCallback(SocialCode::kRequestSent, {});
    // Nobody is listed and nobody selected, so "everyone is selected" holds as 0 of 0. The reward
    // must not follow from that, even when the send is reported as a success.
    EXPECT_EQ(gems(), 0);
    EXPECT_EQ(mask() & 4, 0);
}

// ---- the start menu ----

TEST_F(SocialWindowsTest, FirstLoginFromTheHubPaysAHundredGemsOnce)
{
    StartMenuLayer* hub = enterHub();
    ASSERT_NE(hub, nullptr);
    // The hub takes the delegate role on entry, so it can hear of logins and waiting requests.
    EXPECT_EQ(social->getDelegate(), hub);
    EXPECT_EQ(social->incomingChecks, 0) << "not logged in: nothing to check";

    // Never rewarded: the connect window first; cancel leaves everything as it was.
    tapNode(host.findNodeByName("inviteButton"));
    ASSERT_NE(find<FBConnectPopWindow>(), nullptr);
    tapNode(host.findNodeByName("closeButton"));
    EXPECT_EQ(find<FBConnectPopWindow>(), nullptr);
    // The connect window alone starts nothing; its login button does.
    EXPECT_EQ(social->logins, 0);

    // A refused login pays nothing and opens nothing.
    social->loginCode = SocialCode::kLoginFailed;
    tapNode(host.findNodeByName("inviteButton"));
    tapNode(host.findNodeByName("loginButton"));
    EXPECT_EQ(social->logins, 1);
    EXPECT_EQ(find<AskFriendPopWindow>(), nullptr);
    EXPECT_EQ(gems(), 0);

    // The refused login left the reward unpaid, so the connect window comes up again before this
    // second try.
    social->loginCode = SocialCode::kLoggedIn;
    tapNode(host.findNodeByName("inviteButton"));
    tapNode(host.findNodeByName("loginButton"));
    AskFriendPopWindow* picker = find<AskFriendPopWindow>();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isInviteMode());
    // The login started from the invite button goes on to the picker by itself, and the hub pays
    // 100 gems on the way.
    EXPECT_EQ(gems(), 100);
    EXPECT_NE(mask() & 2, 0);

    // Cancel hands the delegate role back to the hub.
    tapNode(host.findNodeByName("closeButton"));
    EXPECT_EQ(find<AskFriendPopWindow>(), nullptr);
    EXPECT_EQ(social->getDelegate(), hub);

    // Logged out again with the reward paid: straight to the login, and no second reward.
    social->loggedIn = false;
    tapNode(host.findNodeByName("inviteButton"));
    EXPECT_EQ(find<FBConnectPopWindow>(), nullptr);
    // Three logins: the refused one, the rewarded one and this one, made without the connect
    // window because bit 2 is set.
    EXPECT_EQ(social->logins, 3);
    ASSERT_NE(find<AskFriendPopWindow>(), nullptr);
    EXPECT_EQ(gems(), 100);
    tapNode(host.findNodeByName("closeButton"));

    // Logged in: the picker at once.
    tapNode(host.findNodeByName("inviteButton"));
    EXPECT_EQ(social->logins, 3);
    EXPECT_NE(find<AskFriendPopWindow>(), nullptr);
}

TEST_F(SocialWindowsTest, LoggingInOverTheHubShowsWhatWaitsAtOnce)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> taps; ///< from the hub to the logged-in friend picker
    };
    const Case cases[] = {
        {"the invite button", {"inviteButton", "loginButton"}},
        {"the energy window's ask-friends button", {"energyButton", "askFriendButton", "loginButton"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new plug-in for each case, logged out and with its counters at zero, so that one check
        // is expected in both.
        social = ScriptedSocialPlugin::install();
        social->friends = friendsOf(2);
        // Both requests wait before the login, so the hub can learn of them only from the check
        // that follows it.
        social->receive("1", SocialKind::kSendEnergy, "Cato");
        social->receive("2", SocialKind::kAskEnergy, "Alda");
        StartMenuLayer* hub = enterHub();
        ASSERT_NE(hub, nullptr);
        ASSERT_FALSE(hub->m_pIncomingBox->isVisible()) << "not logged in: nothing known";

        for (const char* name : c.taps)
        {
            tapNode(host.findNodeByName(name));
        }
        ASSERT_TRUE(social->isLoggedIn());
        ASSERT_NE(find<AskFriendPopWindow>(), nullptr);
        // The check starts with the login; these frames let its answer reach the hub below.
        host.runFrames(2);
        EXPECT_EQ(social->incomingChecks, 1);
        EXPECT_TRUE(hub->m_pIncomingBox->isVisible()) << "under the picker, before it closes";
        EXPECT_EQ(hub->m_pMsgCountLabel->getString(), "2");
        EXPECT_EQ(find<AskFriendPopWindow>()->getList().getEntries().size(), 2u) << "the picker is left as it was";

        tapNode(host.findNodeByName("closeButton"));
        host.runFrames(2);
        EXPECT_EQ(social->incomingChecks, 1) << "checked once per login";
        // Takes the hub and its windows away before the next round puts another plug-in in place
        // of the one they use.
        testsupport::leaveScene(host);
        // The login set bit 2, and with it set the connect window is skipped. The next case taps
        // loginButton in that window and wouldn't find it.
        db()->queryMask().value = 0;
        ASSERT_TRUE(db()->updateMask(db()->queryMask()));
    }
}

TEST_F(SocialWindowsTest, TheHubsAnswerReachesItUnderTheEnergyWindow)
{
    // Logged in before the hub opens, so it checks once on entry and finds the inbox empty.
    social->loggedIn = true;
    StartMenuLayer* hub = enterHub();
    ASSERT_NE(hub, nullptr);
    ASSERT_FALSE(hub->m_pIncomingBox->isVisible()) << "nothing waits yet";
    tapNode(host.findNodeByName("energyButton"));
    ASSERT_EQ(social->getDelegate(), find<EnergyPopWindow>());

    // A gift arrives and the answer to a check comes while the window holds the role.
    social->receive("1", SocialKind::kSendEnergy, "Cato");
    // Called on the plug-in and not through the hub, while the energy window is the delegate. The
    // hub must get the answer all the same, or its box would stay hidden until the window closes.
    social->checkIncomingRequests();
    host.runFrames(2);
    EXPECT_TRUE(hub->m_pIncomingBox->isVisible());
    EXPECT_EQ(hub->m_pMsgCountLabel->getString(), "1");
}

TEST_F(SocialWindowsTest, MessageWindowKeepsOneAskPerSenderAndEveryGift)
{
    social->loggedIn = true;
    // Alda asks three times (1, 2, 5), Brin once (4), and Cato sends two gifts (3, 6). Asks from
    // one sender are merged, gifts aren't, since each gift is worth one energy.
    social->receive("1", SocialKind::kAskEnergy, "Alda");
    social->receive("2", SocialKind::kAskEnergy, "Alda");
    social->receive("3", SocialKind::kSendEnergy, "Cato");
    social->receive("4", SocialKind::kAskEnergy, "Brin");
    social->receive("5", SocialKind::kAskEnergy, "Alda");
    social->receive("6", SocialKind::kSendEnergy, "Cato");
    // Far enough below the cap of 10 that it can't swallow either of the two gifts.
    db()->queryEnergy().energy = 5; // of 10

    StartMenuLayer* hub = enterHub();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(social->incomingChecks, 1) << "logged in: checked on entry";
    ASSERT_NE(hub->m_pIncomingBox, nullptr);
    EXPECT_TRUE(hub->m_pIncomingBox->isVisible());
    // The count is of all that waits, with Alda's repeats still in it.
    EXPECT_EQ(hub->m_pMsgCountLabel->getString(), "6");
    EXPECT_TRUE(social->consumed.empty()) << "nothing is used up before the window shows";

    tapNode(host.findNodeByName("boxButton"));
    FBMessagePopWindow* window = find<FBMessagePopWindow>();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(log.saw("Assertion failed")) << "every member is bound";
    // The hub keeps hold of its message window, which is how the same one can open a second time
    // below.
    EXPECT_EQ(window, hub->getMessageWindow());
    EXPECT_FALSE(window->getLoading()->isVisible());
    // Alda's later asks are used up at once; one bar each for the rest, from the top.
    EXPECT_EQ(social->consumed, (std::vector<std::string>{"2", "5"}));
    EXPECT_TRUE(log.saw("consumeItem 2"));
    // 6 waiting less Alda's 2 and 5.
    EXPECT_EQ(hub->m_pMsgCountLabel->getString(), "4");
    const auto& bars = window->getList().getEntries();
    ASSERT_EQ(bars.size(), 4u);
    std::vector<std::string> shown;
    for (const auto& entry : bars)
    {
        auto* bar = static_cast<FBMessageBar*>(entry.get());
        EXPECT_TRUE(bar->isSelected());
        // The id, both labels and the gift picture go into one text, so a single comparison also
        // checks the order of the bars.
        shown.push_back(bar->getRequest().id + " " + bar->m_pTitleLabel->getString() + " " +
                        bar->m_pDescLabel->getString() + (bar->m_pMsgTypeSprite->isVisible() ? " +gift" : ""));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "1 You got a request! Alda asked you for an energy.",
                         "3 You got a gift! Cato sent you an energy. +gift",
                         "4 You got a request! Brin asked you for an energy.",
                         "6 You got a gift! Cato sent you an energy. +gift",
                     }));
    for (size_t i = 1; i < bars.size(); ++i)
    {
        EXPECT_LT(bars[i]->getPositionY(), bars[i - 1]->getPositionY()) << "stacked from the top";
    }
    EXPECT_EQ(window->getSelectedRequests().size(), 4u);

    // Brin's ask deselected and selected again is listed once; one gift left out stays pending.
    tapNode(bars[2].get());
    tapNode(bars[2].get());
    tapNode(bars[1].get());
    // Four bars less gift 3. Brin's bar, tapped twice, is back in the selection once and not
    // twice.
    EXPECT_EQ(window->getSelectedRequests().size(), 3u);

    // Drops "2" and "5", used up when the window opened, so that what follows is the confirm's
    // doing alone.
    social->consumed.clear();
    tapNode(host.findNodeByName("acceptButton"));
    // Gift 6 was selected and gift 3 wasn't: 5 + 1 = 6.
    EXPECT_EQ(energy(), 6) << "one gift taken";
    EXPECT_TRUE(log.saw("received one energy"));
    // Sorted in a copy, because the order in which the confirm uses requests up is not what is
    // tested.
    std::vector<std::string> consumed = social->consumed;
    std::sort(consumed.begin(), consumed.end());
    EXPECT_EQ(consumed, (std::vector<std::string>{"1", "4", "6"}));
    // Both asks are answered by one request with two recipients, not by one request for each.
    ASSERT_EQ(social->sent.size(), 1u);
    const ScriptedSocialPlugin::Sent& gift = social->sent.front();
    EXPECT_EQ(gift.type, 0);
    EXPECT_EQ(gift.message, "send you one energy");
    EXPECT_EQ(gift.ids, (std::vector<std::string>{"id-Alda", "id-Brin"}));
    EXPECT_EQ(gift.data, (std::map<std::string, std::string>{{"SEND_ENERGY", "1"}}));
    // The gifts are out: the hub takes the window away; the count follows the check.
    EXPECT_EQ(find<FBMessagePopWindow>(), nullptr);
    EXPECT_TRUE(social->getRequestManager().getCompletedRequests().empty());
    // Gift 3 is the one that remains, on the hub's count as in the inbox.
    EXPECT_EQ(hub->m_pMsgCountLabel->getString(), "1");
    EXPECT_EQ(social->inbox.count("3"), 1u);

    // The kept window opens again with what is left.
    tapNode(host.findNodeByName("boxButton"));
    // Looked up again, since the accept took the window off the scene.
    window = find<FBMessagePopWindow>();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->getList().getEntries().size(), 1u);
    tapNode(host.findNodeByName("acceptButton"));
    // The gift left out before is still good: 6 + 1 = 7.
    EXPECT_EQ(energy(), 7);
    EXPECT_EQ(find<FBMessagePopWindow>(), nullptr) << "no asks to answer: it closes";
    EXPECT_FALSE(hub->m_pIncomingBox->isVisible()) << "nothing waits any more";
}

TEST_F(SocialWindowsTest, GiftsAtTheCapAreUsedUpForNothing)
{
    social->loggedIn = true;
    social->receive("7", SocialKind::kSendEnergy, "Cato");
    social->receive("8", SocialKind::kSendEnergy, "Dara");
    // The first gift fills the energy to 10 and the second finds no room.
    db()->queryEnergy().energy = 9; // of 10: room for one

    ASSERT_NE(enterHub(), nullptr);
    tapNode(host.findNodeByName("boxButton"));
    tapNode(host.findNodeByName("acceptButton"));
    EXPECT_EQ(energy(), 10);
    // Energy alone would also read 10 if two gifts were paid and then cut to the cap; the log
    // shows that one was paid.
    EXPECT_EQ(log.count("received one energy"), 1u);
    // Both are consumed, including the one that paid nothing, so it can't wait in the inbox for
    // room.
    EXPECT_EQ(social->consumed.size(), 2u);
    EXPECT_TRUE(social->inbox.empty());
    EXPECT_TRUE(social->sent.empty()) << "no ask to answer";
}

TEST_F(SocialWindowsTest, ARequestAlreadyUsedUpPaysNothingWhenConfirmedAgain)
{
    // The window still lists a gift another confirm has used up (the new list not in yet).
    social->loggedIn = true;
    social->receive("9", SocialKind::kSendEnergy, "Cato");
    db()->queryEnergy().energy = 3;
    ASSERT_NE(enterHub(), nullptr);
    tapNode(host.findNodeByName("boxButton"));
    FBMessagePopWindow* window = find<FBMessagePopWindow>();
    ASSERT_NE(window, nullptr);
    // Accepting takes the window off the scene, and it is put back below, so the test has to hold
    // it.
    eng::RefPtr<FBMessagePopWindow> keep(window);
    // Copied before the accept, while gift 9 still waits; afterwards the window has nothing left
    // to select.
    const std::vector<SocialRequest> stale = window->getSelectedRequests();
    tapNode(host.findNodeByName("acceptButton"));
    EXPECT_EQ(energy(), 4);

    // Puts the window back by hand with the old list, as if a second confirm came before the new
    // list.
    host.getRunningScene()->addChild(window, 100);
    window->addPendingRequestArray(stale);
    host.runFrames(1);
    tapNode(host.findNodeByName("acceptButton"));
    // 3 + 1 from the first accept and nothing from the second: the payment depends on the request
    // still waiting, not on the window showing it.
    EXPECT_EQ(energy(), 4);
}

// ---- the energy window ----

TEST_F(SocialWindowsTest, EnergyWindowAsksFriendsAfterLoggingIn)
{
    StartMenuLayer* hub = enterHub();
    ASSERT_NE(hub, nullptr);
    tapNode(host.findNodeByName("energyButton"));
    EnergyPopWindow* window = find<EnergyPopWindow>();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->m_pAskFriendMenu->isVisible());
    EXPECT_EQ(social->getDelegate(), window);

    // First time: the connect window, then the login pays the energy window's 50 gems.
    tapNode(host.findNodeByName("askFriendButton"));
    tapNode(host.findNodeByName("loginButton"));
    AskFriendPopWindow* picker = find<AskFriendPopWindow>();
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->isInviteMode());
    // The picker hangs on the hub and not on the energy window, which is gone by now.
    EXPECT_EQ(picker->getParent(), hub);
    EXPECT_EQ(find<EnergyPopWindow>(), nullptr) << "the picker takes the energy window's place";
    // The login reward is 50 gems from this window and 100 from the hub, but both set bit 2, so
    // whichever login comes first decides the amount and the other pays nothing.
    EXPECT_EQ(gems(), 50);
    EXPECT_NE(mask() & 2, 0);
    tapNode(host.findNodeByName("closeButton"));
    // The energy window gave way to the picker, so closing the picker returns the role to the hub.
    EXPECT_EQ(social->getDelegate(), hub);

    // Logged in: the picker at once, no second reward.
    tapNode(host.findNodeByName("energyButton"));
    tapNode(host.findNodeByName("askFriendButton"));
    EXPECT_NE(find<AskFriendPopWindow>(), nullptr);
    // Still the one login from before: the session lasts, so the button leads straight to the
    // picker.
    EXPECT_EQ(social->logins, 1);
    EXPECT_EQ(gems(), 50);
}

TEST_F(SocialWindowsTest, AWindowThatGoesNeverLeavesItselfAsTheDelegate)
{
    StartMenuLayer* hub = enterHub();
    ASSERT_NE(hub, nullptr);
    social->friends = friendsOf(2);
    // Set after the hub has opened, so the invite button opens the picker at once, with no login
    // in between.
    social->loggedIn = true;
    tapNode(host.findNodeByName("inviteButton"));
    ASSERT_NE(find<AskFriendPopWindow>(), nullptr);
    // The hub leaves the screen with the picker on it: nobody is left as the delegate.
    host.runScene(eng::Scene::create());
    host.runFrames(2);
    // A closing picker normally hands the role to the hub. Here the hub goes as well, and a
    // pointer to either would dangle at the plug-in's next answer.
    EXPECT_EQ(social->getDelegate(), nullptr);
}

} // namespace
