/*
 * Opens real save files in a temporary folder through DBHandler and checks the result from two
 * sides: the handler's getters, and the rows on disk read over a separate SQLite connection with
 * the same key. The fixture fixes the clock and loads small catalogues first, because starting
 * records, clamping and time stamps depend on them. DBHandler is one shared instance, so a test
 * closes and reopens it to prove that a value came from the file and not from memory. Later tests
 * break or replace the file, look for the copy kept aside, and run the savedb command-line tool on
 * the results.
 */
#include "save/DBHandler.h"
#include "save/PageCodec.h"
#include "save/PlayerInfoMan.h"

#include "BuildSettings.h"
#include "base/Clock.h"
#include "data/GameDataLoader.h"
#include "data/MapInfoLoader.h"
#include "data/Md5.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "platform/FileUtils.h"
#include "platform/PlatformCalls.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

const std::string kPass = "5f4dcc3b5aa765d61d8327deb882cf99";
// Seconds since the epoch at which the fixture stops the clock; expected times and set-aside names
// are derived from it.
constexpr int64_t kNow = 1700000000;

/// One "#CARS" row: the ten ranges are given in the file's column order (mid-air, engine,
/// tire, suspension, power, down force, weight factor, 4wd, booster, gravity scale).
std::string carRow(const std::string& key, const std::string& ranges)
{
    // The key is used three times, for the id, the display name and the model path, and `ranges`
    // is pasted in as it stands, so it must hold exactly ten minimum/maximum pairs.
    return key + "/" + key + "Name,2,wheel:yes/no,1.0,1.0,1.0," + ranges +
           ",coin:100,car/" + key + ".ccbi,1/1,0,engine.mp3,Fast/Big,1,1,1.0";
}

using testsupport::readBytes;

/// Direct SQL on a save, outside DBHandler.
class RawSave
{
public:
    // The key has to be set before the first statement, because even reading the schema needs
    // deciphered pages.
    RawSave(const fs::path& path, const std::string& pass)
    {
        PageCodec::open(path.string(), &m_db);
        sqlite3_key(m_db, pass.data(), int(pass.size()));
    }
    // Several tests put a RawSave in its own block so that this close happens before the handler
    // opens the file again.
    ~RawSave() { sqlite3_close(m_db); }

    // A failed ASSERT returns from this function alone; the test is marked as failed but carries
    // on after the call.
    void exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

    /// Every row of a query, each as its columns written with "|" between them (blobs as hex).
    std::vector<std::string> rows(const std::string& sql)
    {
        std::vector<std::string> result;
        sqlite3_stmt* statement = nullptr;
        // EXPECT is used because ASSERT cannot return from a function with a result. On failure
        // the statement stays null, the loop is skipped, and finalizing null does nothing.
        EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
        while (statement && sqlite3_step(statement) == SQLITE_ROW)
        {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i)
            {
                row += i ? "|" : "";
                // The type is asked before the value is fetched, since sqlite3_column_text may
                // convert what it reads. A blob goes through hex() because it can hold zero bytes
                // that would cut a C string short.
                if (sqlite3_column_type(statement, i) == SQLITE_BLOB)
                {
                    const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(statement, i));
                    row += hex(blob, sqlite3_column_bytes(statement, i));
                }
                else
                {
                    const unsigned char* text = sqlite3_column_text(statement, i);
                    // SQLite returns a null pointer for an SQL NULL, which is written as the word
                    // NULL to tell it from empty text.
                    row += text ? reinterpret_cast<const char*>(text) : "NULL";
                }
            }
            result.push_back(row);
        }
        sqlite3_finalize(statement);
        return result;
    }

private:
    static std::string hex(const uint8_t* bytes, int size)
    {
        static const char kDigits[] = "0123456789abcdef";
        std::string text;
        for (int i = 0; i < size; ++i)
        {
            // High half first, then low half: the byte 0xf1 becomes "f1".
            text += kDigits[bytes[i] >> 4];
            text += kDigits[bytes[i] & 15];
        }
        return text;
    }

    sqlite3* m_db = nullptr;
};

class SaveDatabaseTest : public ::testing::Test
{
protected:
    // The catalogues must be loaded before a save is opened, because loading a save checks its
    // cars against them. The asserts stop a test whose catalogue did not parse.
    void SetUp() override
    {
        eng::Clock::setFixed(kNow, 250000);
        // newcar4: mid-air 1/3, engine 2/5, tire 1/4, suspension 3/6, power 1/5, down force
        // 0/2, weight 1/1, 4wd 0/0, booster 2/2, gravity 1/3.
        ASSERT_TRUE(GameDataLoader::getInstance()->initFromLines(
            {"#CARS", carRow("newcar4", "1/3,2/5,1/4,3/6,1/5,0/2,1/1,0/0,2/2,1/3"),
             carRow("truck", "0/1,0/1,0/1,0/1,0/1,0/1,0/1,0/1,0/1,0/1")},
            "cars.csv"));
        // Of these maps a new save holds just "hills"; the round-trip test adds "moon" and
        // "pvpMap1" itself.
        ASSERT_TRUE(MapInfoLoader::getInstance()->initFromLines(
            {"#MAPINFOS", "endless1,E,endless,1,1.0,m,0,5,0,0", "hills,Hills,challenge,1,1.0,m,0,5,0,0",
             "moon,Moon,challenge,1,1.0,m,0,5,100,0", "pvpMap1,P,pvp,1,1.0,m,0,5,0,0"},
            "maps.csv"));
        ASSERT_TRUE(RoleUpgradeInfoLoader::getInstance()->initFromLines(
            {"#ROLEUPGRADE", "1,0,10,5/50,1/5", "2,100,12,6/60,1/6"}, "levels.csv"));
    }

