#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Color.h"

namespace eng
{
class Node;
class NodeLoader;
class NodeLoaderLibrary;
class Scene;
class ScenePiece;
class SceneReader;
}
struct PVPEventMatchInfo;
struct TopEventDB;
struct UserEventInfo;
struct userRankInfo;

/// The game's toolbox: data-file access and small shared helpers. Plain static functions;
/// the class holds no state.
///
/// Data files are named by a logical path ("car_json/CarData.csv"). Enciphered ones are
/// stored as "decode/" + base name + ".tea" under the data key of the build; plain ones
/// under the logical path itself.
class GameUtil
{
public:
    // ---- data files ----

    /// The file's lines, cut at line feeds (a carriage return before one stays in its line;
    /// a final line feed adds no empty line). Empty when the file is missing or empty.
    static std::vector<std::string> loadFile(const std::string& logicalPath, bool encrypted);

    /// The whole deciphered file, as many bytes as it holds; empty when it is missing or the
    /// path has no base name.
    static std::vector<uint8_t> readEncryptedFile(const std::string& logicalPath);
    /// `readEncryptedFile`, or the plain file under the logical path as given.
    static std::vector<uint8_t> readDataFile(const std::string& logicalPath, bool encrypted);
    /// `readDataFile` taken as text.
    static std::string readDataText(const std::string& logicalPath, bool encrypted);

    /// "decode/" + base name + ".tea": the base name is the part after the last "/", cut
    /// before its last "." (kept whole without one). "a/b/c.d.csv" -> "decode/c.d.tea".
    /// A path whose base name is empty ("dir/", ".csv", "") names no file: "" with a log line.
    static std::string encryptedResourceName(const std::string& logicalPath);
    /// The base name of the rule above ("a/b/c.d.csv" -> "c.d").
    static std::string dataBaseName(const std::string& logicalPath);

    /// Enciphers or deciphers `length` bytes in place with a fresh RC4 stream under `key`
    /// (by default the data key of the build).
    static void cipherData(uint8_t* bytes, size_t length, std::string_view key = dataKey());
    static std::string_view dataKey();

    /// Cuts a text at line feeds, as `loadFile` does.
    static std::vector<std::string> cutLines(std::string_view text);

    // ---- strings ----

    /// Appends the fields of `text` between the separators to `fields`; an empty text
    /// gives one empty field, a trailing separator a final empty field.
    static void split(const std::string& text, char separator, std::vector<std::string>& fields);
    static std::vector<std::string> split(const std::string& text, char separator);

    /// Strip blanks (space, line feed, carriage return, tab) from both ends, the start or the end.
    static std::string trim(const std::string& text);
    static std::string lTrim(const std::string& text);
    static std::string rTrim(const std::string& text);
    /// A decimal whole number in int range, blanks around it allowed; none for anything else
    /// (where atoi would read rubbish as 0: for answers of a server, which are outside input).
    static std::optional<int> readWholeNumber(std::string_view text);

    // ---- time, chance, digests, coins ----

    /// Whole seconds since 1970-01-01 00:00 UTC, from eng::Clock.
    static int32_t getNowSec();

    /// lo + r * (hi - lo) for a uniform draw r in [0, 1) from the process-wide lrand48
    /// generator, the bounds given in either order; `a` itself, without drawing, when they
    /// are equal. Float rounding of the sum can give hi itself for the very largest draws.
    static float randomNumber(float a, float b);
    /// r * (hi - lo) + lo truncated toward zero: within [lo, hi - 1] for non-negative bounds
    /// (lo > 0 can round up to hi for the very largest draws); `a` itself, without drawing,
    /// when the bounds are equal.
    static int randomNumber(int a, int b);

    /// The MD5 digest of the file at `path` as 32 lowercase hexadecimal digits, or "" when
    /// nothing could be read. Logs the digest.
    static std::string fileMD5Hash(const std::string& path);

    /// Splits a coin amount into coin pieces of 1, 5, 10 and 20 (`coins` is replaced, its
    /// values add up to `total`); returns their number. A negative total gives no coins.
    static int getCoinNum(int total, std::vector<int>& coins);

    // ---- scene files and looks (implemented in GameUtilScene.cpp) ----

