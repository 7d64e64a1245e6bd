/*
 * Repeats one GET until the owner's callback accepts a status-200 body. start sends the first
 * request and schedules the rest, answers come back through onAnswer, and the accepted one stops
 * the timer and cancels what is still out. Several requests can be pending together, since the
 * timer does not wait for earlier ones.
 */
#include "net/NetTimeFetch.h"

#include "base/Log.h"
#include "core/Director.h"
#include "core/Scheduler.h"

#include <algorithm>

namespace
{
constexpr const char* kRetryKey = "fetchRequest";
}

NetTimeFetch::NetTimeFetch(std::string what, std::string url, Accept accept, Done done)
    : m_what(std::move(what)), m_url(std::move(url)), m_accept(std::move(accept)), m_done(std::move(done))
{
}

NetTimeFetch::~NetTimeFetch()
{
    // The timer and the completions capture this, so both have to go before the members do.
    stopRepeating();
    dropRequests();
}

void NetTimeFetch::start()
{
    if (m_fetching)
    {
        return;
    }
    m_fetching = true;
    sendRequest();
    eng::Director::getInstance()->getScheduler()->schedule(
        this, kRetryKey, [this](float) { sendRequest(); }, kRetryInterval);
}

void NetTimeFetch::sendRequest()
{
    eng::HttpRequest request;
    request.url = m_url;
    request.tag = m_what;
    request.onComplete = [this](const eng::HttpResponse& response) { onAnswer(response); };
    const eng::HttpClient::RequestId id = eng::HttpClient::getInstance()->send(std::move(request));
    // Id 0 stands for a request that was not sent; the next tick tries again.
    if (id != 0)
    {
        m_requests.push_back(id);
    }
}

void NetTimeFetch::onAnswer(const eng::HttpResponse& response)
{
    // The id leaves the list first, so dropRequests cancels only the others.
    std::erase(m_requests, response.requestId);
    if (!response.isComplete())
    {
        eng::log("%s: no answer (%s)", m_what.c_str(), response.error.c_str());
        return;
    }
    if (response.status != 200)
    {
        eng::log("%s: status %ld", m_what.c_str(), response.status);
        return;
    }
    if (!m_accept(response.body))
    {
        eng::log("%s: unreadable answer '%.64s'", m_what.c_str(), response.body.c_str());
        return;
    }
    stopRepeating();
    // One answer per fetch: a slower request of the same fetch has nothing left to say.
    dropRequests();
    // Cleared before m_done runs, so that the callback may call start again.
    m_fetching = false;
    if (m_done)
    {
        m_done();
    }
}

void NetTimeFetch::stopRepeating()
{
    if (eng::Director* director = eng::Director::peekInstance())
    {
        director->getScheduler()->unschedule(this, kRetryKey);
    }
}

void NetTimeFetch::dropRequests()
{
    if (eng::HttpClient* client = eng::HttpClient::peekInstance())
    {
        for (const eng::HttpClient::RequestId id : m_requests)
        {
            client->cancel(id);
        }
    }
    m_requests.clear();
}
