/*
 * Keeps the player's save: one SQLite file, opened under a key made from a pass phrase, with most
 * records mirrored in memory. Opening probes and checks the file before trusting it, sets an
 * unreadable one aside, creates tables, prepares all fixed statements and then loads the records.
 * Binder and Reader move a record to and from a row through the record's own visitFields, so field
 * order, column order and parameter order must agree. Single-row tables use KEY 0, the others the
 * record's own key. writeTogether groups several updates into one transaction and puts memory back
 * when it fails.
 */
#include "save/DBHandler.h"

#include "app/PlatFormUtil.h"
#include "base/Log.h"
#include "data/GameDataLoader.h"
#include "data/GameUtil.h"
#include "data/Md5.h"
#include "data/MapInfoLoader.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "platform/FileUtils.h"
#include "save/PageCodec.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <utility>

namespace fs = std::filesystem;

namespace
{

// Both texts are pasted as they are into a CREATE TABLE statement. Rows are read with SELECT *, so
// the order of the columns here is also the order in which visitFields must visit a record's
// fields.
struct TableDef
{
    const char* name;
    const char* columns;
};

/// Created in this order; the column texts are the stored format.
constexpr TableDef kTables[] = {
    {"USERINFO", "KEY integer primary key, EXP integer, COIN integer, GEM integer, GAMESECOND integer, "
                 "VERSION integer, LASTPLAYTIME blob"},
    {"CARINFO", "ID integer primary key, CARKEY text, POWER integer, ENGINE integer, SUSPENSION integer, "
                "TIRE integer, DOWNFORCE integer, WEIGHTFACTOR intger, FOURWD integer, BOOSTER integer, "
                "MIDAIR integer, GRAVITYSCALE intger, CARDELFLAG intger"},
    {"MAPINFO", "KEY text primary key, BESTSCORE integer, BESTDISTANCE integer, UNLOCKTIME blob, GAMETIME blob, "
                "LASTPLAYTIME blob"},
    {"FLURRYINFO", "KEY integer primary key, TOTALSTART integer, TOTALEARNEDCOIN integer, TOTALEARNEDGEM integer, "
                   "TOTALBOUGHTCOIN integer, TOTALBOUGHTGEM integer, FIRSTPLAYTIME blob"},
    {"DAYBONUSINFO", "ID integer primary key, BONUSDAYNET integer, NEXTBONUSSECNET integer, BONUSSECNET integer, "
                     "BONUSSECLOCAL integer,  CLAIMED integer"},
    {"MASKINFO", "KEY integer primary key, VALUE integer"},
    {"USERNAME", "KEY integer primary key, USERNAME text, MASK integer, RETENTIONVALUE integer"},
    {"EVENTINFO", "KEY text primary key, NAME text, PERIOD TEXT, COUNTDOWNNET integer, TIMELOCAL integer, "
                  "TOP text, SELF text, RANK integer, BESTSCORE integer, FLAG integer"},
    {"ENERGYINFO", "KEY integer primary key, ENERGY integer, LOCALENERGYSEC integer"},
    {"COINGEMTIMEBONUSINFO", "KEY integer primary key, LASTESTSECNET integer, LASTESTSECLOCAL integer, "
                             "CLAIMCOINSEC integer, CLAIMGEMSEC integer, CURCOIN integer, CURGEM integer, "
                             "TIMEVALID integer"},
    {"PVPEVENTINFO", "KEY text primary key, NAME text, PERIOD TEXT, TOP text, SELF text, COUNTDOWNNET integer, "
                     "TIMELOCAL integer, SCORE integer, RANK integer, BESTRANK integer, FLAG integer"},
};

/// Indexed by DBHandler::Statement.
constexpr const char* kStatementTexts[] = {
    "select * FROM USERINFO where KEY = 0",
    "REPLACE INTO USERINFO (KEY, EXP, COIN, GEM, GAMESECOND, VERSION, LASTPLAYTIME) VALUES (?,?,?,?,?,?,?)",
    "select * FROM USERNAME where KEY = 0",
    "REPLACE INTO USERNAME (KEY, USERNAME, MASK, RETENTIONVALUE) VALUES (?,?,?,?)",
    "SELECT * FROM CARINFO",
    "REPLACE INTO CARINFO (ID, CARKEY, POWER, ENGINE, SUSPENSION, TIRE, DOWNFORCE, WEIGHTFACTOR, FOURWD, "
    "BOOSTER, MIDAIR, GRAVITYSCALE, CARDELFLAG) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
    "DELETE FROM CARINFO WHERE ID=?;",
    "SELECT ID FROM CARINFO ORDER BY ID DESC LIMIT 1;",
    "SELECT * FROM MAPINFO",
    "REPLACE INTO MAPINFO (KEY, BESTSCORE, BESTDISTANCE, UNLOCKTIME, GAMETIME, LASTPLAYTIME) VALUES (?,?,?,?,?,?)",
    "select * FROM FLURRYINFO where KEY = 0",
    "REPLACE INTO FLURRYINFO (KEY, TOTALSTART, TOTALEARNEDCOIN, TOTALEARNEDGEM, TOTALBOUGHTCOIN, TOTALBOUGHTGEM, "
    "FIRSTPLAYTIME) VALUES (?,?,?,?,?,?,?)",
    "SELECT * FROM DAYBONUSINFO ORDER BY ID DESC LIMIT 1;",
    "REPLACE INTO DAYBONUSINFO (ID, BONUSDAYNET, NEXTBONUSSECNET, BONUSSECNET, BONUSSECLOCAL, CLAIMED) VALUES "
    "(?,?,?,?,?,?)",
    "select * FROM MASKINFO where KEY = 0",
    "REPLACE INTO MASKINFO (KEY, VALUE) VALUES (?,?)",
    "SELECT * FROM EVENTINFO",
    "REPLACE INTO EVENTINFO (KEY, NAME, PERIOD, COUNTDOWNNET, TIMELOCAL, TOP, SELF, RANK, BESTSCORE, FLAG) VALUES "
    "(?,?,?,?,?,?,?,?,?,?)",
    "SELECT * FROM PVPEVENTINFO",
    "REPLACE INTO PVPEVENTINFO (KEY, NAME, PERIOD, TOP, SELF, COUNTDOWNNET, TIMELOCAL, SCORE, RANK, BESTRANK, FLAG) "
    "VALUES (?,?,?,?,?,?,?,?,?,?,?)",
    "select * FROM ENERGYINFO where KEY = 0",
    "REPLACE INTO ENERGYINFO (KEY, ENERGY, LOCALENERGYSEC) VALUES (?,?,?)",
    "select * FROM COINGEMTIMEBONUSINFO where KEY = 0",
    "REPLACE INTO COINGEMTIMEBONUSINFO (KEY, LASTESTSECNET, LASTESTSECLOCAL, CLAIMCOINSEC, CLAIMGEMSEC, CURCOIN, "
    "CURGEM, TIMEVALID) VALUES (?,?,?,?,?,?,?,?)",
};

/// Selling a car; the id is bound, not written into the text.
constexpr const char* kSellCarFormat = "delete from %s where ID = ?";

/// Binds a record's fields to consecutive parameters; remembers whether every bind worked.
class Binder
{
public:
    // `first` counts from 1, as SQLite numbers parameters: 1 when the record holds its own key, 2
    // when the key is bound separately.
    Binder(sqlite3_stmt* statement, int first) : m_statement(statement), m_index(first) {}

