#pragma once

// An HTTP server on 127.0.0.1 for the tests of the HTTP client and the services on it, and
// the frame pump that waits for their answers.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport
{

/// Listens on a free port of 127.0.0.1 from construction to destruction. Each path answers
/// with the handler given to `route` (404 for others); requests are counted per path. A
/// handler may `hold` its answer until the test releases it (or the server goes).
class LocalHttpServer
{
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    /// Answers GET and POST on `path` with `handler` (replacing an earlier one).
    void route(const std::string& path, Handler handler);
    /// Answers `path` with this status and body.
    void answer(const std::string& path, int status, const std::string& body);
    /// "http://127.0.0.1:<port><path>".
    std::string url(const std::string& path) const;
    int port() const { return m_port; }
    /// Requests that reached `path` so far (whether answered yet or not).
    int requestCount(const std::string& path) const;

    /// Inside a handler: waits until `release` (or the server's end, or a minute).
    void hold();
    /// Handlers waiting in `hold` right now.
    int holdingCount() const;
    /// Lets every held answer go, now and from now on.
    void release();

private:
    void dispatch(const httplib::Request& request, httplib::Response& response);

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = -1;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::map<std::string, Handler> m_routes;
    std::map<std::string, int> m_counts;
    int m_holding = 0;
    bool m_releaseAll = false;
};

/// A port of 127.0.0.1 nothing listens on (it was free a moment ago).
int unusedPort();

/// Runs director frames, with the wall clock standing (the second an answer arrives at is the
/// second the test set), until `done` holds or `realTime` has passed; gives back `done()`.
bool pumpFramesUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds realTime = std::chrono::milliseconds(5000));

/// Waits in real time, running no frames, until `done` holds or `realTime` has passed.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds realTime = std::chrono::milliseconds(5000));

} // namespace testsupport
