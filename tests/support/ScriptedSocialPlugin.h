#pragma once

// A social network the test writes: who is logged in, the friends, the requests waiting for
// the player and the codes each operation answers with; it records what the game sent and
// consumed. Results come a frame later, as from the real plug-ins.

#include "net/SocialPlugin.h"

#include <map>
#include <string>
#include <vector>

namespace testsupport
{

class ScriptedSocialPlugin : public SocialPlugin
{
public:
    struct Sent
    {
        int type = 0;
        std::string message;
        std::vector<std::string> ids;
        std::map<std::string, std::string> data;
    };

    /// Installs a new scripted plug-in as the process's and returns it.
    static ScriptedSocialPlugin* install()
    {
        auto plugin = std::make_unique<ScriptedSocialPlugin>();
        ScriptedSocialPlugin* raw = plugin.get();
        SocialService::getInstance()->setPlugin(std::move(plugin));
        return raw;
    }

    ScriptedSocialPlugin()
    {
        getRequestManager().setConsumeHook(
            [this](const SocialRequest& request)
            {
                consumed.push_back(request.id);
                inbox.erase(request.id);
            });
    }

    bool isLoggedIn() const override { return loggedIn; }
    void login() override
    {
        ++logins;
        loggedIn = loginCode == SocialCode::kLoggedIn;
        deliverSession(loginCode);
    }
    void requestFriendList(int from, int count) override
    {
        ++friendRequests;
        lastFriendRange = {from, count};
        deliverFriends(friendCode, friends);
    }
    void sendRequest(int type, const std::string& message, const std::vector<std::string>& ids,
                     const std::map<std::string, std::string>& data) override
    {
        sent.push_back({type, message, ids, data});
        deliverSent(sendCode, sendCode == SocialCode::kRequestSent ? ids : std::vector<std::string>{});
    }
    void checkIncomingRequests() override
    {
        ++incomingChecks;
        if (!loggedIn)
        {
            deliverIncoming(SocialCode::kIncomingNothing);
            return;
        }
        getRequestManager().setPending({inbox.begin(), inbox.end()});
        deliverIncoming(SocialCode::kIncomingChecked);
    }

    /// A request from `from` waiting for the player.
    void receive(const std::string& id, const char* kind, const std::string& from)
    {
        SocialRequest request;
        request.id = id;
        request.type = std::string(kind) == SocialKind::kAskEnergy ? SocialKind::kAskType : SocialKind::kGiftType;
        request.data = SocialKind::dataFor(kind);
        request.sender = {"id-" + from, from, true};
        inbox[id] = request;
    }

    bool loggedIn = false;
    int loginCode = SocialCode::kLoggedIn;
    int friendCode = SocialCode::kFriendsListed;
    int sendCode = SocialCode::kRequestSent;
    std::vector<SocialFriend> friends;
    std::map<std::string, SocialRequest> inbox;

    int logins = 0;
    int friendRequests = 0;
    int incomingChecks = 0;
    std::pair<int, int> lastFriendRange{-1, -1};
    std::vector<Sent> sent;
    std::vector<std::string> consumed;
};

} // namespace testsupport