    void operator()(int value) { check(sqlite3_bind_int(m_statement, m_index++, value)); }
    void operator()(bool value) { check(sqlite3_bind_int(m_statement, m_index++, value ? 1 : 0)); }
    void operator()(const std::string& value)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the bind, so the statement doesn't
        // depend on the caller's string living until the step.
        check(sqlite3_bind_text(m_statement, m_index++, value.c_str(), -1, SQLITE_TRANSIENT));
    }
    void operator()(const SaveTime& value)
    {
        const std::array<uint8_t, 8> blob = value.toBlob();
        // `blob` is gone when this operator returns, before the statement is stepped, so SQLite
        // has to take its own copy.
        check(sqlite3_bind_blob(m_statement, m_index++, blob.data(), int(blob.size()), SQLITE_TRANSIENT));
    }
    bool ok() const { return m_ok; }

private:
    // One failed bind keeps the result false for good, whatever the later binds return, so a
    // writer needs to ask ok() only once at the end.
    void check(int rc) { m_ok = m_ok && rc == SQLITE_OK; }

    sqlite3_stmt* m_statement;
    int m_index;
    bool m_ok = true;
};

/// Reads a record's fields from consecutive columns of the current row.
class Reader
{
public:
    // `first` counts from 0, as SQLite numbers columns, unlike the parameters in Binder: 0 reads
    // the key as a field, 1 skips it.
    Reader(sqlite3_stmt* statement, int first) : m_statement(statement), m_column(first) {}

    void operator()(int& value) { value = sqlite3_column_int(m_statement, m_column++); }
    void operator()(bool& value) { value = sqlite3_column_int(m_statement, m_column++) != 0; }
    void operator()(std::string& value)
    {
        // The text is fetched before its byte count because fetching may convert the value, and
        // the count must be that of the converted text. A NULL column gives a null pointer and
        // becomes an empty string.
        const unsigned char* text = sqlite3_column_text(m_statement, m_column);
        value = text ? std::string(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(m_statement, m_column)))
                     : std::string();
        ++m_column;
    }
    void operator()(SaveTime& value)
    {
        // The pointer belongs to SQLite and holds only until the statement moves on or is reset.
        // For a NULL column it is null with a length of 0.
        const void* blob = sqlite3_column_blob(m_statement, m_column);
        value = SaveTime::fromBlob(blob, sqlite3_column_bytes(m_statement, m_column));
        ++m_column;
    }

private:
    sqlite3_stmt* m_statement;
    int m_column;
};

