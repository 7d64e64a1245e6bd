/*
 * Serves the game's HTTP requests: the timed event, head-to-head races, name registration, social
 * requests and the clock. open() opens the store, fixes the event calendar's origin and registers
 * the routes; bind() must then come before run(). Each routed handler returns a Reply, which a
 * wrapper made in routes() copies into the HTTP response. A posted record is deciphered and parsed
 * by readRecord() and tied to a player by authenticate() before scores, points or social requests
 * are stored. Handlers share m_store, and the ranking text in m_records is kept under its own
 * mutex.
 */
#include "GameServer.h"

#include "NameRules.h"
#include "PayloadCodec.h"

#include "base/Log.h"
#include "replay/TurveloRepObj.h"

#include <json/json.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <random>

namespace server
{
namespace
{

// Requests name an event by these keys, and the answers send them back as "eventKey".
constexpr const char* kTimedEvent = "event4";
constexpr const char* kPvpEvent = "pvp2";
// The map lists also bound a record's size: readMapEntries() takes four entries per map, so 12 for
// the timed event and 20 for head-to-head.
constexpr std::array<const char*, 3> kEventMaps = {"eventMap10", "eventMap11", "eventMap12"};
constexpr std::array<const char*, 5> kPvpMaps = {"pvpMap1", "pvpMap2", "pvpMap3", "pvpMap4", "pvpMap5"};
/// Largest decoded record accepted, bytes.
constexpr size_t kMaxRecordBytes = 64 * 1024;
/// Largest result on one map; a record above it is refused.
constexpr int64_t kMaxMapScore = 10'000'000;
constexpr size_t kMaxCarsPerMap = 8;
// Bounds the "to" and "ids" arrays a social request may carry, and the rows asked of the store for
// friends and inbox.
constexpr size_t kMaxRecipients = 500;
constexpr int64_t kSecondsPerDay = 86400;
/// Head-to-head points: a loss costs this, a win brings at most kMaxWin.
constexpr int kLossPoints = 10;
constexpr int kMaxWin = 300;
/// Rating change scale of one match.
constexpr double kRatingK = 32.0;
/// The matching window around the player's rating starts here and doubles.
constexpr int kFirstWindow = 50;

// Set before routing and read by the logger. It is per thread so that requests served at the same
// time do not overwrite each other's start.
thread_local std::chrono::steady_clock::time_point t_requestStart;

bool contains(const auto& list, const std::string& key)
{
    // The lists hold C strings; comparing them with a std::string compares the text, not the
    // pointers.
    return std::find(list.begin(), list.end(), key) != list.end();
}

// Looks for a multipart part first and a plain parameter second, so pvpRecord() can read both the
// multipart upload and the ordinary form. A field found in neither comes back empty.
std::string formField(const httplib::Request& req, const char* key)
{
    if (req.has_file(key))
        return req.get_file_value(key).content;
    return req.get_param_value(key);
}

std::string writeJson(const Json::Value& value)
{
    // With no indentation the text ends in its closing bracket and no line break follows, which
    // timedEventAnswer() relies on when it cuts the last character off.
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

bool parseJson(const std::string& text, Json::Value& out)
{
    Json::CharReaderBuilder builder;
    // Bounds how deep a player's text may nest, so the parser's recursion cannot use up the
    // thread's stack.
    builder["stackLimit"] = 32;
    builder["allowSpecialFloats"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try
    {
        return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
    }
    catch (const std::exception&)
    {
        // The reader throws when nesting passes the stack limit.
        return false;
    }
}

/// A member that is a JSON string, else empty.
std::string stringMember(const Json::Value& obj, const char* key)
{
    // On a const value, a missing key gives a null value and adds nothing. obj has to be an object
    // or null, which the callers check first.
    const Json::Value& v = obj[key];
    return v.isString() ? v.asString() : std::string();
}

std::string utcText(int64_t t)
{
    // gmtime_r() fills the caller's own struct, so threads formatting dates at once do not share a
    // buffer. Second 0 gives "1970-01-01 00:00".
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

/// A per-map entry of a record, checked: known map, integer score in range, short texts.
bool readMapEntry(const Json::Value& entry, const auto& maps, MapScore& out)
{
    if (!entry.isObject())
        return false;
    const Json::Value& score = entry["bestScore"];
    // The range is checked on the 64-bit value, before the cast to int below could cut it short.
    if (!score.isInt64() || score.asInt64() < 0 || score.asInt64() > kMaxMapScore)
        return false;
    out.mapKey = stringMember(entry, "mapKey");
    out.score = static_cast<int>(score.asInt64());
    out.playTime = stringMember(entry, "playTime");
    // The number must take up the whole text: "12.5" passes, while "12.5s" stops at the "s" and is
    // refused. Empty text needs its own test because the end pointer then also rests on the
    // terminator. strtod() accepts "inf" and "nan" too, hence the isfinite() test.
    char* end = nullptr;
    const double seconds = std::strtod(out.playTime.c_str(), &end);
    if (!contains(maps, out.mapKey) || out.playTime.empty() || out.playTime.size() > 16 || *end != '\0' ||
        !std::isfinite(seconds) || seconds < 0)
        return false;
    const Json::Value& cars = entry["carKey"];
    if (!cars.isArray() || cars.size() > kMaxCarsPerMap)
        return false;
    // The array is built anew from the checked strings, so carsJson is a flat list of texts
    // whatever else the player sent.
    Json::Value clean(Json::arrayValue);
    for (const Json::Value& car : cars)
    {
        if (!car.isString() || !isCleanText(car.asString(), 32))
            return false;
        clean.append(car.asString());
    }
    out.carsJson = writeJson(clean);
    return true;
}

/// The entries of a record's "info" array; false when any is malformed.
bool readMapEntries(const Json::Value& record, const auto& maps, std::vector<MapScore>& out)
{
    // A record without "info" is valid and adds nothing. When an entry is malformed, out may
    // already hold the ones before it, so callers must drop it on false.
    const Json::Value& info = record["info"];
    if (info.isNull())
        return true;
    if (!info.isArray() || info.size() > maps.size() * 4)
        return false;
    for (const Json::Value& entry : info)
    {
        MapScore score;
        if (!readMapEntry(entry, maps, score))
            return false;
        out.push_back(std::move(score));
    }
    return true;
}

Json::Value infoJson(const std::vector<MapScore>& scores)
{
    Json::Value info(Json::arrayValue);
    for (const MapScore& s : scores)
    {
        Json::Value entry;
        entry["mapKey"] = s.mapKey;
        entry["bestScore"] = s.score;
        entry["playTime"] = s.playTime;
        // The cars are stored as JSON text and parsed again here, so they go out as a nested array
        // and not as a quoted string. Text that does not parse to an array becomes an empty one.
        Json::Value cars;
        if (!parseJson(s.carsJson, cars) || !cars.isArray())
            cars = Json::Value(Json::arrayValue);
        entry["carKey"] = cars;
        info.append(entry);
    }
    return info;
}

Json::Value rankRow(const RankRow& row, Json::Value info)
{
    Json::Value v;
    v["name"] = row.name;
    v["totalScore"] = static_cast<Json::Int64>(row.total);
    // An empty country goes out as JSON null.
    v["country"] = row.country.empty() ? Json::Value() : Json::Value(row.country);
    v["info"] = std::move(info);
    return v;
}

std::minstd_rand& rng()
{
    // Random engines must not be shared between threads without a lock; one per thread, seeded on
    // first use, needs none.
    thread_local std::minstd_rand engine{std::random_device{}()};
    return engine;
}

} // namespace

GameServer::GameServer(ServerOptions options) : m_options(std::move(options))
{
    // A period of zero or less is raised to 1, so the server starts with a positive event length.
    if (m_options.eventPeriod < 1)
        m_options.eventPeriod = 1;
}

int64_t GameServer::now() const
{
    // A clock given in the options replaces the system clock, and the periods, the result hold,
    // the stored times and "/time" all follow it. The request timing in the log does not.
    if (m_options.clock)
        return m_options.clock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool GameServer::open()
{
    // If the store does not open, no route is registered and the caller gets false.
    if (!m_store.open(m_options.dbPath, m_options.connections))
        return false;
    // The first start fixes when the first event began; later starts keep the same calendar.
    m_origin = m_store.metaIntOrInit("event_origin", now());
    routes();
    return true;
}

// Returns the port really bound, or -1 on failure. Port 0 lets the system pick a free one, and the
// caller learns its number from the result.
int GameServer::bind(const std::string& host, int port)
{
    if (port == 0)
        return m_http.bind_to_any_port(host.c_str());
    return m_http.bind_to_port(host.c_str(), port) ? port : -1;
}

bool GameServer::run()
{
    // Blocks until the server is stopped, so stop() has to come from outside this call, such as
    // another thread.
    return m_http.listen_after_bind();
}

void GameServer::stop()
{
    m_http.stop();
}

void GameServer::routes()
{
    // The 64 KiB above the replay limit leave room for the form's other parts. A run slightly over
    // its limit can therefore still arrive, and pvpRecord() answers it with 413.
    m_http.set_payload_max_length(m_options.maxReplayBytes + 64 * 1024);
    // Answers go out in two writes (head, body); without this each waits for a delayed ACK.
    m_http.set_tcp_nodelay(true);
    // A client that stalls gives its worker thread back after ten seconds.
    m_http.set_read_timeout(10, 0);
    m_http.set_write_timeout(10, 0);
    m_http.set_pre_routing_handler(
        [](const httplib::Request&, httplib::Response&)
        {
            t_requestStart = std::chrono::steady_clock::now();
            // Unhandled lets the request go on to its route; Handled would end it here.
            return httplib::Server::HandlerResponse::Unhandled;
        });
    // One line a request; the path only: queries and bodies carry the players' payloads.
    m_http.set_logger(
        [](const httplib::Request& req, const httplib::Response& res)
        {
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t_requestStart)
                    .count();
            eng::log("%s %s %d %.1fms", req.method.c_str(), req.path.c_str(), res.status, ms);
        });
    // An exception that leaves a handler becomes an empty 500, and none of its text reaches the
    // client.
    m_http.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr)
        {
            res.status = 500;
            res.set_content("", "text/plain");
        });
    // Turns a member function into the callable httplib expects. The inner lambda copies the
    // handler pointer, because serve's parameter is gone by the time a request comes.
    const auto serve = [this](Reply (GameServer::*handler)(const httplib::Request&))
    {
        return [this, handler](const httplib::Request& req, httplib::Response& res)
        {
            Reply reply = (this->*handler)(req);
            res.status = reply.status;
            res.set_content(reply.body, reply.contentType.c_str());
        };
    };
    m_http.Post("/events", serve(&GameServer::events));
    m_http.Post("/pvp", serve(&GameServer::pvpPost));
    m_http.Get("/pvp", serve(&GameServer::pvpDownload));
    m_http.Post("/checkName", serve(&GameServer::checkName));
    m_http.Post("/social", serve(&GameServer::social));
    m_http.Get("/time",
               [this](const httplib::Request&, httplib::Response& res)
               {
                   // The UTC day number, the second the next day begins and the current
                   // second: the day bonus keys its rows on the day, the jars check the clock.
                   const int64_t second = now();
                   // Second 1000000 falls in day 11, and day 12 begins at 12 * 86400, so the
                   // answer is "11,1036800,1000000". It goes out as plain text, not enciphered.
                   const int64_t day = second / kSecondsPerDay;
                   res.set_content(std::to_string(day) + "," + std::to_string((day + 1) * kSecondsPerDay) +
                                       "," + std::to_string(second),
                                   "text/plain");
               });
}

GameServer::Reply GameServer::answer(const Json::Value& value) const
{
    return {200, rc4HexEncode(m_options.payloadKey, writeJson(value))};
}

bool GameServer::decodeField(const std::string& hex, std::string& plain) const
{
    return rc4HexDecode(m_options.payloadKey, hex, plain);
}

bool GameServer::readRecord(const std::string& hex, Json::Value& record) const
{
    // The length is tested before any decoding: two hex digits make a byte, so 64 KiB allow 131072
    // digits. The last test makes sure of an object, since looking up a member by name in an array
    // or a number is an error in jsoncpp.
    std::string text;
    return hex.size() <= 2 * kMaxRecordBytes && decodeField(hex, text) && parseJson(text, record) &&
           record.isObject();
}

// Finds the record's player and ties the name to the sender's udid. status is set only on failure:
// 400 for a bad name or udid, 404 for a name not registered, 403 for another device. Success
// writes to the store through bindDevice(), so callers do their cheap checks of the record first.
std::optional<Player> GameServer::authenticate(const Json::Value& record, int& status)
{
    const std::string name = stringMember(record, "name");
    const std::string udid = stringMember(record, "udid");
    std::string country = stringMember(record, "country");
    if (!isValidPlayerName(name) || udid.empty() || !isCleanText(udid, 128))
    {
        status = 400;
        return std::nullopt;
    }
    std::optional<Player> player = m_store.findPlayer(name);
    if (!player)
    {
        status = 404;
        return std::nullopt;
    }
    // A player with no udid yet passes here, and bindDevice() below makes the claim. A different
    // udid already on the player is refused.
    if (!player->udid.empty() && player->udid != udid)
    {
        status = 403;
        return std::nullopt;
    }
    // The country is only for show, so a bad one is dropped and the request goes on.
    if (!isCleanText(country, 8))
        country.clear();
    if (!m_store.bindDevice(player->id, udid, country))
    {
        status = 403; // another device bound the name since it was looked up
        return std::nullopt;
    }
    // The player was read before the binding, so the copy is brought up to date for the caller.
    player->udid = udid;
    player->country = country;
    return player;
}

// ---- events ----

GameServer::Reply GameServer::events(const httplib::Request& req)
{
    // With "data" the request posts scores and then gets the table; without it, it only reads. An
    // unknown name still gets the timed event's table, with rank 0, but a 404 for head-to-head,
    // where the answer is built around the player's own rating.
    const std::string eventName = req.get_param_value("eventName");
    if (req.has_param("data"))
    {
        // Only the timed event takes a posted record; head-to-head records come with a run.
        Json::Value record;
        if (eventName != kTimedEvent || !readRecord(req.get_param_value("data"), record))
            return {400, ""};
        std::vector<MapScore> scores;
        // The entries are checked before authenticate(), so a malformed record binds no device and
        // stores no score.
        if (!readMapEntries(record, kEventMaps, scores))
            return {400, ""};
        int status = 0;
        const std::optional<Player> player = authenticate(record, status);
        if (!player)
            return {status, ""};
        // Taken once, so all scores of a record land in the same period even if the next one
        // begins during the loop.
        const int64_t period = periodAt(now());
        for (const MapScore& score : scores)
            m_store.keepBestScore(period, player->id, score);
        return timedEventAnswer(&*player);
    }
    std::string name;
    if (!req.has_param("name") || !decodeField(req.get_param_value("name"), name))
        return {400, ""};
    const std::optional<Player> player = m_store.findPlayer(name);
    if (eventName == kTimedEvent)
        return timedEventAnswer(player ? &*player : nullptr);
    if (eventName == kPvpEvent)
        return player ? pvpEventAnswer(*player) : Reply{404, ""};
    return {400, ""};
}

GameServer::Reply GameServer::timedEventAnswer(const Player* player)
{
    // One reading of the clock serves the period, the hold and the countdown, so they cannot
    // disagree at a period's edge.
    const int64_t t = now();
    int64_t period = periodAt(t);
    bool ended = false;
    if (player)
    {
        // A player who took part in an event that has since ended is shown its final result
        // (rank and reward) first; the hold lets an answer lost on the way come again.
        const std::optional<int64_t> last = m_store.lastPeriodOf(player->id);
        if (last && *last < period)
        {
            const std::optional<int64_t> shown = m_store.resultShownAt(*last, player->id);
            // An empty value means the result was not shown yet. Within kResultHold seconds of the
            // stored time the ended event is shown again; after that the player sees the current
            // one.
            if (!shown || t - *shown < kResultHold)
            {
                m_store.markResultShown(*last, player->id, t);
                period = *last;
                ended = true;
            }
        }
    }
    Json::Value v;
    v["eventKey"] = kTimedEvent;
    v["eventName"] = "Hill Sprint";
    v["eventPeriod"] = utcText(periodStart(period)) + " - " + utcText(periodStart(period + 1)) + " UTC";
    v["eventCountDown"] = static_cast<Json::Int64>(ended ? 0 : periodStart(period + 1) - t);
    v["finished"] = ended;
    int64_t total = 0;
    v["rank"] = player ? m_store.eventRank(period, player->id, total) : 0;
    // The writer orders members by name, so "records" comes last: the shared table is
    // appended to the player's own members as text.
    std::string text = writeJson(v);
    // Drops the closing brace so that another member can follow: {"rank":3} becomes
    // {"rank":3,"records":[...]}. The comma is right only because v already has members.
    text.pop_back();
    text += ",\"records\":";
    text += *eventRecordsJson(period);
    text += '}';
    return {200, rc4HexEncode(m_options.payloadKey, text)};
}

// Returns the ranking of a period as JSON text, cached for one period and one store generation at
// a time. The shared pointer keeps a caller's text alive while another thread replaces the entry.
// The table is built outside the lock, so a slow build holds nobody up, though two threads may
// build the same one.
std::shared_ptr<const std::string> GameServer::eventRecordsJson(int64_t period)
{
    // Read before the table: a write during the build leaves the entry behind at once.
    const uint64_t generation = m_store.eventGeneration();
    {
        std::lock_guard lock(m_records.mutex);
        if (m_records.json && m_records.period == period && m_records.generation == generation)
            return m_records.json;
    }
    Json::Value records(Json::arrayValue);
    for (const EventEntry& entry : m_store.eventTable(period, kRankingRows))
        records.append(rankRow(entry.row, infoJson(entry.maps)));
    auto json = std::make_shared<const std::string>(writeJson(records));
    std::lock_guard lock(m_records.mutex);
    // Within a period, an older table never replaces a newer one: a thread that began at
    // generation 5 and ends after another stored 6 leaves the cache alone. Its own caller still
    // gets the text it built.
    if (m_records.period != period || m_records.generation <= generation)
    {
        m_records.period = period;
        m_records.generation = generation;
        m_records.json = json;
    }
    return json;
}

GameServer::Reply GameServer::pvpEventAnswer(const Player& player)
{
    const int64_t t = now();
    Json::Value v;
    v["eventKey"] = kPvpEvent;
    v["eventName"] = "Head to Head";
    const int64_t period = periodAt(t);
    v["eventPeriod"] = utcText(periodStart(period)) + " - " + utcText(periodStart(period + 1)) + " UTC";
    v["eventCountDown"] = static_cast<Json::Int64>(periodStart(period + 1) - t);
    // Ratings and points carry on from one period to the next: nothing to settle.
    v["finished"] = false;
    // "rank" carries the rating here, not a place in the table. It comes from the Player passed
    // in, so pvpRecord() updates its copy before calling.
    v["rank"] = player.rating;
    Json::Value records(Json::arrayValue);
    for (const PvpEntry& entry : m_store.pvpRanking(kRankingRows))
    {
        Json::Value info;
        // Stored text that is not an array becomes an empty list, so one such row does not cost
        // the player the whole ranking.
        if (!parseJson(entry.info, info) || !info.isArray())
            info = Json::Value(Json::arrayValue);
        records.append(rankRow(entry.row, info));
    }
    v["records"] = records;
    return answer(v);
}

// ---- head-to-head ----

GameServer::Reply GameServer::pvpPost(const httplib::Request& req)
{
    // The type is read as a parameter, not as a multipart part, so an upload carries it in the
    // query, while the event name may come either way.
    const std::string type = req.get_param_value("type");
    if (formField(req, "eventName") != kPvpEvent)
        return {400, ""};
    if (type == "match")
        return match(req);
    if (type == "upload")
        return req.is_multipart_form_data() ? pvpRecord(req, true) : Reply{400, ""};
    // A race without a run takes the same path as an upload, but stores no replay and cannot count
    // as won.
    if (type == "unFinish")
        return pvpRecord(req, false);
    return {400, ""};
}

// Picks an opponent and one of the maps with a stored run, and notes the pair as the player's
// pending match, which pvpRecord() takes when the result arrives. With nobody to race,
// "matchedRank" is 0 and no match is noted.
GameServer::Reply GameServer::match(const httplib::Request& req)
{
    std::string name;
    if (!decodeField(req.get_param_value("name"), name))
        return {400, ""};
    const std::optional<Player> player = m_store.findPlayer(name);
    if (!player)
        return {404, ""};
    // The closest rating among the other players with a stored run: a window around the
    // player's rating that doubles until it holds someone, a random pick inside it.
    const std::vector<ServerStore::Candidate> candidates = m_store.matchCandidates(player->id);
    // Points into candidates, which must stay unchanged until the pick is made.
    std::vector<const ServerStore::Candidate*> inWindow;
    // For a rating of 1000 and others at 1120 and 1180, windows of 50 and 100 hold no one and 200
    // holds both, so either may be picked. Without the test for an empty candidate list the loop
    // would never end.
    for (int64_t window = kFirstWindow; inWindow.empty() && !candidates.empty(); window *= 2)
        for (const auto& c : candidates)
            if (std::llabs(static_cast<int64_t>(c.rating) - player->rating) <= window)
                inWindow.push_back(&c);
    Json::Value v;
    if (inWindow.empty())
    {
        v["matchedRank"] = 0;
        return answer(v);
    }
    // The distribution includes both its bounds, hence size() - 1. Each list must hold at least
    // one element, or the upper bound would wrap around.
    const auto& chosen = *inWindow[std::uniform_int_distribution<size_t>(0, inWindow.size() - 1)(rng())];
    const std::string& map =
        chosen.maps[std::uniform_int_distribution<size_t>(0, chosen.maps.size() - 1)(rng())];
    const std::optional<Player> opponent = m_store.findPlayerById(chosen.id);
    if (!opponent)
        return {500, ""};
    m_store.setPendingMatch(player->id, {opponent->id, map}, now());
    // Kept at 1 or more, because 0 tells the game that no opponent was found.
    v["matchedRank"] = std::max(1, opponent->rating);
    v["matchedMap"] = map;
    v["name"] = opponent->name;
    v["country"] = opponent->country;
    v["totalScore"] = opponent->points;
    Json::Value info;
    if (!parseJson(opponent->pvpInfo, info) || !info.isArray())
        info = Json::Value(Json::arrayValue);
    v["info"] = info;
    return answer(v);
}

GameServer::Reply GameServer::pvpDownload(const httplib::Request& req)
{
    std::string name;
    const std::string map = req.get_param_value("mapName");
    if (req.get_param_value("type") != "download" || req.get_param_value("eventName") != kPvpEvent ||
        !contains(kPvpMaps, map) || !decodeField(req.get_param_value("name"), name))
        return {400, ""};
    // An unknown player and a player without a run on this map get the same 404.
    const std::optional<Player> player = m_store.findPlayer(name);
    std::optional<std::string> run;
    if (player)
        run = m_store.loadReplay(player->id, map);
    if (!run)
        return {404, ""};
    // The run goes out as its stored bytes, without the cipher and hex used for the JSON answers.
    return {200, std::move(*run), "application/octet-stream"};
}

// Settles one race. The record and, for an upload, the run are checked in full before
// authenticate(); then the replay is stored, the pending match taken, and the new points and
// ratings are written.
GameServer::Reply GameServer::pvpRecord(const httplib::Request& req, bool withRun)
{
    Json::Value record;
    if (!readRecord(formField(req, "data"), record))
        return {400, ""};
    std::vector<MapScore> entries;
    const Json::Value& total = record["totalScore"];
    if (!readMapEntries(record, kPvpMaps, entries) || !total.isInt())
        return {400, ""};
    std::string runBytes;
    const std::string map = formField(req, "mapName");
    if (withRun)
    {
        if (!req.has_file("file"))
            return {400, ""};
        runBytes = req.get_file_value("file").content;
        if (runBytes.size() > m_options.maxReplayBytes)
            return {413, ""};
        // Only a run the game itself can read is stored, and only for the map it names.
        TURVELO::CTurveloRepObj run;
        std::string error;
        if (!contains(kPvpMaps, map) ||
            !run.parse(reinterpret_cast<const uint8_t*>(runBytes.data()), runBytes.size(), error) ||
            run.getMapKey() != map)
            return {400, ""};
    }
    int status = 0;
    std::optional<Player> player = authenticate(record, status);
    if (!player)
        return {status, ""};
    // Stored before the settlement, so a failed save leaves points and ratings as they were.
    if (withRun && !m_store.saveReplay(player->id, map, runBytes, now()))
        return {500, ""};

    // The points the game reports move only within what one match allows: a race costs the
    // loss in advance, and only a match the server handed out can bring a win.
    const std::optional<PendingMatch> pending = m_store.takePendingMatch(player->id);
    // With 100 points the result is held to 90..400 after a handed-out match and to 90..100
    // without one, so a reported 5000 becomes 400 or 100. The sums are 64-bit so that they cannot
    // overflow before the clamp.
    const int64_t low = static_cast<int64_t>(player->points) - kLossPoints;
    const int64_t high = static_cast<int64_t>(player->points) + (pending ? kMaxWin : 0);
    const int points = static_cast<int>(std::clamp<int64_t>(total.asInt(), low, high));
    int rating = player->rating;
    // Stays empty when there was no pending match or the opponent is no longer found; the player's
    // rating then goes to the store unchanged.
    std::optional<std::pair<int64_t, int>> opponentRating;
    if (pending)
    {
        const std::optional<Player> opponent = m_store.findPlayerById(pending->opponentId);
        if (opponent)
        {
            // The loss is charged in advance, so a total above low means part of it came back:
            // from 100 points, 90 is a loss and 91 a win.
            const double won = (withRun && points > low) ? 1.0 : 0.0;
            // The Elo formula. Equal ratings expect 0.5, so a win brings 16 and a loss costs 16.
            // Against an opponent 400 higher about 0.09 is expected, so a win brings 29 and a loss
            // costs 3. The opponent moves by the same amount the other way, and both ratings stop
            // at 1.
            const double expected = 1.0 / (1.0 + std::pow(10.0, (opponent->rating - rating) / 400.0));
            const int delta = static_cast<int>(std::lround(kRatingK * (won - expected)));
            rating = std::max(1, rating + delta);
            opponentRating = std::make_pair(opponent->id, std::max(1, opponent->rating - delta));
        }
    }
    if (!m_store.settlePvp(player->id, points, writeJson(infoJson(entries)), rating, opponentRating))
        return {500, ""};
    // The copy predates the settlement, and the answer below takes its rank from it.
    player->points = points;
    player->rating = rating;
    return pvpEventAnswer(*player);
}

// ---- names ----

GameServer::Reply GameServer::checkName(const httplib::Request& req)
{
    std::string name;
    if (!decodeField(req.get_param_value("name"), name) || !isValidPlayerName(name))
        return {400, ""};
    // The game gets a bare "1" or "0", not enciphered JSON. A store failure leaves the switch and
    // becomes a 500, so it cannot be taken for a name in use.
    switch (m_store.registerName(name, now()))
    {
    case NameResult::Registered:
        return {200, "1"};
    case NameResult::Taken:
        return {200, "0"};
    case NameResult::Failed:
        break;
    }
    return {500, ""};
}

// ---- social ----

GameServer::Reply GameServer::social(const httplib::Request& req)
{
    Json::Value record;
    if (!readRecord(req.get_param_value("data"), record))
        return {400, ""};
    const std::string type = req.get_param_value("type");
    static constexpr std::array<const char*, 5> kTypes = {"friends", "ask", "gift", "inbox", "consume"};
    // Checked before authenticate(), which may bind a device, so an unknown type changes nothing.
    if (!contains(kTypes, type))
        return {400, ""};
    int status = 0;
    const std::optional<Player> player = authenticate(record, status);
    if (!player)
        return {status, ""};
    Json::Value v;
    if (type == "friends")
    {
        // Set first so that an empty list goes out as [] and not as a missing member.
        v["friends"] = Json::Value(Json::arrayValue);
        for (const Player& p : m_store.otherPlayers(player->id, static_cast<int>(kMaxRecipients)))
        {
            Json::Value f;
            f["name"] = p.name;
            f["country"] = p.country;
            v["friends"].append(f);
        }
    }
    else if (type == "ask" || type == "gift")
    {
        const Json::Value& to = record["to"];
        if (!to.isArray() || to.size() > kMaxRecipients)
            return {400, ""};
        // Counts the requests the store accepted. Unknown names and the player's own are passed
        // over without an error, so the count may be below the number of names sent.
        int sent = 0;
        for (const Json::Value& name : to)
        {
            if (!name.isString())
                return {400, ""};
            const std::optional<Player> receiver = m_store.findPlayer(name.asString());
            if (receiver && receiver->id != player->id &&
                m_store.addSocialRequest(player->id, receiver->id,
                                         type == "ask" ? "ASK_ENERGY" : "SEND_ENERGY", now()))
                ++sent;
        }
        v["sent"] = sent;
    }
    else if (type == "inbox")
    {
        v["requests"] = Json::Value(Json::arrayValue);
        for (const SocialRequest& r : m_store.inbox(player->id, static_cast<int>(kMaxRecipients)))
        {
            Json::Value item;
            item["id"] = static_cast<Json::Int64>(r.id);
            item["kind"] = r.kind;
            item["from"] = r.from;
            v["requests"].append(item);
        }
    }
    else
    {
        // Only "consume" is left here. All ids are checked before the store is called, so one
        // malformed id means none are consumed.
        const Json::Value& ids = record["ids"];
        if (!ids.isArray() || ids.size() > kMaxRecipients)
            return {400, ""};
        std::vector<int64_t> list;
        for (const Json::Value& id : ids)
        {
            if (!id.isInt64())
                return {400, ""};
            list.push_back(id.asInt64());
        }
        v["consumed"] = m_store.consume(player->id, list);
    }
    return answer(v);
}

} // namespace server
