#include "net/NetPostName.h"

#include "BuildSettings.h"
#include "base/Log.h"
#include "data/GameUtil.h"
#include "save/DBHandler.h"

#include <charconv>

NetPostName* NetPostName::m_instance = nullptr;

NetPostName* NetPostName::getInstance()
{
    if (!m_instance)
    {
        m_instance = new NetPostName();
    }
    return m_instance;
}

void NetPostName::destroyInstance()
{
    if (!m_instance)
    {
        return;
    }
    if (eng::HttpClient* client = eng::HttpClient::peekInstance())
    {
        for (const eng::HttpClient::RequestId id : m_instance->m_requests)
        {
            client->cancel(id);
        }
    }
    delete m_instance;
    m_instance = nullptr;
}

NetPostName::NetPostName() : m_baseUrl(BuildSettings::kServerUrl)
{
}

void NetPostName::postNameRequest(const std::string& name)
{
    eng::HttpRequest request;
    request.method = eng::HttpRequest::Method::Post;
    request.url = m_baseUrl + "checkName";
    request.body = "name=" + GameUtil::urlEncode(GameUtil::rc4Hex(GameUtil::payloadKey(), name));
    request.tag = name;
    request.maxBodyBytes = kMaxAnswerBytes;
    request.onComplete = [this](const eng::HttpResponse& response) { onPostNameSuccess(response); };
    const eng::HttpClient::RequestId id = eng::HttpClient::getInstance()->send(std::move(request));
    if (id != 0)
    {
        m_requests.push_back(id);
    }
}

void NetPostName::onPostNameSuccess(const eng::HttpResponse& response)
{
    std::erase(m_requests, response.requestId);
    int code = -1;
    if (response.isComplete() && response.status == 200)
    {
        // Anything but a number (a proxy's page, say) is no answer, not a "taken".
        code = readCode(response.body).value_or(-1);
    }
    eng::log("post name is %d", code);
    if (code == 1)
    {
        DBHandler* db = DBHandler::getInstance();
        UserName_DB name;
        db->queryName(name);
        name.userName = response.tag;
        db->updateUserName(name);
    }
    if (m_pListener)
    {
        m_pListener->onPostNameResult(code);
    }
}

std::optional<int> NetPostName::readCode(std::string_view body)
{
    constexpr std::string_view kBlank = " \t\r\n";
    const size_t first = body.find_first_not_of(kBlank);
    if (first == std::string_view::npos)
    {
        return std::nullopt;
    }
    body = body.substr(first, body.find_last_not_of(kBlank) - first + 1);
    int code = 0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), code);
    if (error != std::errc() || end != body.data() + body.size())
    {
        return std::nullopt;
    }
    return code;
}
