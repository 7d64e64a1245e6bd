#pragma once

// The server's data: one SQLite file in WAL mode. One connection behind a mutex serves every
// request thread; each operation is one locked call, so a caller never sees half an update.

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

    ServerStore() = default;
    ~ServerStore();
    ServerStore(const ServerStore&) = delete;
    ServerStore& operator=(const ServerStore&) = delete;

    /// Opens or creates the file and its tables; false (logged) on failure.
    bool open(const std::string& path);

    /// A stored integer setting, written with `fallback` when absent.
    int64_t metaIntOrInit(const std::string& key, int64_t fallback);

    NameResult registerName(const std::string& name, int64_t now);
    std::optional<Player> findPlayer(const std::string& name);
    std::optional<Player> findPlayerById(int64_t id);
    /// Binds the device id on first use and stores the country.
    bool bindDevice(int64_t playerId, const std::string& udid, const std::string& country);

    /// Keeps the better of the stored and the given result for the map.
    bool keepBestScore(int64_t period, int64_t playerId, const MapScore& score);
    std::vector<MapScore> mapScores(int64_t period, int64_t playerId);
    std::vector<RankRow> eventRanking(int64_t period, int limit);
    /// 1-based rank and total of the player in the period; rank 0 when not ranked.
    int eventRank(int64_t period, int64_t playerId, int64_t& total);
    /// The latest period the player has a result in.
    std::optional<int64_t> lastPeriodOf(int64_t playerId);
    /// When the player was first told the final result of the period (nullopt: never).
    std::optional<int64_t> resultShownAt(int64_t period, int64_t playerId);
    void markResultShown(int64_t period, int64_t playerId, int64_t now);

    std::vector<RankRow> pvpRanking(int limit);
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
    bool exec(const char* sql);
    bool beginLocked();
    void endLocked(bool commit);

    sqlite3* m_db = nullptr;
    std::mutex m_mutex;
};

} // namespace server
