#include "net/DownloadReplay.h"

#include "base/Log.h"
#include "data/GameUtil.h"
#include "net/PVPMatch.h"
#include "platform/FileUtils.h"
#include "replay/TurveloRepObj.h"

#include <filesystem>
#include <system_error>

DownloadReplay::~DownloadReplay()
{
    for (const std::string& path : m_partPaths)
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
}

void DownloadReplay::setDownloadLimits(size_t maxBytes, std::chrono::milliseconds totalTimeout)
{
    m_maxDownloadBytes = maxBytes;
    m_downloadTimeout = totalTimeout;
}

void DownloadReplay::matchRequest(const std::string& eventName, const std::string& name)
{
    m_requests.post("pvp",
                    "type=match&eventName=" + GameUtil::urlEncode(eventName) +
                        "&name=" + GameUtil::urlEncode(GameUtil::rc4Hex(GameUtil::payloadKey(), name)),
                    "", kMaxMatchAnswerBytes,
                    [this](const eng::HttpResponse& response) { onMatchedRequest(response); });
}

void DownloadReplay::onMatchedRequest(const eng::HttpResponse& response)
{
    if (!response.isComplete() || response.status != 200)
    {
        eng::log("onMatchedRequest: no answer (status %ld%s%s)", response.status,
                 response.error.empty() ? "" : ", ", response.error.c_str());
        return;
    }
    if (response.body.empty() || !GameUtil::isHexText(response.body))
    {
        eng::log("onMatchedRequest: the answer is not enciphered text");
        return;
    }
    eng::log("onMatchedRequest success");
    PVPEventMatchInfo match = GameUtil::getMatchResult(GameUtil::decodeAnswer(response.body));
    if (match.matchedRank > 0 && !PVPMatch::isHeadToHeadMap(match.matchedMap))
    {
        // The key would name a file and go into a URL: only our own maps' keys do.
        eng::log("onMatchedRequest: \"%.32s\" is no head-to-head map; no opponent", match.matchedMap.c_str());
        match = PVPEventMatchInfo();
    }
    m_matchInfo = match;
    if (m_matchInfo.matchedRank <= 0)
    {
        return;
    }
    const std::string savePath = eng::FileUtils::getInstance()->getWritablePath() +
                                 PVPMatch::opponentRunFileName(m_matchInfo.matchedMap);
    downloadReplayRequest(kPVPEventKey, m_matchInfo.name, m_matchInfo.matchedMap, savePath);
}

void DownloadReplay::downloadReplayRequest(const std::string& eventName, const std::string& name,
                                           const std::string& mapName, const std::string& savePath)
{
    if (!PVPMatch::isHeadToHeadMap(mapName))
    {
        eng::log("downloadReplayRequest: \"%.32s\" is no head-to-head map", mapName.c_str());
        return;
    }
    const std::string partPath = savePath + ".part" + std::to_string(++m_downloads);
    m_latestPartPath = partPath;
    eng::HttpRequest request;
    request.method = eng::HttpRequest::Method::Get;
    request.saveToFile = partPath;
    request.maxBodyBytes = m_maxDownloadBytes;
    request.totalTimeout = m_downloadTimeout;
    request.onComplete = [this, mapName, partPath, savePath](const eng::HttpResponse& response)
    { onDownloadReplayCallback(response, mapName, partPath, savePath); };
    if (m_requests.send("pvp?type=download&eventName=" + GameUtil::urlEncode(eventName) +
                            "&name=" + GameUtil::urlEncode(GameUtil::rc4Hex(GameUtil::payloadKey(), name)) +
                            "&mapName=" + GameUtil::urlEncode(mapName),
                        std::move(request)) != 0)
    {
        m_partPaths.insert(partPath);
    }
}

void DownloadReplay::onDownloadReplayCallback(const eng::HttpResponse& response, const std::string& mapName,
                                              const std::string& partPath, const std::string& savePath)
{
    m_partPaths.erase(partPath);
    std::error_code ignored;
    if (!response.isComplete() || response.status != 200)
    {
        eng::log("onDownloadReplayCallback: no run (status %ld%s%s)", response.status,
                 response.error.empty() ? "" : ", ", response.error.c_str());
        std::filesystem::remove(partPath, ignored);
        return;
    }
    // The reader deletes a file that does not read.
    TURVELO::CTurveloRepObj run;
    if (!run.read(partPath) || run.getMapKey() != mapName)
    {
        eng::log("onDownloadReplayCallback: the answer is no run of %s; the previous one stays",
                 mapName.c_str());
        std::filesystem::remove(partPath, ignored);
        return;
    }
    std::error_code error;
    std::filesystem::rename(partPath, savePath, error);
    if (error)
    {
        eng::log("onDownloadReplayCallback: cannot keep the run as %s: %s", savePath.c_str(),
                 error.message().c_str());
        std::filesystem::remove(partPath, ignored);
        return;
    }
    eng::log("onDownloadReplayCallback success");
    // A later match has replaced this one: the window hears of that one only, and pays once.
    if (partPath != m_latestPartPath || mapName != m_matchInfo.matchedMap)
    {
        return;
    }
    if (m_pListener)
    {
        m_pListener->onDownloadReplaySuccess(mapName);
    }
}
