/*
 * Serves HTTP on a background thread while the test thread scripts the answers and reads the
 * counts. GET and POST requests go through one dispatcher, which counts the path and looks up its
 * handler under the mutex, then calls the handler with the mutex free. That mutex also guards the
 * hold state, which handlers and the test both touch. The waiting helpers poll a condition against
 * a real-time deadline, and one of them runs a director frame before each check.
 */
#include "LocalHttpServer.h"

#include "core/Director.h"
#include "testing/TestHost.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport
{

LocalHttpServer::LocalHttpServer()
{
    const auto dispatcher = [this](const httplib::Request& request, httplib::Response& response)
    { dispatch(request, response); };
    // The pattern takes whatever path comes, so routes can be added or replaced while the server
    // is already listening.
    m_server.Get(".*", dispatcher);
    m_server.Post(".*", dispatcher);
    // Binding comes before the thread starts, so the port is fixed by the time another thread runs
    // and `url` needs no lock.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
    {
        ADD_FAILURE() << "the local HTTP server cannot bind to 127.0.0.1";
        return;
    }
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    if (!waitUntil([this] { return m_server.is_running(); }))
    {
        ADD_FAILURE() << "the local HTTP server does not start";
    }
}

LocalHttpServer::~LocalHttpServer()
{
    // Held handlers go first; otherwise the join below could wait for one still in `hold`, up to
    // its one-minute limit.
    release();
    m_server.stop();
    // No thread was started when binding failed, and joining an empty one would throw.
    if (m_thread.joinable())
    {
        m_thread.join();
    }
}

void LocalHttpServer::route(const std::string& path, Handler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routes[path] = std::move(handler);
}

void LocalHttpServer::answer(const std::string& path, int status, const std::string& body)
{
    route(path,
          [status, body](const httplib::Request&, httplib::Response& response)
          {
              response.status = status;
              response.set_content(body, "text/plain");
          });
}

std::string LocalHttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

int LocalHttpServer::requestCount(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_counts.find(path);
    return found == m_counts.end() ? 0 : found->second;
}

void LocalHttpServer::dispatch(const httplib::Request& request, httplib::Response& response)
{
    // Copied out so that it runs unlocked: `hold` takes the same mutex, and `route` may replace
    // the entry meanwhile.
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_counts[request.path];
        const auto found = m_routes.find(request.path);
        if (found != m_routes.end())
        {
            handler = found->second;
        }
    }
    if (!handler)
    {
        response.status = 404;
        return;
    }
    handler(request, response);
}

void LocalHttpServer::hold()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_holding;
    // The wait gives up the mutex while it sleeps, and the flag is checked first, so a hold after
    // `release` returns at once.
    m_released.wait_for(lock, std::chrono::minutes(1), [this] { return m_releaseAll; });
    --m_holding;
}

int LocalHttpServer::holdingCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_holding;
}

void LocalHttpServer::release()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_releaseAll = true;
    }
    m_released.notify_all();
}

int unusedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = -1;
    // The zeroed address asks for port 0, which makes the system pick a free one; getsockname
    // reads it back. A failed step leaves -1.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0)
    {
        ::close(fd);
    }
    return port;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds realTime)
{
    const auto deadline = std::chrono::steady_clock::now() + realTime;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool pumpFramesUntil(const std::function<bool()>& done, std::chrono::milliseconds realTime)
{
    return waitUntil(
        [&done]
        {
            eng::Director::getInstance()->mainLoop(eng::TestHost::kFrameTime);
            return done();
        },
        realTime);
}

} // namespace testsupport
