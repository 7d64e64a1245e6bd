// The desktop social plug-in against our own game server, started in the test: two players
// on two saves ask each other for energy and send it; and against a server that answers
// nonsense, which changes nothing.
#include "NetEventFixture.h"
#include "ServerFixture.h"

#include "BuildSettings.h"
#include "audio/AudioEngine.h"
#include "net/ServerSocialPlugin.h"
#include "node/Label.h"
#include "platform/SettingsStore.h"
#include "platform/PlatformCalls.h"
#include "scene/FBMessagePopWindow.h"

namespace
{

/// Every result the plug-in delivers.
struct SocialResults : SocialDelegate
{
    // Codes are appended, never replaced, so back() is the newest answer and the sizes tell how
    // many have come.
    void fbSessionCallback(int code) override { sessions.push_back(code); }
    void fbFriendListCallback(int code, const std::vector<SocialFriend>& list) override
    {
        friendCodes.push_back(code);
        // The list itself is overwritten at each answer, so a failed request that delivers an
        // empty list also wipes the friends of the one before.
        friends = list;
    }
    void fbSendRequestCallback(int code, const std::vector<std::string>& recipients) override
    {
        sentCodes.push_back(code);
        sentTo = recipients;
    }
    void fbIncomingRequestCallback(int code, int pendingCount) override
    {
        incomingCodes.push_back(code);
        pending = pendingCount;
    }
    // Grows by one with each callback, whichever of the four it is. andWait relies on this to
    // notice that an answer has come.
    size_t count() const { return sessions.size() + friendCodes.size() + sentCodes.size() + incomingCodes.size(); }

