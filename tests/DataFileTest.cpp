/*
 * Checks the helpers that turn stored files into usable data: resource naming, deciphering, line
 * cutting, number parsing, string cutting, random draws, coin splitting and the two digest and
 * cipher routines. Cases that touch files write them plain or enciphered into a temporary folder,
 * read them back through GameUtil and inspect both the result and the captured log. The others
 * call pure functions, largely over tables of inputs and expected outputs. Random and clock cases
 * alter state shared by the whole process, so each sets the state it depends on. The final group
 * is compiled only with SB_PACKDATA and runs that program through the shell, then reads its files
 * as the game would.
 */
#include "data/GameUtil.h"
#include "data/Md5.h"
#include "data/Rc4.h"
#include "data/SectionedTable.h"

#include "base/Clock.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string hexOf(const std::vector<uint8_t>& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : bytes)
    {
        // High half first and in lower case, to match the expected strings: 0xb2 becomes "b2".
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

using testsupport::readText;
using testsupport::writeFile;

} // namespace

/// A fresh temporary folder as the only search path, and the log lines of each test.
class DataFileTest : public testsupport::TempSearchPathTest
{
};

// ---- file-name rule ----

TEST(DataFileName, EncipheredResourceNameKeepsOnlyTheBaseName)
{
    // The folder goes first, then the last extension: "a/b/c.d.csv" becomes "c.d.csv", then "c.d".
    // As the folder is lost, two sources with one base name in different folders share a resource,
    // so base names must be unique among enciphered files.
    const std::map<std::string, std::string> cases = {
        {"a/b/c.d.csv", "decode/c.d.tea"},
        {"noext", "decode/noext.tea"},
        {"dir/name", "decode/name.tea"},
        {"car_json/CarData.csv", "decode/CarData.tea"},
        {"terrain.csv", "decode/terrain.tea"},
        {"gameLevel/challengeMode_svg/1.svg", "decode/1.tea"},
        // A dot in a folder name is not an extension.
        {"v1.2/noext", "decode/noext.tea"},
        // No base name, no file: "decode/.tea" would be shared by all of these.
        {"", ""},
        {"gameLevel/challengeMode_svg/", ""},
        {".csv", ""},
        {"car_json/.json", ""},
    };
    for (const auto& [logical, resource] : cases)
    {
        EXPECT_EQ(GameUtil::encryptedResourceName(logical), resource) << logical;
    }
}

// ---- reading and line cutting ----

TEST_F(DataFileTest, LoadFileCutsLinesTheSameWayInBothModes)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> lines;
    };
    // Only the line feed cuts, so a carriage return stays at the end of its line. A final feed
    // closes the last line without adding an empty one: "\n" is one empty line, while an empty
    // file has none.
    const Case cases[] = {
        {"x,1\ny,2\n", {"x,1", "y,2"}},
        {"x,1\r\ny,2\r\n", {"x,1\r", "y,2\r"}},
        {"\n\nz", {"", "", "z"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"no final feed", {"no final feed"}},
        {"\n", {""}},
        {"", {}},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        // The running number gives each case its own base name, and with it its own enciphered
        // file, so that no case can read what an earlier one left.
        const std::string logical = "tables/case" + std::to_string(index++) + ".csv";
        writeEnciphered(logical, c.text);
        writeFile(m_dir / logical, c.text);
        EXPECT_EQ(GameUtil::loadFile(logical, true), c.lines) << "enciphered: " << c.text;
        EXPECT_EQ(GameUtil::loadFile(logical, false), c.lines) << "plain: " << c.text;
    }
}

TEST_F(DataFileTest, EncryptedReadGivesBackEveryByteOfABinaryFile)
{
    // All 256 byte values, three times over, make 768 bytes. They include zero bytes and both
    // line-end characters, which a reader that handled the content as C text would cut short or
    // change.
    std::string plain;
    for (int round = 0; round < 3; ++round)
    {
        for (int b = 0; b < 256; ++b)
        {
            plain += char(b);
        }
    }
    writeEnciphered("gameLevel/challengeMode_svg/level.svg", plain);

    const std::vector<uint8_t> stored = bytesOf(readText(m_dir / "decode/level.tea"));
    EXPECT_NE(stored, bytesOf(plain)) << "the stored file should be enciphered";
    // The folder of the logical path plays no role.
    EXPECT_EQ(GameUtil::readEncryptedFile("other/folder/level.xml"), bytesOf(plain));
    // The text form has to return the same bytes, embedded zeros included, and a path without a
    // folder finds the same file.
    EXPECT_EQ(GameUtil::readDataText("level.svg", true), plain);
}