/// Runs PRAGMA quick_check: SQLITE_ROW with its first line in `verdict`, or the error (and
/// its message in `verdict`).
int quickCheck(sqlite3* db, std::string& verdict)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr);
    if (rc == SQLITE_OK)
    {
        rc = sqlite3_step(statement);
    }
    if (rc == SQLITE_ROW)
    {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        verdict = text ? reinterpret_cast<const char*>(text) : "";
    }
    else
    {
        verdict = sqlite3_errmsg(db);
    }
    // Reached on success and failure alike; finalizing a null statement, as after a failed
    // prepare, does nothing. The verdict was copied before this because its text dies with the
    // statement.
    sqlite3_finalize(statement);
    return rc;
}

/// Errors that mean the file's content is bad, not that it is busy or the disk failed.
bool isDamageCode(int rc)
{
    // Extended result codes carry the primary code in their low byte: 267 (SQLITE_CORRUPT_VTAB) &
    // 0xff is 11, SQLITE_CORRUPT, so every variant of the two codes is caught.
    return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

/// Whether a single-row read worked (a row or none); logs a failing one.
bool readWorked(int found, const char* operation)
{
    if (found < 0)
    {
        eng::log("Error in %s", operation);
        return false;
    }
    return true;
}

} // namespace

DBHandler::DBHandler()
{
    resetRecords();
}

DBHandler::~DBHandler()
{
    close();
}

CodecKey DBHandler::keyOfDeviceId(const std::string& platformId)
{
    // The key is derived from the hex text of the MD5, not from the identifier itself, so a caller
    // holding an already hashed identifier must not pass it here.
    const std::string passPhrase = md5Hex(platformId);
    return PageCodec::keyOfPassPhrase(passPhrase.data(), passPhrase.size());
}

// ---- life cycle ----

bool DBHandler::init()
{
    const std::string path = eng::FileUtils::getInstance()->getWritablePath() + kFileName;
    const std::string passPhrase = PlatFormUtil::getOpenUDID();
    if (passPhrase.empty())
    {
        eng::log("DBHandler: no device identifier; the save is kept plain");
    }
    return initWithFile(path, passPhrase);
}

bool DBHandler::initWithFile(const std::string& path, const std::string& passPhrase)
{
    // Closing and resetting first lets this be called again on another file: no statement or
    // record of the earlier save survives, even when the new open fails.
    close();
    resetRecords();
    m_setAsideNotice.clear();
    OpenResult opened = openVerified(path, passPhrase);
    // A save this device cannot read is kept aside for savedb, and the player starts anew
    // on a save that is written, rather than playing on records that are never saved.
    if (opened == OpenResult::Unreadable && setAside(path))
    {
        // The path is free after the move, so this try starts on a new file. It is made once; a
        // second failure ends in false without setting anything else aside.
        opened = openVerified(path, passPhrase);
    }
    if (opened != OpenResult::Opened)
    {
        return false;
    }
    // Tables come before statements, since SQLite refuses to prepare a statement that names a
    // table it doesn't have.
    createTablesIfNeeded();
    if (!prepareStatements())
    {
        eng::log("Error initializing DB");
        close();
        return false;
    }
    // The user comes first because loadEnergy works out a new player's energy from m_user.exp. The
    // chain stops at the first failing read, and the records after it keep their reset values.
    return loadUser() && loadFlurry() && loadMask() && loadEnergy() && loadTimeBonus() && loadMaps() &&
           loadCars();
}

void DBHandler::resetRecords()
{
    const int now = GameUtil::getNowSec();
    m_user = UserInfo_DB{};
    m_cars.clear();
    m_maps.clear();
    m_flurry = FlurryInfo_DB{};
    m_mask = Mask_DB{};
    // These values stand only until loadEnergy runs, which reads the stored row or fills the
    // energy up to the maximum of the player's level.
    m_energy = Energy_DB{10, now};
    m_timeBonus = CoinGemTimeBonus_DB{0, 0, now, now, 0, 0, false};
}