    std::vector<int> sessions, friendCodes, sentCodes, incomingCodes;
    std::vector<SocialFriend> friends;
    std::vector<std::string> sentTo;
    // Starts at -1 so that "no inbox answer yet" can be told from an answer with 0 pending.
    int pending = -1;
};

// Puts the real plug-in into SocialService with `results` as its delegate. Base decides what
// stands at the other end: ServerFixture runs the game server, plain ::testing::Test leaves the
// subclass to script one. The subclass has to set the base URL after this SetUp, because the
// plug-in doesn't exist earlier.
template <class Base> class SocialClientFixture : public NetEventFixtureT<Base>
{
protected:
    using Fixture = NetEventFixtureT<Base>;

    void SetUp() override
    {
        // Set before the base SetUp, so that whatever starts audio there already finds it silent.
        eng::AudioEngine::setForceSilent(true);
        Fixture::SetUp();
        auto plugin = std::make_unique<ServerSocialPlugin>();
        // The raw pointer has to be taken before the move. The service owns the plug-in from then
        // on, and m_plugin must not be used once the service is destroyed.
        m_plugin = plugin.get();
        SocialService::getInstance()->setPlugin(std::move(plugin));
        m_plugin->setDelegate(&results);
    }
    void TearDown() override
    {
        SocialService::destroyInstance();
        // The handler sits in a process-wide singleton. Left there, it would give this test's
        // device id to the tests that follow.
        eng::PlatformCalls::getInstance()->unregisterStaticMethod(BuildSettings::kPlatformClass, "androidId",
                                                                  "()Ljava/lang/String;");
        Fixture::TearDown();
    }

    /// The game on `savePath` and `deviceId`.
    void playAs(const std::string& deviceId, const std::string& savePath)
    {
        // A failed ASSERT leaves playAs but not the test that called it; the test goes on with the
        // failure recorded.
        ASSERT_TRUE(Fixture::openSave(savePath));
        // The device id is captured by value because the handler runs long after playAs has
        // returned and its argument is gone. Switching players means calling playAs again, which
        // changes the save and the device together.
        eng::PlatformCalls::getInstance()->registerStaticMethod(
            BuildSettings::kPlatformClass, "androidId", "()Ljava/lang/String;",
            [deviceId](const eng::PlatformArgs&) { return eng::PlatformValue(deviceId); });
    }
    /// Runs `call` and frames until the plug-in has delivered its result.
    template <class Call> void andWait(Call call)
    {
        // Read before the call, since the plug-in may answer inside it. Counting afterwards would
        // miss that answer and wait the full ten seconds for another.
        const size_t before = results.count();
        call();
        // A callback of any kind ends the wait, so there should be no other social request under
        // way when andWait is used; its late answer would be taken for this one.
        ASSERT_TRUE(testsupport::pumpFramesUntil([&] { return results.count() > before; },
                                                 std::chrono::milliseconds(10000)));
    }
    void setName(const std::string& name)
    {
        // The stored record is read first so that the update changes the name and keeps its other
        // fields. Nothing is posted: the server doesn't learn of the name.
        UserName_DB record;
        Fixture::db()->queryName(record);
        record.userName = name;
        Fixture::db()->updateUserName(record);
    }

    ServerSocialPlugin* m_plugin = nullptr;
    SocialResults results;
};

class SocialOnServer : public SocialClientFixture<ServerFixture>
{
protected:
    // Both clients, the social plug-in and the name poster, get the same base URL, so a name
    // registered through one is known when the other logs in.
    void SetUp() override
    {
        SocialClientFixture<ServerFixture>::SetUp();
        const std::string base = "http://127.0.0.1:" + std::to_string(m_port) + "/";
        m_plugin->setBaseUrl(base);
        NetPostName::getInstance()->setBaseUrl(base);
        NetPostName::getInstance()->setListener(&names);
    }
    void registerAndLogIn(const std::string& device, const std::string& save, const std::string& name)
    {
        // The order matters: the save and device are chosen first, then the name is registered
        // from them, and the login comes last because it needs a registered name.
        playAs(device, save);
        NetPostName::getInstance()->postNameRequest(name);
        ASSERT_TRUE(allAnswered());
        ASSERT_EQ(db()->getUserName(), name);
        andWait([&] { m_plugin->login(); });
        ASSERT_EQ(results.sessions.back(), SocialCode::kLoggedIn);
        ASSERT_TRUE(m_plugin->isLoggedIn());
    }
    // For a player who has registered before: the save already holds the name, so no name is
    // posted and a new login is enough. It also checks that a session doesn't survive a change of
    // save.
    void switchTo(const std::string& device, const std::string& save)
    {
        playAs(device, save);
        EXPECT_FALSE(m_plugin->isLoggedIn()) << "the session was the other player's";
        andWait([&] { m_plugin->login(); });
        ASSERT_EQ(results.sessions.back(), SocialCode::kLoggedIn);
    }
    std::vector<SocialRequest> checkInbox()
    {
        andWait([&] { m_plugin->checkIncomingRequests(); });
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(results.incomingCodes.back(), SocialCode::kIncomingChecked);
        std::vector<SocialRequest> out;
        // The requests are copied out of the manager's map, so the caller's list stays as it was
        // when later checks or confirms change what is pending.
        for (const auto& [id, request] : m_plugin->getRequestManager().getPendingRequests())
            out.push_back(request);
        return out;
    }
    /// The message window over the scene, given `requests`, confirmed; waits for every answer.
    void confirmInWindow(const std::vector<SocialRequest>& requests)
    {
        // Held: confirming closes the window, and it is taken off the scene after.
        const eng::RefPtr<FBMessagePopWindow> window(FBMessagePopWindow::node());
        ASSERT_NE(window, nullptr);
        host.getRunningScene()->addChild(window.get(), 10);
        // One frame with the window on the scene before it is given its requests.
        host.runFrames(1);
        window->addPendingRequestArray(requests);
        // The button's handler is called directly with no sender, so this path needs no layout or
        // touch.
        window->onConfirmBtnClicked(nullptr);
        // Waited for twice: the first wait ends the calls that confirming made, the two frames let
        // follow-up calls start, and the second wait sees those through. Without it the next inbox
        // check could overtake them.
        ASSERT_TRUE(allAnswered());
        host.runFrames(2);
        ASSERT_TRUE(allAnswered());
        window->removeFromParent();
    }

