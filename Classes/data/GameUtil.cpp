/*
 * Turns logical data paths into bytes, text or lines, and supplies string, random-number, digest
 * and coin helpers used around that. A read goes through readDataFile, which hands enciphered
 * files to readEncryptedFile; there the path becomes a resource name, the bytes are fetched and
 * cipherData deciphers them in place. loadFile and readDataText only differ in how they package
 * those bytes. The random helpers share the process-wide lrand48 sequence, so each draw shifts the
 * results of later ones.
 */
#include "data/GameUtil.h"

#include "BuildSettings.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "data/Md5.h"
#include "data/Rc4.h"
#include "platform/FileUtils.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace
{

// The carriage return matters here: cutLines leaves it at the end of a line, and trimming a field
// with this set removes it.
constexpr const char* kBlanks = " \n\r\t";

// lrand48 yields 31 bits; this is exactly 2^-31 in float.
constexpr float kLrand48Scale = 4.656613e-10f;
// Multiplying by an exact power of two only changes the exponent, so the one rounding step in
// drawUnit is the conversion to float.
static_assert(kLrand48Scale == 0x1p-31f);

/// A uniform draw in [0, 1). The float conversion rounds the top 64 values of lrand48 up
/// to 2^31, which would make the draw exactly 1 and let a result reach its upper bound.
float drawUnit()
{
    const float r = float(lrand48()) * kLrand48Scale;
    // The substitute is the largest float below 1, which keeps the half-open range that both
    // randomNumber overloads build on.
    return r < 1.0f ? r : std::nextafter(1.0f, 0.0f);
}

} // namespace

// ---- data files ----

std::string GameUtil::dataBaseName(const std::string& logicalPath)
{
    const size_t slash = logicalPath.rfind('/');
    std::string name = slash == std::string::npos ? logicalPath : logicalPath.substr(slash + 1);
    // The dot is searched for after the directories are cut off, so a dot in a folder name does no
    // harm: "a.b/c" gives "c".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
    {
        name.erase(dot);
    }
    return name;
}

std::string GameUtil::encryptedResourceName(const std::string& logicalPath)
{
    const std::string base = dataBaseName(logicalPath);
    if (base.empty())
    {
        // "decode/.tea" would be one file shared by every such path.
        eng::log("GameUtil: the data path \"%s\" has no base name", logicalPath.c_str());
        return std::string();
    }
    return "decode/" + base + ".tea";
}

std::string_view GameUtil::dataKey()
{
    return BuildSettings::kDataKey;
}

// RC4 XORs the bytes with a key stream, so the same call enciphers and deciphers. The state is
// rebuilt on every call, which means a buffer must be passed whole: a second call for its later
// part would restart the stream and garble it.
void GameUtil::cipherData(uint8_t* bytes, size_t length, std::string_view key)
{
    rc4_state state;
    rc4_init(&state, reinterpret_cast<const uint8_t*>(key.data()), key.size());
    rc4_crypt(&state, bytes, bytes, length);
}

std::vector<uint8_t> GameUtil::readEncryptedFile(const std::string& logicalPath)
{
    const std::string resource = encryptedResourceName(logicalPath);
    if (resource.empty())
    {
        return {};
    }
    std::vector<uint8_t> bytes = eng::FileUtils::getInstance()->getFileData(resource, "rb");
    // Works inside the vector just read, so no second buffer is needed; a file that gave no bytes
    // passes length 0 and stays empty.
    cipherData(bytes.data(), bytes.size());
    return bytes;
}

std::vector<uint8_t> GameUtil::readDataFile(const std::string& logicalPath, bool encrypted)
{
    if (encrypted)
    {
        return readEncryptedFile(logicalPath);
    }
    return eng::FileUtils::getInstance()->getFileData(logicalPath, "rb");
}