    // This runs before the members are destroyed, so the database is closed before its temporary
    // folder goes away. The clock is put back because it is shared with other tests.
    void TearDown() override
    {
        db()->close();
        eng::Clock::useSystemTime();
    }

    static DBHandler* db() { return DBHandler::getInstance(); }
    // The return value tells whether a usable save is open, which may be a new one written in
    // place of an unreadable file.
    bool open(const std::string& pass = kPass) { return db()->initWithFile(m_path.string(), pass); }
    /// Whether `line` was logged as it is (not as a part of a longer line).
    bool logged(const std::string& line) const
    {
        const std::vector<std::string> lines = m_log.lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Members are initialised in order of declaration, so the folder has to stand before the path
    // built from it.
    testsupport::TempDir m_dir;
    const fs::path m_path = m_dir / DBHandler::kFileName;
    testsupport::LogCapture m_log;
};

TEST_F(SaveDatabaseTest, FirstStartSavesTheStartingRecords)
{
    ASSERT_TRUE(open());
    EXPECT_EQ(db()->getUserInfo().version, 5);
    EXPECT_EQ(db()->getUserRealCoins(), 0);
    EXPECT_TRUE(db()->getCarMap().empty()) << "the player picks the first car";
    EXPECT_TRUE(db()->isMapUnlocked("hills"));
    EXPECT_EQ(db()->getMapInfoMap().size(), 1u);
    EXPECT_EQ(db()->queryEnergy().energy, 10);
    db()->close();

    RawSave raw(m_path, kPass);
    // A time is a blob of two little-endian 32-bit numbers, seconds then microseconds. 1700000000
    // is 0x6553f100, stored as 00 f1 53 65, and 250000 is 0x0003d090, stored as 90 d0 03 00.
    const std::string zeroTime = "0000000000000000";
    const std::string nowTime = "00f1536590d00300"; // 1700000000 s, 250000 us, little-endian
    EXPECT_EQ(raw.rows("SELECT * FROM USERINFO"), std::vector<std::string>{"0|0|0|0|0|5|" + zeroTime});
    EXPECT_EQ(raw.rows("SELECT * FROM MAPINFO"),
              std::vector<std::string>{"hills|0|0|" + zeroTime + "|" + zeroTime + "|" + zeroTime});
    EXPECT_TRUE(raw.rows("SELECT * FROM CARINFO").empty());
    EXPECT_EQ(raw.rows("SELECT * FROM ENERGYINFO"), std::vector<std::string>{"0|10|1700000000"});
    EXPECT_EQ(raw.rows("SELECT * FROM COINGEMTIMEBONUSINFO"),
              std::vector<std::string>{"0|0|0|1700000000|1700000000|0|0|0"});
    EXPECT_EQ(raw.rows("SELECT * FROM FLURRYINFO"), std::vector<std::string>{"0|0|0|0|0|0|" + nowTime});
    EXPECT_TRUE(raw.rows("SELECT * FROM MASKINFO").empty());
    // Guards the schema: adding or dropping a table changes this count.
    EXPECT_EQ(raw.rows("SELECT count(*) FROM sqlite_schema WHERE type = 'table'"), std::vector<std::string>{"11"});
    // WAL mode would be recorded in the file and reported here. The crash tests below depend on a
    // rollback journal named after the save.
    EXPECT_EQ(raw.rows("PRAGMA journal_mode"), std::vector<std::string>{"delete"});

    // The next start finds a player and gives nothing again.
    ASSERT_TRUE(open());
    EXPECT_EQ(db()->getMapInfoMap().size(), 1u);
    // The raw connection stayed open over the restart. Its statements are finalized, so it holds
    // no lock against the handler, and it sees what the handler committed.
    EXPECT_EQ(raw.rows("SELECT count(*) FROM MAPINFO"), std::vector<std::string>{"1"});
}

TEST_F(SaveDatabaseTest, LoadingASoundSaveWritesNothing)
{
    ASSERT_TRUE(open());
    // Levels at their minimum are within range, so the next load has nothing to clamp.
    CarInfo_DB car = DBHandler::newCarAtMinimum("newcar4");
    car.id = -1;
    ASSERT_TRUE(db()->updateCar(car));
    db()->close();
    const std::vector<uint8_t> before = readBytes(m_path);
    ASSERT_TRUE(open());
    db()->close();
    // A committed write would at least raise SQLite's change counter on the first page, so equal
    // bytes show that nothing was written, not merely that the values are the same.
    EXPECT_EQ(readBytes(m_path), before) << "a start that repairs nothing leaves the file as it was";
}

TEST_F(SaveDatabaseTest, LoadClampsCarLevelsAndWritesThemBack)
{
    ASSERT_TRUE(open());
    CarInfo_DB car = DBHandler::newCarAtMinimum("newcar4");
    car.engine = 9;  // above 5
    car.power = -3;  // below 1
    car.booster = 2; // in range
    ASSERT_TRUE(db()->updateCar(car));
    CarInfo_DB stranger;
    stranger.carKey = "retired";
    ASSERT_TRUE(db()->updateCar(stranger));
    db()->close();

    // Reopening applies newcar4's ranges: engine 9 in 2/5 comes down to 5, power -3 in 1/5 goes up
    // to 1, and booster 2 in 2/2 stays.
    ASSERT_TRUE(open());
    const CarInfo_DB* loaded = db()->findCar(car.id);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->engine, 5);
    EXPECT_EQ(loaded->power, 1);
    EXPECT_EQ(loaded->booster, 2);
    // A car the catalogue does not know stays in the file but not in memory.
    EXPECT_EQ(db()->findCar(stranger.id), nullptr);
    db()->close();
    RawSave raw(m_path, kPass);
    // The getters would show the clamped levels even if they lived in memory alone; the raw row
    // proves they were written back.
    EXPECT_EQ(raw.rows("SELECT ENGINE, POWER FROM CARINFO WHERE ID = " + std::to_string(car.id)),
              std::vector<std::string>{"5|1"});
    EXPECT_EQ(raw.rows("SELECT CARKEY FROM CARINFO WHERE ID = " + std::to_string(stranger.id)),
              std::vector<std::string>{"retired"});
}

