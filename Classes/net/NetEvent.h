#pragma once

#include "base/Service.h"
#include "net/EventInfo.h"
#include "net/HttpClient.h"
#include "net/ServerRequests.h"
#include "save/SaveRecords.h"
#include "scene/Listeners.h"

#include <string>
#include <vector>

/// The timed event's link to the game server: fetches the event state, posts the player's own
/// record, stores each answer as the event's saved record, pays the rank reward of an ended
/// event once, and tells its one listener (the open event window) that fresh data is stored.
///
/// Answers are outside input: one that is not the hexadecimal form of a JSON object for the
/// event asked about is logged and dropped, and nothing stored changes.
class NetEvent : public eng::Service<NetEvent>
{
public:
    /// Seconds of the local clock: a record changed this recently is taken to have its post
    /// on the way; a running event is fetched again after the longer span.
    static constexpr int kPostInFlightSeconds = 30;
    static constexpr int kRefreshSeconds = 1800;
    /// An event answer lists fifty players; this is far more than any answer needs.
    static constexpr size_t kMaxAnswerBytes = 1024 * 1024;

    /// Asks for the state of `eventName` as the player `name` sees it.
    void getEventInfoRequest(const std::string& eventName, const std::string& name);
    /// Sends the player's own record `data`; `tag` only labels the request.
    void postScoreRequest(const std::string& eventName, const std::string& tag, const std::string& data);
    /// A completion of either request for `eventName`.
    void onRequestSuccess(const std::string& eventName, const eng::HttpResponse& response);
    /// Stores the decoded answer `top` to a request for `eventName` and settles an ended event;
    /// then tells the listener. False (nothing stored, nobody told) when the answer is for
    /// another event.
    bool storeAnswer(const std::string& eventName, const TopEventDB& top);
    /// Stores the decoded answer `top` to a request for `eventName` as the event's saved
    /// record (synced, refresh no longer wanted; the own record and total kept), without
    /// settling it or telling anyone. False (nothing stored) when the answer is for another
    /// event. The head-to-head upload stores its answers this way too.
    static bool storeRecord(const std::string& eventName, const TopEventDB& top, Event_DB& stored);

    /// What an event window does on opening, from the saved record and the local second; the
    /// event counts as running while it has time left at `nowSec`.
    enum class Request
    {
        WaitForPost, ///< a post is on the way: wait for its answer
        Post,        ///< the local record was never sent: send it
        Fetch,       ///< ask for the event state
        UseStored,   ///< draw from the saved record
    };
    static Request decideRequest(const Event_DB& event, int nowSec);
    /// The same with another span for the post taken to be on the way.
    static Request decideRequest(const Event_DB& event, int nowSec, int postInFlightSeconds);
    /// Carries `decideRequest` out for the window `listener` on the event `eventKey`:
    /// registers it and sends what is due; with nothing due calls its `onEventResult` at once.
    /// True when the window is to wait for an answer.
    bool openFor(EventResultListener* listener, const std::string& eventKey);

    /// Keeps a finished race on an event map in the saved record of `eventKey`, when it beats
    /// the map's best: the own record and the total change, the record is marked unsent, and
    /// it is posted. False when the race beats nothing or got no distance (nothing changes),
    /// and when the stored period has run out: then nothing is entered and the event state
    /// is asked for instead, which settles the ended period.
    bool recordRaceResult(const std::string& eventKey, const UserEventInfo& result);

    /// Seconds left in the saved event at `nowSec`, never below 0.
    static int remainingSeconds(const Event_DB& event, int nowSec);

    void setListener(EventResultListener* listener) { m_pListener = listener; }
    EventResultListener* getListener() const { return m_pListener; }
    void setBaseUrl(const std::string& url) { m_requests.setBaseUrl(url); }
    const std::string& getBaseUrl() const { return m_requests.getBaseUrl(); }

private:
    friend class eng::Service<NetEvent>;
    NetEvent() = default;
    void send(const std::string& eventName, const std::string& body, const std::string& tag);
    /// Pays the reward of `rank` and marks `event` settled, both in one write.
    void settle(Event_DB& event, bool pay);

    EventResultListener* m_pListener = nullptr;
    ServerRequests m_requests;
};
