#pragma once

// The game server: the event, head-to-head, name, time and social requests over HTTP, with
// its data in one SQLite file. Requests run on the HTTP library's thread pool.

#include "ServerStore.h"

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Json
{
class Value;
}

namespace server
{

struct ServerOptions
{
    static constexpr int kDefaultPort = 8642;

    std::string dbPath = "server.db";
    std::string payloadKey = "(velmora_quickRound)";
    /// Length of one timed event, seconds; events follow one another without a gap.
    int64_t eventPeriod = 7 * 24 * 3600;
    /// Upper bound of an uploaded run, bytes.
    size_t maxReplayBytes = 2 * 1024 * 1024;
    /// How request threads reach the data file.
    StoreConnections connections = StoreConnections::PerThread;
    /// Whole seconds since 1970; the system clock when empty.
    std::function<int64_t()> clock;
};

class GameServer
{
public:
    /// How long after its first showing a player still gets an ended event's final result
    /// (an answer lost on the way is fetched again), seconds.
    static constexpr int64_t kResultHold = 600;
    /// Rows of a ranking answer.
    static constexpr int kRankingRows = 50;

    explicit GameServer(ServerOptions options);

    /// Opens the data file; false (logged) when it cannot be used.
    bool open();
    /// Binds `host`:`port` (0: a free port); the bound port, or −1.
    int bind(const std::string& host, int port);
    /// Serves until `stop`.
    bool run();
    void stop();

private:
    struct Reply
    {
        int status = 200;
        std::string body; ///< already encoded when it is an answer
        std::string contentType = "text/plain";
    };

    void routes();
    int64_t now() const;
    int64_t periodAt(int64_t t) const { return (t - m_origin) / m_options.eventPeriod; }
    int64_t periodStart(int64_t period) const { return m_origin + period * m_options.eventPeriod; }

    Reply events(const httplib::Request& req);
    Reply pvpPost(const httplib::Request& req);
    Reply pvpDownload(const httplib::Request& req);
    Reply checkName(const httplib::Request& req);
    Reply social(const httplib::Request& req);

    Reply match(const httplib::Request& req);
    Reply pvpRecord(const httplib::Request& req, bool withRun);

    /// The encoded state of the timed event for `player` (none: a visitor without rank).
    Reply timedEventAnswer(const Player* player);
    /// The "records" array of the timed event's answer as JSON text, built again only after
    /// a write that changes it.
    std::shared_ptr<const std::string> eventRecordsJson(int64_t period);
    Reply pvpEventAnswer(const Player& player);
    Reply answer(const Json::Value& value) const;

    /// Decodes a hex field into text; false when the field is missing or not the encoding.
    bool decodeField(const std::string& hex, std::string& plain) const;
    /// The player named by a decoded record whose device id matches; otherwise the status
    /// in `status` (400 malformed, 404 unknown player, 403 another device's player).
    std::optional<Player> authenticate(const Json::Value& record, int& status);
    bool readRecord(const std::string& hex, Json::Value& record) const;

    ServerOptions m_options;
    ServerStore m_store;
    httplib::Server m_http;
    int64_t m_origin = 0;

    struct RecordsCache
    {
        std::mutex mutex;
        int64_t period = -1;
        uint64_t generation = 0;
        std::shared_ptr<const std::string> json;
    };
    RecordsCache m_records;
};

} // namespace server
