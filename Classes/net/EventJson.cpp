/*
 * Turns the game server's enciphered answers into records and the player's own results into the
 * JSON that is posted. An incoming body goes through isHexText, then decodeAnswer, then one of the
 * JSON readers; an outgoing text is enciphered by rc4Hex and made fit for a form body by
 * urlEncode. Lists such as the ranking stay JSON text inside the records, wrapped in a small
 * object, and are parsed only when getTopEventInfo or getUserEventInfo is called on them. The
 * readers report no errors: unusable input yields a default record or an empty list. No state is
 * kept between calls, though getUserEventStr reads the save and the device.
 */
#include "BuildSettings.h"
#include "app/PlatFormUtil.h"
#include "base/Utf8.h"
#include "data/GameUtil.h"
#include "data/Rc4.h"
#include "net/EventInfo.h"
#include "net/PVPEventMatchInfo.h"
#include "save/DBHandler.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

namespace
{
/// Answers nest two or three levels; a deeper one is not an answer.
constexpr int kMaxJsonDepth = 32;

// With no zero byte, find gives npos and the min falls back to the full size; "ab\0c" becomes
// "ab".
std::string_view upToZero(std::string_view text)
{
    return text.substr(0, std::min(text.find('\0'), text.size()));
}

// False when the text does not parse. Callers give up at once then, without looking at `root`.
bool parseJson(const std::string& text, Json::Value& root)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["stackLimit"] = kMaxJsonDepth;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // jsoncpp reports a nesting past the limit by throwing; an answer is outside input.
    try
    {
        return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    }
    catch (const Json::Exception&)
    {
        root = Json::Value();
        return false;
    }
}

// The empty indentation puts everything on one line.
std::string writeJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

/// The member `key` of `object`; null when `object` is no object or lacks it (indexing a
/// value of another type would throw).
const Json::Value& member(const Json::Value& object, const char* key)
{
    // Static because the function returns a reference, which must outlive the call.
    static const Json::Value s_null;
    if (!object.isObject())
        return s_null;
    const Json::Value* found = object.find(key, key + std::char_traits<char>::length(key));
    return found ? *found : s_null;
}

/// Texts as they are, numbers and booleans as jsoncpp writes them; anything else "".
std::string readText(const Json::Value& value)
{
    // The type test comes first because asString throws on arrays and objects.
    if (value.isString() || value.isNumeric() || value.isBool())
        return value.asString();
    return "";
}

/// Whole numbers, saturated at the ends of int; reals truncated and saturated; anything
/// else (texts included) 0.
int readInt(const Json::Value& value)
{
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    if (value.isInt())
        return value.asInt();
    // Values within int have already returned, so the sign alone tells which end was passed:
    // 3000000000 gives kMax, -3000000000 gives kMin.
    if (value.isInt64())
        return value.asInt64() < 0 ? kMin : kMax;
    if (value.isUInt64())
        return kMax;
    if (value.isDouble())
    {
        const double real = value.asDouble();
        if (std::isnan(real))
            return 0;
        // The bounds are compared before the cast, since casting a double outside int's range is
        // undefined. 2.9 gives 2, -2.9 gives -2, 1e20 gives kMax.
        return real <= kMin ? kMin : real >= kMax ? kMax : static_cast<int>(real);
    }
    return 0;
}

// Gives the list readers the object they expect. An absent member is written as null, which they
// read as an empty list.
std::string wrapped(const char* key, const Json::Value& value)
{
    return std::string("{ \"") + key + "\" : " + writeJson(value) + "}";
}

// Takes a number or a text, because getUserEventStr writes the time as text: "83.46" reads as
// 83.46. A text that doesn't start with a number gives 0, as do "nan" and "1e99", which is
// infinite as a float.
float readPlayTime(const Json::Value& value)
{
    if (value.isNumeric())
        return value.asFloat();
    const std::string text = readText(value);
    const float seconds = std::strtof(text.c_str(), nullptr);
    return std::isfinite(seconds) ? seconds : 0.0f;
}
} // namespace

