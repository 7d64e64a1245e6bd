/*
 * Queues each result of a plug-in as a call on the delegate and runs the queue from a one-shot
 * scheduler update, so results never arrive inside the request that caused them. Consuming an
 * incoming request moves it from the pending to the completed list, with the hook told in between.
 * The service creates its plug-in on first use.
 */
#include "net/SocialPlugin.h"

#include "core/Director.h"
#include "core/Scheduler.h"
#include "net/ServerSocialPlugin.h"

std::map<std::string, std::string> SocialKind::dataFor(const char* kind)
{
    return {{kind, "1"}};
}

namespace
{
bool hasKey(const SocialRequest& request, const char* key)
{
    const auto it = request.data.find(key);
    return it != request.data.end() && it->second == "1";
}
} // namespace

bool SocialKind::isAsk(const SocialRequest& request)
{
    return request.type == kAskType && hasKey(request, kAskEnergy);
}

bool SocialKind::isGift(const SocialRequest& request)
{
    // The type is left unchecked here: a request of type 2 with both keys set to "1" counts as an
    // ask and a gift.
    return hasKey(request, kSendEnergy);
}

// ---- incoming requests ----

bool SocialRequestManager::consume(const std::string& id)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
    {
        return false;
    }
    SocialRequest request = std::move(it->second);
    // Erased before the hook runs, so a hook that reads the pending count no longer finds this
    // request in it.
    m_pending.erase(it);
    if (m_onConsume)
    {
        m_onConsume(request);
    }
    // An id completed earlier and not cleared yet keeps its older entry: emplace does not
    // overwrite.
    m_completed.emplace(id, std::move(request));
    return true;
}

// ---- the plug-in ----

SocialPlugin::~SocialPlugin()
{
    if (eng::Director* director = eng::Director::peekInstance())
    {
        director->getScheduler()->unscheduleUpdate(this);
    }
}

void SocialPlugin::deliverSession(int code)
{
    later([code](SocialDelegate& d) { d.fbSessionCallback(code); });
}

void SocialPlugin::deliverFriends(int code, std::vector<SocialFriend> friends)
{
    later([code, friends = std::move(friends)](SocialDelegate& d) { d.fbFriendListCallback(code, friends); });
}

void SocialPlugin::deliverSent(int code, std::vector<std::string> recipients)
{
    later([code, recipients = std::move(recipients)](SocialDelegate& d)
          { d.fbSendRequestCallback(code, recipients); });
}

void SocialPlugin::deliverIncoming(int code)
{
    // The count as it is when the delegate hears it.
    later([this, code](SocialDelegate& d) { d.fbIncomingRequestCallback(code, m_requests.getPendingCount()); });
}

void SocialPlugin::later(std::function<void(SocialDelegate&)> call)
{
    m_queued.push_back(std::move(call));
    eng::Scheduler* scheduler = eng::Director::getInstance()->getScheduler();
    if (!scheduler->hasUpdate(this))
    {
        scheduler->scheduleUpdate(this, 0, [this](float) { deliverQueued(); });
    }
}

void SocialPlugin::deliverQueued()
{
    // Must come before the calls: a delegate that triggers a new result then finds no update and
    // schedules one. Unscheduled after the loop, that result would be left in the queue with
    // nothing to deliver it.
    eng::Director::getInstance()->getScheduler()->unscheduleUpdate(this);
    // A delegate may ask for more while hearing a result: that waits for the next frame.
    std::vector<std::function<void(SocialDelegate&)>> calls;
    calls.swap(m_queued);
    for (auto& call : calls)
    {
        // Looked up per result: one of them may hand the role on.
        if (SocialDelegate* delegate = m_pDelegate)
        {
            call(*delegate);
        }
    }
}

// ---- the service ----

SocialPlugin* SocialService::getPlugin()
{
    if (!m_plugin)
    {
        m_plugin = std::make_unique<ServerSocialPlugin>();
    }
    return m_plugin.get();
}

void SocialService::setPlugin(std::unique_ptr<SocialPlugin> plugin)
{
    // The old plug-in is destroyed with its delegate setting, request lists and undelivered
    // results; pointers from getPlugin() to it end here.
    m_plugin = std::move(plugin);
}

