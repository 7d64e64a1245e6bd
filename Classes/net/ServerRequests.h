#pragma once

#include "net/HttpClient.h"

#include <string>
#include <vector>

/// The requests one service has out to the game server: form posts to the base URL + a path,
/// and the completions still due, which are dropped when the service goes.
class ServerRequests
{
public:
    ServerRequests();
    ~ServerRequests();
    ServerRequests(const ServerRequests&) = delete;
    ServerRequests& operator=(const ServerRequests&) = delete;

    /// POSTs the form `body` to base URL + `path`; `onComplete` follows on the main thread
    /// unless this goes first. Answers longer than `maxBodyBytes` arrive as failed.
    void post(const std::string& path, std::string body, std::string tag, size_t maxBodyBytes,
              eng::HttpRequest::Completion onComplete);
    /// Sends `request` to base URL + `pathAndQuery` (its url is replaced) with its own
    /// completion, dropped like the posts'. The request's id, 0 when nothing was sent.
    eng::HttpClient::RequestId send(const std::string& pathAndQuery, eng::HttpRequest request);

    /// The game server's base URL, ending in "/" (the build's setting unless changed).
    void setBaseUrl(const std::string& url) { m_baseUrl = url; }
    const std::string& getBaseUrl() const { return m_baseUrl; }

private:
    std::string m_baseUrl;
    std::vector<eng::HttpClient::RequestId> m_pending;
};
