/*
 * Keeps players, event scores, replays, pending matches and social requests in SQLite behind a
 * small connection pool. `open` comes first: it sets the path and the cap and creates the tables.
 * After that each data method leases a connection, prepares a statement on it, binds, steps and
 * copies the rows out. A method holding a lease must not call another one that leases, because
 * with a cap of one the inner call would wait forever. `m_poolMutex` guards the pool lists, and
 * `m_eventGeneration` moves on when a write changes what the event table shows.
 */
#include "ServerStore.h"

#include "base/Log.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace server
{
namespace
{

// Every statement tolerates what already exists, so this can run at each start on a filled file.
// NOCASE on the name makes "Anna" and "ANNA" the same name, both for the UNIQUE rule and for
// lookups by name; SQLite folds only ASCII letters here.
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
    // A failed prepare leaves the statement null, which `step` and `run` report as false, so
    // callers need no separate check.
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
        // The comma fold runs left to right, so the first argument gets parameter 1, the next 2,
        // and so on. Arguments must follow the order of the placeholders, or their numbers where
        // the SQL writes ?1, ?2.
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
        // Read as a blob with its own length, so replay data with zero bytes inside comes back
        // whole. SQLite gives a null pointer for NULL and for an empty blob; both become an empty
        // string.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(m_stmt, col));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_stmt, col))) : std::string();
    }

private:
    void bindOne(int i, int64_t v) { sqlite3_bind_int64(m_stmt, i, v); }
    void bindOne(int i, int v) { sqlite3_bind_int64(m_stmt, i, v); }
    void bindOne(int i, const std::string& v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string may be gone before
        // the statement runs.
        sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void bindOne(int i, const char* v) { sqlite3_bind_text(m_stmt, i, v, -1, SQLITE_TRANSIENT); }

    sqlite3_stmt* m_stmt = nullptr;
};

// The indexes follow the column order of `kPlayerColumns`; change both together.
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

// Runs all statements in `sql` one after another, as the schema needs, and stops at the first
// failure. The message is allocated by SQLite and has to be freed with `sqlite3_free`.
bool exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
    {
        eng::log("store: %s", error ? error : "error");
        sqlite3_free(error);
        return false;
    }
    return true;
}

/// Busy handler: another connection holds the write lock for a short write. SQLite's own
/// timeout sleeps in steps of up to 25 ms, far longer than a write here takes; this retries
/// every 100 µs and gives up after about five seconds.
int waitForLock(void*, int tries)
{
    // 50,000 tries of 100 µs make 5 seconds of sleep. Returning 0 lets the waiting statement fail
    // as busy; any other value makes SQLite try again.
    constexpr int kMaxTries = 50'000;
    if (tries >= kMaxTries)
        return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    return 1;
}

/// A write transaction: taken at the start (BEGIN IMMEDIATE) so that another connection's
/// write in between cannot make it fail half-way; rolled back unless committed.
class WriteTransaction
{
public:
    // When BEGIN fails, `m_open` stays false and the destructor has nothing to roll back; callers
    // test `begun` before writing.
    explicit WriteTransaction(sqlite3* db) : m_db(db), m_open(exec(db, "BEGIN IMMEDIATE;")) {}
    ~WriteTransaction()
    {
        if (m_open)
            exec(m_db, "ROLLBACK;");
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    bool begun() const { return m_open; }
    bool commit()
    {
        m_open = false;
        return exec(m_db, "COMMIT;");
    }

private:
    sqlite3* m_db;
    bool m_open;
};

} // namespace

// `m_all` lists leased connections as well as idle ones, so every lease must have ended before the
// store goes.
ServerStore::~ServerStore()
{
    for (sqlite3* db : m_all)
        sqlite3_close(db);
}

