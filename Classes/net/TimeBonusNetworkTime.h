#pragma once

#include "base/Service.h"
#include "net/HttpClient.h"
#include "net/NetTimeFetch.h"
#include "scene/Listeners.h"

#include <optional>
#include <string>
#include <string_view>

/// Asks the network-time server for the time so the coin and gem jars are only paid while
/// the device clock agrees with it. One fetch at a time; it repeats every 60 s until a
/// status-200 answer arrives, and then tells its listener (if any) on the main thread.
class TimeBonusNetworkTime : public eng::Service<TimeBonusNetworkTime>
{
public:
    /// Seconds between two requests of one fetch while no valid answer came.
    static constexpr float kRetryInterval = NetTimeFetch::kRetryInterval;

    /// Starts a fetch unless one is running.
    void fetchTime();
    bool isFetching() const { return m_fetch.isFetching(); }
    /// Sends one request to the network-time URL.
    void fetchRequest();
    /// An answer: a status-200 answer with the server's second checks the device clock
    /// (TimeEconomy::confirmClock), ends the fetch and tells the listener; anything else is
    /// logged and the repetition goes on.
    void onFetchTimeSuccess(const eng::HttpResponse& response);

    /// The one listener told of a successful answer; null for none. A listener that goes
    /// away sets null.
    void setListener(NetTimeListener* listener) { m_pListener = listener; }
    NetTimeListener* getListener() const { return m_pListener; }

    /// The network-time URL (the build's setting unless changed).
    void setUrl(const std::string& url) { m_fetch.setUrl(url); }
    const std::string& getUrl() const { return m_fetch.getUrl(); }

    /// The server's second in a network-time answer ("day,nextDaySec,serverSec"): the third
    /// comma-separated piece as a positive whole number; none when it is missing or not one.
    static std::optional<int> readServerSeconds(std::string_view body);

private:
    friend class eng::Service<TimeBonusNetworkTime>;
    TimeBonusNetworkTime();
    /// Takes a body with a server second: checks the device clock against it.
    static bool takeAnswer(const std::string& body);

    NetTimeListener* m_pListener = nullptr;
    NetTimeFetch m_fetch;
};