TEST_F(DataFileTest, FileOfAnotherKeyReadsAsGarbage)
{
    const std::string plain = "#CARINFO\ntruck,1,2,3\n";
    // The third argument replaces the game's key for this one file, while the reads below still
    // use the game's own.
    writeEnciphered("car_json/CarData.csv", plain, "another key of 20 ch");

    const std::vector<uint8_t> read = GameUtil::readEncryptedFile("car_json/CarData.csv");
    // A wrong key isn't reported as a read error: the cipher keeps the length, so the caller gets
    // the right number of wrong bytes. Code that parses the result must cope with lines of
    // nonsense.
    EXPECT_EQ(read.size(), plain.size());
    EXPECT_NE(read, bytesOf(plain));
    for (const std::string& line : GameUtil::loadFile("car_json/CarData.csv", true))
    {
        EXPECT_EQ(line.find("#CARINFO"), std::string::npos);
        EXPECT_EQ(line.find("truck"), std::string::npos);
    }
}

TEST_F(DataFileTest, MissingFileGivesNothingAndALogLine)
{
    EXPECT_TRUE(GameUtil::loadFile("gameLevel/absent.csv", true).empty());
    // The log names the resource that was looked for, not the logical path that was asked for.
    EXPECT_TRUE(m_log.saw("decode/absent.tea"));
    EXPECT_TRUE(GameUtil::readEncryptedFile("absent.json").empty());

    // Cleared so that the next check can only be met by the plain read, which logs the logical
    // path unchanged.
    m_log.clear();
    EXPECT_TRUE(GameUtil::loadFile("lang/absent", false).empty());
    EXPECT_TRUE(m_log.saw("lang/absent"));
}

TEST_F(DataFileTest, APathWithoutABaseNameReadsNothingEvenWhenDecodeTeaExists)
{
    // Plants a readable file at the very name an empty base name would lead to. The empty result
    // below then shows that the path itself is refused, not just that no file was found.
    writeFile(m_dir / "decode/.tea", "<svg/>");
    for (const char* logical : {"gameLevel/challengeMode_svg/.svg", "gameLevel/challengeMode_svg/"})
    {
        m_log.clear();
        EXPECT_TRUE(GameUtil::readDataFile(logical, true).empty()) << logical;
        EXPECT_TRUE(m_log.saw(std::string("the data path \"") + logical + "\" has no base name")) << logical;
    }
}

// ---- table numbers ----

namespace
{
// The fields start at -1, a value no case expects, so a column that is never stored shows up as a
// mismatch instead of passing by chance.
struct NumberRecord
{
    std::string name;
    int whole = -1;
    float real = -1.0f;
    int low = -1;
    int high = -1;
};
} // namespace

TEST_F(DataFileTest, ARecordNumberBeyondItsTypeReadsAsZeroAndNamesItsLine)
{
    using Column = TableColumn<NumberRecord>;
    // The order of the columns is the order of the fields in a row. The last one takes a single
    // field and cuts it at '/' into two numbers.
    const std::vector<Column> columns = {
        Column::textColumn(&NumberRecord::name),
        Column::intColumn(&NumberRecord::whole),
        Column::floatColumn(&NumberRecord::real, 80.0), // a scale can carry a float out of range
        Column::intPair(&NumberRecord::low, &NumberRecord::high),
    };
    struct Case
    {
        const char* row;
        NumberRecord read;
        const char* logged; ///< "" when nothing is
    };
    // Each row probes one limit. 2147483648 is one above the largest int and reads as 0. With the
    // scale of 80, 4e36 becomes 3.2e38 and still fits a float, but 5e36 becomes 4e38 and doesn't.
    // In a pair only the bad half turns to 0, and "12abc" reads as 12 with nothing logged.
    const Case cases[] = {
        {"in,2147483647,4e36,-2147483648/12abc", {"in", INT_MAX, 3.2e38f, INT_MIN, 12}, ""},
        {"int,2147483648,1,1/1", {"int", 0, 80.0f, 1, 1}, "\"2147483648\" is not a number an int holds"},
        {"pair,1,1,1/-99999999999999999999",
         {"pair", 1, 80.0f, 1, 0},
         "\"-99999999999999999999\" is not a number"},
        {"scaled,1,5e36,1/1", {"scaled", 1, 0.0f, 1, 1}, "\"5e36\" is not a number a float holds"},
        {"nan,1,nan,1/1", {"nan", 1, 0.0f, 1, 1}, "\"nan\" is not a number a float holds"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.row);
        m_log.clear();
        const TableRow row{"#T", GameUtil::split(c.row, ','), 7};
        NumberRecord record;
        // A number out of range doesn't reject the row: the record is still accepted, with 0 in
        // that field, and the log line is the only sign of it.
        ASSERT_TRUE(SectionedTable::readRecord(row, columns, record, "t.csv"));
        EXPECT_EQ(record.whole, c.read.whole);
        // Compared with a small tolerance, since scaling can round the last bits of the float.
        EXPECT_FLOAT_EQ(record.real, c.read.real);
        EXPECT_EQ(record.low, c.read.low);
        EXPECT_EQ(record.high, c.read.high);
        if (*c.logged)
        {
            EXPECT_TRUE(m_log.saw(std::string("t.csv line 7: ") + c.logged));
        }
        else
        {
            // Rows within range must leave the log quite empty, so a warning about the trailing
            // "abc" would fail too.
            EXPECT_TRUE(m_log.lines().empty());
        }
    }
}