TEST_F(SaveDatabaseTest, OldUserRowsAreRepairedAndSavedAsVersion5)
{
    struct Case
    {
        int version, coin, gem;
        int expectCoin, expectGem;
    };
    // Coins and gems are repaired separately: in an old row a negative coin count becomes 5000 and
    // a negative gem count becomes 200, while the other value is kept. The last row shows that
    // version 5 is exempt, even with both values negative.
    const Case cases[] = {
        {4, -10, 3, 5000, 3},
        {4, 7, -1, 7, 200},
        {2, -1, -1, 5000, 200}, // version 2 reads as version 4
        {5, -10, -3, -10, -3},  // current rows are taken as they are
    };
    for (const Case& c : cases)
    {
        // The trace number tells the cases apart: version 4 with -10 coins gives 3990, version 5
        // with -10 gives 4990.
        SCOPED_TRACE(c.version * 1000 + c.coin);
        // The first pass creates the file here; later passes reuse the one left by the case
        // before, and the update below overwrites its user row.
        ASSERT_TRUE(open());
        db()->close();
        {
            RawSave raw(m_path, kPass);
            // EXP is set to a harmless 40 to show that the repair leaves other columns alone.
            raw.exec("UPDATE USERINFO SET VERSION = " + std::to_string(c.version) + ", COIN = " +
                     std::to_string(c.coin) + ", GEM = " + std::to_string(c.gem) + ", EXP = 40");
        }
        ASSERT_TRUE(open());
        EXPECT_EQ(db()->getUserRealCoins(), c.expectCoin);
        EXPECT_EQ(db()->getUserRealGems(), c.expectGem);
        EXPECT_EQ(db()->getUserRealEXP(), 40);
        db()->close();
        RawSave raw(m_path, kPass);
        EXPECT_EQ(raw.rows("SELECT VERSION, COIN, GEM FROM USERINFO"),
                  std::vector<std::string>{"5|" + std::to_string(c.expectCoin) + "|" + std::to_string(c.expectGem)});
    }
}

TEST_F(SaveDatabaseTest, NewCarsTakeTheNextIdAndSellingRemovesThem)
{
    ASSERT_TRUE(open());
    CarInfo_DB seventh = DBHandler::newCarAtMinimum("truck");
    // An id given by the caller is stored as it is, which leaves a gap below 7.
    seventh.id = 7;
    ASSERT_TRUE(db()->updateCar(seventh));
    EXPECT_EQ(db()->queryLastCarId(), 7);

    CarInfo_DB bought = DBHandler::newCarAtMinimum("truck");
    // An id of -1 asks updateCar for the next free one, the highest id plus one. Here that is 7 +
    // 1 = 8, and it is written back into `bought`.
    bought.id = -1;
    ASSERT_TRUE(db()->updateCar(bought));
    EXPECT_EQ(bought.id, 8);
    const std::vector<CarInfo_DB> trucks = db()->getCarsByKey("truck");
    ASSERT_EQ(trucks.size(), 2u);
    EXPECT_EQ(trucks[0].id, 7);
    EXPECT_EQ(trucks[1].id, 8);

    ASSERT_TRUE(db()->sellCar(8));
    EXPECT_EQ(db()->findCar(8), nullptr);
    EXPECT_EQ(db()->queryLastCarId(), 7);
    db()->close();
    // The sale must also hold after a restart, so the remaining truck is counted from the file.
    ASSERT_TRUE(open());
    EXPECT_EQ(db()->getCarsByKey("truck").size(), 1u);
}