    // These initialisers run while the fixture is constructed, before SetUp, so m_dir must already
    // have its value by then.
    const std::string aldaSave = (m_dir / "a.db").string();
    const std::string brinSave = (m_dir / "b.db").string();
    NameResults names;
};

TEST_F(SocialOnServer, APlayerAsksAnotherForEnergyAndTheGiftArrives)
{
    // Brin goes first so that she is registered when Alda asks for her friends, and so that Alda's
    // save is the open one afterwards.
    registerAndLogIn("device-b", brinSave, "Brin");
    registerAndLogIn("device-a", aldaSave, "Alda");
    // A known start for the sum at the end: 3 and one gift make 4. queryEnergy gives the record
    // itself, which is changed in place and then written back.
    db()->queryEnergy().energy = 3;
    ASSERT_TRUE(db()->updateEnergy(db()->queryEnergy()));

    // Alda's friends are the other registered players; every one of them has the game.
    andWait([&] { m_plugin->requestFriendList(0, 500); });
    EXPECT_EQ(results.friendCodes.back(), SocialCode::kFriendsListed);
    // Two players are registered and one is listed: the player who asks is left out of her own
    // list.
    ASSERT_EQ(results.friends.size(), 1u);
    EXPECT_EQ(results.friends[0].name, "Brin");
    EXPECT_TRUE(results.friends[0].installed);

    // An ask is type 2 with ASK_ENERGY in its data; a gift is type 0 with SEND_ENERGY. The
    // receiver tells them apart with SocialKind.
    andWait([&] { m_plugin->sendRequest(2, "Send me one energy, guys!", {"Brin"}, SocialKind::dataFor("ASK_ENERGY")); });
    EXPECT_EQ(results.sentCodes.back(), SocialCode::kRequestSent);
    EXPECT_EQ(results.sentTo, std::vector<std::string>{"Brin"});

    // Brin sees the ask and answers it with a gift.
    switchTo("device-b", brinSave);
    std::vector<SocialRequest> inbox = checkInbox();
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_TRUE(SocialKind::isAsk(inbox[0]));
    EXPECT_EQ(inbox[0].sender.name, "Alda");
    // db() follows the open save, so this is Brin's energy and not Alda's 3.
    const int brinEnergy = db()->queryEnergy().energy;
    confirmInWindow(inbox);
    EXPECT_EQ(results.sentCodes.back(), SocialCode::kRequestSent);
    // sentTo still held "Brin" from Alda's ask, so "Alda" here can come only from the gift that
    // confirming sent.
    EXPECT_EQ(results.sentTo, std::vector<std::string>{"Alda"});
    EXPECT_EQ(db()->queryEnergy().energy, brinEnergy) << "answering an ask costs nothing";
    EXPECT_TRUE(checkInbox().empty()) << "the ask is used up on the server";

    // Alda finds the gift and takes it: one energy.
    switchTo("device-a", aldaSave);
    inbox = checkInbox();
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_TRUE(SocialKind::isGift(inbox[0]));
    EXPECT_EQ(inbox[0].sender.name, "Brin");
    confirmInWindow(inbox);
    // 3 before, one gift taken, 4 now.
    EXPECT_EQ(db()->queryEnergy().energy, 4);
    EXPECT_TRUE(checkInbox().empty()) << "taken once";
    // Read again after another inbox check, which could have paid the gift a second time.
    EXPECT_EQ(db()->queryEnergy().energy, 4);
}

TEST_F(SocialOnServer, AnotherDeviceCannotLogInAsARegisteredPlayer)
{
    registerAndLogIn("device-a", aldaSave, "Alda");
    // A save that claims the name on another device.
    playAs("device-x", (m_dir / "x.db").string());
    // Written straight into the save, so on the server the name still belongs to device-a and the
    // login from device-x is refused.
    setName("Alda");
    EXPECT_FALSE(m_plugin->isLoggedIn());
    andWait([&] { m_plugin->login(); });
    EXPECT_EQ(results.sessions.back(), SocialCode::kLoginFailed);
    EXPECT_FALSE(m_plugin->isLoggedIn());
    andWait([&] { m_plugin->checkIncomingRequests(); });
    // With no session the check still delivers a result, kIncomingNothing. Callers can rely on an
    // answer coming, and andWait would time out without one.
    EXPECT_EQ(results.incomingCodes.back(), SocialCode::kIncomingNothing);

    // Without a registered name there is nothing to log in with.
    playAs("device-y", (m_dir / "y.db").string());
    andWait([&] { m_plugin->login(); });
    EXPECT_EQ(results.sessions.back(), SocialCode::kLoginFailed);
}

// ---- a server that answers nonsense ----

class SocialOnHostileServer : public SocialClientFixture<::testing::Test>
{
protected:
    void SetUp() override
    {
        SocialClientFixture<::testing::Test>::SetUp();
        m_plugin->setBaseUrl(server.url("/"));
        // Set before the login, which fails unless its answer can be read. An object with an empty
        // friend list is enough for it.
        answerWith(200, json(R"({"friends":[]})"));
        playAs("device-a", host.getWritablePath() + "hostile.db");
        // The name is only written locally: this server checks no registration, but the plug-in
        // won't log in without a name.
        setName("Alda");
        andWait([&] { m_plugin->login(); });
        ASSERT_TRUE(m_plugin->isLoggedIn());
    }
    // Login, friend list, inbox and sends all go to this one path, so a single scripted body
    // answers whichever comes next.
    void answerWith(int status, const std::string& body) { server.answer("/social", status, body); }
    // Wraps text the way the plug-in expects it: encrypted with the payload key and written as
    // hex. A body passed without this fails at decoding, before any JSON is read.
    static std::string json(const std::string& text) { return GameUtil::rc4Hex(GameUtil::payloadKey(), text); }