// Only the first connection sets WAL mode and creates the tables, because both are kept in the
// file. The synchronous and foreign key settings belong to a connection and are made on each one.
sqlite3* ServerStore::connect(bool first)
{
    sqlite3* db = nullptr;
    // Each connection is used by one thread at a time (the pool sees to it): no SQLite mutex.
    if (sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
    {
        eng::log("store: cannot open %s: %s", m_path.c_str(), db ? sqlite3_errmsg(db) : "no memory");
        // SQLite usually hands out a handle even when opening fails, and it must be closed;
        // closing null does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    // Set before the schema runs, so that its writes can wait for a lock too.
    sqlite3_busy_handler(db, waitForLock, nullptr);
    const bool ok = (!first || exec(db, "PRAGMA journal_mode=WAL;")) &&
                    exec(db, "PRAGMA synchronous=NORMAL;") && exec(db, "PRAGMA foreign_keys=ON;") &&
                    (!first || exec(db, kSchema));
    if (!ok)
    {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// The first connection is made here rather than on demand, so a bad path or file shows at once and
// the tables exist before `lease` opens further connections.
bool ServerStore::open(const std::string& path, StoreConnections mode)
{
    std::lock_guard lock(m_poolMutex);
    m_path = path;
    m_maxConnections = mode == StoreConnections::Shared ? 1 : kMaxConnections;
    sqlite3* db = connect(true);
    if (!db)
        return false;
    m_all.push_back(db);
    m_idle.push_back(db);
    return true;
}

ServerStore::Lease ServerStore::lease()
{
    std::unique_lock lock(m_poolMutex);
    // Connections being opened count as well: with a cap of 4, three open and one on its way give
    // 3 + 1, and the next caller waits for a return.
    m_returned.wait(lock, [this] { return !m_idle.empty() || m_all.size() + m_opening < m_maxConnections; });
    if (!m_idle.empty())
    {
        sqlite3* db = m_idle.back();
        m_idle.pop_back();
        return Lease(*this, db);
    }
    // Opening takes a while; it counts against the cap meanwhile.
    ++m_opening;
    // Opened without the mutex, so that other threads can still take and return connections
    // meanwhile.
    lock.unlock();
    sqlite3* db = connect(false);
    lock.lock();
    // Both counts change under one lock, so a waiting thread never sees the new connection counted
    // twice or not at all. After a failure the freed place is announced, since a waiter may now
    // open its own; the caller gets a lease holding null.
    --m_opening;
    if (db)
        m_all.push_back(db);
    else
        m_returned.notify_one();
    return Lease(*this, db);
}

void ServerStore::release(sqlite3* db)
{
    if (!db)
        return;
    {
        std::lock_guard lock(m_poolMutex);
        m_idle.push_back(db);
    }
    // Notified after the mutex is free, so the woken thread can take it straight away.
    m_returned.notify_one();
}

// The first call for a key stores `fallback`; later calls get the stored value whatever they pass.
// With 100 stored, a call with 200 returns 100. Reading back after the insert makes two racing
// callers agree.
int64_t ServerStore::metaIntOrInit(const std::string& key, int64_t fallback)
{
    const Lease db = lease();
    Statement(db, "INSERT OR IGNORE INTO meta(key, value) VALUES(?, ?)").bind(key, fallback).run();
    Statement s(db, "SELECT value FROM meta WHERE key = ?");
    return s.bind(key).step() ? s.integer(0) : fallback;
}

NameResult ServerStore::registerName(const std::string& name, int64_t now)
{
    const Lease db = lease();
    Statement s(db, "INSERT OR IGNORE INTO players(name, created, rating) VALUES(?, ?, ?)");
    if (!s.bind(name, now, kStartRating).run())
        return NameResult::Failed;
    // An ignored insert still succeeds but changes no row, which is how a taken name is told from
    // a failure. With check and insert in one statement, only one of two simultaneous requests can
    // get the name.
    return sqlite3_changes(db) == 1 ? NameResult::Registered : NameResult::Taken;
}

std::optional<Player> ServerStore::findPlayer(const std::string& name)
{
    const Lease db = lease();
    Statement s(db, (std::string(kPlayerColumns) + "WHERE name = ?").c_str());
    if (!s.bind(name).step())
        return std::nullopt;
    return readPlayer(s);
}

std::optional<Player> ServerStore::findPlayerById(int64_t id)
{
    const Lease db = lease();
    Statement s(db, (std::string(kPlayerColumns) + "WHERE id = ?").c_str());
    if (!s.bind(id).step())
        return std::nullopt;
    return readPlayer(s);
}

// An empty stored device id takes the one given; the same id may change the country; a different
// id matches no row, and the final SELECT then answers false.
bool ServerStore::bindDevice(int64_t playerId, const std::string& udid, const std::string& country)
{
    const Lease db = lease();
    // Only a change is written: most requests carry what is stored, and need no write lock.
    if (!Statement(db, "UPDATE players SET udid = ?1, country = ?2 "
                       "WHERE id = ?3 AND (udid = '' OR (udid = ?1 AND country IS NOT ?2))")
             .bind(udid, country, playerId)
             .run())
        return false;
    // The country is part of the event table's rows, so a table built earlier is out of date.
    if (sqlite3_changes(db) > 0)
        ++m_eventGeneration;
    // Read after the write: of two first records racing, only the one that bound its device
    // gets the player (a bound device never changes).
    Statement s(db, "SELECT udid = ? FROM players WHERE id = ?");
    return s.bind(udid, playerId).step() && s.integer(0) == 1;
}

// A score replaces the stored one only when higher. With 500 stored, 400 or another 500 changes no
// row, keeps the old play time and cars, leaves the generation alone and still returns true.
bool ServerStore::keepBestScore(int64_t period, int64_t playerId, const MapScore& score)
{
    const Lease db = lease();
    const bool ok =
        Statement(db, "INSERT INTO event_scores(period, player_id, map, score, play_time, cars) "
                      "VALUES(?, ?, ?, ?, ?, ?) ON CONFLICT(period, player_id, map) DO UPDATE SET "
                      "score = excluded.score, play_time = excluded.play_time, cars = excluded.cars "
                      "WHERE excluded.score > event_scores.score")
            .bind(period, playerId, score.mapKey, score.score, score.playTime, score.carsJson)
            .run();
    if (ok && sqlite3_changes(db) > 0)
        ++m_eventGeneration;
    return ok;
}

// `limit` counts players, not rows: each listed player brings all their maps of the period.
std::vector<EventEntry> ServerStore::eventTable(int64_t period, int limit)
{
    const Lease db = lease();
    // The top totals first, then their map rows joined on: one query for the whole table.
    Statement s(db, "WITH top AS (SELECT player_id, SUM(score) AS total FROM event_scores WHERE period = ?1 "
                    "GROUP BY player_id ORDER BY total DESC, player_id ASC LIMIT ?2) "
                    "SELECT p.id, p.name, p.country, top.total, e.map, e.score, e.play_time, e.cars "
                    "FROM top JOIN players p ON p.id = top.player_id "
                    "JOIN event_scores e ON e.period = ?1 AND e.player_id = top.player_id "
                    "ORDER BY top.total DESC, top.player_id ASC, e.map");
    s.bind(period, limit);
    std::vector<EventEntry> out;
    while (s.step())
    {
        // The sort keeps a player's rows together, so comparing with the last entry is enough:
        // rows (7, a), (7, b), (3, a) become two entries, the first with two maps.
        if (out.empty() || out.back().row.playerId != s.integer(0))
            out.push_back({{s.integer(0), s.text(1), s.text(2), s.integer(3)}, {}});
        out.back().maps.push_back({s.text(4), static_cast<int>(s.integer(5)), s.text(6), s.text(7)});
    }
    return out;
}

// The rank is one more than the number of players ahead. With totals of 900 for player 5 and 700
// for players 3 and 8, player 8 has two ahead and ranks third. Without a score in the period both
// rank and total are 0.
int ServerStore::eventRank(int64_t period, int64_t playerId, int64_t& total)
{
    const Lease db = lease();
    total = 0;
    // Ties are ordered as the ranking lists them: the earlier registered player first. One
    // statement, so the total and the count come from the same state of the file.
    Statement s(db, "WITH totals AS (SELECT player_id, SUM(score) AS t FROM event_scores WHERE period = ?1 "
                    "GROUP BY player_id) "
                    "SELECT me.t, (SELECT COUNT(*) FROM totals o WHERE o.t > me.t OR "
                    "(o.t = me.t AND o.player_id < me.player_id)) FROM totals me WHERE me.player_id = ?2");
    if (!s.bind(period, playerId).step())
        return 0;
    total = s.integer(0);
    return static_cast<int>(s.integer(1)) + 1;
}

std::optional<int64_t> ServerStore::lastPeriodOf(int64_t playerId)
{
    const Lease db = lease();
    // MAX over no rows would still yield one row holding NULL, read as period 0; HAVING removes
    // it, so a player without scores gives nullopt.
    Statement s(db, "SELECT MAX(period) FROM event_scores WHERE player_id = ? HAVING COUNT(*) > 0");
    if (!s.bind(playerId).step())
        return std::nullopt;
    return s.integer(0);
}

std::optional<int64_t> ServerStore::resultShownAt(int64_t period, int64_t playerId)
{
    const Lease db = lease();
    Statement s(db, "SELECT at FROM results_shown WHERE period = ? AND player_id = ?");
    if (!s.bind(period, playerId).step())
        return std::nullopt;
    return s.integer(0);
}

// A repeated call keeps the first time, so showing a result again does not prolong the time it
// stays available.
void ServerStore::markResultShown(int64_t period, int64_t playerId, int64_t now)
{
    const Lease db = lease();
    Statement(db, "INSERT OR IGNORE INTO results_shown(period, player_id, at) VALUES(?, ?, ?)")
        .bind(period, playerId, now)
        .run();
}

// Players without a bound device are left out. Equal points go to the lower id first, the same
// order `pvpPosition` counts by.
std::vector<PvpEntry> ServerStore::pvpRanking(int limit)
{
    const Lease db = lease();
    Statement s(db, "SELECT p.id, p.name, p.country, p.points, p.pvp_info FROM players p WHERE p.udid <> '' "
                    "ORDER BY p.points DESC, p.id ASC LIMIT ?");
    s.bind(limit);
    std::vector<PvpEntry> out;
    while (s.step())
        out.push_back({{s.integer(0), s.text(1), s.text(2), s.integer(3)}, s.text(4)});
    return out;
}

int ServerStore::pvpPosition(int64_t playerId)
{
    const Lease db = lease();
    Statement s(db, "SELECT COUNT(*) FROM players o, players me WHERE me.id = ? AND o.udid <> '' AND "
                    "(o.points > me.points OR (o.points = me.points AND o.id < me.id))");
    return s.bind(playerId).step() ? static_cast<int>(s.integer(0)) + 1 : 0;
}

// One replay is kept per player and map; a new upload replaces the old. With foreign keys on, an
// unknown player id makes the insert fail.
bool ServerStore::saveReplay(int64_t playerId, const std::string& mapKey, const std::string& bytes,
                             int64_t now)
{
    const Lease db = lease();
    Statement s(db, "INSERT OR REPLACE INTO replays(player_id, map, data, uploaded) VALUES(?, ?, ?, ?)");
    return s.bind(playerId, mapKey, bytes, now).run();
}

std::optional<std::string> ServerStore::loadReplay(int64_t playerId, const std::string& mapKey)
{
    const Lease db = lease();
    Statement s(db, "SELECT data FROM replays WHERE player_id = ? AND map = ?");
    if (!s.bind(playerId, mapKey).step())
        return std::nullopt;
    return s.text(0);
}

// The join leaves out players without a replay, so each candidate has at least one map. Sorting by
// id is what lets the loop gather a player's maps into one entry.
std::vector<ServerStore::Candidate> ServerStore::matchCandidates(int64_t excludeId)
{
    const Lease db = lease();
    Statement s(db, "SELECT p.id, p.rating, r.map FROM players p JOIN replays r ON r.player_id = p.id "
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

// A player has one pending match at most; a new one replaces the last.
void ServerStore::setPendingMatch(int64_t playerId, const PendingMatch& match, int64_t now)
{
    const Lease db = lease();
    Statement(db,
              "INSERT OR REPLACE INTO pending_matches(player_id, opponent_id, map, at) VALUES(?, ?, ?, ?)")
        .bind(playerId, match.opponentId, match.mapKey, now)
        .run();
}

std::optional<PendingMatch> ServerStore::takePendingMatch(int64_t playerId)
{
    // Declared before the transaction and so destroyed after it: on an early return the rollback
    // runs before the connection goes back to the pool.
    const Lease db = lease();
    // Read and delete in one write transaction: two requests of the player never both get it.
    WriteTransaction tx(db);
    if (!tx.begun())
        return std::nullopt;
    std::optional<PendingMatch> match;
    {
        // The inner block finalizes this statement, so no read is still open when the row is
        // deleted and the transaction ends.
        Statement s(db, "SELECT opponent_id, map FROM pending_matches WHERE player_id = ?");
        if (!s.bind(playerId).step())
            return std::nullopt;
        match = PendingMatch{s.integer(0), s.text(1)};
    }
    if (!Statement(db, "DELETE FROM pending_matches WHERE player_id = ?").bind(playerId).run() ||
        !tx.commit())
        return std::nullopt;
    return match;
}

// Ratings and points are new totals, not differences; `opponentRating` holds the opponent's id and
// rating. Both players change together or not at all.
bool ServerStore::settlePvp(int64_t playerId, int points, const std::string& info, int rating,
                            std::optional<std::pair<int64_t, int>> opponentRating)
{
    const Lease db = lease();
    WriteTransaction tx(db);
    if (!tx.begun())
        return false;
    bool ok = Statement(db, "UPDATE players SET points = ?, pvp_info = ?, rating = ? WHERE id = ?")
                  .bind(points, info, rating, playerId)
                  .run();
    if (ok && opponentRating)
        ok = Statement(db, "UPDATE players SET rating = ? WHERE id = ?")
                 .bind(opponentRating->second, opponentRating->first)
                 .run();
    // After a failed update the commit is skipped and the destructor rolls back.
    return ok && tx.commit();
}

std::vector<Player> ServerStore::otherPlayers(int64_t playerId, int limit)
{
    const Lease db = lease();
    Statement s(db, (std::string(kPlayerColumns) + "WHERE id <> ? ORDER BY name LIMIT ?").c_str());
    s.bind(playerId, limit);
    std::vector<Player> out;
    while (s.step())
        out.push_back(readPlayer(s));
    return out;
}

bool ServerStore::addSocialRequest(int64_t fromId, int64_t toId, const std::string& kind, int64_t now)
{
    const Lease db = lease();
    return Statement(db, "INSERT INTO social(from_id, to_id, kind, created) VALUES(?, ?, ?, ?)")
        .bind(fromId, toId, kind, now)
        .run();
}

// Oldest first. Reading removes nothing, so the same requests come again until `consume` deletes
// them, and only then do those beyond `limit` move up.
std::vector<SocialRequest> ServerStore::inbox(int64_t playerId, int limit)
{
    const Lease db = lease();
    Statement s(db, "SELECT s.id, s.kind, p.name FROM social s JOIN players p ON p.id = s.from_id "
                    "WHERE s.to_id = ? ORDER BY s.id LIMIT ?");
    s.bind(playerId, limit);
    std::vector<SocialRequest> out;
    while (s.step())
        out.push_back({s.integer(0), s.text(1), s.text(2)});
    return out;
}

int ServerStore::consume(int64_t playerId, const std::vector<int64_t>& ids)
{
    const Lease db = lease();
    WriteTransaction tx(db);
    if (!tx.begun())
        return 0;
    int removed = 0;
    // Only the receiver's own requests go: another player's ids match no row.
    for (int64_t id : ids)
    {
        Statement del(db, "DELETE FROM social WHERE id = ? AND to_id = ?");
        // Counts rows really deleted: for ids 4, 4 and 9, where only 4 is this player's, the
        // result is 1.
        if (del.bind(id, playerId).run())
            removed += sqlite3_changes(db);
    }
    // A failed commit reports 0, whatever was counted.
    return tx.commit() ? removed : 0;
}

} // namespace server
