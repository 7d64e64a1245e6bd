#pragma once

#include "base/Service.h"
#include "net/HttpClient.h"
#include "net/PVPEventMatchInfo.h"
#include "net/ServerRequests.h"
#include "scene/Listeners.h"

#include <chrono>
#include <set>
#include <string>

/// Asks the game server for a head-to-head opponent and downloads the opponent's recorded run
/// as the ghost of the match. Its one listener (the head-to-head window) hears of a run that
/// is ready to race against.
///
/// The answers are outside input: a match answer names a map whose key goes into a file name
/// and a URL, so only the catalogue's head-to-head maps are taken (any other is no opponent).
/// A run is received into a temporary file beside its place and replaces matchedMap + "_1.rep"
/// only once it reads as a run of that map; anything else leaves the previous run, and nobody
/// is told.
class DownloadReplay : public eng::Service<DownloadReplay>
{
public:
    /// A run is a few hundred kilobytes at most; the server stores none larger than this.
    static constexpr size_t kMaxReplayBytes = 2 * 1024 * 1024;
    /// A match answer is one player's record.
    static constexpr size_t kMaxMatchAnswerBytes = 64 * 1024;

    /// Asks for an opponent for the player `name` in the event `eventName`.
    void matchRequest(const std::string& eventName, const std::string& name);
    /// The match answer: keeps it as matchInfo and, with an opponent, downloads their run to
    /// the writable folder + matchedMap + "_1.rep".
    void onMatchedRequest(const eng::HttpResponse& response);
    /// Downloads the run of player `name` on `mapName` into `savePath` (see the class comment).
    /// Nothing is sent for a map that is no head-to-head map.
    void downloadReplayRequest(const std::string& eventName, const std::string& name,
                               const std::string& mapName, const std::string& savePath);
    /// The download's completion: `partPath` holds what arrived.
    void onDownloadReplayCallback(const eng::HttpResponse& response, const std::string& mapName,
                                  const std::string& partPath, const std::string& savePath);

    /// The last match answer taken (no opponent before the first).
    const PVPEventMatchInfo& getMatchInfo() const { return m_matchInfo; }

    void setListener(DownloadReplayListener* listener) { m_pListener = listener; }
    DownloadReplayListener* getListener() const { return m_pListener; }
    void setBaseUrl(const std::string& url) { m_requests.setBaseUrl(url); }
    const std::string& getBaseUrl() const { return m_requests.getBaseUrl(); }
    /// The bound and the time-out of a download (tests shorten them).
    void setDownloadLimits(size_t maxBytes, std::chrono::milliseconds totalTimeout);

private:
    friend class eng::Service<DownloadReplay>;
    DownloadReplay() = default;
    /// Removes the temporary files of the downloads still on their way.
    ~DownloadReplay();

    DownloadReplayListener* m_pListener = nullptr;
    PVPEventMatchInfo m_matchInfo;
    ServerRequests m_requests;
    size_t m_maxDownloadBytes = kMaxReplayBytes;
    std::chrono::milliseconds m_downloadTimeout = eng::HttpRequest::kDefaultTotalTimeout;
    /// Numbers the temporary files, so two downloads never write one file.
    unsigned m_downloads = 0;
    std::set<std::string> m_partPaths;
    /// The temporary file of the latest download: the one the window hears of.
    std::string m_latestPartPath;
};
