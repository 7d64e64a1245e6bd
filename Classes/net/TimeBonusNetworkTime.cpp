#include "net/TimeBonusNetworkTime.h"

#include "BuildSettings.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/Scheduler.h"
#include "save/TimeEconomy.h"

#include <charconv>
#include <limits>

TimeBonusNetworkTime* TimeBonusNetworkTime::m_instance = nullptr;

namespace
{
constexpr const char* kRetryKey = "fetchRequest";

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view kSpace = " \t\r\n";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
    {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}
} // namespace

TimeBonusNetworkTime* TimeBonusNetworkTime::getInstance()
{
    if (!m_instance)
    {
        m_instance = new TimeBonusNetworkTime();
    }
    return m_instance;
}

void TimeBonusNetworkTime::destroyInstance()
{
    if (!m_instance)
    {
        return;
    }
    m_instance->stopRepeating();
    m_instance->dropRequests();
    delete m_instance;
    m_instance = nullptr;
}

TimeBonusNetworkTime::TimeBonusNetworkTime() : m_url(BuildSettings::kNetTimeUrl)
{
}

void TimeBonusNetworkTime::fetchTime()
{
    if (m_fetching)
    {
        return;
    }
    m_fetching = true;
    fetchRequest();
    eng::Director::getInstance()->getScheduler()->schedule(
        this, kRetryKey, [this](float) { fetchRequest(); }, kRetryInterval);
}

void TimeBonusNetworkTime::fetchRequest()
{
    eng::HttpRequest request;
    request.url = m_url;
    request.tag = "netTime";
    request.onComplete = [this](const eng::HttpResponse& response) { onFetchTimeSuccess(response); };
    const eng::HttpClient::RequestId id = eng::HttpClient::getInstance()->send(std::move(request));
    if (id != 0)
    {
        m_requests.push_back(id);
    }
}

void TimeBonusNetworkTime::onFetchTimeSuccess(const eng::HttpResponse& response)
{
    std::erase(m_requests, response.requestId);
    if (!response.isComplete())
    {
        eng::log("network time: no answer (%s)", response.error.c_str());
        return;
    }
    if (response.status != 200)
    {
        eng::log("network time: status %ld", response.status);
        return;
    }
    const std::optional<int> serverSec = readServerSeconds(response.body);
    if (!serverSec)
    {
        eng::log("network time: unreadable answer '%.64s'", response.body.c_str());
        return;
    }
    TimeEconomy::confirmClock(*serverSec);
    stopRepeating();
    // One answer per fetch: a slower request of the same fetch has nothing left to say.
    dropRequests();
    m_fetching = false;
    if (m_pListener)
    {
        m_pListener->onNetTimeResult();
    }
}

std::optional<int> TimeBonusNetworkTime::readServerSeconds(std::string_view body)
{
    std::string_view rest = body;
    for (int piece = 0; piece < 2; ++piece)
    {
        const size_t comma = rest.find(',');
        if (comma == std::string_view::npos)
        {
            return std::nullopt;
        }
        rest.remove_prefix(comma + 1);
    }
    const std::string_view third = trimmed(rest.substr(0, rest.find(',')));
    long long seconds = 0;
    const auto [end, error] = std::from_chars(third.data(), third.data() + third.size(), seconds);
    // 0 is the record's "never synchronised"; a time past the record's range cannot be kept.
    if (error != std::errc() || end != third.data() + third.size() || seconds <= 0 ||
        seconds > std::numeric_limits<int>::max())
    {
        return std::nullopt;
    }
    return static_cast<int>(seconds);
}

void TimeBonusNetworkTime::stopRepeating()
{
    if (eng::Director* director = eng::Director::peekInstance())
    {
        director->getScheduler()->unschedule(this, kRetryKey);
    }
}

void TimeBonusNetworkTime::dropRequests()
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
