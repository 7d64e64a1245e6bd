/*
 * Sends one service's requests and remembers the ids still due, so that they can be cancelled with
 * the service. post fills in a request and passes it to send, which wraps the caller's completion
 * to keep m_pending up to date.
 */
#include "net/ServerRequests.h"

#include "BuildSettings.h"

#include <algorithm>

ServerRequests::ServerRequests() : m_baseUrl(BuildSettings::kServerUrl)
{
}

ServerRequests::~ServerRequests()
{
    if (eng::HttpClient* client = eng::HttpClient::peekInstance())
    {
        for (const eng::HttpClient::RequestId id : m_pending)
        {
            client->cancel(id);
        }
    }
}

void ServerRequests::post(const std::string& path, std::string body, std::string tag, size_t maxBodyBytes,
                          eng::HttpRequest::Completion onComplete)
{
    eng::HttpRequest request;
    request.method = eng::HttpRequest::Method::Post;
    request.body = std::move(body);
    request.tag = std::move(tag);
    request.maxBodyBytes = maxBodyBytes;
    request.onComplete = std::move(onComplete);
    send(path, std::move(request));
}

eng::HttpClient::RequestId ServerRequests::send(const std::string& pathAndQuery, eng::HttpRequest request)
{
    request.url = m_baseUrl + pathAndQuery;
    // The wrapper captures this, which is why the destructor cancels each pending id.
    request.onComplete = [this, onComplete = std::move(request.onComplete)](const eng::HttpResponse& response)
    {
        // The id is removed before the caller's completion runs, so that completion sees its own
        // request as finished.
        std::erase(m_pending, response.requestId);
        if (onComplete)
        {
            onComplete(response);
        }
    };
    const eng::HttpClient::RequestId id = eng::HttpClient::getInstance()->send(std::move(request));
    if (id != 0)
    {
        m_pending.push_back(id);
    }
    return id;
}