// ---- strings ----

TEST(DataFileStrings, SplitKeepsEveryFieldIncludingEmptyOnes)
{
    struct Case
    {
        const char* text;
        char separator;
        std::vector<std::string> fields;
    };
    // A text with n separators gives n + 1 fields, so even an empty text has one. This differs
    // from loadFile, where a final separator adds no line: "a,b," has three fields.
    const Case cases[] = {
        {"a,,b", ',', {"a", "", "b"}},
        {"", ',', {""}},
        {"a,b,", ',', {"a", "b", ""}},
        {",", ',', {"", ""}},
        {"abc", ',', {"abc"}},
        {"1/2;3", '/', {"1", "2;3"}},
        {"x;y", ';', {"x", "y"}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GameUtil::split(c.text, c.separator), c.fields) << c.text;
    }
}

TEST(DataFileStrings, SplitAppendsToTheList)
{
    std::vector<std::string> fields = {"kept"};
    // This form adds to the caller's list, so a caller that reuses a list has to clear it first.
    // getCoinNum, in contrast, empties the list it is given.
    GameUtil::split("a,b", ',', fields);
    EXPECT_EQ(fields, (std::vector<std::string>{"kept", "a", "b"}));
}

TEST(DataFileStrings, TrimStripsBlanksFromTheChosenSides)
{
    struct Case
    {
        const char* text;
        const char* both;
        const char* left;
        const char* right;
    };
    // Each row gives the text trimmed on both sides, on the left only and on the right only.
    // Blanks inside the text stay, and a text of blanks alone becomes empty.
    const Case cases[] = {
        {"  \t", "", "", ""},
        {" a b ", "a b", "a b ", " a b"},
        {"\r\nx\t\n", "x", "x\t\n", "\r\nx"},
        {"", "", "", ""},
        {"a", "a", "a", "a"},
        {"\va\f", "\va\f", "\va\f", "\va\f"}, // only space, LF, CR and tab are blanks
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GameUtil::trim(c.text), c.both) << '"' << c.text << '"';
        EXPECT_EQ(GameUtil::lTrim(c.text), c.left) << '"' << c.text << '"';
        EXPECT_EQ(GameUtil::rTrim(c.text), c.right) << '"' << c.text << '"';
    }
}

// ---- time and random numbers ----

TEST(DataFileTime, NowSecFollowsTheClock)
{
    // The clock stands one microsecond short of the next second, so the first check shows that the
    // time is cut, not rounded. Advancing by 1.5 gives 1700000002.499999: the fraction has to be
    // carried to reach 2.
    eng::Clock::setFixed(1700000000, 999999);
    EXPECT_EQ(GameUtil::getNowSec(), 1700000000);
    eng::Clock::advance(1.5);
    EXPECT_EQ(GameUtil::getNowSec(), 1700000002);
    // The clock is shared by the whole process, so later tests need the system time back.
    eng::Clock::useSystemTime();
}