    testsupport::LocalHttpServer server;
};

TEST_F(SocialOnHostileServer, BadAnswersChangeNothing)
{
    // One good inbox first: a gift waits.
    answerWith(200, json(R"({"requests":[{"id":7,"kind":"SEND_ENERGY","from":"Brin"}]})"));
    andWait([&] { m_plugin->checkIncomingRequests(); });
    ASSERT_EQ(results.pending, 1);
    // A copy, not a reference, so that it keeps the state from before the bad answers.
    const SocialRequestManager::Requests before = m_plugin->getRequestManager().getPendingRequests();

    // The cases fail at different depths: bodies that don't decode, a good body under status 500,
    // an array where an object belongs, a field of the wrong type, a hundred nested arrays, and
    // wrong types for the friends, sent and consumed fields.
    const std::pair<int, std::string> answers[] = {
        {200, "not hex at all"},
        {200, ""},
        {500, json(R"({"requests":[]})")},
        {200, json("[1,2,3]")},
        {200, json(R"({"requests":"many"})")},
        {200, json(R"({"requests":)" + std::string(100, '[') + std::string(100, ']') + "}")},
        {200, json(R"({"friends":{"a":1},"sent":"all","consumed":1e300})")},
    };
    for (const auto& [status, body] : answers)
    {
        SCOPED_TRACE(body.substr(0, 40));
        answerWith(status, body);
        andWait([&] { m_plugin->checkIncomingRequests(); });
        EXPECT_EQ(results.incomingCodes.back(), SocialCode::kIncomingNothing);
        // An unreadable answer is not an empty inbox: the gift that was pending stays pending.
        EXPECT_EQ(m_plugin->getRequestManager().getPendingCount(), 1);
        EXPECT_EQ(m_plugin->getRequestManager().getPendingRequests().begin()->first, before.begin()->first);
        andWait([&] { m_plugin->requestFriendList(0, 500); });
        EXPECT_EQ(results.friendCodes.back(), SocialCode::kFriendsFailed);
        andWait([&] { m_plugin->sendRequest(0, "send you one energy", {"Brin"}, SocialKind::dataFor("SEND_ENERGY")); });
        EXPECT_EQ(results.sentCodes.back(), SocialCode::kRequestNotSent);
        // A send that fails reports no recipients, so nobody is taken for having been asked.
        EXPECT_TRUE(results.sentTo.empty());
    }
}

TEST_F(SocialOnHostileServer, BadEntriesOfAListAreLeftOut)
{
    // Eight of the nine entries have one fault each: an id that is text, far too large or
    // negative, an unknown kind, a sender that is a number, holds a control character or has 65
    // characters, and an entry that is no object. Only 13 is sound.
    answerWith(200, json(R"({"requests":[
        {"id":"8","kind":"SEND_ENERGY","from":"Brin"},
        {"id":1e30,"kind":"SEND_ENERGY","from":"Brin"},
        {"id":-3,"kind":"SEND_ENERGY","from":"Brin"},
        {"id":9,"kind":"FREE_GEMS","from":"Brin"},
        {"id":10,"kind":"SEND_ENERGY","from":42},
        {"id":11,"kind":"SEND_ENERGY","from":"Bad\u0001Name"},
        {"id":12,"kind":"SEND_ENERGY","from":")" + std::string(65, 'x') + R"("},
        "junk",
        {"id":13,"kind":"ASK_ENERGY","from":"Cato %s%n"}
    ]})"));
    andWait([&] { m_plugin->checkIncomingRequests(); });
    // Bad entries don't fail the whole answer; the check still counts as done.
    EXPECT_EQ(results.incomingCodes.back(), SocialCode::kIncomingChecked);
    const auto& pending = m_plugin->getRequestManager().getPendingRequests();
    ASSERT_EQ(pending.size(), 1u);
    const SocialRequest& ask = pending.begin()->second;
    // The id comes as the number 13 and is kept as text, which is also how consume takes it.
    EXPECT_EQ(ask.id, "13");
    EXPECT_TRUE(SocialKind::isAsk(ask));
    // The name is shown as it came, never read as a format.
    FBMessageBar* bar = FBMessageBar::node(ask);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->m_pDescLabel->getString(), "Cato %s%n asked you for an energy.");

    // A numeric name, a missing one and an empty one drop out; the other two keep their order.
    answerWith(200, json(R"({"friends":[{"name":"Brin"},{"name":7},{"nick":"Cato"},{"name":""},{"name":"Dara"}]})"));
    andWait([&] { m_plugin->requestFriendList(0, 500); });
    EXPECT_EQ(results.friendCodes.back(), SocialCode::kFriendsListed);
    ASSERT_EQ(results.friends.size(), 2u);
    EXPECT_EQ(results.friends[0].name, "Brin");
    EXPECT_EQ(results.friends[1].name, "Dara");
}

