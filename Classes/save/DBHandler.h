#pragma once

#include "base/Service.h"
#include "save/PageCodec.h"
#include "net/EventInfo.h"
#include "save/SaveRecords.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

/// The player's save: "data.db" in the writable directory, every page enciphered under the
/// device's key. `init` opens it, creates missing tables, prepares every statement and loads
/// the records; from then on reads are answered from memory and each change is written
/// straight through, each write its own transaction, so a killed process loses nothing
/// committed.
///
/// Callers change the in-memory records in place (the references handed out below) and then
/// call the matching update; a failed write logs "Error in " + the operation and leaves the
/// file as it was, while memory keeps the change.
///
/// A save that cannot be read (another device's key, a damaged file) is moved aside, with
/// its journal, as "data.db.damaged-<YYYYMMDD-HHMMSS>" (local time; "-2", "-3" … when that
/// name is taken) and a new save is started and written in its place; `takeSetAsideNotice`
/// then tells the hub once. Only when the file cannot be opened at all (no access, a busy
/// or failing disk) or cannot be moved does `init` fail: the file is left as it is, the game
/// runs on the default records, and every write fails.
class DBHandler : public eng::Service<DBHandler>
{
public:
    static constexpr const char* kFileName = "data.db";
    /// The user record format this code writes.
    static constexpr int kUserVersion = 5;

    ~DBHandler();

    /// The key a device's save is under, from the platform's raw device identifier: the
    /// pass phrase is PlatFormUtil::getOpenUDID's text (the identifier's MD5 in hexadecimal)
    /// and the key is that text's MD5.
    static CodecKey keyOfDeviceId(const std::string& platformId);

    // ---- life cycle ----

    /// Opens and loads <writable directory>/data.db under the device's key
    /// (PlatFormUtil::getOpenUDID). False when it cannot be opened, read or prepared.
    bool init();
    /// `init` on any file with any pass phrase ("" for a plain file).
    bool initWithFile(const std::string& path, const std::string& passPhrase);
    /// Creates the eleven tables that do not exist yet; errors are ignored.
    void createTablesIfNeeded();
    /// Finalizes every statement and closes the file; the records stay in memory.
    void close();
    bool isOpen() const { return m_db != nullptr; }
    /// The file name (no folder) an unreadable save was kept under by the last `init`, the
    /// first time it is asked; "" afterwards and when none was set aside. The hub tells the
    /// player with it, once a run.
    std::string takeSetAsideNotice();
    /// Where `path` is kept aside at `nowSec`: path + ".damaged-" + local time, with a
    /// number added while that name (or its journal) is taken.
    static std::string setAsideName(const std::string& path, int64_t nowSec);

    /// Runs `writes` (calls of this handler's updates) as one transaction: every write
    /// reaches the file or none does, whenever the process dies. When `writes` returns false
    /// or the commit fails, the file is rolled back and the records in memory are restored
    /// to what they were before, so memory and file agree. Inside another `writeTogether`
    /// the writes join the outer transaction; with no save open they change memory only, as
    /// every write does then. True when everything was written.
    bool writeTogether(const std::function<bool()>& writes);

    // ---- user ----

    UserInfo_DB& getUserInfo() { return m_user; }
    /// Writes the user row (and takes `user` as the in-memory record).
    bool updateUser(const UserInfo_DB& user);
    int getUserRealCoins() const { return m_user.coin; }
    int getUserRealGems() const { return m_user.gem; }
    int getUserRealEXP() const { return m_user.exp; }
    /// False, with lack = price - balance, when the balance is below the price; else true
    /// with lack 0.
    bool isEnoughCoin(int price, int& lack) const;
    bool isEnoughGem(int price, int& lack) const;

    /// The saved name record; a missing one is saved as {"", 0, 0}. False when it can be
    /// neither read nor written.
    bool queryName(UserName_DB& name);
    /// The registered name, "" when none.
    std::string getUserName();
    bool updateUserName(const UserName_DB& name);

    // ---- cars ----

    /// Owned cars by id, ascending.
    std::map<int, CarInfo_DB>& getCarMap() { return m_cars; }
    /// The owned car with that id, or null.
    CarInfo_DB* findCar(int id);
    /// The owned cars of a catalogue key, in id order.
    std::vector<CarInfo_DB> getCarsByKey(const std::string& carKey) const;
    /// Writes the car; a car with id below 1 first gets the next free id (highest saved id
    /// + 1), in `car` too. On success the car map holds the record.
    bool updateCar(CarInfo_DB& car);
    /// Deletes the car row; on success drops it from the car map.
    bool sellCar(int id);
    /// The highest id in the car table, or 0.
    int queryLastCarId();
    /// A car of `carKey` with every property at its catalogue minimum, id 0 (not saved).
    static CarInfo_DB newCarAtMinimum(const std::string& carKey);

    // ---- maps ----