namespace
{

/// Seeds lrand48 so that its next draw is `draw` (the top 31 of the 48 state bits).
void seedNextLrand48(uint32_t draw)
{
    // lrand48 steps its state by next = current * multiplier + increment modulo 2^48. The helper
    // picks the state that should come next and solves this for the current one.
    constexpr uint64_t kMask = (uint64_t(1) << 48) - 1;
    constexpr uint64_t kMultiplier = 0x5DEECE66DULL;
    constexpr uint64_t kIncrement = 0xB;
    uint64_t inverse = kMultiplier; // Newton's iteration for the inverse modulo 2^64
    // An odd number is its own inverse in the lowest 3 bits, and each round doubles the number of
    // correct bits: 6, 12, 24, 48, 96. Five rounds would already cover 64 bits.
    for (int i = 0; i < 6; ++i)
    {
        inverse *= 2 - kMultiplier * inverse;
    }
    // The draw takes the upper 31 bits of the state. The lower 17 don't affect the value returned,
    // so any filling would do; here they are all ones.
    const uint64_t next = (uint64_t(draw) << 17) | 0x1FFFF;
    // The subtraction may wrap below zero. This does no harm, because arithmetic modulo 2^64 stays
    // correct when it is reduced to 48 bits.
    const uint64_t current = ((next - kIncrement) * inverse) & kMask;
    // seed48 expects the lowest 16 bits in the first element.
    unsigned short seed[3] = {static_cast<unsigned short>(current), static_cast<unsigned short>(current >> 16),
                              static_cast<unsigned short>(current >> 32)};
    seed48(seed);
}

} // namespace

TEST(DataFileRandom, EqualBoundsReturnTheBoundWithoutDrawing)
{
    srand48(42);
    // Remembers what the first draw after this seed is. If either call with equal bounds took a
    // number from the generator, the draw at the end would be the second one and differ.
    const long first = lrand48();
    srand48(42);
    EXPECT_EQ(GameUtil::randomNumber(3, 3), 3);
    EXPECT_EQ(GameUtil::randomNumber(2.5f, 2.5f), 2.5f);
    EXPECT_EQ(lrand48(), first);
}

TEST(DataFileRandom, DrawsAreTheScaledLrand48Value)
{
    srand48(7);
    const long a = lrand48();
    const long b = lrand48();
    srand48(7);
    // The bounds come in reverse, so 1 is the base and 4 the span. Equality is exact, which makes
    // the order of the float operations part of what is tested, as well as the use of one draw per
    // call.
    EXPECT_EQ(GameUtil::randomNumber(5.0f, 1.0f), 1.0f + float(a) * 0x1p-31f * 4.0f);
    // The base is added before the cut to int: a unit draw of 0.257 gives 35.7 and so 35.
    EXPECT_EQ(GameUtil::randomNumber(10, 110), int(float(b) * 0x1p-31f * 100.0f + 10.0f));
}

TEST(DataFileRandom, ResultsStayInsideTheBoundsInEitherOrder)
{
    srand48(1);
    std::map<int, int> seen;
    for (int i = 0; i < 2000; ++i)
    {
        const float f = GameUtil::randomNumber(5.0f, 1.0f);
        EXPECT_GE(f, 1.0f);
        EXPECT_LT(f, 5.0f);
        // For ints the upper bound itself is excluded, so bounds 3 and 0 yield 0, 1 or 2. The set
        // of seen values at the end makes sure that none of the three is left out.
        const int n = GameUtil::randomNumber(3, 0);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, 2);
        ++seen[n];
    }
    EXPECT_EQ(seen.size(), 3u);
}

TEST(DataFileRandom, TopDrawOfTheGeneratorStaysBelowTheUpperBound)
{
    // The float conversion rounds the largest draws up to 2^31, i.e. a unit draw of 1.
    seedNextLrand48(0x7FFFFFFF);
    // Without a cap the unit draw of 1 would return 5 itself, which the callers' range excludes.
    EXPECT_LT(GameUtil::randomNumber(0.0f, 5.0f), 5.0f);
    // This is 2^31 - 64. Floats just below 2^31 lie 128 apart, so it sits exactly halfway and
    // rounds up to 2^31, the smallest draw to do so. Uncapped, the int result would be 3.
    seedNextLrand48(0x7FFFFFC0);
    EXPECT_EQ(GameUtil::randomNumber(0, 3), 2);
    seedNextLrand48(0x7FFFFFFF);
    // Draws directly after seeding, to prove that the helper really produces the value asked for.
    // If it didn't, the two checks above would say nothing about the top of the range.
    EXPECT_EQ(lrand48(), 0x7FFFFFFF) << "the seeding helper is wrong";
}

