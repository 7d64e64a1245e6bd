#include "net/DayBonusNetworkTime.h"

#include "data/GameUtil.h"
#include "data/Saturate.h"
#include "net/ServerAddress.h"
#include "save/TimeEconomy.h"

#include <algorithm>
#include <array>

DayBonusNetworkTime::DayBonusNetworkTime()
    : m_fetch(
          "day bonus time", ServerAddress::netTimeUrl(),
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
        const std::optional<int> number = GameUtil::readWholeNumber(body.substr(0, comma));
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
