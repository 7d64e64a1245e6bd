/*
 * Posts a player name and, when the server answers with code 1, stores it as the local user name.
 * The name rides along as the request's tag and returns in response.tag, so the completion needs
 * no field to remember it.
 */
#include "net/NetPostName.h"

#include "base/Log.h"
#include "data/GameUtil.h"
#include "save/DBHandler.h"

void NetPostName::postNameRequest(const std::string& name)
{
    m_requests.post(
        "checkName", "name=" + GameUtil::urlEncode(GameUtil::rc4Hex(GameUtil::payloadKey(), name)), name,
        kMaxAnswerBytes, [this](const eng::HttpResponse& response) { onPostNameSuccess(response); });
}

void NetPostName::onPostNameSuccess(const eng::HttpResponse& response)
{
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
        // The record is loaded before userName is set, because the whole record is written back.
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
    return GameUtil::readWholeNumber(body);
}