// ---- coins ----

TEST(DataFileCoins, SplitsKnownAmountsIntoPieces)
{
    // The list starts with a leftover entry to show that it is emptied even when the total is
    // zero.
    std::vector<int> coins = {99};
    EXPECT_EQ(GameUtil::getCoinNum(0, coins), 0);
    EXPECT_TRUE(coins.empty());

    EXPECT_EQ(GameUtil::getCoinNum(7, coins), 7);
    EXPECT_EQ(coins, std::vector<int>(7, 1));

    // The expected pieces for 60: fifteen 1s, three 5s, one 10 and one 20, which is 15 + 15 + 10 +
    // 20 in 20 pieces. The comparison fixes their order too, smallest first.
    std::vector<int> sixty(15, 1);
    sixty.insert(sixty.end(), {5, 5, 5, 10, 20});
    EXPECT_EQ(GameUtil::getCoinNum(60, coins), 20);
    EXPECT_EQ(coins, sixty);

    EXPECT_EQ(GameUtil::getCoinNum(100, coins), 28);
    // Here only the number of each piece is compared, not the order: 20 * 1 + 4 * 5 + 2 * 10 + 2 *
    // 20 is 100, in 28 pieces.
    std::map<int, int> counts;
    for (int c : coins)
    {
        ++counts[c];
    }
    EXPECT_EQ(counts, (std::map<int, int>{{1, 20}, {5, 4}, {10, 2}, {20, 2}}));
}

TEST(DataFileCoins, PiecesAlwaysAddUpToTheTotal)
{
    std::vector<int> coins;
    std::vector<int> totals(1001);
    // Covers each total from 0 to 1000, so switches between ways of splitting in that range can't
    // be missed, plus two large ones. The one list is reused throughout and has to be emptied by
    // each call.
    std::iota(totals.begin(), totals.end(), 0);
    totals.insert(totals.end(), {4999, 123457});
    for (int total : totals)
    {
        const int count = GameUtil::getCoinNum(total, coins);
        ASSERT_EQ(count, int(coins.size())) << total;
        ASSERT_EQ(std::accumulate(coins.begin(), coins.end(), 0), total) << total;
        for (int c : coins)
        {
            ASSERT_TRUE(c == 1 || c == 5 || c == 10 || c == 20) << total;
        }
    }
}

TEST(DataFileCoins, NegativeTotalGivesNoCoins)
{
    std::vector<int> coins = {1};
    EXPECT_EQ(GameUtil::getCoinNum(-5, coins), 0);
    EXPECT_TRUE(coins.empty());
}

// ---- RC4 ----

TEST(DataFileRc4, MatchesPublishedVectors)
{
    struct Case
    {
        std::vector<uint8_t> key;
        std::vector<uint8_t> plain;
        const char* cipherHex;
    };
    const Case cases[] = {
        // Key 0x0102030405, key stream bytes 0 to 31.
        {{1, 2, 3, 4, 5}, std::vector<uint8_t>(32, 0),
         "b2396305f03dc027ccc3524a0a1118a8"
         "6982944f18fc82d589c403a47a0d0919"},
        {bytesOf("Key"), bytesOf("Plaintext"), "bbf316e8d940af0ad3"},
        {bytesOf("Wiki"), bytesOf("pedia"), "1021bf0420"},
        {bytesOf("Secret"), bytesOf("Attack at dawn"), "4543cb48deea40ac797757fb1333"},
    };
    for (const Case& c : cases)
    {
        // Each case needs a freshly initialised state, because enciphering moves the state along
        // the key stream.
        rc4_state state;
        rc4_init(&state, c.key.data(), c.key.size());
        std::vector<uint8_t> out(c.plain.size());
        rc4_crypt(&state, c.plain.data(), out.data(), out.size());
        EXPECT_EQ(hexOf(out), c.cipherHex);
    }
}