    /// Registers `loader` under `className` (in a new default loader library when `library`
    /// is null), reads `fileName` at the visible size, places the root at the visible origin
    /// and returns it (autoreleased), or null when the file cannot be read.
    static eng::Node* ccbNodeInVisible(const std::string& className, eng::NodeLoader* loader,
                                       const std::string& fileName, eng::NodeLoaderLibrary* library);
    /// A tree made from `piece` (a file read once) at the visible size, placed as
    /// `ccbNodeInVisible` places it; null when the piece makes nothing.
    static eng::Node* madeInVisible(eng::ScenePiece& piece);
    /// Reads `fileName` with `reader` at the visible size, places the root at the visible
    /// origin and returns a new scene holding it (null when the file cannot be read).
    static eng::Scene* ccbSceneInVisible(const std::string& fileName, eng::SceneReader* reader);

    /// Every text label below `node` whose trimmed text has a translation shows it, at 0.8
    /// times its font size, in `fontName` ("" is the default font). Other labels keep text,
    /// size and font. Running it again scales nothing twice: a translated label is looked up
    /// by the key it showed before (until the screen sets another text) and scaled from the
    /// size it had before (until the screen sets another size).
    static void localization(eng::Node* node, const std::string& fontName);
    /// Sets the opacity (0 to 255) of `node` and every node below it.
    static void setOpacity(eng::Node* node, uint8_t opacity);
    /// Sets the colour of `node` and every node below it.
    static void setColor(eng::Node* node, const eng::Color3B& color);

    // ---- server payloads and answers (implemented in net/EventJson.cpp) ----

    /// `payload` enciphered with a fresh RC4 stream under `key`, as two lowercase hexadecimal
    /// digits per byte. Both are taken up to a first zero byte; "" for an empty payload.
    static std::string rc4Hex(std::string_view key, std::string_view payload);
    /// An answer body deciphered under `key` (by default the build's payload key): pairs of
    /// hexadecimal digits of either case, a last odd character ignored, any other character
    /// read as digit 0.
    static std::string decodeAnswer(std::string_view body, std::string_view key = payloadKey());
    /// True when `body` holds hexadecimal digits only (a body that is not an answer).
    static bool isHexText(std::string_view body);
    /// The value of one hexadecimal digit of either case, or -1 for any other character.
    static int hexDigit(char c);
    static std::string_view payloadKey();
    /// `text` for a URL or form field: letters, digits and "-._~" as they are, every other
    /// byte as "%XX".
    static std::string urlEncode(std::string_view text);

    /// The event answer `answer` (JSON text) read member by member.
    static TopEventDB getTopEventDB(const std::string& answer);
    /// The rows of a "{ \"records\" : [..] }" text, in answer order; rows without "info"
    /// (or with a null one) and rows that are not objects are left out.
    static std::vector<userRankInfo> getTopEventInfo(const std::string& records);
    /// The per-map entries of a text holding an "info" array, by map key; of two entries of
    /// one map the first is kept. Entries without a map key or with one that is not UTF-8
    /// are left out, as are car keys that are no UTF-8 text (JSON texts must be, so that a
    /// key written out again reads back the same).
    static std::map<std::string, UserEventInfo> getUserEventInfo(const std::string& text);
    /// The player's own event record: the entries, the registered name, the device id and
    /// country, and the stored total of the timed event.
    static std::string getUserEventStr(const std::vector<UserEventInfo>& entries);
    /// The same with the total given.
    static std::string getUserEventStr(const std::vector<UserEventInfo>& entries, int totalScore);

    // ---- head-to-head (implemented in net/PVPEventMatchInfo.cpp) ----

    /// The match answer `answer` (JSON text) read member by member, as the event answer is
    /// (in net/EventJson.cpp); "info" written back and wrapped as "{ \"info\" : " + value + "}".
    static PVPEventMatchInfo getMatchResult(const std::string& answer);

    /// The points at stake in `matchInfo`'s match for the player, rated by the stored "pvp2"
    /// event record: `win` if the player wins, `lose` (negative) if not.
    static void getPVPEventResultScore(const PVPEventMatchInfo& matchInfo, float& win, float& lose);
};