TEST_F(SocialOnHostileServer, AGiftUsedUpHereIsNotPaidAgainBeforeTheServerConfirms)
{
    // The server keeps answering the same inbox and refuses every consume.
    server.route("/social",
                 [](const httplib::Request& req, httplib::Response& res)
                 {
                     if (req.get_param_value("type") == "consume")
                     {
                         res.status = 500;
                         return;
                     }
                     res.set_content(GameUtil::rc4Hex(GameUtil::payloadKey(),
                                                      R"({"requests":[{"id":7,"kind":"SEND_ENERGY","from":"Brin"}]})"),
                                     "text/plain");
                 });
    andWait([&] { m_plugin->checkIncomingRequests(); });
    ASSERT_EQ(results.pending, 1);
    // Consuming succeeds locally at once, although the server will refuse it. From here the
    // plug-in has to remember that 7 is used up.
    ASSERT_TRUE(m_plugin->getRequestManager().consume("7"));
    // Two rounds, because the server lists 7 again in each. Forgetting it after the first refusal
    // would show up in the second.
    for (int i = 0; i < 2; ++i)
    {
        andWait([&] { m_plugin->checkIncomingRequests(); });
        EXPECT_EQ(results.incomingCodes.back(), SocialCode::kIncomingChecked);
        EXPECT_EQ(results.pending, 0) << "still waiting for the server to take it off";
    }
    EXPECT_GE(server.requestCount("/social"), 5) << "the consume is asked for again";
}

} // namespace