TEST(DataFileRc4, StreamContinuesAcrossCallsAndDeciphersInPlace)
{
    const std::vector<uint8_t> key = {1, 2, 3, 4, 5};
    rc4_state state;
    rc4_init(&state, key.data(), key.size());
    std::vector<uint8_t> stream(32, 0);
    // The same pointer serves as input and output. Over zeros the output is the key stream itself,
    // and the split into 5 and 27 bytes must give the 32 bytes of the first vector above. If the
    // second call restarted the stream, "b2396305f0" would appear twice.
    rc4_crypt(&state, stream.data(), stream.data(), 5);
    rc4_crypt(&state, stream.data() + 5, stream.data() + 5, 27);
    EXPECT_EQ(hexOf(stream), "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919");

    std::vector<uint8_t> text = bytesOf("round trip");
    // One function does both directions, since the cipher combines text and key stream by
    // exclusive or. The second call restores the text only because each call starts the key stream
    // afresh.
    GameUtil::cipherData(text.data(), text.size());
    EXPECT_NE(text, bytesOf("round trip"));
    GameUtil::cipherData(text.data(), text.size());
    EXPECT_EQ(text, bytesOf("round trip"));
}

// ---- MD5 ----

TEST(DataFileMd5, MatchesTheReferenceSuiteWholeAndInChunks)
{
    // MD5 works in blocks of 64 bytes and appends at least 9 bytes, a marker and the length. A
    // message of 55 bytes therefore still fits one block, while 56 bytes need a second.
    const std::pair<std::string, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // Lengths around the padding boundary and a long message.
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const auto& [message, digest] : cases)
    {
        EXPECT_EQ(md5Hex(message), digest) << "length " << message.size();

        // Uneven chunks: 1, 2, 3, ... 70 bytes, then again.
        md5_state context;
        md5_init(&context);
        const auto* bytes = reinterpret_cast<const uint8_t*>(message.data());
        size_t chunk = 1;
        // The offset advances by the old chunk size before the size changes, as the comma keeps
        // that order. An empty message never enters the loop, so the digest must also be right
        // with no update at all.
        for (size_t offset = 0; offset < message.size(); offset += chunk, chunk = chunk % 70 + 1)
        {
            // The last chunk is trimmed to what is left: 64 bytes are fed as 1 to 10, which makes
            // 55, and then 9 instead of 11.
            md5_update(&context, bytes + offset, std::min(chunk, message.size() - offset));
        }
        uint8_t out[16];
        md5_final(&context, out);
        EXPECT_EQ(md5HexString(out), digest) << "chunked, length " << message.size();
    }
}