TEST_F(SaveDatabaseTest, WritesTogetherReachTheFileAllOrNone)
{
    ASSERT_TRUE(open());
    UserInfo_DB user = db()->getUserInfo();
    user.coin = 500;
    ASSERT_TRUE(db()->updateUser(user));

    // A purchase: coins and the car commit together.
    CarInfo_DB bought = DBHandler::newCarAtMinimum("truck");
    bought.id = -1;
    // The function passed in decides the outcome: true commits its writes as one transaction,
    // false takes them all back.
    EXPECT_TRUE(db()->writeTogether([&] {
        // A copy is changed, not the live record that getUserInfo() refers to, so memory moves
        // only when updateUser is called.
        UserInfo_DB paid = db()->getUserInfo();
        paid.coin -= 100;
        return db()->updateUser(paid) && db()->updateCar(bought);
    }));
    EXPECT_EQ(bought.id, 1);

    // A change that gives up half-way leaves neither the file nor memory changed, also when
    // a nested group inside it had succeeded.
    EXPECT_FALSE(db()->writeTogether([&] {
        // The inner group returns true, yet its writes are not final: they stand or fall with the
        // outer group.
        const bool nested = db()->writeTogether([&] {
            UserInfo_DB paid = db()->getUserInfo();
            paid.coin -= 100;
            CarInfo_DB second = DBHandler::newCarAtMinimum("newcar4");
            second.id = -1;
            return db()->updateUser(paid) && db()->updateCar(second);
        });
        // The sale has to run and succeed before the closing false, so that there is a deletion to
        // undo as well as the inner update and insert.
        return nested && db()->sellCar(1) && false;
    }));
    // 500 - 100 = 400 from the purchase; the further 100 taken in the inner group is given back.
    EXPECT_EQ(db()->getUserRealCoins(), 400);
    ASSERT_EQ(db()->getCarMap().size(), 1u);
    EXPECT_EQ(db()->getCarMap().begin()->second.carKey, "truck");
    db()->close();

    RawSave raw(m_path, kPass);
    EXPECT_EQ(raw.rows("SELECT COIN FROM USERINFO"), std::vector<std::string>{"400"});
    EXPECT_EQ(raw.rows("SELECT ID, CARKEY FROM CARINFO"), std::vector<std::string>{"1|truck"});
}

TEST_F(SaveDatabaseTest, EveryRecordRoundTripsThroughTheFile)
{
    ASSERT_TRUE(open());
    // A reference to the live record, so the assignment below replaces it in memory and updateUser
    // then writes it.
    UserInfo_DB& user = db()->getUserInfo();
    user = UserInfo_DB{120, 350, 9, 3600, 5, SaveTime{1600000000, 42}};
    ASSERT_TRUE(db()->updateUser(user));
    // The quote and the SQL text must come back unchanged. Pasted into a statement, the quote
    // would end the string early.
    ASSERT_TRUE(db()->updateUserName(UserName_DB{"Ann O'Brien; DROP TABLE USERINFO", 3, 4}));
    ASSERT_TRUE(db()->updateMap(MapInfo_DB{"moon", 77, 1234, SaveTime{1, 2}, SaveTime{3, 4}, SaveTime{5, 6}}));
    ASSERT_TRUE(db()->updateMap(MapInfo_DB{"pvpMap1", 0, 0, {}, {}, {}}));
    // The values in these records differ from field to field where possible, so two swapped
    // columns would show up after loading.
    ASSERT_TRUE(db()->updateEnergy(Energy_DB{4, 1699999000}));
    ASSERT_TRUE(db()->updateCoinGemBonusDB(CoinGemTimeBonus_DB{11, 12, 13, 14, 15, 16, true}));
    ASSERT_TRUE(db()->updateMask(Mask_DB{Mask_DB::kRatingAnswered | Mask_DB::kInviteRewarded}));
    ASSERT_TRUE(db()->updateFlurryInfo(FlurryInfo_DB{1, 2, 3, 0, 0, SaveTime{7, 8}}));
    ASSERT_TRUE(db()->updateDayBonus(DayBonus_DB{1, 100, 200, 300, 400, true}));
    ASSERT_TRUE(db()->updateDayBonus(DayBonus_DB{2, 101, 201, 301, 401, false}));
    const Event_DB event{"event4", "Spring", "1-7", 3000, 1700000000, "{top}", "{self}", 12, 900, 3};
    ASSERT_TRUE(db()->updateEventDB(event));
    db()->close();

    ASSERT_TRUE(open());
    EXPECT_EQ(db()->getUserInfo().exp, 120);
    EXPECT_EQ(db()->getUserInfo().gameSecond, 3600);
    EXPECT_EQ(db()->getUserInfo().lastPlayTime, (SaveTime{1600000000, 42}));
    EXPECT_EQ(db()->getUserName(), "Ann O'Brien; DROP TABLE USERINFO");
    const MapInfo_DB& moon = db()->getMapInfoMap().at("moon");
    EXPECT_EQ(moon.bestScore, 77);
    EXPECT_EQ(moon.bestDistance, 1234);
    EXPECT_EQ(moon.gameTime, (SaveTime{3, 4}));
    EXPECT_EQ(moon.lastPlayTime, (SaveTime{5, 6}));
    EXPECT_EQ(db()->getUnlockedPVPMapNum(), 1);
    EXPECT_FALSE(db()->isAllPVPMapUnlocked());
    EXPECT_EQ(db()->queryEnergy().energy, 4);
    EXPECT_EQ(db()->queryEnergy().localEnergySec, 1699999000);
    EXPECT_EQ(db()->queryCoinGemTimeBonusDB().curGem, 16);
    EXPECT_TRUE(db()->queryCoinGemTimeBonusDB().timeValid);
    // The two flags joined in the write above come to 5.
    EXPECT_EQ(db()->queryMask().value, 5);
    EXPECT_EQ(db()->queryFlurryInfo().totalEarnedGem, 3);
    EXPECT_EQ(db()->queryFlurryInfo().firstPlayTime, (SaveTime{7, 8}));
    // Of the two days written, the one with the higher id is expected, with its own unclaimed
    // state.
    const DayBonus_DB last = db()->queryLastDayBonus();
    EXPECT_EQ(last.id, 2);
    EXPECT_EQ(last.bonusSecLocal, 401);
    EXPECT_FALSE(last.claimed);
    const Event_DB saved = db()->getEventInfo("event4");
    EXPECT_EQ(saved.self, "{self}");
    EXPECT_EQ(saved.rank, 12);
    EXPECT_EQ(saved.flag, 3);
    EXPECT_EQ(db()->getAllEvents().size(), 1u);

    // A key with no stored row gives a default record and no error: the key asked for, the current
    // clock time and empty texts.
    const Event_DB fresh = db()->getEventInfo("pvp2");
    EXPECT_EQ(fresh.key, "pvp2");
    EXPECT_EQ(fresh.countdownNet, 10);
    EXPECT_EQ(fresh.timeLocal, kNow);
    EXPECT_EQ(fresh.flag, 5);
    EXPECT_TRUE(fresh.top.empty());
}

