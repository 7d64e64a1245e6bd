#pragma once

#include "base/Service.h"
#include "net/HttpClient.h"
#include "net/NetTimeFetch.h"
#include "scene/Listeners.h"

#include <optional>
#include <string>
#include <string_view>

/// Asks the network-time server which server day it is, so that each new day saves one
/// unclaimed day-bonus row (TimeEconomy::applyServerDay). One fetch at a time; it repeats
/// every 60 s until a status-200 answer with three whole numbers arrives, and then tells its
/// listener (the hub, which offers the bonus) on the main thread.
///
/// The hub asks on every entry with `fetchIfDue`: once per run, and again once the server
/// day of the last answer has run out by the device clock, so a game left open overnight
/// still meets the next day's bonus.
class DayBonusNetworkTime : public eng::Service<DayBonusNetworkTime>
{
public:
    static constexpr float kRetryInterval = NetTimeFetch::kRetryInterval;

    /// A network-time answer: the server day, the second the next day starts, the server's
    /// second.
    struct ServerDay
    {
        int day = 0;
        int nextDaySec = 0;
        int serverSec = 0;
    };
    /// The three comma-separated whole numbers of an answer, each in int range, day and
    /// server second positive; none for anything else.
    static std::optional<ServerDay> readServerDay(std::string_view body);

    /// Starts a fetch unless one is running.
    void fetchDayBonus();
    /// Starts a fetch when this run has no answer yet or the last answer's day has ended.
    void fetchIfDue();
    bool isFetching() const { return m_fetch.isFetching(); }
    /// An answer to one request of the fetch.
    void onFetchDaySuccess(const eng::HttpResponse& response);

    /// The one listener told after an answer was stored; null for none.
    void setListener(DayBonusFetchListener* listener) { m_pListener = listener; }
    DayBonusFetchListener* getListener() const { return m_pListener; }

    void setUrl(const std::string& url) { m_fetch.setUrl(url); }
    const std::string& getUrl() const { return m_fetch.getUrl(); }

private:
    friend class eng::Service<DayBonusNetworkTime>;
    DayBonusNetworkTime();
    bool takeAnswer(const std::string& body);

    DayBonusFetchListener* m_pListener = nullptr;
    /// Device second at which the last answer's server day ends; 0 before the first answer.
    int m_dayEndsLocal = 0;
    NetTimeFetch m_fetch;
};