TEST_F(DataFileTest, FileHashIsTheDigestOfTheFileAndIsLogged)
{
    const fs::path path = m_dir / "upload.rep";
    writeFile(path, "abc");
    EXPECT_EQ(GameUtil::fileMD5Hash(path.string()), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(m_log.saw(path.string() + " 's hash is 900150983cd24fb0d6963f7d28e17f72"));

    // A missing file gives an empty string, and so does an empty file, instead of the MD5 of no
    // bytes. Callers can't tell the two apart by the result.
    EXPECT_EQ(GameUtil::fileMD5Hash((m_dir / "absent.rep").string()), "");
    writeFile(m_dir / "empty.rep", "");
    EXPECT_EQ(GameUtil::fileMD5Hash((m_dir / "empty.rep").string()), "");
}

// ---- packdata ----

#ifdef SB_PACKDATA

namespace
{

// The single quotes stop the shell from splitting or expanding a path. This holds for paths that
// contain no single quote themselves.
std::string quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

} // namespace

class DataFilePackTool : public DataFileTest
{
protected:
    /// Runs packdata with `arguments`; returns its exit status and keeps its error output.
    int runPackdata(const std::string& arguments)
    {
        const fs::path errors = m_dir / "packdata.err";
        // The error redirection comes last, so `arguments` may bring a redirection of standard
        // output along, as the decipher test does.
        const std::string command = std::string("'") + SB_PACKDATA + "' " + arguments + " 2> " + quoted(errors);
        const int status = std::system(command.c_str());
        // Replaced on each run, so messages have to be checked before the next call.
        m_errors = readText(errors);
        // Anything but a normal exit of the shell becomes -1, which no test can mistake for
        // success.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path writeSource(const std::string& relative, const std::string& text)
    {
        // Sources go under "src", apart from the "decode" folder, so that the existence of
        // "decode" shows whether the tool wrote anything.
        const fs::path path = m_dir / "src" / relative;
        writeFile(path, text);
        return path;
    }

    std::string m_errors;
};

TEST_F(DataFilePackTool, EncipheredSourcesReadBackThroughTheGame)
{
    const fs::path table = writeSource("gameLevel/mapInfo.csv", "#MAP\r\nm1,0,2\r\n\r\nm2,1,3\n");
    const fs::path terrain = writeSource("terrain.csv", "t,1");
    // The first argument after the command is the output root. Passing the test's search folder
    // puts the results in its "decode" folder, where the game's loader looks for them.
    ASSERT_EQ(runPackdata("encipher " + quoted(m_dir) + " " + quoted(table) + " " + quoted(terrain)), 0)
        << m_errors;

    EXPECT_NE(readText(m_dir / "decode/mapInfo.tea"), readText(table));
    // The mixed line ends and the blank line come back as they were written, so the tool must
    // store the source unchanged apart from the cipher.
    EXPECT_EQ(GameUtil::loadFile("gameLevel/mapInfo.csv", true),
              (std::vector<std::string>{"#MAP\r", "m1,0,2\r", "\r", "m2,1,3"}));
    EXPECT_EQ(GameUtil::loadFile("terrain.csv", true), (std::vector<std::string>{"t,1"}));
}

TEST_F(DataFilePackTool, DeciphersToAFileOrToStandardOutput)
{
    const std::string text = "{ \"reward\": [1, 2] }\n";
    writeEnciphered("gameLevel/EventReward.json", text);
    const fs::path tea = m_dir / "decode/EventReward.tea";

    ASSERT_EQ(runPackdata("decipher " + quoted(tea) + " " + quoted(m_dir / "plain.json")), 0) << m_errors;
    EXPECT_EQ(readText(m_dir / "plain.json"), text);

    // With no second path the text goes to standard output, which the shell sends to a file here.
    // It must hold the text and nothing else, so messages may not be mixed in.
    ASSERT_EQ(runPackdata("decipher " + quoted(tea) + " > " + quoted(m_dir / "stdout.json")), 0) << m_errors;
    EXPECT_EQ(readText(m_dir / "stdout.json"), text);
}

TEST_F(DataFilePackTool, RefusesSourcesSharingABaseName)
{
    const fs::path challenge = writeSource("gameLevel/challengeMode_svg/1.svg", "<svg/>");
    const fs::path endless = writeSource("gameLevel/endlessMode_svg/1.svg", "<svg></svg>");
    const fs::path other = writeSource("terrain.csv", "t,1");

    // The valid source is listed first on purpose: a tool that wrote files as it went would have
    // created "decode" before meeting the clash. The whole set has to be checked before the first
    // write.
    EXPECT_NE(runPackdata("encipher " + quoted(m_dir) + " " + quoted(other) + " " + quoted(challenge) + " " +
                          quoted(endless)),
              0);
    EXPECT_NE(m_errors.find(challenge.string()), std::string::npos) << m_errors;
    EXPECT_NE(m_errors.find(endless.string()), std::string::npos) << m_errors;
    EXPECT_NE(m_errors.find("decode/1.tea"), std::string::npos) << m_errors;
    EXPECT_FALSE(fs::exists(m_dir / "decode")) << "nothing may be written when the set is refused";
}

TEST_F(DataFilePackTool, RefusesASourceWithoutABaseName)
{
    const fs::path nameless = writeSource("gameLevel/.csv", "#MAP\n");
    const fs::path other = writeSource("terrain.csv", "t,1");
    // Again the good source comes first, so the missing "decode" folder shows that names are
    // checked ahead of writing.
    EXPECT_NE(runPackdata("encipher " + quoted(m_dir) + " " + quoted(other) + " " + quoted(nameless)), 0);
    EXPECT_NE(m_errors.find(nameless.string() + "\" has no base name"), std::string::npos) << m_errors;
    EXPECT_FALSE(fs::exists(m_dir / "decode")) << "nothing may be written when the set is refused";
}

TEST_F(DataFilePackTool, FailsOnAMissingSourceOrBadUsage)
{
    EXPECT_NE(runPackdata("encipher " + quoted(m_dir) + " " + quoted(m_dir / "absent.csv")), 0);
    EXPECT_NE(m_errors.find("absent.csv"), std::string::npos) << m_errors;
    // An unknown command must fail and print the usage. The text is checked as well as the status,
    // because a nonzero status alone could have another cause.
    EXPECT_NE(runPackdata("pack"), 0);
    EXPECT_NE(m_errors.find("usage"), std::string::npos) << m_errors;
}

#endif