TEST_F(SaveDatabaseTest, BalancesAndRaceEarnings)
{
    ASSERT_TRUE(open());
    // These two lines change the live record alone; nothing is written to the file yet.
    db()->getUserInfo().coin = 350;
    db()->getUserInfo().gem = 20;
    // Starting at -1 shows that the call sets the value itself: 500 - 350 = 150 when coins are
    // short, 0 when they suffice.
    int lack = -1;
    EXPECT_FALSE(db()->isEnoughCoin(500, lack));
    EXPECT_EQ(lack, 150);
    EXPECT_TRUE(db()->isEnoughCoin(350, lack));
    EXPECT_EQ(lack, 0);
    EXPECT_FALSE(db()->isEnoughGem(21, lack));
    EXPECT_EQ(lack, 1);

    PlayerInfoMan earnings;
    earnings.coins = 30;
    earnings.exp = 7;
    // Adds the race's earnings to the live record and saves it, so the file gets 350 + 30 = 380
    // coins and 0 + 7 = 7 experience.
    ASSERT_TRUE(earnings.SavePlayerInfo());
    earnings.ResetPlayerInfo();
    EXPECT_EQ(earnings.coins, 0);
    db()->close();
    ASSERT_TRUE(open());
    EXPECT_EQ(db()->getUserRealCoins(), 380);
    EXPECT_EQ(db()->getUserRealEXP(), 7);
}

