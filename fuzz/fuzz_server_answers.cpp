// The readers of the game server's answers, which are outside input: the event answer and its
// ranking and per-map entries, the head-to-head match answer, the social plug-in's answers,
// and the plain numbers of the name and time answers. The first byte picks the reader; the
// rest is the answer's text (the decoded JSON for the JSON readers, the body as sent for the
// decoding and the numbers). Nothing may crash, and what the per-map reader takes in must
// write out and read back to the same entries.

#include "FuzzSupport.h"

#include "data/GameUtil.h"
#include "net/EventInfo.h"
#include "net/PVPEventMatchInfo.h"
#include "net/ServerSocialPlugin.h"
#include "net/HttpClient.h"

#include <json/json.h>

#include <map>
#include <string>
#include <vector>

namespace
{
void readEventAnswer(const std::string& text)
{
    const TopEventDB event = GameUtil::getTopEventDB(text);
    for (const userRankInfo& row : GameUtil::getTopEventInfo(event.records))
        (void)GameUtil::getUserEventInfo(row.info);
}

void readPerMapEntries(const std::string& text)
{
    // What was taken in is written out again as the own record is and read back: the reader
    // refuses the keys JSON cannot carry, so nothing changes on the way.
    const std::map<std::string, UserEventInfo> entries = GameUtil::getUserEventInfo(text);
    std::vector<UserEventInfo> list;
    for (const auto& [key, entry] : entries)
        list.push_back(entry);
    const std::map<std::string, UserEventInfo> again = GameUtil::getUserEventInfo(GameUtil::getUserEventStr(list, 0));
    if (again.size() != entries.size())
        __builtin_trap();
    for (const auto& [key, entry] : entries)
    {
        const auto back = again.find(key);
        if (back == again.end() || back->second.bestScore != entry.bestScore ||
            back->second.carKeys != entry.carKeys)
            __builtin_trap();
    }
}

void readSocialAnswer(const std::string& body)
{
    eng::HttpResponse response;
    response.status = 200;
    response.body = body;
    if (const auto answer = ServerSocialPlugin::readAnswer(response))
    {
        (void)ServerSocialPlugin::readFriends(*answer);
        (void)ServerSocialPlugin::readInbox(*answer);
    }
}

void readSocialJson(const std::string& text)
{
    // Any JSON value the readers may be handed, parsed as the plug-in parses (jsoncpp throws
    // past its nesting limit, and the plug-in catches it).
    Json::Value answer;
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = 64;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try
    {
        if (!reader->parse(text.data(), text.data() + text.size(), &answer, &errors))
            return;
    }
    catch (const Json::Exception&)
    {
        return;
    }
    (void)ServerSocialPlugin::readFriends(answer);
    (void)ServerSocialPlugin::readInbox(answer);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::quietLog();
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 7)
    {
    case 0: readEventAnswer(GameUtil::decodeAnswer(text)); break;
    case 1: readEventAnswer(text); break;
    case 2: (void)GameUtil::getUserEventInfo(GameUtil::getMatchResult(text).info); break;
    case 3: readPerMapEntries(text); break;
    case 4: readSocialAnswer(text); break;
    case 5: readSocialJson(text); break;
    default: (void)GameUtil::readWholeNumber(text); break;
    }
    return 0;
}