std::string GameUtil::readDataText(const std::string& logicalPath, bool encrypted)
{
    const std::vector<uint8_t> bytes = readDataFile(logicalPath, encrypted);
    // Built from the byte range and not from a C string, so zero bytes in the file do not cut the
    // text short.
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> GameUtil::cutLines(std::string_view text)
{
    std::vector<std::string> lines;
    // Each round copies one line out and moves the view past its feed. "a\n\nb\n" gives "a", ""
    // and "b": inner empty lines are kept, and the view is empty after the last feed.
    while (!text.empty())
    {
        const size_t feed = text.find('\n');
        if (feed == std::string_view::npos)
        {
            lines.emplace_back(text);
            break;
        }
        lines.emplace_back(text.substr(0, feed));
        text.remove_prefix(feed + 1);
    }
    return lines;
}

std::vector<std::string> GameUtil::loadFile(const std::string& logicalPath, bool encrypted)
{
    const std::vector<uint8_t> bytes = readDataFile(logicalPath, encrypted);
    // The view points into the local byte vector; this is sound because cutLines returns copies.
    return cutLines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// ---- strings ----

void GameUtil::split(const std::string& text, char separator, std::vector<std::string>& fields)
{
    size_t start = 0;
    // "a,,b," with a comma yields "a", "", "b" and, from the push after the loop, "". The fields
    // are appended, so a caller reusing a vector must clear it first.
    for (size_t found = text.find(separator); found != std::string::npos; found = text.find(separator, start))
    {
        fields.push_back(text.substr(start, found - start));
        start = found + 1;
    }
    fields.push_back(text.substr(start));
}

std::vector<std::string> GameUtil::split(const std::string& text, char separator)
{
    std::vector<std::string> fields;
    split(text, separator, fields);
    return fields;
}

std::string GameUtil::lTrim(const std::string& text)
{
    const size_t first = text.find_first_not_of(kBlanks);
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string GameUtil::rTrim(const std::string& text)
{
    const size_t last = text.find_last_not_of(kBlanks);
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string GameUtil::trim(const std::string& text)
{
    return lTrim(rTrim(text));
}

std::optional<int> GameUtil::readWholeNumber(std::string_view text)
{
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
    {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end check rejects "12a", and
    // the error check rejects values outside int. It takes no leading plus sign either: "+5" gives
    // none.
    if (error != std::errc() || end != text.data() + text.size())
    {
        return std::nullopt;
    }
    return value;
}

// ---- time, chance, digests, coins ----

int32_t GameUtil::getNowSec()
{
    return static_cast<int32_t>(eng::Clock::nowSeconds());
}

float GameUtil::randomNumber(float a, float b)
{
    if (a == b)
    {
        return a;
    }
    const float lo = a < b ? a : b;
    const float hi = a < b ? b : a;
    return lo + drawUnit() * (hi - lo);
}

int GameUtil::randomNumber(int a, int b)
{
    if (a == b)
    {
        return a;
    }
    // With bounds 5 and 2, lo is 2 and the span 3; a draw of 0.5 gives 3.5, cut to 3.
    const int lo = a < b ? a : b;
    const int hi = a < b ? b : a;
    // The span in 64 bits: hi - lo overflows int for bounds of opposite sign far apart.
    const float span = static_cast<float>(int64_t(hi) - int64_t(lo));
    return static_cast<int>(drawUnit() * span + static_cast<float>(lo));
}

std::string GameUtil::fileMD5Hash(const std::string& path)
{
    const std::vector<uint8_t> bytes = eng::FileUtils::getInstance()->getFileData(path, "rb");
    // A file that exists but is empty also ends here, so "" does not tell the two cases apart.
    if (bytes.empty())
    {
        return "";
    }
    const std::string digest = md5Hex(bytes.data(), bytes.size());
    eng::log("%s 's hash is %s", path.c_str(), digest.c_str());
    return digest;
}

// Walks the values 1, 5, 10, 20 in a cycle, each time taking a share of the coins that still fit.
// For 30 the divisor is 2: 15 ones leave 15, 2 fives leave 5, ten does not fit, so the walk
// restarts at one with 3 ones, then 1 and 1. That makes 22 coins.
int GameUtil::getCoinNum(int total, std::vector<int>& coins)
{
    static constexpr int kValues[] = {1, 5, 10, 20};
    coins.clear();
    if (total < 0)
    {
        // Nothing to split; the walk below would never reach zero.
        eng::log("getCoinNum: negative total %d", total);
        return 0;
    }
    // Small amounts come in few large cuts, large amounts are spread over more rounds.
    const int divisor = total <= 49 ? 2 : total <= 99 ? 4 : total <= 149 ? 8 : 16;
    int remaining = total;
    size_t index = 0;
    for (;;)
    {
        const int value = kValues[index];
        const int fit = remaining / value;
        // A value too large for the rest sends the walk back to 1. When even 1 does not fit, the
        // rest is zero and the split is complete.
        if (fit == 0)
        {
            if (value == 1)
            {
                break;
            }
            index = 0;
            continue;
        }
        // Rounding up makes the count at least 1 whenever a coin fits, so every such round shrinks
        // the rest and the loop ends. The count never exceeds fit, so the rest cannot go below
        // zero.
        const int count = fit / divisor + (fit % divisor != 0 ? 1 : 0); // rounded up
        coins.insert(coins.end(), size_t(count), value);
        remaining -= count * value;
        index = (index + 1) % std::size(kValues);
    }
    return static_cast<int>(coins.size());
}