/// The files of the folder whose names begin with `prefix`, sorted.
std::vector<std::string> filesStartingWith(const fs::path& dir, const std::string& prefix)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    {
        const std::string name = entry.path().filename().string();
        // Searching backwards from position 0 can match at the very start alone, which makes this
        // a prefix test.
        if (name.rfind(prefix, 0) == 0)
        {
            names.push_back(name);
        }
    }
    // Directory order is unspecified, while set_difference needs sorted input. Sorting also puts a
    // save before its journal, whose name is the same with a suffix.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(SaveDatabaseTest, UnreadableSaveIsKeptAsideAndANewSaveIsWritten)
{
    ASSERT_TRUE(open());
    db()->getUserInfo().coin = 999;
    ASSERT_TRUE(db()->updateUser(db()->getUserInfo()));
    db()->close();

    // What a crash in the middle of a write leaves: changed pages already in the file and
    // the old ones in a hot journal.
    const fs::path journal = m_path.string() + "-journal";
    std::vector<uint8_t> crashedFile;
    std::vector<uint8_t> crashedJournal;
    {
        RawSave raw(m_path, kPass);
        // With a cache of two pages SQLite has to spill changed pages into the file before the
        // commit, which it may do only once the old pages are in the journal.
        raw.exec("PRAGMA cache_size = 2");
        raw.exec("BEGIN");
        for (const char* table : {"USERINFO", "ENERGYINFO", "FLURRYINFO", "COINGEMTIMEBONUSINFO", "MAPINFO"})
        {
            raw.exec(std::string("DELETE FROM ") + table);
        }
        // Both files are read while the transaction is still open; the rollback that follows
        // restores the save and removes the journal.
        crashedFile = readBytes(m_path);
        crashedJournal = readBytes(journal);
        raw.exec("ROLLBACK");
    }
    // A journal no longer than one page could not hold an old page for the last check to bring
    // back.
    ASSERT_GT(crashedJournal.size(), size_t(PageCodec::kPageSize));

    std::vector<uint8_t> pageTwoBroken = readBytes(m_path);
    // Page two alone is overwritten. The first page stays whole, so the file still deciphers as a
    // database and the damage shows up only when a table is read.
    for (size_t i = PageCodec::kPageSize; i < 2 * size_t(PageCodec::kPageSize); ++i)
    {
        pageTwoBroken[i] = uint8_t(i * 31);
    }
    struct Case
    {
        const char* what;
        std::vector<uint8_t> file;
        std::vector<uint8_t> journal; ///< none when empty
        std::string pass;
    };
    // Another device's key cannot be told from a damaged first page; both are kept aside.
    const Case cases[] = {
        {"another device's key", crashedFile, crashedJournal, "ffffffffffffffffffffffffffffffff"},
        {"no key", crashedFile, crashedJournal, ""},
        {"not a database", std::vector<uint8_t>(5000, 0x41), {}, kPass},
        {"a damaged table page", pageTwoBroken, {}, kPass},
    };
    auto place = [&](const std::vector<uint8_t>& file, const std::vector<uint8_t>& journalBytes) {
        // A journal left by the previous case would otherwise be taken as belonging to the file
        // written next.
        fs::remove(journal);
        testsupport::writeFile(m_path, file);
        if (!journalBytes.empty())
        {
            testsupport::writeFile(journal, journalBytes);
        }
    };
    std::vector<std::string> keptBefore;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        place(c.file, c.journal);
        ASSERT_TRUE(open(c.pass));
        EXPECT_TRUE(db()->isOpen());

        // Kept byte for byte under a new name (the same second: numbered), its journal
        // beside it under the same name.
        const std::vector<std::string> kept = filesStartingWith(m_dir.path(), "data.db.damaged-");
        std::vector<std::string> added;
        // The clock stands still, so files kept by earlier cases share this stamp and remain in
        // the folder; the difference leaves those added by this start.
        std::set_difference(kept.begin(), kept.end(), keptBefore.begin(), keptBefore.end(),
                            std::back_inserter(added));
        ASSERT_EQ(added.size(), c.journal.empty() ? 1u : 2u);
        const std::string aside = added.front();
        EXPECT_EQ(readBytes(m_dir / aside), c.file);
        if (!c.journal.empty())
        {
            EXPECT_EQ(added.back(), aside + "-journal");
            EXPECT_EQ(readBytes(m_dir / added.back()), c.journal);
        }
        keptBefore = kept;
        // The old journal must be gone from beside the new save, or SQLite could play its pages
        // into a file they do not belong to.
        EXPECT_FALSE(fs::exists(journal));
        EXPECT_EQ(db()->takeSetAsideNotice(), aside);
        EXPECT_EQ(db()->takeSetAsideNotice(), "") << "told once";

        // A new player's save, written: what is earned now is there on the next start.
        EXPECT_EQ(db()->getUserRealCoins(), 0);
        EXPECT_TRUE(db()->isMapUnlocked("hills"));
        db()->getUserInfo().coin = 7;
        EXPECT_TRUE(db()->updateUser(db()->getUserInfo()));
        CarInfo_DB car = DBHandler::newCarAtMinimum("truck");
        EXPECT_TRUE(db()->updateCar(car));
        // A second start on the new save must find it readable: the earnings are there, no notice
        // is waiting and no further file is kept.
        ASSERT_TRUE(open(c.pass));
        EXPECT_EQ(db()->getUserRealCoins(), 7);
        EXPECT_EQ(db()->getCarsByKey("truck").size(), 1u);
        EXPECT_EQ(db()->takeSetAsideNotice(), "");
        EXPECT_EQ(filesStartingWith(m_dir.path(), "data.db.damaged-"), kept);
    }
    // With its own key the crashed save rolls back to the last committed state.
    place(crashedFile, crashedJournal);
    // On the first read SQLite finds the hot journal, copies the old pages back and deletes it, so
    // the user row removed in the open transaction returns with its 999 coins.
    ASSERT_TRUE(open());
    EXPECT_EQ(db()->getUserRealCoins(), 999);
    EXPECT_TRUE(db()->isMapUnlocked("hills"));
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_EQ(db()->takeSetAsideNotice(), "");
}

TEST_F(SaveDatabaseTest, SetAsideNamesCarryTheLocalTimeAndNeverTakeAnExistingFile)
{
    // The expected stamp is built with the same local-time conversion, so the test holds in any
    // time zone.
    std::time_t now = static_cast<std::time_t>(kNow);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = m_path.string() + ".damaged-" + stamp;
    EXPECT_EQ(DBHandler::setAsideName(m_path.string(), kNow), base);
    testsupport::writeFile(base, std::string("x"));
    // Numbering starts at 2, the name without a number counting as the first.
    EXPECT_EQ(DBHandler::setAsideName(m_path.string(), kNow), base + "-2");
    // A journal left under the next name takes that name too.
    testsupport::writeFile(base + "-2-journal", std::string("x"));
    EXPECT_EQ(DBHandler::setAsideName(m_path.string(), kNow), base + "-3");
}

