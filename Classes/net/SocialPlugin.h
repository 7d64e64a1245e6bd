#pragma once

#include "base/Service.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// A player of the social network as the plug-in reports them.
struct SocialFriend
{
    std::string id;
    std::string name;
    /// Whether they play the game already (invitations go to the others).
    bool installed = false;
};

/// One request another player sent to this one. Its sender is what the network claims: the
/// game shows the name and answers asks to that id, and takes nothing else from it.
struct SocialRequest
{
    std::string id;
    int type = 0;
    std::map<std::string, std::string> data;
    SocialFriend sender;
};

/// The result codes the plug-in hands to its delegate.
namespace SocialCode
{
inline constexpr int kLoggedIn = 200;
inline constexpr int kLoginFailed = 401;
inline constexpr int kFriendsListed = 651;
inline constexpr int kFriendsFailed = 652;
/// The two ends of sending a request: nothing went out, or it went.
inline constexpr int kRequestNotSent = 501;
inline constexpr int kRequestSent = 502;
/// Incoming requests were fetched (the pending count is current), or there was nothing to
/// do (not logged in, no answer): the pending requests are as before.
inline constexpr int kIncomingChecked = 701;
inline constexpr int kIncomingNothing = 702;
} // namespace SocialCode

/// What the game sends and recognises: a request asks for one energy or gives one.
namespace SocialKind
{
inline constexpr const char* kAskEnergy = "ASK_ENERGY";
inline constexpr const char* kSendEnergy = "SEND_ENERGY";
inline constexpr int kAskType = 2;
inline constexpr int kGiftType = 0;
/// The most friends asked for at once, and per request.
inline constexpr int kMaxFriends = 500;

/// The data dictionary of a request of `kind`: that key set to "1".
std::map<std::string, std::string> dataFor(const char* kind);
/// Whether `request` is an ask (of the ask type, with its key) or a gift (its key).
bool isAsk(const SocialRequest& request);
bool isGift(const SocialRequest& request);
} // namespace SocialKind

/// Receives the plug-in's results. Whoever is the delegate when a result arrives hears it.
class SocialDelegate
{
public:
    virtual ~SocialDelegate() = default;
    virtual void fbSessionCallback(int code) { (void)code; }
    virtual void fbFriendListCallback(int code, const std::vector<SocialFriend>& friends)
    {
        (void)code, (void)friends;
    }
    /// `recipients`: the ids the request went to (empty unless sent).
    virtual void fbSendRequestCallback(int code, const std::vector<std::string>& recipients)
    {
        (void)code, (void)recipients;
    }
    virtual void fbIncomingRequestCallback(int code, int pendingCount) { (void)code, (void)pendingCount; }
};

/// The incoming requests not dealt with yet, by request id. Consuming one takes it off the
/// pending list into the completed ones until they are cleared.
class SocialRequestManager
{
public:
    /// Shorter ids first, so decimal ids run in the order they were given out.
    struct IdOrder
    {
        bool operator()(const std::string& a, const std::string& b) const
        {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        }
    };
    using Requests = std::map<std::string, SocialRequest, IdOrder>;
    /// Told about every request consumed (a network then forgets it).
    using ConsumeHook = std::function<void(const SocialRequest&)>;

    int getPendingCount() const { return static_cast<int>(m_pending.size()); }
    const Requests& getPendingRequests() const { return m_pending; }
    /// False when no pending request has that id.
    bool consume(const std::string& id);
    void clearCompleted() { m_completed.clear(); }
    const Requests& getCompletedRequests() const { return m_completed; }

    /// The plug-in's side: the pending list as the network now reports it.
    void setPending(Requests requests) { m_pending = std::move(requests); }
    void setConsumeHook(ConsumeHook hook) { m_onConsume = std::move(hook); }

private:
    Requests m_pending;
    Requests m_completed;
    ConsumeHook m_onConsume;
};

/// The game's view of the social network: the session, friends, requests sent and received.
/// Every result reaches the delegate of the moment on a later frame, never inside the call
/// that asked for it, so a caller can finish setting itself up first.
class SocialPlugin
{
public:
    virtual ~SocialPlugin();

    virtual bool isLoggedIn() const = 0;
    /// Result: `fbSessionCallback` (kLoggedIn or kLoginFailed).
    virtual void login() = 0;
    /// Result: `fbFriendListCallback` with at most `count` friends from `from` on.
    virtual void requestFriendList(int from, int count) = 0;
    /// Sends a request of `type` with `data` to the friends `ids`. Result:
    /// `fbSendRequestCallback` (kRequestSent or kRequestNotSent).
    virtual void sendRequest(int type, const std::string& message, const std::vector<std::string>& ids,
                             const std::map<std::string, std::string>& data) = 0;
    /// Result: `fbIncomingRequestCallback` with the pending count.
    virtual void checkIncomingRequests() = 0;

    void setDelegate(SocialDelegate* delegate) { m_pDelegate = delegate; }
    SocialDelegate* getDelegate() const { return m_pDelegate; }
    SocialRequestManager& getRequestManager() { return m_requests; }

protected:
    SocialPlugin() = default;

    /// The results, delivered to the delegate on a later frame.
    void deliverSession(int code);
    void deliverFriends(int code, std::vector<SocialFriend> friends);
    void deliverSent(int code, std::vector<std::string> recipients);
    void deliverIncoming(int code);

private:
    void later(std::function<void(SocialDelegate&)> call);
    void deliverQueued();

    SocialDelegate* m_pDelegate = nullptr;
    SocialRequestManager m_requests;
    std::vector<std::function<void(SocialDelegate&)>> m_queued;
};

/// The process's plug-in: the desktop one on the game server unless another is installed.
class SocialService : public eng::Service<SocialService>
{
public:
    SocialPlugin* getPlugin();
    /// Replaces the plug-in (tests install a scripted one); null goes back to the default.
    void setPlugin(std::unique_ptr<SocialPlugin> plugin);

private:
    friend class eng::Service<SocialService>;
    SocialService() = default;

    std::unique_ptr<SocialPlugin> m_plugin;
};