    /// Unlocked maps by key.
    std::map<std::string, MapInfo_DB>& getMapInfoMap() { return m_maps; }
    /// Writes the map row and inserts or replaces it in memory.
    bool updateMap(const MapInfo_DB& map);
    bool isMapUnlocked(const std::string& mapKey) const { return m_maps.count(mapKey) != 0; }
    /// How many of "pvpMap1" .. "pvpMap5" are unlocked.
    int getUnlockedPVPMapNum() const;
    bool isAllPVPMapUnlocked() const { return getUnlockedPVPMapNum() == 5; }

    // ---- timers, flags, analytics, events ----

    Energy_DB& queryEnergy() { return m_energy; }
    bool updateEnergy(const Energy_DB& energy);
    CoinGemTimeBonus_DB& queryCoinGemTimeBonusDB() { return m_timeBonus; }
    bool updateCoinGemBonusDB(const CoinGemTimeBonus_DB& bonus);
    /// The day-bonus row with the highest id, or all zeros.
    DayBonus_DB queryLastDayBonus();
    bool updateDayBonus(const DayBonus_DB& bonus);
    Mask_DB& queryMask() { return m_mask; }
    bool updateMask(const Mask_DB& mask);
    FlurryInfo_DB& queryFlurryInfo() { return m_flurry; }
    bool updateFlurryInfo(const FlurryInfo_DB& flurry);

    /// Every saved event by key (read from the file).
    std::map<std::string, Event_DB> getAllEvents();
    /// The saved event, or `Event_DB::fresh(key)` when none is saved.
    Event_DB getEventInfo(const std::string& eventKey);
    bool updateEventDB(const Event_DB& event);
    /// The player's own entry for `mapKey` in the saved event `eventKey`, or a default entry.
    UserEventInfo getSelfEventMapInfo(const std::string& eventKey, const std::string& mapKey);

private:
    friend class eng::Service<DBHandler>;
    DBHandler();

    enum Statement : int
    {
        ReadUser,
        WriteUser,
        ReadName,
        WriteName,
        ReadCars,
        WriteCar,
        DeleteCar,
        LastCarId,
        ReadMaps,
        WriteMap,
        ReadFlurry,
        WriteFlurry,
        LastDayBonus,
        WriteDayBonus,
        ReadMask,
        WriteMask,
        ReadEvents,
        WriteEvent,
        ReadPvpEvents,
        WritePvpEvent,
        ReadEnergy,
        WriteEnergy,
        ReadTimeBonus,
        WriteTimeBonus,
        kStatementCount,
    };

    enum class OpenResult
    {
        Opened,
        Unreadable, ///< another key, not a database, or damaged: set aside
        Failed,     ///< no access, busy, or the disk failed: left alone
    };

    void resetRecords();
    OpenResult openVerified(const std::string& path, const std::string& passPhrase);
    /// Moves an unreadable save and its journal aside; false (logged) when it cannot.
    bool setAside(const std::string& path);
    bool prepareStatements();
    bool loadUser();
    bool loadFlurry();
    bool loadMask();
    bool loadEnergy();
    bool loadTimeBonus();
    bool loadMaps();
    bool loadCars();
    void giveFirstMap();

    /// Reads the single row of a KEY-0 table into `record`; 1 when read, 0 when there is
    /// none, -1 on an error.
    template <class Record> int readSingle(Statement statement, Record& record);
    /// Writes a KEY-0 row.
    template <class Record> bool writeSingle(Statement statement, const Record& record, const char* operation);
    /// Writes a row whose first field is its key.
    template <class Record> bool writeKeyed(Statement statement, const Record& record, const char* operation);
    /// Every row of a query; false (after logging "Error in " + operation) on an error.
    template <class Record> bool readAll(Statement statement, std::vector<Record>& rows, const char* operation);
    bool finishWrite(sqlite3_stmt* statement, bool bound, const char* operation);
    bool execute(const char* sql, const char* operation);

    /// The records a write can change, kept to undo a transaction that did not commit.
    struct RecordSnapshot
    {
        UserInfo_DB user;
        std::map<int, CarInfo_DB> cars;
        std::map<std::string, MapInfo_DB> maps;
        FlurryInfo_DB flurry;
        Mask_DB mask;
        Energy_DB energy;
        CoinGemTimeBonus_DB timeBonus;
    };
    RecordSnapshot snapshot() const;
    void restore(RecordSnapshot&& records);

    sqlite3* m_db = nullptr;
    std::array<sqlite3_stmt*, kStatementCount> m_statements{};
    UserInfo_DB m_user;
    std::map<int, CarInfo_DB> m_cars;
    std::map<std::string, MapInfo_DB> m_maps;
    FlurryInfo_DB m_flurry;
    Mask_DB m_mask;
    Energy_DB m_energy;
    CoinGemTimeBonus_DB m_timeBonus;
    std::string m_setAsideNotice;
};