TEST_F(SaveDatabaseTest, InitUsesTheWritableDirectoryAndTheDeviceKey)
{
    eng::FileUtils* files = eng::FileUtils::getInstance();
    const std::string oldWritable = files->getWritablePathSetting();
    files->setWritablePath(m_dir.string());
    // Answers the platform call for the device id with a fixed text. The signature describes a
    // method without arguments that returns a string, and the same three values are needed to
    // unregister it.
    eng::PlatformCalls::getInstance()->registerStaticMethod(
        BuildSettings::kPlatformClass, "androidId", "()Ljava/lang/String;",
        [](const eng::PlatformArgs&) { return eng::PlatformValue(std::string("raw-device-id")); });
    // The result is stored and asserted only after the platform method and the writable path are
    // put back, because a failing ASSERT leaves the test at once.
    const bool opened = db()->init();
    eng::PlatformCalls::getInstance()->unregisterStaticMethod(BuildSettings::kPlatformClass, "androidId",
                                                              "()Ljava/lang/String;");
    files->setWritablePath(oldWritable);
    ASSERT_TRUE(opened);
    db()->close();

    // The pass phrase is the platform id's MD5 in hexadecimal; the key is that text's MD5.
    const std::string udid = md5Hex(std::string("raw-device-id"));
    const CodecKey key = PageCodec::keyOfPassPhrase(udid.data(), udid.size());
    EXPECT_EQ(DBHandler::keyOfDeviceId("raw-device-id"), key);
    // Probing with the derived key shows that init() wrote the file under this very key, not just
    // that some save was opened.
    EXPECT_EQ(PageCodec::probeFile(m_path.string(), &key), PageCodec::FileState::Readable);
    RawSave raw(m_path, udid);
    EXPECT_EQ(raw.rows("SELECT COUNT(*) FROM MAPINFO"), std::vector<std::string>{"1"});
}

