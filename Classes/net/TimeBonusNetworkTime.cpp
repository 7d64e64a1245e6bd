/*
 * Fetches the server's time and checks the device clock against it. The fetch object does the
 * requesting and is given two functions: one that reads the second out of a body and confirms the
 * clock, and one that passes the result on to the listener.
 */
#include "net/TimeBonusNetworkTime.h"

#include "net/ServerAddress.h"
#include "save/TimeEconomy.h"

#include <charconv>
#include <limits>

namespace
{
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

TimeBonusNetworkTime::TimeBonusNetworkTime()
    : m_fetch("network time", ServerAddress::netTimeUrl(), takeAnswer,
              [this]
              {
                  // Read when the result comes, so a listener set or removed during the fetch
                  // counts.
                  if (m_pListener)
                  {
                      m_pListener->onNetTimeResult();
                  }
              })
{
}

void TimeBonusNetworkTime::fetchTime()
{
    m_fetch.start();
}

void TimeBonusNetworkTime::fetchRequest()
{
    m_fetch.sendRequest();
}

void TimeBonusNetworkTime::onFetchTimeSuccess(const eng::HttpResponse& response)
{
    m_fetch.onAnswer(response);
}

bool TimeBonusNetworkTime::takeAnswer(const std::string& body)
{
    const std::optional<int> serverSec = readServerSeconds(body);
    if (serverSec)
    {
        TimeEconomy::confirmClock(*serverSec);
    }
    // True means a time could be read, whatever the clock check made of it.
    return serverSec.has_value();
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
    // For "12,3600, 1700000000\n" the loop leaves " 1700000000\n", trimmed here because from_chars
    // accepts no leading blanks and the end check below no trailing ones. Pieces after a third
    // comma are ignored.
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
