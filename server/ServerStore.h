#pragma once

// The server's data: one SQLite file in WAL mode. Request threads lease connections from a
// small pool: either one shared connection taken in turn, or one per concurrent request, since
// WAL lets readers run beside the one writer. Each operation is one statement or one
// transaction, so a caller never sees half an update.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace server
{

struct Player
{
    int64_t id = 0;
    std::string name;
    std::string udid; ///< empty until the first record from the player's device binds it
    std::string country;
    int rating = 0;
    int points = 0;
    std::string pvpInfo; ///< the "info" array of the last head-to-head record, as JSON
};

/// One map's best result of a player in one event period.
struct MapScore
{
    std::string mapKey;
    int score = 0;
    std::string playTime;
    std::string carsJson; ///< JSON array of car keys
};

struct RankRow
{
    int64_t playerId = 0;
    std::string name;
    std::string country;
    int64_t total = 0;
};

/// A ranking row with the player's per-map bests (by map key).
struct EventEntry
{
    RankRow row;
    std::vector<MapScore> maps;
};

/// A head-to-head ranking row with the "info" array of the player's last record, as JSON.
struct PvpEntry
{
    RankRow row;
    std::string info;
};

struct PendingMatch
{
    int64_t opponentId = 0;
    std::string mapKey;
};

struct SocialRequest
{
    int64_t id = 0;
    std::string kind;
    std::string from;
};

/// How request threads reach the file.
enum class StoreConnections
{
    Shared,   ///< one connection, one request at a time
    PerThread ///< a connection for each request running at once
};

enum class NameResult
{
    Registered,
    Taken,
    Failed
};

class ServerStore
{
public:
    static constexpr int kStartRating = 1000;
    /// Most connections open at once in PerThread mode; more requests wait for one.
    static constexpr size_t kMaxConnections = 32;

    ServerStore() = default;
    ~ServerStore();
    ServerStore(const ServerStore&) = delete;
    ServerStore& operator=(const ServerStore&) = delete;

    /// Opens or creates the file and its tables; false (logged) on failure.
    bool open(const std::string& path, StoreConnections mode = StoreConnections::PerThread);

    /// A stored integer setting, written with `fallback` when absent.
    int64_t metaIntOrInit(const std::string& key, int64_t fallback);

    NameResult registerName(const std::string& name, int64_t now);
    std::optional<Player> findPlayer(const std::string& name);
    std::optional<Player> findPlayerById(int64_t id);
    /// Binds the device id on first use and stores the country; false (nothing stored) when
    /// the player is bound to another device.
    bool bindDevice(int64_t playerId, const std::string& udid, const std::string& country);

    /// Moves on after each write that changes what an event table shows (results, countries);
    /// read it before the table, and the table is current while it stays the same.
    uint64_t eventGeneration() const { return m_eventGeneration.load(); }

    /// Keeps the better of the stored and the given result for the map.
    bool keepBestScore(int64_t period, int64_t playerId, const MapScore& score);
    /// The period's best `limit` totals, highest first (ties: the earlier registered player
    /// first), each with its map results.
    std::vector<EventEntry> eventTable(int64_t period, int limit);
    /// 1-based rank and total of the player in the period; rank 0 when not ranked.
    int eventRank(int64_t period, int64_t playerId, int64_t& total);
    /// The latest period the player has a result in.
    std::optional<int64_t> lastPeriodOf(int64_t playerId);
    /// When the player was first told the final result of the period (nullopt: never).
    std::optional<int64_t> resultShownAt(int64_t period, int64_t playerId);
    void markResultShown(int64_t period, int64_t playerId, int64_t now);

    std::vector<PvpEntry> pvpRanking(int limit);
    int pvpPosition(int64_t playerId);
    bool saveReplay(int64_t playerId, const std::string& mapKey, const std::string& bytes, int64_t now);
    std::optional<std::string> loadReplay(int64_t playerId, const std::string& mapKey);
    /// Players other than `excludeId` with a stored run, and their runs' maps.
    struct Candidate
    {
        int64_t id = 0;
        int rating = 0;
        std::vector<std::string> maps;
    };
    std::vector<Candidate> matchCandidates(int64_t excludeId);
    void setPendingMatch(int64_t playerId, const PendingMatch& match, int64_t now);
    /// Takes (reads and removes) the player's pending match.
    std::optional<PendingMatch> takePendingMatch(int64_t playerId);
    /// Writes the player's points and info, and both ratings, in one transaction.
    bool settlePvp(int64_t playerId, int points, const std::string& info, int rating,
                   std::optional<std::pair<int64_t, int>> opponentRating);

    std::vector<Player> otherPlayers(int64_t playerId, int limit);
    bool addSocialRequest(int64_t fromId, int64_t toId, const std::string& kind, int64_t now);
    std::vector<SocialRequest> inbox(int64_t playerId, int limit);
    int consume(int64_t playerId, const std::vector<int64_t>& ids);

private:
    /// A connection held by one caller until it goes out of scope.
    class Lease
    {
    public:
        Lease(ServerStore& store, sqlite3* db) : m_store(store), m_db(db) {}
        ~Lease() { m_store.release(m_db); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        operator sqlite3*() const { return m_db; }

    private:
        ServerStore& m_store;
        sqlite3* m_db;
    };

    /// An idle connection, a new one while under the cap, else waits for one to come back.
    Lease lease();
    void release(sqlite3* db);
    sqlite3* connect(bool first);

    std::string m_path;
    size_t m_maxConnections = 1;
    std::vector<sqlite3*> m_all;
    std::vector<sqlite3*> m_idle;
    size_t m_opening = 0; ///< connections being opened outside the lock
    std::atomic<uint64_t> m_eventGeneration{0};
    std::mutex m_poolMutex;
    std::condition_variable m_returned;
};

} // namespace server