TEST_F(SaveDatabaseTest, SavedbToolDeciphersAndEnciphersWithTheDeviceId)
{
    // The tool is looked for in the folder that holds the SB_PACKDATA program.
    const fs::path tool = fs::path(SB_PACKDATA).parent_path() / "savedb";
    if (!fs::exists(tool))
    {
        GTEST_SKIP() << "savedb is not built: " << tool;
    }
    auto run = [&](const std::string& arguments) {
        const std::string command = tool.string() + " " + arguments + " >" + (m_dir / "out.txt").string() + " 2>&1";
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not an exit code. A tool ended by a signal gives -1,
        // which matches none of the expected codes.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::string rawId = "4f1c9e0d2b7a4c3e8d6f5a1b0c9e8d7f";
    ASSERT_TRUE(open(md5Hex(rawId)));
    db()->getUserInfo().coin = 12;
    ASSERT_TRUE(db()->updateUser(db()->getUserInfo()));
    CarInfo_DB car = DBHandler::newCarAtMinimum("newcar4");
    ASSERT_TRUE(db()->updateCar(car));
    db()->close();
    // The line break at the end must not count as part of the id, or the key would differ and the
    // next decipher would fail.
    testsupport::writeFile(m_dir / "device_id", rawId + "\n");

    const fs::path plain = m_dir / "plain.db";
    // A wrong id ends with code 1 and must leave no output file behind.
    EXPECT_EQ(run("decipher " + m_path.string() + " " + plain.string() + " --device-id wrong-device"), 1);
    EXPECT_FALSE(fs::exists(plain));
    ASSERT_EQ(run("decipher " + m_path.string() + " " + plain.string() + " --device-id-file " +
                  (m_dir / "device_id").string()),
              0);
    sqlite3* edit = nullptr;
    // The deciphered copy opens as an ordinary SQLite file with no key set, which is the proof
    // that it is plain.
    ASSERT_EQ(sqlite3_open_v2(plain.c_str(), &edit, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(edit, "UPDATE USERINFO SET COIN = 4242", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(edit);

    const CodecKey key = DBHandler::keyOfDeviceId(rawId);
    std::string keyHex;
    for (uint8_t b : key)
    {
        // Two hexadecimal digits and the closing zero that snprintf writes.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", b);
        keyHex += digits;
    }
    const fs::path back = m_dir / "back.db";
    ASSERT_EQ(run("encipher " + plain.string() + " " + back.string() + " --key " + keyHex), 0);
    // The round trip ends in the handler: the edited 4242 coins arrive, and the car that was not
    // edited is still there.
    ASSERT_TRUE(db()->initWithFile(back.string(), md5Hex(rawId)));
    EXPECT_EQ(db()->getUserRealCoins(), 4242);
    EXPECT_EQ(db()->getCarsByKey("newcar4").size(), 1u);

    EXPECT_EQ(run("--help"), 0);
    const std::string helpText = testsupport::readText(m_dir / "out.txt");
    EXPECT_NE(helpText.find("<writable>/device_id"), std::string::npos);
    // Code 2 stands for wrong usage, here a key of three digits, as opposed to 1 for a file that
    // cannot be deciphered.
    EXPECT_EQ(run("decipher a b --key 123"), 2);
}

TEST_F(SaveDatabaseTest, SavedbReportsWhatADamagedSaveStillHolds)
{
    const fs::path tool = fs::path(SB_PACKDATA).parent_path() / "savedb";
    if (!fs::exists(tool))
    {
        GTEST_SKIP() << "savedb is not built: " << tool;
    }
    const fs::path out = m_dir / "report.txt";
    auto report = [&](const fs::path& save, const std::string& pass)
    {
        // The output file is overwritten on each run, so has() below looks at the latest report
        // alone.
        const std::string command =
            tool.string() + " report " + save.string() + " --udid '" + pass + "' >" + out.string() + " 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    auto has = [&](const std::string& text)
    { return testsupport::readText(out).find(text) != std::string::npos; };

    ASSERT_TRUE(open());
    db()->getUserInfo().coin = 999;
    ASSERT_TRUE(db()->updateUser(db()->getUserInfo()));
    CarInfo_DB car = DBHandler::newCarAtMinimum("truck");
    ASSERT_TRUE(db()->updateCar(car));
    db()->close();

    // A crash mid-write, then a start under another key: the pair is kept aside, and the
    // report rolls the journal back (in a copy) to what was last saved.
    const fs::path journal = m_path.string() + "-journal";
    {
        RawSave raw(m_path, kPass);
        raw.exec("PRAGMA cache_size = 2");
        raw.exec("BEGIN");
        raw.exec("DELETE FROM USERINFO");
        raw.exec("DELETE FROM CARINFO");
        // The pair is read inside the open transaction and written back after the rollback, since
        // the rollback restores the save and deletes the journal.
        const std::vector<uint8_t> file = readBytes(m_path);
        const std::vector<uint8_t> hot = readBytes(journal);
        raw.exec("ROLLBACK");
        testsupport::writeFile(m_path, file);
        testsupport::writeFile(journal, hot);
    }
    const std::string otherPass = "ffffffffffffffffffffffffffffffff";
    ASSERT_TRUE(open(otherPass));
    // The notice is a bare file name, so the folder is put in front of it.
    const fs::path kept = m_dir / db()->takeSetAsideNotice();
    db()->close();
    ASSERT_TRUE(fs::exists(kept.string() + "-journal"));
    const std::vector<uint8_t> keptBytes = readBytes(kept);
    EXPECT_EQ(report(kept, kPass), 0);
    EXPECT_TRUE(has("first page: deciphers under this key"));
    EXPECT_TRUE(has("check: ok"));
    // The leading line break and indent tie the row to its table heading; matching stops after the
    // coins, so later columns do not matter.
    EXPECT_TRUE(has("table USERINFO: 1 row\n  0|0|999|"));
    EXPECT_TRUE(has("table CARINFO: 1 row\n  1|truck|"));
    EXPECT_EQ(readBytes(kept), keptBytes) << "only a copy is read";
    EXPECT_TRUE(fs::exists(kept.string() + "-journal"));

    // A damaged table of the new save: the others still read, and the damage is named.
    {
        RawSave raw(m_path, otherPass);
        raw.exec("DELETE FROM CARINFO");
    }
    int mapRoot = 0;
    {
        RawSave raw(m_path, otherPass);
        // The root page is where the table's tree starts, and it is read from the schema because
        // its number depends on the order in which tables were created.
        mapRoot = std::stoi(raw.rows("SELECT rootpage FROM sqlite_schema WHERE name = 'MAPINFO'").at(0));
    }
    std::vector<uint8_t> broken = readBytes(m_path);
    for (size_t i = 0; i < size_t(PageCodec::kPageSize); ++i)
    {
        // SQLite counts pages from 1, so page n begins at (n - 1) times the page size; a root page
        // of 4 would start after three whole pages.
        broken[size_t(mapRoot - 1) * PageCodec::kPageSize + i] = uint8_t(i * 7);
    }
    testsupport::writeFile(m_path, broken);
    // Damage in one table is a finding of the report, not a failure of the tool, so the exit code
    // stays 0.
    EXPECT_EQ(report(m_path, otherPass), 0);
    EXPECT_TRUE(has("check: problems found")) << testsupport::readText(out);
    EXPECT_TRUE(has("table USERINFO: 1 row\n"));
    // The second half is SQLite's own message for a corrupt database, printed after the count of
    // rows read up to that point.
    EXPECT_TRUE(has("table MAPINFO: 0 rows read, then: database disk image is malformed"));
    EXPECT_TRUE(has("table CARINFO: 0 rows\n"));

    // Nothing to read: the wrong key, no file; a command without its key is a usage error.
    EXPECT_EQ(report(m_path, kPass), 1);
    EXPECT_TRUE(has("does not decipher under this key"));
    EXPECT_EQ(report(m_dir / "none.db", kPass), 1);
    // The command is written out here because report() adds a key to each call.
    const std::string command = tool.string() + " report " + m_path.string() + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
}

} // namespace
