/*
 * Sends an event record to the server in one of two forms and stores the record that comes back.
 * The record is enciphered first; a run file that passes its checks makes the request a multipart
 * upload, and otherwise a plain form goes out. Both end in the same callback, which drops an
 * answer at the first failed check and tells the listener only after storing. Nothing here repeats
 * a failed upload.
 */
#include "net/UploadReplay.h"

#include "base/Log.h"
#include "data/GameUtil.h"
#include "net/EventInfo.h"
#include "net/NetEvent.h"
#include "net/PVPMatch.h"
#include "platform/FileUtils.h"
#include "replay/TurveloRepObj.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

bool UploadReplay::readRunFile(const std::string& replayFileName, const std::string& mapName,
                               std::string& bytes)
{
    // Separators and the dot names are refused because the name is appended to the writable path
    // and must stay a plain file in that folder.
    if (!PVPMatch::isHeadToHeadMap(mapName) || replayFileName.empty() ||
        replayFileName.find_first_of("/\\") != std::string::npos || replayFileName == "." ||
        replayFileName == "..")
    {
        eng::log("uploadReplayRequest: no run of \"%.32s\" in \"%.64s\"", mapName.c_str(),
                 replayFileName.c_str());
        return false;
    }
    const std::filesystem::path path = eng::FileUtils::getInstance()->getWritablePath() + replayFileName;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // Checked before reading, so an oversized file is never loaded. Exactly 2097152 bytes still
    // pass.
    if (error || size > kMaxReplayBytes)
    {
        eng::log("uploadReplayRequest: cannot send %s (%s)", replayFileName.c_str(),
                 error ? error.message().c_str() : "too large");
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    TURVELO::CTurveloRepObj run;
    std::string reason;
    // The buffer iterators above leave the stream's state alone, so the stream test catches a file
    // that did not open. The map is compared only once the run has parsed.
    if (!file || !run.parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), reason) ||
        run.getMapKey() != mapName)
    {
        eng::log("uploadReplayRequest: %s is no run of %s %s", replayFileName.c_str(), mapName.c_str(),
                 reason.c_str());
        // The bytes were already filled in, so they are emptied to keep a refused run from
        // reaching the caller.
        bytes.clear();
        return false;
    }
    return true;
}

void UploadReplay::uploadReplayRequest(const std::string& eventName, const std::string& replayFileName,
                                       const std::string& data, const std::string& mapName)
{
    const std::string payload = GameUtil::rc4Hex(GameUtil::payloadKey(), data);
    eng::HttpRequest request;
    request.method = eng::HttpRequest::Method::Post;
    request.maxBodyBytes = kMaxAnswerBytes;
    request.tag = replayFileName;
    std::string run;
    if (!replayFileName.empty() && readRunFile(replayFileName, mapName, run))
    {
        request.headers.push_back("Expect:");
        request.parts = {
            {"file", std::move(run), replayFileName, "application/octet-stream"},
            {"mapName", mapName, "", ""},
            {"eventName", eventName, "", ""},
            {"data", payload, "", ""},
        };
        send(eventName, "pvp?type=upload", std::move(request));
        return;
    }
    // Unlike the multipart fields, these values share one string: an event name such as "a&b"
    // would end at the "&" if it were not encoded.
    request.body = "eventName=" + GameUtil::urlEncode(eventName) + "&data=" + GameUtil::urlEncode(payload);
    send(eventName, "pvp?type=unFinish", std::move(request));
}

void UploadReplay::send(const std::string& eventName, const std::string& pathAndQuery,
                        eng::HttpRequest request)
{
    // The name is captured by value, since the answer comes after the caller's string may be gone;
    // it is what the answer is matched against.
    request.onComplete = [this, eventName](const eng::HttpResponse& response)
    { onUploadReplayCallback(eventName, response); };
    m_requests.send(pathAndQuery, std::move(request));
}

void UploadReplay::onUploadReplayCallback(const std::string& eventName, const eng::HttpResponse& response)
{
    if (!response.isComplete() || response.status != 200)
    {
        eng::log("upload %s: no answer (status %ld%s%s)", eventName.c_str(), response.status,
                 response.error.empty() ? "" : ", ", response.error.c_str());
        return;
    }
    // Tested before decoding, so an empty body or a plain-text page sent with status 200 goes no
    // further.
    if (response.body.empty() || !GameUtil::isHexText(response.body))
    {
        eng::log("upload %s: the answer is not enciphered text", eventName.c_str());
        return;
    }
    const TopEventDB top = GameUtil::getTopEventDB(GameUtil::decodeAnswer(response.body));
    Event_DB stored;
    if (!NetEvent::storeRecord(eventName, top, stored))
    {
        eng::log("upload %s: the answer is for \"%.32s\"; dropped", eventName.c_str(), top.eventKey.c_str());
        return;
    }
    if (m_pListener)
    {
        m_pListener->onUploadReplaySuccess();
    }
}