DBHandler::OpenResult DBHandler::openVerified(const std::string& path, const std::string& passPhrase)
{
    const CodecKey key = PageCodec::keyOfPassPhrase(passPhrase.data(), passPhrase.size());
    // Decide before SQLite sees the file: under a wrong key it would "roll back" a hot
    // journal and so damage the save for the key it belongs to.
    if (PageCodec::probeFile(path, passPhrase.empty() ? nullptr : &key) == PageCodec::FileState::Unreadable)
    {
        // The probe reports a file it cannot open in the same way as one with bad content. Trying
        // to open it tells them apart: a file that merely can't be accessed now must end in
        // Failed, because Unreadable would have it moved away.
        if (!std::ifstream(path, std::ios::binary))
        {
            eng::log("DBHandler: cannot read %s; it is left untouched and this run saves nothing",
                     path.c_str());
            return OpenResult::Failed;
        }
        eng::log("DBHandler: %s does not open with this device's key, or is damaged", path.c_str());
        return OpenResult::Unreadable;
    }
    const int rc = PageCodec::open(path, &m_db);
    if (rc != SQLITE_OK)
    {
        // SQLite usually hands out a handle even when opening fails, and that handle has the
        // fuller message. It is null only when memory ran out, and then the text comes from the
        // code alone. close() releases the handle in either case.
        eng::log("DBHandler: cannot open %s: %s", path.c_str(),
                 m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
        close();
        return OpenResult::Failed;
    }
    // The key has to be set before anything reads the file; the quick check right after is the
    // first statement that does.
    sqlite3_key(m_db, passPhrase.data(), static_cast<int>(passPhrase.size()));
    std::string verdict;
    const int checked = quickCheck(m_db, verdict);
    if (checked != SQLITE_ROW || verdict != "ok")
    {
        // A row other than "ok" means the check ran and found faults, so the file is damaged.
        // Without a row the code decides: SQLITE_NOTADB counts as damage and leads to a new save,
        // while SQLITE_BUSY gives Failed and the file stays where it is.
        const bool damaged = checked == SQLITE_ROW || isDamageCode(checked);
        eng::log(damaged ? "DBHandler: %s is damaged (%s)"
                         : "DBHandler: cannot check %s (%s); it is left untouched and this run saves nothing",
                 path.c_str(), verdict.c_str());
        close();
        return damaged ? OpenResult::Unreadable : OpenResult::Failed;
    }
    // Each write is its own transaction through a rollback journal that is synced before
    // the file changes, so a crash at any moment leaves the last committed state.
    sqlite3_exec(m_db, "PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    return OpenResult::Opened;
}

bool DBHandler::setAside(const std::string& path)
{
    const std::string aside = setAsideName(path, GameUtil::getNowSec());
    // The error_code forms of the filesystem calls report failure through `ec` instead of
    // throwing, so a move that fails ends in a logged false.
    std::error_code ec;
    fs::rename(path, aside, ec);
    if (ec)
    {
        eng::log("DBHandler: cannot move %s to %s (%s); it is left as it is and this run saves nothing",
                 path.c_str(), aside.c_str(), ec.message().c_str());
        return false;
    }
    // The journal goes with it: it belongs to that file, and savedb reads the two together.
    const std::string journal = path + "-journal";
    if (fs::exists(journal, ec))
    {
        fs::rename(journal, aside + "-journal", ec);
        if (ec)
        {
            eng::log("DBHandler: cannot move %s aside (%s); it is removed", journal.c_str(),
                     ec.message().c_str());
            // A journal left at the old path would be taken by SQLite for the new save's own and
            // rolled back into it.
            fs::remove(journal, ec);
        }
    }
    eng::log("DBHandler: the save that could not be read is kept as %s; a new save is started",
             aside.c_str());
    // Only the file name is kept, without its folder, until takeSetAsideNotice collects it.
    m_setAsideNotice = fs::path(aside).filename().string();
    return true;
}

std::string DBHandler::setAsideName(const std::string& path, int64_t nowSec)
{
    const std::time_t time = static_cast<std::time_t>(nowSec);
    std::tm local{};
    localtime_r(&time, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".damaged-" + stamp;
    std::string name = base;
    std::error_code ec;
    // The first name tried has no number, then come "-2", "-3" and so on, for files set aside
    // within the same second. The journal name is tested too, so that the moved pair never
    // overwrites an older leftover journal.
    for (int n = 2; fs::exists(name, ec) || fs::exists(name + "-journal", ec); ++n)
    {
        name = base + "-" + std::to_string(n);
    }
    return name;
}

std::string DBHandler::takeSetAsideNotice()
{
    // Reading the notice also empties it, so each set-aside file is announced once; later calls
    // give an empty string.
    return std::exchange(m_setAsideNotice, std::string());
}

void DBHandler::createTablesIfNeeded()
{
    if (!m_db)
    {
        return;
    }
    for (const TableDef& table : kTables)
    {
        eng::log("Check table: %s", table.name);
        char sql[1024];
        // IF NOT EXISTS leaves a table that is already there exactly as it is, so a column added
        // to kTables does not reach existing saves by itself. Name and columns together must fit
        // into the buffer, or the statement is cut off.
        std::snprintf(sql, sizeof sql, "CREATE TABLE IF NOT EXISTS %s(%s)", table.name, table.columns);
        sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    }
}

bool DBHandler::prepareStatements()
{
    // The assertion compares only the counts. The texts must also stand in the order of the
    // Statement enum, since each is found by its enum value.
    static_assert(std::size(kStatementTexts) == kStatementCount);
    for (int i = 0; i < kStatementCount; ++i)
    {
        if (sqlite3_prepare_v2(m_db, kStatementTexts[i], -1, &m_statements[size_t(i)], nullptr) != SQLITE_OK)
        {
            eng::log("DBHandler: cannot prepare \"%s\": %s", kStatementTexts[i], sqlite3_errmsg(m_db));
            // Statements prepared before the failing one stay in m_statements; the caller's
            // close() finalizes them.
            return false;
        }
    }
    return true;
}

void DBHandler::close()
{
    // Statements go before the connection, because sqlite3_close refuses to close while any is
    // still open. Null entries are harmless and everything is nulled afterwards, so closing twice
    // is fine.
    for (sqlite3_stmt*& statement : m_statements)
    {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    if (m_db)
    {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

// ---- loading ----

bool DBHandler::loadUser()
{
    // The row is read into a local, so a failed read leaves m_user as it was.
    UserInfo_DB user;
    const int found = readSingle(ReadUser, user);
    if (!readWorked(found, "queryUser"))
    {
        return false;
    }
    if (found == 0)
    {
        // No row means a first start: the default user is stored at the current version and the
        // first map is given. A failed write here is logged but does not stop the load.
        m_user = UserInfo_DB{};
        m_user.version = kUserVersion;
        updateUser(m_user);
        giveFirstMap();
        return true;
    }
    const UserInfo_DB read = user;
    // Version 2 also raised the balances by offsets no longer known; such rows are read as
    // version 4.
    if (user.version <= 4)
    {
        // Only negative balances are replaced; zero is a valid balance and stays. A version 3 row
        // with -20 coins and 40 gems loads as 5000 coins and 40 gems.
        user.coin = user.coin < 0 ? 5000 : user.coin;
        user.gem = user.gem < 0 ? 200 : user.gem;
    }
    user.version = kUserVersion;
    // The version is part of the comparison, so a row of another version is written back once even
    // if its balances were fine, and the next start finds nothing to repair.
    const bool repaired = user.version != read.version || user.coin != read.coin || user.gem != read.gem;
    m_user = user;
    // Only a repaired row is written back: a synced write on every start costs more than
    // the rest of the load.
    if (repaired)
    {
        updateUser(m_user);
    }
    return true;
}

// A new player owns no car: they pick their first one in the first-car window.
void DBHandler::giveFirstMap()
{
    // Only the key is filled in; the other fields keep the defaults of a new record.
    MapInfo_DB map;
    map.key = MapInfoLoader::getInstance()->getMapKeyByIndex(0, MAPTYPE::Challenge);
    if (map.key.empty())
    {
        eng::log("DBHandler: the map catalogue has no challenge map to unlock first");
    }
    else
    {
        updateMap(map);
    }
}

bool DBHandler::loadFlurry()
{
    const int found = readSingle(ReadFlurry, m_flurry);
    if (found == 0)
    {
        m_flurry = FlurryInfo_DB{};
        // The time is stamped only when there is no row yet, so later starts keep the first one.
        m_flurry.firstPlayTime = SaveTime::now();
        updateFlurryInfo(m_flurry);
    }
    // Only the read decides the result. When there was no row and storing the new one failed, the
    // load still goes on with the values in memory.
    return readWorked(found, "queryFlurryInfo");
}

bool DBHandler::loadMask()
{
    const int found = readSingle(ReadMask, m_mask);
    if (found == 0)
    {
        // Unlike the neighbouring loaders, this one writes no row for the defaults; the row
        // appears with the first updateMask.
        m_mask = Mask_DB{};
    }
    return readWorked(found, "queryMask");
}

bool DBHandler::loadEnergy()
{
    const int found = readSingle(ReadEnergy, m_energy);
    if (found == 0)
    {
        const RoleUpgradeInfoLoader* levels = RoleUpgradeInfoLoader::getInstance();
        // A new player starts with the full energy of their level, which follows from the
        // experience loaded by loadUser.
        m_energy = Energy_DB{levels->getMaxEnergyByLevel(levels->getRoleLevelByTotalEXP(m_user.exp)),
                             GameUtil::getNowSec()};
        updateEnergy(m_energy);
    }
    return readWorked(found, "queryEnergy");
}

bool DBHandler::loadTimeBonus()
{
    const int found = readSingle(ReadTimeBonus, m_timeBonus);
    if (found == 0)
    {
        const int now = GameUtil::getNowSec();
        m_timeBonus = CoinGemTimeBonus_DB{0, 0, now, now, 0, 0, false};
        updateCoinGemBonusDB(m_timeBonus);
    }
    return readWorked(found, "queryCoinGemTimeBonusDB");
}

bool DBHandler::loadMaps()
{
    // Rows are collected first and entered afterwards, so a read that breaks off half-way puts
    // nothing into m_maps.
    std::vector<MapInfo_DB> rows;
    if (!readAll(ReadMaps, rows, "queryMaps"))
    {
        return false;
    }
    for (const MapInfo_DB& map : rows)
    {
        m_maps[map.key] = map;
    }
    return true;
}

bool DBHandler::loadCars()
{
    std::vector<CarInfo_DB> rows;
    // The read is complete and its statement reset before the loop below, which may itself write
    // to CARINFO.
    if (!readAll(ReadCars, rows, "queryCars"))
    {
        return false;
    }
    const GameDataLoader* catalogue = GameDataLoader::getInstance();
    for (CarInfo_DB& car : rows)
    {
        const CarInfo_Config* config = catalogue->findCarConfig(car.carKey);
        if (!config)
        {
            // Kept in the file for a catalogue that knows it again; no screen could show it.
            eng::log("DBHandler: saved car %d is a \"%s\", which the car catalogue does not hold; not loaded", car.id,
                     car.carKey.c_str());
            continue;
        }
        const CarInfo_DB saved = car;
        for (const CarPropertyInfo& property : kCarProperties)
        {
            const LevelRange& range = config->range(property.property);
            // Levels are pulled into the catalogue's range: with a range of 1 to 10, a saved 0
            // becomes 1, a 14 becomes 10 and a 4 stays.
            car.setLevel(property.property, std::min(range.max, std::max(range.min, car.getLevel(property.property))));
        }
        // Only a car whose levels changed is written, which spares a synced write for every car on
        // every start.
        if (car.getLevels() != saved.getLevels())
        {
            updateCar(car);
        }
        // This also covers cars that needed no write and those whose write failed, so the
        // corrected levels are used in memory either way.
        m_cars[car.id] = car;
    }
    return true;
}

// ---- reading and writing rows ----

template <class Record> int DBHandler::readSingle(Statement statement, Record& record)
{
    // The result is 1 for a row, 0 for none and -1 for an error or when no save is open. `record`
    // is changed only when there is a row, so callers can pass a member directly.
    sqlite3_stmt* query = m_statements[size_t(statement)];
    if (!query)
    {
        return -1;
    }
    const int rc = sqlite3_step(query);
    int result = -1;
    if (rc == SQLITE_ROW)
    {
        Reader reader(query, 1); // after KEY
        Record::visitFields(record, reader);
        result = 1;
    }
    else if (rc == SQLITE_DONE)
    {
        result = 0;
    }
    // Resetting makes the statement ready for its next use and ends its read of the file. The
    // fields are copied out before this, as column values are no longer valid afterwards.
    sqlite3_reset(query);
    return result;
}

template <class Record> bool DBHandler::readAll(Statement statement, std::vector<Record>& rows, const char* operation)
{
    sqlite3_stmt* query = m_statements[size_t(statement)];
    // With no statement the loop never steps, and this starting value makes the check below report
    // a failure instead of an empty table.
    int rc = SQLITE_MISUSE;
    while (query && (rc = sqlite3_step(query)) == SQLITE_ROW)
    {
        Record record;
        // Column 0 is read as well, because here the key is a field of the record.
        Reader reader(query, 0);
        Record::visitFields(record, reader);
        rows.push_back(record);
    }
    if (query)
    {
        sqlite3_reset(query);
    }
    if (rc != SQLITE_DONE)
    {
        eng::log("Error in %s", operation);
        // Rows read before the error stay in `rows`, so a caller that ignores the result works
        // with a partial list.
        return false;
    }
    return true;
}

template <class Record>
bool DBHandler::writeSingle(Statement statement, const Record& record, const char* operation)
{
    sqlite3_stmt* write = m_statements[size_t(statement)];
    if (!write)
    {
        return finishWrite(nullptr, false, operation);
    }
    // Parameter 1 is the KEY, bound to 0 below, so the record's fields start at 2. With that fixed
    // key, REPLACE overwrites the same single row every time.
    Binder binder(write, 2);
    const bool keyBound = sqlite3_bind_int(write, 1, 0) == SQLITE_OK;
    Record::visitFields(record, binder);
    return finishWrite(write, keyBound && binder.ok(), operation);
}

template <class Record> bool DBHandler::writeKeyed(Statement statement, const Record& record, const char* operation)
{
    sqlite3_stmt* write = m_statements[size_t(statement)];
    if (!write)
    {
        return finishWrite(nullptr, false, operation);
    }
    // The record's first visited field is its key and goes to parameter 1. REPLACE then overwrites
    // the row with that key or adds one if there is none.
    Binder binder(write, 1);
    Record::visitFields(record, binder);
    return finishWrite(write, binder.ok(), operation);
}

bool DBHandler::finishWrite(sqlite3_stmt* statement, bool bound, const char* operation)
{
    bool done = false;
    if (statement)
    {
        // A statement with a failed bind is not run, since SQLite would store NULL for a parameter
        // that was never bound.
        const int step = bound ? sqlite3_step(statement) : SQLITE_MISUSE;
        const int reset = sqlite3_reset(statement);
        // A reset keeps the bound values, so they are cleared separately; otherwise a later write
        // with a failed bind could carry over values from this record.
        sqlite3_clear_bindings(statement);
        done = bound && step == SQLITE_DONE && reset == SQLITE_OK;
    }
    if (!done)
    {
        eng::log("Error in %s", operation);
        if (m_db)
        {
            eng::log("DBHandler: %s", sqlite3_errmsg(m_db));
        }
    }
    return done;
}

bool DBHandler::execute(const char* sql, const char* operation)
{
    char* message = nullptr;
    const bool done = m_db && sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK;
    if (!done)
    {
        eng::log("Error in %s: %s", operation, message ? message : "no save open");
    }
    // SQLite allocates the message and the caller must free it; it is null on success, where
    // freeing does nothing.
    sqlite3_free(message);
    return done;
}

DBHandler::RecordSnapshot DBHandler::snapshot() const
{
    // The values are matched by position, so this list must follow the member order of
    // RecordSnapshot, and a newly cached record has to be added here and in restore.
    return {m_user, m_cars, m_maps, m_flurry, m_mask, m_energy, m_timeBonus};
}

void DBHandler::restore(RecordSnapshot&& records)
{
    m_user = std::move(records.user);
    m_cars = std::move(records.cars);
    m_maps = std::move(records.maps);
    m_flurry = std::move(records.flurry);
    m_mask = std::move(records.mask);
    m_energy = std::move(records.energy);
    m_timeBonus = std::move(records.timeBonus);
}

bool DBHandler::writeTogether(const std::function<bool()>& writes)
{
    // Autocommit is off exactly while a transaction is open. A nested call therefore only runs its
    // writes, and its false undoes nothing unless the outer lambda passes it on by returning false
    // too.
    if (!m_db || sqlite3_get_autocommit(m_db) == 0)
    {
        // Without a save every write fails and memory keeps the changes, as for lone
        // writes; inside a transaction the outer one decides.
        return writes();
    }
    // The update methods change memory as well as the file, and a ROLLBACK restores only the file,
    // so the records are copied beforehand.
    RecordSnapshot before = snapshot();
    // IMMEDIATE takes the write lock first, so no write inside can fail on a busy file
    // half-way through.
    if (!execute("BEGIN IMMEDIATE", "writeTogether"))
    {
        restore(std::move(before));
        return false;
    }
    if (writes() && execute("COMMIT", "writeTogether"))
    {
        return true;
    }
    // This runs after a refused write and after a failed COMMIT, which can leave the transaction
    // open; left so, later writes would join it and never be committed on their own.
    execute("ROLLBACK", "writeTogether");
    // The whole car map is replaced here, so pointers obtained from findCar before the call must
    // not be used after a failure.
    restore(std::move(before));
    return false;
}

// ---- user ----

bool DBHandler::updateUser(const UserInfo_DB& user)
{
    // Memory is changed first and keeps the new value even if the write fails; only writeTogether
    // takes it back.
    m_user = user;
    return writeSingle(WriteUser, m_user, "updateUser");
}

bool DBHandler::isEnoughCoin(int price, int& lack) const
{
    // `lack` is set in both cases: with 300 coins and a price of 450 it is 150 and the result
    // false; with exactly 450 coins it is 0 and the result true.
    lack = m_user.coin < price ? price - m_user.coin : 0;
    return lack == 0;
}

bool DBHandler::isEnoughGem(int price, int& lack) const
{
    lack = m_user.gem < price ? price - m_user.gem : 0;
    return lack == 0;
}

bool DBHandler::queryName(UserName_DB& name)
{
    // The name is not held in memory, so each call reads the file. If there is no row yet, a
    // default one is stored and the result is that of the write.
    const int found = readSingle(ReadName, name);
    if (found < 0)
    {
        eng::log("Error in queryName");
        return false;
    }
    if (found == 0)
    {
        name = UserName_DB{};
        return updateUserName(name);
    }
    return true;
}

std::string DBHandler::getUserName()
{
    UserName_DB name;
    return queryName(name) ? name.userName : std::string();
}

bool DBHandler::updateUserName(const UserName_DB& name)
{
    return writeSingle(WriteName, name, "updateUserName");
}

// ---- cars ----

CarInfo_DB* DBHandler::findCar(int id)
{
    const auto found = m_cars.find(id);
    // The pointer leads into m_cars itself and stays valid while other cars are added or sold. It
    // ends when this car is sold, the save is reopened or a failed writeTogether restores the
    // records.
    return found == m_cars.end() ? nullptr : &found->second;
}

std::vector<CarInfo_DB> DBHandler::getCarsByKey(const std::string& carKey) const
{
    std::vector<CarInfo_DB> cars;
    for (const auto& [id, car] : m_cars)
    {
        if (car.carKey == carKey)
        {
            cars.push_back(car);
        }
    }
    return cars;
}

bool DBHandler::updateCar(CarInfo_DB& car)
{
    // An id below 1 marks a new car. The highest id is asked from the file, not from m_cars,
    // because loadCars leaves out cars the catalogue doesn't know, and their rows must not be
    // replaced.
    if (car.id < 1)
    {
        sqlite3_stmt* last = m_statements[LastCarId];
        const int rc = last ? sqlite3_step(last) : SQLITE_MISUSE;
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        {
            // Guessing an id could replace a car the player owns.
            if (last)
            {
                sqlite3_reset(last);
            }
            eng::log("Error in updateCar");
            return false;
        }
        // With saved ids 1, 2 and 7 the new car gets 8; an empty table gives 1. The column is read
        // before the reset, which would invalidate it.
        car.id = (rc == SQLITE_ROW ? sqlite3_column_int(last, 0) : 0) + 1;
        sqlite3_reset(last);
    }
    if (!writeKeyed(WriteCar, car, "updateCar"))
    {
        return false;
    }
    // Unlike updateUser, memory follows only after the write worked, so m_cars never shows a new
    // car the file refused.
    m_cars[car.id] = car;
    return true;
}

bool DBHandler::sellCar(int id)
{
    char sql[64];
    // A parameter can stand for a value but not for a table name, so the table is formatted in and
    // only the id is bound.
    std::snprintf(sql, sizeof sql, kSellCarFormat, "CARINFO");
    sqlite3_stmt* statement = nullptr;
    const bool done = m_db && sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) == SQLITE_OK &&
                      sqlite3_bind_int(statement, 1, id) == SQLITE_OK && sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    if (!done)
    {
        eng::log("Error in sellCar");
        return false;
    }
    // The car leaves memory only once the row is deleted. An id without a row also gets here and
    // returns true, so callers that care must check first.
    m_cars.erase(id);
    return true;
}

int DBHandler::queryLastCarId()
{
    sqlite3_stmt* last = m_statements[LastCarId];
    if (!last)
    {
        return 0;
    }
    // The result is 0 for an empty table and also for a failed read. updateCar steps the statement
    // itself because it has to tell these two apart.
    const int id = sqlite3_step(last) == SQLITE_ROW ? sqlite3_column_int(last, 0) : 0;
    sqlite3_reset(last);
    return id;
}

CarInfo_DB DBHandler::newCarAtMinimum(const std::string& carKey)
{
    // The car exists only in memory until it is passed to updateCar. For a key the catalogue lacks
    // it is still returned, with the key set and no levels taken from a range.
    CarInfo_DB car;
    car.carKey = carKey;
    const CarInfo_Config* config = GameDataLoader::getInstance()->findCarConfig(carKey);
    if (!config)
    {
        eng::log("DBHandler: the car catalogue has no \"%s\"; its levels start at 0", carKey.c_str());
        return car;
    }
    for (const CarPropertyInfo& property : kCarProperties)
    {
        car.setLevel(property.property, config->range(property.property).min);
    }
    return car;
}

// ---- maps ----

bool DBHandler::updateMap(const MapInfo_DB& map)
{
    m_maps[map.key] = map;
    return writeKeyed(WriteMap, map, "updateMap");
}

int DBHandler::getUnlockedPVPMapNum() const
{
    int count = 0;
    // The keys asked for are pvpMap1 to pvpMap5, so the result lies between 0 and 5; a further map
    // needs this bound raised.
    for (int i = 1; i <= 5; ++i)
    {
        count += isMapUnlocked("pvpMap" + std::to_string(i)) ? 1 : 0;
    }
    return count;
}

// ---- timers, flags, analytics, events ----

bool DBHandler::updateEnergy(const Energy_DB& energy)
{
    m_energy = energy;
    return writeSingle(WriteEnergy, m_energy, "updateEnergy");
}

bool DBHandler::updateCoinGemBonusDB(const CoinGemTimeBonus_DB& bonus)
{
    m_timeBonus = bonus;
    return writeSingle(WriteTimeBonus, m_timeBonus, "updateCoinGemBonusDB");
}

DayBonus_DB DBHandler::queryLastDayBonus()
{
    // The default record is returned when the table is empty, when the read fails and when no save
    // is open; only the failed read is logged.
    DayBonus_DB bonus;
    sqlite3_stmt* last = m_statements[LastDayBonus];
    if (!last)
    {
        return bonus;
    }
    const int rc = sqlite3_step(last);
    if (rc == SQLITE_ROW)
    {
        Reader reader(last, 0);
        DayBonus_DB::visitFields(bonus, reader);
    }
    else if (rc != SQLITE_DONE)
    {
        eng::log("Error in queryLastDayBonus");
    }
    sqlite3_reset(last);
    return bonus;
}

bool DBHandler::updateDayBonus(const DayBonus_DB& bonus)
{
    // Bonus rows are kept by ID: a new ID adds a row, a known one replaces it, and
    // queryLastDayBonus sees the one with the highest ID.
    return writeKeyed(WriteDayBonus, bonus, "updateDayBonus");
}

bool DBHandler::updateMask(const Mask_DB& mask)
{
    m_mask = mask;
    return writeSingle(WriteMask, m_mask, "updateMask");
}

bool DBHandler::updateFlurryInfo(const FlurryInfo_DB& flurry)
{
    m_flurry = flurry;
    return writeSingle(WriteFlurry, m_flurry, "updateFlurryInfo");
}

std::map<std::string, Event_DB> DBHandler::getAllEvents()
{
    std::vector<Event_DB> rows;
    // The result is not checked: after a failed read the map holds the events read up to then,
    // possibly none.
    readAll(ReadEvents, rows, "getAllEvents");
    std::map<std::string, Event_DB> events;
    for (const Event_DB& event : rows)
    {
        events.emplace(event.key, event);
    }
    return events;
}

Event_DB DBHandler::getEventInfo(const std::string& eventKey)
{
    const std::map<std::string, Event_DB> events = getAllEvents();
    const auto found = events.find(eventKey);
    // An event without a row gets a fresh record that is not stored here; it reaches the file only
    // through updateEventDB.
    return found == events.end() ? Event_DB::fresh(eventKey) : found->second;
}

bool DBHandler::updateEventDB(const Event_DB& event)
{
    return writeKeyed(WriteEvent, event, "updateEventDB");
}

UserEventInfo DBHandler::getSelfEventMapInfo(const std::string& eventKey, const std::string& mapKey)
{
    // The player's own entries are kept as one text in the event row and are split into a map by
    // map key on every call. A map without an entry gives a default UserEventInfo, just like an
    // event that was never saved.
    const std::map<std::string, UserEventInfo> entries = GameUtil::getUserEventInfo(getEventInfo(eventKey).self);
    const auto found = entries.find(mapKey);
    return found == entries.end() ? UserEventInfo() : found->second;
}
