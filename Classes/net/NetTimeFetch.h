#pragma once

#include "net/HttpClient.h"

#include <functional>
#include <string>
#include <vector>

/// One fetch of the network-time answer ("day,nextDaySec,serverSec"), as the services on it
/// share it: it sends a GET to its URL at once and again every `kRetryInterval` seconds until
/// its owner takes a status-200 answer; a fetching flag keeps a second fetch from starting.
/// Completions still on their way are dropped when it ends or goes.
class NetTimeFetch
{
public:
    /// Seconds between two requests of one fetch while no answer was taken.
    static constexpr float kRetryInterval = 60.0f;

    /// A status-200 body; true when the owner took it (the fetch then ends).
    using Accept = std::function<bool(const std::string& body)>;
    /// Called once the fetch has ended with a taken answer.
    using Done = std::function<void()>;

    /// `what` names the fetch in log lines and tags its requests.
    NetTimeFetch(std::string what, std::string url, Accept accept, Done done);
    ~NetTimeFetch();
    NetTimeFetch(const NetTimeFetch&) = delete;
    NetTimeFetch& operator=(const NetTimeFetch&) = delete;

    /// Starts a fetch unless one is running.
    void start();
    bool isFetching() const { return m_fetching; }
    /// Sends one request.
    void sendRequest();
    /// An answer: anything but a taken status-200 answer is logged and the repetition goes on.
    void onAnswer(const eng::HttpResponse& response);

    void setUrl(const std::string& url) { m_url = url; }
    const std::string& getUrl() const { return m_url; }

private:
    void stopRepeating();
    void dropRequests();

    std::string m_what;
    std::string m_url;
    Accept m_accept;
    Done m_done;
    bool m_fetching = false;
    /// Requests sent and not answered yet.
    std::vector<eng::HttpClient::RequestId> m_requests;
};
