#pragma once

#include "net/HttpClient.h"
#include "net/ServerRequests.h"
#include "net/SocialPlugin.h"

#include <json/json.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>

/// The desktop's social network, on the game server's `social` requests: the players are the
/// names registered there, a friend is any other registered player (all of them play the
/// game), and asks and gifts wait on the server until their receiver consumes them. Logging
/// in means the server accepts the save's registered name from this device; the session is
/// kept in the settings store for that name on this device.
///
/// Every answer is outside input: one that does not decode, or whose members have the wrong
/// type or size, changes nothing (the result says so); a single bad entry in a list is left out.
class ServerSocialPlugin : public SocialPlugin
{
public:
    /// The settings key holding the name and device the player logged in with.
    static constexpr const char* kSessionKey = "social_session";
    /// The longest answer taken in (500 entries of a short name and an id fit well).
    static constexpr size_t kMaxAnswerBytes = 256 * 1024;
    /// Names longer than this are no server's names.
    static constexpr size_t kMaxNameBytes = 64;

    bool isLoggedIn() const override;
    void login() override;
    void requestFriendList(int from, int count) override;
    void sendRequest(int type, const std::string& message, const std::vector<std::string>& ids,
                     const std::map<std::string, std::string>& data) override;
    void checkIncomingRequests() override;

    ServerSocialPlugin();

    void setBaseUrl(const std::string& url) { m_requests.setBaseUrl(url); }

    /// The pieces of an answer, as read by the plug-in (public for the tests of hostile answers).
    static std::optional<Json::Value> readAnswer(const eng::HttpResponse& response);
    static std::optional<std::vector<SocialFriend>> readFriends(const Json::Value& answer);
    static std::optional<SocialRequestManager::Requests> readInbox(const Json::Value& answer);

private:
    /// Posts `type` with the player's name and device and the members of `extra`.
    void post(const std::string& type, const Json::Value& extra,
              std::function<void(std::optional<Json::Value>)> onAnswer);
    void consumeOnServer(const SocialRequest& request);
    void postConsume(const std::vector<int64_t>& ids);
    /// The registered name of the save, or "" (then nothing is asked of the server).
    static std::string playerName();
    /// The session text of `name` on this device.
    static std::string sessionOf(const std::string& name);

    ServerRequests m_requests;
    /// Requests consumed here whose consume the server has not confirmed yet.
    std::set<int64_t> m_unconfirmed;
};
