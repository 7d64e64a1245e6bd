#include "ServerStore.h"

#include "base/Log.h"

#include <sqlite3.h>

namespace server
{
namespace
{

constexpr const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS players(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  udid TEXT NOT NULL DEFAULT '',
  country TEXT NOT NULL DEFAULT '',
  created INTEGER NOT NULL,
  rating INTEGER NOT NULL DEFAULT 1000,
  points INTEGER NOT NULL DEFAULT 0,
  pvp_info TEXT NOT NULL DEFAULT '[]');
CREATE TABLE IF NOT EXISTS event_scores(
  period INTEGER NOT NULL, player_id INTEGER NOT NULL REFERENCES players(id), map TEXT NOT NULL,
  score INTEGER NOT NULL, play_time TEXT NOT NULL, cars TEXT NOT NULL,
  PRIMARY KEY(period, player_id, map));
CREATE TABLE IF NOT EXISTS results_shown(
  period INTEGER NOT NULL, player_id INTEGER NOT NULL, at INTEGER NOT NULL,
  PRIMARY KEY(period, player_id));
CREATE TABLE IF NOT EXISTS replays(
  player_id INTEGER NOT NULL REFERENCES players(id), map TEXT NOT NULL, data BLOB NOT NULL,
  uploaded INTEGER NOT NULL, PRIMARY KEY(player_id, map));
CREATE TABLE IF NOT EXISTS pending_matches(
  player_id INTEGER PRIMARY KEY, opponent_id INTEGER NOT NULL, map TEXT NOT NULL, at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS social(
  id INTEGER PRIMARY KEY, from_id INTEGER NOT NULL, to_id INTEGER NOT NULL, kind TEXT NOT NULL,
  created INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS social_to ON social(to_id);
)SQL";

/// One prepared statement; values are bound, never pasted into the SQL text.
class Statement
{
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        {
            eng::log("store: cannot prepare (%s): %s", sqlite3_errmsg(db), sql);
            m_stmt = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    template <typename... Args> Statement& bind(const Args&... args)
    {
        int index = 1;
        (bindOne(index++, args), ...);
        return *this;
    }
    /// True while a row is there.
    bool step() { return m_stmt && sqlite3_step(m_stmt) == SQLITE_ROW; }
    /// Runs a statement that yields no rows.
    bool run() { return m_stmt && sqlite3_step(m_stmt) == SQLITE_DONE; }
    int64_t integer(int col) const { return sqlite3_column_int64(m_stmt, col); }
    std::string text(int col) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(m_stmt, col));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_stmt, col))) : std::string();
    }

private:
    void bindOne(int i, int64_t v) { sqlite3_bind_int64(m_stmt, i, v); }
    void bindOne(int i, int v) { sqlite3_bind_int64(m_stmt, i, v); }
    void bindOne(int i, const std::string& v)
    {
        sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void bindOne(int i, const char* v) { sqlite3_bind_text(m_stmt, i, v, -1, SQLITE_TRANSIENT); }

    sqlite3_stmt* m_stmt = nullptr;
};

Player readPlayer(const Statement& s)
{
    Player p;
    p.id = s.integer(0);
    p.name = s.text(1);
    p.udid = s.text(2);
    p.country = s.text(3);
    p.rating = static_cast<int>(s.integer(4));
    p.points = static_cast<int>(s.integer(5));
    p.pvpInfo = s.text(6);
    return p;
}

constexpr const char* kPlayerColumns =
    "SELECT id, name, udid, country, rating, points, pvp_info FROM players ";

} // namespace

ServerStore::~ServerStore()
{
    sqlite3_close(m_db);
}

bool ServerStore::exec(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK)
    {
        eng::log("store: %s", error ? error : "error");
        sqlite3_free(error);
        return false;
    }
    return true;
}

bool ServerStore::open(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    if (sqlite3_open_v2(path.c_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK)
    {
        eng::log("store: cannot open %s: %s", path.c_str(), m_db ? sqlite3_errmsg(m_db) : "no memory");
        return false;
    }
    sqlite3_busy_timeout(m_db, 5000);
    return exec("PRAGMA journal_mode=WAL;") && exec("PRAGMA synchronous=NORMAL;") &&
           exec("PRAGMA foreign_keys=ON;") && exec(kSchema);
}

bool ServerStore::beginLocked()
{
    return exec("BEGIN IMMEDIATE;");
}

void ServerStore::endLocked(bool commit)
{
    exec(commit ? "COMMIT;" : "ROLLBACK;");
}

int64_t ServerStore::metaIntOrInit(const std::string& key, int64_t fallback)
{
    std::lock_guard lock(m_mutex);
    Statement(m_db, "INSERT OR IGNORE INTO meta(key, value) VALUES(?, ?)").bind(key, fallback).run();
    Statement s(m_db, "SELECT value FROM meta WHERE key = ?");
    return s.bind(key).step() ? s.integer(0) : fallback;
}

NameResult ServerStore::registerName(const std::string& name, int64_t now)
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db, "INSERT OR IGNORE INTO players(name, created, rating) VALUES(?, ?, ?)");
    if (!s.bind(name, now, kStartRating).run())
        return NameResult::Failed;
    return sqlite3_changes(m_db) == 1 ? NameResult::Registered : NameResult::Taken;
}

