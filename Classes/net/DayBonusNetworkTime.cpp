#include "net/DayBonusNetworkTime.h"

#include "data/GameUtil.h"
#include "data/Saturate.h"
#include "net/ServerAddress.h"
#include "save/TimeEconomy.h"

#include <array>
#include <charconv>

DayBonusNetworkTime* DayBonusNetworkTime::m_instance = nullptr;

namespace
{
std::optional<int> wholeNumber(std::string_view text)
{
    constexpr std::string_view kSpace = " \t\r\n";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
    {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
    {
        return std::nullopt;
    }
    return value;
}
} // namespace

DayBonusNetworkTime* DayBonusNetworkTime::getInstance()
{
    if (!m_instance)
    {
        m_instance = new DayBonusNetworkTime();
    }
    return m_instance;
}

void DayBonusNetworkTime::destroyInstance()
{
    delete m_instance;
    m_instance = nullptr;
}

DayBonusNetworkTime::DayBonusNetworkTime()
    : m_fetch("day bonus time", ServerAddress::netTimeUrl(),
              [this](const std::string& body) { return takeAnswer(body); },
              [this]
              {
                  if (m_pListener)
                  {
                      m_pListener->onDayBonusFetched();
                  }
              })
{
}

std::optional<DayBonusNetworkTime::ServerDay> DayBonusNetworkTime::readServerDay(std::string_view body)
{
    std::array<int, 3> numbers{};
    for (size_t i = 0; i < numbers.size(); ++i)
    {
        const size_t comma = body.find(',');
        if ((comma == std::string_view::npos) != (i + 1 == numbers.size()))
        {
            return std::nullopt; // fewer or more than three pieces
        }
        const std::optional<int> number = wholeNumber(body.substr(0, comma));
        if (!number)
        {
            return std::nullopt;
        }
        numbers[i] = *number;
        body.remove_prefix(comma == std::string_view::npos ? body.size() : comma + 1);
    }
    const ServerDay day{numbers[0], numbers[1], numbers[2]};
    if (day.day <= 0 || day.nextDaySec < 0 || day.serverSec <= 0)
    {
        return std::nullopt;
    }
    return day;
}

void DayBonusNetworkTime::fetchDayBonus()
{
    m_fetch.start();
}

void DayBonusNetworkTime::fetchIfDue()
{
    if (m_dayEndsLocal == 0 || GameUtil::getNowSec() >= m_dayEndsLocal)
    {
        fetchDayBonus();
    }
}

void DayBonusNetworkTime::onFetchDaySuccess(const eng::HttpResponse& response)
{
    m_fetch.onAnswer(response);
}

bool DayBonusNetworkTime::takeAnswer(const std::string& body)
{
    const std::optional<ServerDay> day = readServerDay(body);
    if (!day)
    {
        return false;
    }
    TimeEconomy::applyServerDay(day->day, day->nextDaySec, day->serverSec);
    // A server that names no later second asks again on the next visit to the hub.
    const int64_t left = std::max<int64_t>(int64_t{day->nextDaySec} - day->serverSec, 0);
    m_dayEndsLocal = std::max(saturate(int64_t{GameUtil::getNowSec()} + left), 1);
    return true;
}
