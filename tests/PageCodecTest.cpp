/*
 * Checks the page codec that SQLite databases are enciphered with, from the bare cipher on a few
 * words up to whole files on disk. The file tests build a small database in a temporary folder
 * through real SQLite connections, then look at it from two sides: through SQL, to see that the
 * rows survive, and as raw bytes, to see whether the SQLite header or the marker text shows. A
 * connection has to be opened through the codec and given its key before its first statement.
 * Refused operations are judged by their return code and by what they leave on the disk.
 */
#include "save/PageCodec.h"

#include "base/Log.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

const std::string kPass = "0123456789abcdef0123456789abcdef";
const std::string kOtherPass = "ffffffffffffffffffffffffffffffff";
// Fifteen characters plus the terminating zero make the 16 bytes with which a plain SQLite file
// begins, so the terminator takes part in the comparison.
constexpr const char kHeaderText[] = "SQLite format 3";
/// Stored in every row, so a plain page anywhere in a file shows.
constexpr const char kMarker[] = "plain-marker-";

using testsupport::readBytes;

bool contains(const std::vector<uint8_t>& bytes, const std::string& text)
{
    // The text arrives as a std::string, so a terminating zero is not searched for: kMarker is
    // looked up as its 13 characters, at any offset and also across page borders.
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

bool startsWithHeader(const fs::path& path)
{
    const std::vector<uint8_t> bytes = readBytes(path);
    // The size is tested first, so a file shorter than 16 bytes gives false and memcmp does not
    // read past the buffer.
    return bytes.size() >= 16 && std::memcmp(bytes.data(), kHeaderText, 16) == 0;
}

// Runs the statements of `sql` in order and stops at the first that fails, returning its code.
// Result rows are dropped, as there is no callback; use scalar() to read a value.
int exec(sqlite3* db, const std::string& sql)
{
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

/// The first column of the first row of a query, or `fallback` when it fails.
std::string scalar(sqlite3* db, const std::string& sql, const std::string& fallback = "<error>")
{
    // Stays null when the query cannot be prepared, and sqlite3_finalize accepts null, so success
    // and failure share one way out.
    sqlite3_stmt* statement = nullptr;
    std::string result = fallback;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
    {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        // The text belongs to the statement and has to be copied before sqlite3_finalize. An SQL
        // NULL gives an empty string, not the fallback.
        result = text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(statement);
    return result;
}

/// A connection on the codec, keyed with `pass` ("" for none).
sqlite3* openKeyed(const fs::path& path, const std::string& pass)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(PageCodec::open(path.string(), &db), SQLITE_OK);
    // Setting a key succeeds even when it is the wrong one for the file; the mismatch appears as
    // SQLITE_NOTADB at the first statement that reads the file. The caller owns the connection and
    // closes it.
    EXPECT_EQ(sqlite3_key(db, pass.data(), static_cast<int>(pass.size())), SQLITE_OK);
    return db;
}

/// Rows 1..count with a marker text long enough to fill several pages.
void fillRows(sqlite3* db, int count, int value)
{
    // The table is created only if absent and rows are replaced by ID, so filling the same file
    // again changes values instead of failing. An ASSERT here leaves only this helper, not the
    // test that called it.
    ASSERT_EQ(exec(db, "CREATE TABLE IF NOT EXISTS T(ID integer primary key, V integer, S text)"), SQLITE_OK);
    ASSERT_EQ(exec(db, "BEGIN"), SQLITE_OK);
    for (int id = 1; id <= count; ++id)
    {
        // The text of a row is 13 + 200 = 213 characters, so 100 rows hold 21,300 bytes, more than
        // five pages of 4096. The test for at least four pages in the file relies on this.
        const std::string sql = "REPLACE INTO T VALUES(" + std::to_string(id) + "," + std::to_string(value) +
                                ", '" + kMarker + std::string(200, 'x') + "')";
        ASSERT_EQ(exec(db, sql), SQLITE_OK);
    }
    ASSERT_EQ(exec(db, "COMMIT"), SQLITE_OK);
}

class PageCodecTest : public ::testing::Test
{
protected:
    void SetUp() override { eng::setLogToStderr(false); }
    void TearDown() override { eng::setLogToStderr(true); }

    /// A keyed database of 100 rows (value 1), closed.
    void makeSave(const std::string& pass = kPass)
    {
        sqlite3* db = openKeyed(m_path, pass);
        fillRows(db, 100, 1);
        // Closed before returning, so that tests can read the finished file as bytes or open it
        // with a key of their own.
        sqlite3_close(db);
    }

    // Has to be declared before m_path, which is built from it: members are initialised in the
    // order of declaration. Each test gets a new fixture object and with it a folder of its own.
    testsupport::TempDir m_dir;
    const fs::path m_path = m_dir / "data.db";
};

TEST(XxteaTest, MatchesPublishedVectorAndRoundTrips)
{
    // Two zero words under the zero key: the published test vector of the corrected block TEA.
    const uint32_t zeroKey[4] = {0, 0, 0, 0};
    uint32_t pair[2] = {0, 0};
    PageCodec::xxtea(pair, 2, zeroKey);
    EXPECT_EQ(pair[0], 0x053704abu);
    EXPECT_EQ(pair[1], 0x575d8c80u);
    // The sign of the count chooses the direction: 2 enciphers two words in place, -2 deciphers
    // the same two words.
    PageCodec::xxtea(pair, -2, zeroKey);
    EXPECT_EQ(pair[0], 0u);
    EXPECT_EQ(pair[1], 0u);

    // The fixed seed gives the same page on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<uint8_t> page(PageCodec::kPageSize);
    for (uint8_t& b : page)
    {
        b = uint8_t(random());
    }
    const std::vector<uint8_t> original = page;
    const CodecKey key = PageCodec::keyOfPassPhrase(kPass.data(), kPass.size());
    PageCodec::encipherPage(page.data(), page.size(), key);
    // Without this check a cipher that did nothing would pass the round trip below.
    EXPECT_NE(page, original);
    PageCodec::decipherPage(page.data(), page.size(), key);
    EXPECT_EQ(page, original);

    // Fewer than two words stay as they are.
    uint32_t one[1] = {42};
    PageCodec::xxtea(one, 1, zeroKey);
    PageCodec::xxtea(one, -1, zeroKey);
    EXPECT_EQ(one[0], 42u);
}

TEST(XxteaTest, KeyIsMd5OfPassPhrase)
{
    const std::string pass = "abc";
    CodecKey expected;
    // The hex form is read with upper-case digits here.
    ASSERT_TRUE(PageCodec::keyFromHex("900150983CD24FB0D6963F7D28E17F72", expected));
    EXPECT_EQ(PageCodec::keyOfPassPhrase(pass.data(), pass.size()), expected);
    CodecKey ignored;
    // Refused for its length, 31 digits instead of 32; the next string has 32 characters but ends
    // in one that is no hex digit.
    EXPECT_FALSE(PageCodec::keyFromHex("900150983cd24fb0d6963f7d28e17f7", ignored));
    EXPECT_FALSE(PageCodec::keyFromHex("900150983cd24fb0d6963f7d28e17f7g", ignored));
}

TEST_F(PageCodecTest, KeyedFileIsEncipheredAndReadsBackOnlyWithItsKey)
{
    makeSave();
    const std::vector<uint8_t> bytes = readBytes(m_path);
    EXPECT_GE(bytes.size(), size_t(4 * PageCodec::kPageSize));
    // The file consists of whole pages, so the codec adds no header or trailer of its own around
    // them.
    EXPECT_EQ(bytes.size() % PageCodec::kPageSize, 0u);
    EXPECT_FALSE(startsWithHeader(m_path));
    EXPECT_FALSE(contains(bytes, kMarker));

    sqlite3* db = openKeyed(m_path, kPass);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM T WHERE V = 1 AND S LIKE 'plain-marker-%'"), "100");
    // The integrity check walks the whole database, so it also reaches pages that the count above
    // need not read.
    EXPECT_EQ(scalar(db, "PRAGMA integrity_check"), "ok");
    sqlite3_close(db);

    // Without the key, through the codec or the default file system, and with another key.
    for (const std::string& pass : {std::string(), kOtherPass})
    {
        db = openKeyed(m_path, pass);
        EXPECT_EQ(exec(db, "SELECT count(*) FROM T"), SQLITE_NOTADB) << pass;
        EXPECT_STREQ(sqlite3_errmsg(db), "file is not a database");
        sqlite3_close(db);
    }
    ASSERT_EQ(sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(exec(db, "SELECT count(*) FROM T"), SQLITE_NOTADB);
    sqlite3_close(db);
    // The failed attempts above must not have written anything: the file is the same byte for
    // byte.
    EXPECT_EQ(readBytes(m_path), bytes);

    const CodecKey key = PageCodec::keyOfPassPhrase(kPass.data(), kPass.size());
    const CodecKey other = PageCodec::keyOfPassPhrase(kOtherPass.data(), kOtherPass.size());
    EXPECT_EQ(PageCodec::probeFile(m_path.string(), &key), PageCodec::FileState::Readable);
    EXPECT_EQ(PageCodec::probeFile(m_path.string(), &other), PageCodec::FileState::Unreadable);
    // A null key asks whether the file reads as a plain database. A file that is there but does
    // not open with the given key is Unreadable, which is kept apart from Missing.
    EXPECT_EQ(PageCodec::probeFile(m_path.string(), nullptr), PageCodec::FileState::Unreadable);
    EXPECT_EQ(PageCodec::probeFile((m_dir / "none.db").string(), &key), PageCodec::FileState::Missing);
}

TEST_F(PageCodecTest, EmptyPassPhraseGivesPlainDatabase)
{
    makeSave("");
    EXPECT_TRUE(startsWithHeader(m_path));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM T"), "100");
    // A connection on another file system cannot take a key.
    EXPECT_EQ(sqlite3_key(db, kPass.data(), int(kPass.size())), SQLITE_MISUSE);
    sqlite3_close(db);
    EXPECT_EQ(PageCodec::probeFile(m_path.string(), nullptr), PageCodec::FileState::Readable);
}

TEST_F(PageCodecTest, JournalMidTransactionIsEncipheredAndRollsBack)
{
    // The plain case is the control: it shows that the marker really lands in the journal, so its
    // absence in the keyed case means that the journal is enciphered.
    struct Case
    {
        std::string pass;
        bool enciphered;
    };
    for (const Case& c : {Case{kPass, true}, Case{"", false}})
    {
        SCOPED_TRACE(c.pass.empty() ? "plain" : "keyed");
        // Both cases use the same paths. copy_file fails on an existing target, and the second
        // case must not open the first one's file, which has another key.
        fs::remove_all(m_dir / "copy");
        fs::remove(m_path);
        makeSave(c.pass);
        sqlite3* db = openKeyed(m_path, c.pass);
        // A tiny cache makes SQLite spill changed pages into the file before the commit, so
        // rolling back needs the journal's pages.
        ASSERT_EQ(exec(db, "PRAGMA cache_size = 2"), SQLITE_OK);
        ASSERT_EQ(exec(db, "BEGIN"), SQLITE_OK);
        // Both columns of all rows are overwritten, so the old marker text can come back only from
        // the journal.
        ASSERT_EQ(exec(db, "UPDATE T SET V = 2, S = 'changed'"), SQLITE_OK);
        const fs::path journal = m_path.string() + "-journal";
        // The journal lasts only as long as the transaction, so the copies have to be taken before
        // the ROLLBACK below.
        ASSERT_TRUE(fs::exists(journal));
        // What a crash at this moment leaves on disk.
        fs::create_directories(m_dir / "copy");
        const fs::path copy = m_dir / "copy" / "data.db";
        fs::copy_file(m_path, copy);
        // SQLite finds a journal by the database's name plus "-journal" in the same folder, so the
        // copied pair has to keep that naming.
        fs::copy_file(journal, copy.string() + "-journal");
        ASSERT_EQ(exec(db, "ROLLBACK"), SQLITE_OK);
        sqlite3_close(db);

        const std::vector<uint8_t> journalBytes = readBytes(copy.string() + "-journal");
        EXPECT_GT(journalBytes.size(), size_t(PageCodec::kPageSize));
        EXPECT_EQ(contains(journalBytes, kMarker), !c.enciphered);
        EXPECT_NE(readBytes(copy), readBytes(m_path)); // changed pages did reach the file

        // The first read of the copy finds the left-over journal, plays the old pages back and
        // deletes it. With a keyed file this works only if the journal's pages are deciphered
        // correctly.
        db = openKeyed(copy, c.pass);
        EXPECT_EQ(scalar(db, "SELECT count(*) FROM T WHERE V = 1 AND S LIKE 'plain-marker-%'"), "100");
        EXPECT_EQ(scalar(db, "PRAGMA integrity_check"), "ok");
        sqlite3_close(db);
        EXPECT_FALSE(fs::exists(copy.string() + "-journal"));
    }
}

TEST_F(PageCodecTest, KilledWriterLeavesLastCommittedState)
{
    makeSave();
    // makeSave has closed its connection by now. An SQLite connection must not be carried across a
    // fork, so parent and child each open their own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        sqlite3* db = nullptr;
        PageCodec::open(m_path.string(), &db);
        sqlite3_key(db, kPass.data(), int(kPass.size()));
        exec(db, "PRAGMA cache_size = 2");
        // Has no end of its own: the child runs until the parent's SIGKILL, which may fall at any
        // point of a transaction.
        for (int value = 2;; ++value)
        {
            // Every row gets the same value in one transaction.
            exec(db, "UPDATE T SET V = " + std::to_string(value));
        }
    }
    ::usleep(300 * 1000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Confirms that the child was killed by a signal and did not end early by itself.
    ASSERT_TRUE(WIFSIGNALED(status));

    const CodecKey key = PageCodec::keyOfPassPhrase(kPass.data(), kPass.size());
    EXPECT_EQ(PageCodec::probeFile(m_path.string(), &key), PageCodec::FileState::Readable);
    const fs::path journal = m_path.string() + "-journal";
    // Whether a journal is left depends on where the kill fell. Its bytes are read before the
    // queries below, which may roll it back and remove it.
    if (fs::exists(journal))
    {
        EXPECT_FALSE(contains(readBytes(journal), kMarker));
    }
    sqlite3* db = openKeyed(m_path, kPass);
    EXPECT_EQ(scalar(db, "PRAGMA integrity_check"), "ok");
    // Each update gives all rows one value, so two distinct values would mean a transaction
    // applied by half.
    EXPECT_EQ(scalar(db, "SELECT count(DISTINCT V) FROM T"), "1");
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM T"), "100");
    // The save starts at 1 and the child counts up from 2, so a value above 2 needs at least two
    // commits. The fallback "0" keeps std::stoi from throwing on a failed query.
    EXPECT_GT(std::stoi(scalar(db, "SELECT V FROM T LIMIT 1", "0")), 2); // the child did commit
    sqlite3_close(db);
}

TEST_F(PageCodecTest, WalCannotBeChosen)
{
    sqlite3* db = openKeyed(m_path, kPass);
    EXPECT_EQ(scalar(db, "PRAGMA journal_mode = WAL"), "delete");
    sqlite3_close(db);
}

TEST_F(PageCodecTest, NoOtherFileIsWrittenPlainFromAKeyedConnection)
{
    // Each way a keyed connection could put a second database file on the disk.
    struct Case
    {
        const char* what;
        std::string sql; ///< "%s" stands for the other file's path
    };
    const Case cases[] = {
        {"attach and write", "ATTACH '%s' AS other; CREATE TABLE other.T(S text); "
                             "INSERT INTO other.T VALUES('plain-marker-attached')"},
        {"attach through a URI", "ATTACH 'file:%s?mode=rwc' AS other; CREATE TABLE other.T(S text)"},
        {"vacuum into a copy", "VACUUM INTO '%s'"},
    };
    makeSave();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fs::path other = m_dir / "other.db";
        std::string sql = c.sql;
        sql.replace(sql.find("%s"), 2, other.string());
        sqlite3* db = openKeyed(m_path, kPass);
        // Execution stops at the refused statement, so the CREATE TABLE and INSERT that follow an
        // ATTACH do not run.
        EXPECT_EQ(exec(db, sql), SQLITE_AUTH);
        // The main file reads and writes on, and its own VACUUM still works.
        EXPECT_EQ(exec(db, "UPDATE T SET V = 2 WHERE ID = 1; VACUUM"), SQLITE_OK);
        EXPECT_EQ(scalar(db, "SELECT count(*) FROM T"), "100");
        sqlite3_close(db);
        // An empty file may be left behind, as it holds no data; what counts is that no content
        // reached it.
        EXPECT_TRUE(!fs::exists(other) || readBytes(other).empty()) << other;
        fs::remove(other);
    }
    // An in-memory database holds nothing on the disk and may be attached.
    sqlite3* db = openKeyed(m_path, kPass);
    EXPECT_EQ(exec(db, "ATTACH ':memory:' AS scratch; CREATE TABLE scratch.T(S text)"), SQLITE_OK);
    sqlite3_close(db);
    // A plain connection keys nothing, so attaching leaks nothing and is left alone; after
    // a key change to a key it is refused.
    db = openKeyed(m_dir / "plain.db", "");
    EXPECT_EQ(exec(db, "ATTACH '" + (m_dir / "second.db").string() + "' AS second"), SQLITE_OK);
    EXPECT_EQ(exec(db, "DETACH second"), SQLITE_OK);
    ASSERT_EQ(sqlite3_rekey(db, kPass.data(), int(kPass.size())), SQLITE_OK);
    EXPECT_EQ(exec(db, "ATTACH '" + (m_dir / "third.db").string() + "' AS third"), SQLITE_AUTH);
    sqlite3_close(db);
    // Stricter than the loop above: here not even an empty file may appear.
    EXPECT_FALSE(fs::exists(m_dir / "third.db"));
}

TEST_F(PageCodecTest, RekeyReenciphersWholeFile)
{
    makeSave();
    const std::vector<uint8_t> before = readBytes(m_path);
    sqlite3* db = openKeyed(m_path, kPass);
    ASSERT_EQ(sqlite3_rekey(db, kOtherPass.data(), int(kOtherPass.size())), SQLITE_OK);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM T"), "100"); // the open connection reads on
    sqlite3_close(db);

    const CodecKey oldKey = PageCodec::keyOfPassPhrase(kPass.data(), kPass.size());
    const CodecKey newKey = PageCodec::keyOfPassPhrase(kOtherPass.data(), kOtherPass.size());
    EXPECT_EQ(PageCodec::probeFile(m_path.string(), &oldKey), PageCodec::FileState::Unreadable);
    // No page is left under the old key.
    const std::vector<uint8_t> after = readBytes(m_path);
    // Compares page by page as far as both files reach, at offsets 0, kPageSize and so on. A page
    // with unchanged bytes would be one the rekey had skipped.
    for (size_t offset = 0; offset + PageCodec::kPageSize <= std::min(before.size(), after.size());
         offset += PageCodec::kPageSize)
    {
        EXPECT_NE(std::memcmp(before.data() + offset, after.data() + offset, PageCodec::kPageSize), 0) << offset;
    }
    db = openKeyed(m_path, kOtherPass);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM T WHERE V = 1"), "100");
    EXPECT_EQ(scalar(db, "PRAGMA integrity_check"), "ok");
    // Back to plain, then keyed again.
    ASSERT_EQ(sqlite3_rekey(db, "", 0), SQLITE_OK);
    sqlite3_close(db);
    EXPECT_TRUE(startsWithHeader(m_path));
    db = openKeyed(m_path, "");
    ASSERT_EQ(sqlite3_rekey(db, kPass.data(), int(kPass.size())), SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(PageCodec::probeFile(m_path.string(), &oldKey), PageCodec::FileState::Readable);
    db = openKeyed(m_path, kPass);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM T WHERE V = 1"), "100");
    EXPECT_EQ(sqlite3_rekey(db, kOtherPass.data(), int(kOtherPass.size())), SQLITE_OK);
    EXPECT_EQ(exec(db, "BEGIN"), SQLITE_OK);
    EXPECT_EQ(sqlite3_rekey(db, kPass.data(), int(kPass.size())), SQLITE_MISUSE); // not inside a transaction
    sqlite3_close(db);
    // The refused rekey changed nothing: the file still opens with the key set just before the
    // transaction began.
    EXPECT_EQ(PageCodec::probeFile(m_path.string(), &newKey), PageCodec::FileState::Readable);
}

TEST_F(PageCodecTest, ExportAndImportRoundTrip)
{
    makeSave();
    const std::vector<uint8_t> save = readBytes(m_path);
    const CodecKey key = PageCodec::keyOfPassPhrase(kPass.data(), kPass.size());
    const CodecKey other = PageCodec::keyOfPassPhrase(kOtherPass.data(), kOtherPass.size());
    const std::string plain = (m_dir / "plain.db").string();
    std::string error;

    EXPECT_FALSE(PageCodec::exportPlain(m_path.string(), other, plain, error));
    EXPECT_NE(error.find("file is not a database"), std::string::npos) << error;
    // A failed export leaves no target behind. The next export needs this, since it writes to the
    // same path and an existing file is refused.
    EXPECT_FALSE(fs::exists(plain));

    ASSERT_TRUE(PageCodec::exportPlain(m_path.string(), key, plain, error)) << error;
    EXPECT_EQ(readBytes(m_path), save); // the save is only read
    EXPECT_TRUE(startsWithHeader(plain));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(plain.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM T WHERE V = 1"), "100");
    // An edit made with ordinary tools, in another page size, goes back in.
    ASSERT_EQ(exec(db, "UPDATE T SET V = 9 WHERE ID = 5; PRAGMA page_size = 1024; VACUUM"), SQLITE_OK);
    sqlite3_close(db);

    EXPECT_FALSE(PageCodec::exportPlain(m_path.string(), key, plain, error)); // never overwrites
    const std::string back = (m_dir / "back.db").string();
    // Imported under a different key from the one it was exported with: the plain file carries no
    // key, so the caller chooses a new one.
    ASSERT_TRUE(PageCodec::importPlain(plain, other, back, error)) << error;
    EXPECT_FALSE(startsWithHeader(back));
    db = openKeyed(back, kOtherPass);
    EXPECT_EQ(scalar(db, "SELECT V FROM T WHERE ID = 5"), "9");
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM T"), "100");
    // The edited file came in with pages of 1024 bytes; the import has rebuilt it in pages of
    // 4096.
    EXPECT_EQ(scalar(db, "PRAGMA page_size"), "4096");
    sqlite3_close(db);
}

} // namespace
