#pragma once

#include "base/Service.h"
#include "net/HttpClient.h"
#include "net/ServerRequests.h"
#include "scene/Listeners.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Registers the player's display name with the game server. The answer is a plain code:
/// 1 registered (the name is then saved as the user name), 0 taken, -1 no valid answer; other
/// numbers are passed on as they are. Its one listener hears every answer.
class NetPostName : public eng::Service<NetPostName>
{
public:
    /// The answer is a short number; anything longer is not one.
    static constexpr size_t kMaxAnswerBytes = 64;

    /// Asks the server to register `name`.
    void postNameRequest(const std::string& name);
    /// The completion: saves the name the request carried when the code is 1, then tells
    /// the listener.
    void onPostNameSuccess(const eng::HttpResponse& response);

    /// The code of an answer body: a decimal number (blanks around it allowed) in int range;
    /// none otherwise.
    static std::optional<int> readCode(std::string_view body);

    void setListener(PostNameResultListener* listener) { m_pListener = listener; }
    PostNameResultListener* getListener() const { return m_pListener; }
    void setBaseUrl(const std::string& url) { m_requests.setBaseUrl(url); }
    const std::string& getBaseUrl() const { return m_requests.getBaseUrl(); }

private:
    friend class eng::Service<NetPostName>;
    NetPostName() = default;

    PostNameResultListener* m_pListener = nullptr;
    ServerRequests m_requests;
};