std::optional<Player> ServerStore::findPlayer(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db, (std::string(kPlayerColumns) + "WHERE name = ?").c_str());
    if (!s.bind(name).step())
        return std::nullopt;
    return readPlayer(s);
}

std::optional<Player> ServerStore::findPlayerById(int64_t id)
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db, (std::string(kPlayerColumns) + "WHERE id = ?").c_str());
    if (!s.bind(id).step())
        return std::nullopt;
    return readPlayer(s);
}

bool ServerStore::bindDevice(int64_t playerId, const std::string& udid, const std::string& country)
{
    std::lock_guard lock(m_mutex);
    return Statement(m_db, "UPDATE players SET udid = CASE WHEN udid = '' THEN ? ELSE udid END, country = ? "
                           "WHERE id = ?")
        .bind(udid, country, playerId)
        .run();
}

bool ServerStore::keepBestScore(int64_t period, int64_t playerId, const MapScore& score)
{
    std::lock_guard lock(m_mutex);
    return Statement(m_db, "INSERT INTO event_scores(period, player_id, map, score, play_time, cars) "
                           "VALUES(?, ?, ?, ?, ?, ?) ON CONFLICT(period, player_id, map) DO UPDATE SET "
                           "score = excluded.score, play_time = excluded.play_time, cars = excluded.cars "
                           "WHERE excluded.score > event_scores.score")
        .bind(period, playerId, score.mapKey, score.score, score.playTime, score.carsJson)
        .run();
}

std::vector<MapScore> ServerStore::mapScores(int64_t period, int64_t playerId)
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db,
                "SELECT map, score, play_time, cars FROM event_scores WHERE period = ? AND player_id = ? "
                "ORDER BY map");
    s.bind(period, playerId);
    std::vector<MapScore> out;
    while (s.step())
        out.push_back({s.text(0), static_cast<int>(s.integer(1)), s.text(2), s.text(3)});
    return out;
}

std::vector<RankRow> ServerStore::eventRanking(int64_t period, int limit)
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db, "SELECT p.id, p.name, p.country, SUM(e.score) AS total FROM event_scores e "
                      "JOIN players p ON p.id = e.player_id WHERE e.period = ? GROUP BY p.id "
                      "ORDER BY total DESC, p.id ASC LIMIT ?");
    s.bind(period, limit);
    std::vector<RankRow> out;
    while (s.step())
        out.push_back({s.integer(0), s.text(1), s.text(2), s.integer(3)});
    return out;
}

int ServerStore::eventRank(int64_t period, int64_t playerId, int64_t& total)
{
    std::lock_guard lock(m_mutex);
    total = 0;
    Statement mine(m_db, "SELECT SUM(score) FROM event_scores WHERE period = ? AND player_id = ? "
                         "HAVING COUNT(*) > 0");
    if (!mine.bind(period, playerId).step())
        return 0;
    total = mine.integer(0);
    // Ties are ordered as the ranking lists them: the earlier registered player first.
    Statement ahead(m_db, "SELECT COUNT(*) FROM (SELECT player_id, SUM(score) AS t FROM event_scores "
                          "WHERE period = ? GROUP BY player_id) WHERE t > ? OR (t = ? AND player_id < ?)");
    if (!ahead.bind(period, total, total, playerId).step())
        return 0;
    return static_cast<int>(ahead.integer(0)) + 1;
}

std::optional<int64_t> ServerStore::lastPeriodOf(int64_t playerId)
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db, "SELECT MAX(period) FROM event_scores WHERE player_id = ? HAVING COUNT(*) > 0");
    if (!s.bind(playerId).step())
        return std::nullopt;
    return s.integer(0);
}

std::optional<int64_t> ServerStore::resultShownAt(int64_t period, int64_t playerId)
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db, "SELECT at FROM results_shown WHERE period = ? AND player_id = ?");
    if (!s.bind(period, playerId).step())
        return std::nullopt;
    return s.integer(0);
}

void ServerStore::markResultShown(int64_t period, int64_t playerId, int64_t now)
{
    std::lock_guard lock(m_mutex);
    Statement(m_db, "INSERT OR IGNORE INTO results_shown(period, player_id, at) VALUES(?, ?, ?)")
        .bind(period, playerId, now)
        .run();
}

std::vector<RankRow> ServerStore::pvpRanking(int limit)
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db, "SELECT p.id, p.name, p.country, p.points FROM players p WHERE p.udid <> '' "
                      "ORDER BY p.points DESC, p.id ASC LIMIT ?");
    s.bind(limit);
    std::vector<RankRow> out;
    while (s.step())
        out.push_back({s.integer(0), s.text(1), s.text(2), s.integer(3)});
    return out;
}

