#pragma once

#include "base/Service.h"
#include "net/HttpClient.h"
#include "net/ServerRequests.h"
#include "scene/Listeners.h"

#include <string>

/// Sends the player's head-to-head record to the game server, with the recorded run of the
/// match (a multipart form) or without one (the "unfinished" form), and stores the answer as
/// the event's saved record, as the event service stores its answers but without settling.
/// Its one listener (the head-to-head window) hears of each stored answer.
class UploadReplay : public eng::Service<UploadReplay>
{
public:
    /// The server takes no run larger than this.
    static constexpr size_t kMaxReplayBytes = 2 * 1024 * 1024;
    /// An event answer lists fifty players; this is far more than any answer needs.
    static constexpr size_t kMaxAnswerBytes = 1024 * 1024;

    /// Sends the record `data` of `eventName`. With a file name (a plain name in the writable
    /// folder), the file goes along as the run on `mapName`; "" for none sends the unfinished
    /// form. A file that cannot be read, or does not read as a run of `mapName` (a head-to-head
    /// map), is logged and the unfinished form is sent instead: the record still reaches the
    /// server, and a run the server would refuse is not offered again and again.
    void uploadReplayRequest(const std::string& eventName, const std::string& replayFileName,
                             const std::string& data, const std::string& mapName);
    /// The completion of either form for `eventName`.
    void onUploadReplayCallback(const std::string& eventName, const eng::HttpResponse& response);

    /// The bytes of a run file in the writable folder worth sending as the run on `mapName`;
    /// false (logged) when there are none.
    static bool readRunFile(const std::string& replayFileName, const std::string& mapName,
                            std::string& bytes);

    /// True while an upload has not been answered yet.
    bool isUploading() const { return m_requests.getPendingCount() > 0; }

    void setListener(UploadReplayListener* listener) { m_pListener = listener; }
    UploadReplayListener* getListener() const { return m_pListener; }
    void setBaseUrl(const std::string& url) { m_requests.setBaseUrl(url); }
    const std::string& getBaseUrl() const { return m_requests.getBaseUrl(); }

private:
    friend class eng::Service<UploadReplay>;
    UploadReplay() = default;
    void send(const std::string& eventName, const std::string& pathAndQuery, eng::HttpRequest request);

    UploadReplayListener* m_pListener = nullptr;
    ServerRequests m_requests;
};