std::string_view GameUtil::payloadKey()
{
    return BuildSettings::kPayloadKey;
}

// Key and payload both end at their first zero byte. The result has two lower-case digits for each
// payload byte, and an empty payload gives an empty text.
std::string GameUtil::rc4Hex(std::string_view key, std::string_view payload)
{
    key = upToZero(key);
    payload = upToZero(payload);
    rc4_state state;
    rc4_init(&state, reinterpret_cast<const uint8_t*>(key.data()), key.size());
    std::string bytes(payload);
    rc4_crypt(&state, reinterpret_cast<const uint8_t*>(bytes.data()),
              reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * bytes.size());
    for (const char c : bytes)
    {
        // Plain char may be signed; without the cast, a byte from 0x80 up would give a negative
        // index into kDigits.
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

// RC4 is its own inverse, so the same routine deciphers. The key is used at its full length here,
// zero bytes included, and an odd last digit is ignored: five characters give two bytes.
std::string GameUtil::decodeAnswer(std::string_view body, std::string_view key)
{
    std::string bytes(body.size() / 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // A character that is no digit counts as 0, so "4g" becomes 0x40. Callers that must refuse
        // such text ask isHexText first.
        const int high = std::max(hexDigit(body[2 * i]), 0);
        const int low = std::max(hexDigit(body[2 * i + 1]), 0);
        bytes[i] = static_cast<char>(16 * high + low);
    }
    rc4_state state;
    rc4_init(&state, reinterpret_cast<const uint8_t*>(key.data()), key.size());
    rc4_crypt(&state, reinterpret_cast<const uint8_t*>(bytes.data()),
              reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    return bytes;
}

int GameUtil::hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// True for an empty body and for an odd length too; NetEvent tests for the empty body itself.
bool GameUtil::isHexText(std::string_view body)
{
    for (const char c : body)
    {
        if (hexDigit(c) < 0)
            return false;
    }
    return true;
}

std::string GameUtil::urlEncode(std::string_view text)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text)
    {
        // isalnum is undefined for negative values, hence the unsigned byte. Text is encoded byte
        // by byte: a space becomes %20, and a two-byte UTF-8 letter becomes two escapes.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~')
        {
            encoded += c;
            continue;
        }
        encoded += '%';
        encoded += kDigits[byte >> 4];
        encoded += kDigits[byte & 15];
    }
    return encoded;
}

TopEventDB GameUtil::getTopEventDB(const std::string& answer)
{
    TopEventDB top;
    Json::Value root;
    // On this path eventKey stays empty, which is how NetEvent::storeRecord recognises a broken
    // answer and refuses it.
    if (answer.empty() || !parseJson(answer, root) || !root.isObject())
        return top;
    top.eventKey = readText(member(root, "eventKey"));
    top.eventName = readText(member(root, "eventName"));
    top.rank = readInt(member(root, "rank"));
    top.eventPeriod = readText(member(root, "eventPeriod"));
    top.eventCountDown = readInt(member(root, "eventCountDown"));
    const Json::Value& finished = member(root, "finished");
    // Accepts the boolean or exactly the text "true"; a number such as 1 counts as false.
    top.finished =
        finished.isBool() ? finished.asBool() : finished.isString() && finished.asString() == "true";
    top.records = wrapped("records", member(root, "records"));
    return top;
}

PVPEventMatchInfo GameUtil::getMatchResult(const std::string& answer)
{
    PVPEventMatchInfo match;
    Json::Value root;
    if (answer.empty() || !parseJson(answer, root) || !root.isObject())
        return match;
    match.matchedRank = readInt(member(root, "matchedRank"));
    match.matchedMap = readText(member(root, "matchedMap"));
    match.name = readText(member(root, "name"));
    match.country = readText(member(root, "country"));
    match.totalScore = readInt(member(root, "totalScore"));
    match.info = wrapped("info", member(root, "info"));
    return match;
}

// Takes the text that getTopEventDB put into `records` and keeps the server's order of rows.
std::vector<userRankInfo> GameUtil::getTopEventInfo(const std::string& records)
{
    std::vector<userRankInfo> rows;
    Json::Value root;
    if (!parseJson(records, root))
        return rows;
    const Json::Value& list = member(root, "records");
    if (!list.isArray())
        return rows;
    for (const Json::Value& entry : list)
    {
        // An entry that is no object also yields null here, so it is skipped like a row without
        // results.
        const Json::Value& info = member(entry, "info");
        if (info.isNull())
            continue;
        userRankInfo row;
        row.name = readText(member(entry, "name"));
        row.totalScore = readInt(member(entry, "totalScore"));
        row.country = readText(member(entry, "country"));
        row.info = wrapped("info", info);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Reads back what getUserEventStr writes, as well as the `info` texts of ranking rows and match
// answers. Keyed by map, so recordRaceResult can look up the best result to beat.
std::map<std::string, UserEventInfo> GameUtil::getUserEventInfo(const std::string& text)
{
    std::map<std::string, UserEventInfo> entries;
    Json::Value root;
    if (text.empty() || !parseJson(text, root))
        return entries;
    const Json::Value& list = member(root, "info");
    if (!list.isArray())
        return entries;
    for (const Json::Value& item : list)
    {
        UserEventInfo entry;
        entry.mapKey = readText(member(item, "mapKey"));
        // A key that is no UTF-8 text names no map, and would not survive being written out
        // again as JSON.
        if (entry.mapKey.empty() || !eng::isValidUtf8(entry.mapKey))
            continue;
        entry.bestScore = readInt(member(item, "bestScore"));
        entry.playTime = readPlayTime(member(item, "playTime"));
        const Json::Value& cars = member(item, "carKey");
        if (cars.isArray())
        {
            for (const Json::Value& car : cars)
            {
                if (car.isString() && eng::isValidUtf8(car.asString()))
                    entry.carKeys.push_back(car.asString());
            }
        }
        // emplace keeps the first entry when a map occurs twice. The key is copied before the
        // entry is moved from, as a pair builds its first member first.
        entries.emplace(entry.mapKey, std::move(entry));
    }
    return entries;
}

// Uses the total in the save. recordRaceResult passes its own total instead, because the save
// still holds the old one at that point.
std::string GameUtil::getUserEventStr(const std::vector<UserEventInfo>& entries)
{
    return getUserEventStr(entries, DBHandler::getInstance()->getEventInfo(kTimedEventKey).bestScore);
}

std::string GameUtil::getUserEventStr(const std::vector<UserEventInfo>& entries, int totalScore)
{
    Json::Value root(Json::objectValue);
    // A reference into `root`, so the rows appended below land in the document itself.
    Json::Value& info = root["info"] = Json::Value(Json::arrayValue);
    for (const UserEventInfo& entry : entries)
    {
        Json::Value item(Json::objectValue);
        item["mapKey"] = entry.mapKey;
        item["bestScore"] = entry.bestScore;
        char seconds[64];
        // Two decimals, as in 83.456 to "83.46". Even the largest float needs only 42 characters
        // this way, so the buffer suffices.
        std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(entry.playTime));
        item["playTime"] = seconds;
        Json::Value& cars = item["carKey"] = Json::Value(Json::arrayValue);
        for (const std::string& car : entry.carKeys)
            cars.append(car);
        // append copies the item, so its car list has to be filled before this.
        info.append(item);
    }
    root["name"] = DBHandler::getInstance()->getUserName();
    root["udid"] = PlatFormUtil::getOpenUDID();
    root["country"] = PlatFormUtil::getCountry();
    // Written as given, not summed from the entries; for a new period NetEvent passes no entries
    // and 0.
    root["totalScore"] = totalScore;
    return writeJson(root);
}