int ServerStore::pvpPosition(int64_t playerId)
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db, "SELECT COUNT(*) FROM players o, players me WHERE me.id = ? AND o.udid <> '' AND "
                      "(o.points > me.points OR (o.points = me.points AND o.id < me.id))");
    return s.bind(playerId).step() ? static_cast<int>(s.integer(0)) + 1 : 0;
}

bool ServerStore::saveReplay(int64_t playerId, const std::string& mapKey, const std::string& bytes,
                             int64_t now)
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db, "INSERT OR REPLACE INTO replays(player_id, map, data, uploaded) VALUES(?, ?, ?, ?)");
    return s.bind(playerId, mapKey, bytes, now).run();
}

std::optional<std::string> ServerStore::loadReplay(int64_t playerId, const std::string& mapKey)
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db, "SELECT data FROM replays WHERE player_id = ? AND map = ?");
    if (!s.bind(playerId, mapKey).step())
        return std::nullopt;
    return s.text(0);
}

std::vector<ServerStore::Candidate> ServerStore::matchCandidates(int64_t excludeId)
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db, "SELECT p.id, p.rating, r.map FROM players p JOIN replays r ON r.player_id = p.id "
                      "WHERE p.id <> ? ORDER BY p.id, r.map");
    s.bind(excludeId);
    std::vector<Candidate> out;
    while (s.step())
    {
        if (out.empty() || out.back().id != s.integer(0))
            out.push_back({s.integer(0), static_cast<int>(s.integer(1)), {}});
        out.back().maps.push_back(s.text(2));
    }
    return out;
}

void ServerStore::setPendingMatch(int64_t playerId, const PendingMatch& match, int64_t now)
{
    std::lock_guard lock(m_mutex);
    Statement(m_db,
              "INSERT OR REPLACE INTO pending_matches(player_id, opponent_id, map, at) VALUES(?, ?, ?, ?)")
        .bind(playerId, match.opponentId, match.mapKey, now)
        .run();
}

std::optional<PendingMatch> ServerStore::takePendingMatch(int64_t playerId)
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db, "SELECT opponent_id, map FROM pending_matches WHERE player_id = ?");
    if (!s.bind(playerId).step())
        return std::nullopt;
    PendingMatch match{s.integer(0), s.text(1)};
    Statement(m_db, "DELETE FROM pending_matches WHERE player_id = ?").bind(playerId).run();
    return match;
}

bool ServerStore::settlePvp(int64_t playerId, int points, const std::string& info, int rating,
                            std::optional<std::pair<int64_t, int>> opponentRating)
{
    std::lock_guard lock(m_mutex);
    if (!beginLocked())
        return false;
    bool ok = Statement(m_db, "UPDATE players SET points = ?, pvp_info = ?, rating = ? WHERE id = ?")
                  .bind(points, info, rating, playerId)
                  .run();
    if (ok && opponentRating)
        ok = Statement(m_db, "UPDATE players SET rating = ? WHERE id = ?")
                 .bind(opponentRating->second, opponentRating->first)
                 .run();
    endLocked(ok);
    return ok;
}

std::vector<Player> ServerStore::otherPlayers(int64_t playerId, int limit)
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db, (std::string(kPlayerColumns) + "WHERE id <> ? ORDER BY name LIMIT ?").c_str());
    s.bind(playerId, limit);
    std::vector<Player> out;
    while (s.step())
        out.push_back(readPlayer(s));
    return out;
}

bool ServerStore::addSocialRequest(int64_t fromId, int64_t toId, const std::string& kind, int64_t now)
{
    std::lock_guard lock(m_mutex);
    return Statement(m_db, "INSERT INTO social(from_id, to_id, kind, created) VALUES(?, ?, ?, ?)")
        .bind(fromId, toId, kind, now)
        .run();
}

std::vector<SocialRequest> ServerStore::inbox(int64_t playerId, int limit)
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db, "SELECT s.id, s.kind, p.name FROM social s JOIN players p ON p.id = s.from_id "
                      "WHERE s.to_id = ? ORDER BY s.id LIMIT ?");
    s.bind(playerId, limit);
    std::vector<SocialRequest> out;
    while (s.step())
        out.push_back({s.integer(0), s.text(1), s.text(2)});
    return out;
}

int ServerStore::consume(int64_t playerId, const std::vector<int64_t>& ids)
{
    std::lock_guard lock(m_mutex);
    int removed = 0;
    // Only the receiver's own requests go: another player's ids match no row.
    for (int64_t id : ids)
    {
        Statement del(m_db, "DELETE FROM social WHERE id = ? AND to_id = ?");
        if (del.bind(id, playerId).run())
            removed += sqlite3_changes(m_db);
    }
    return removed;
}

} // namespace server
