// The save through the page cipher against the same save as a plain database. Every
// benchmark takes both variants in turns within each iteration, so the two figures come from
// the same moments of a shared machine. Counters: "plain_us" and "enciphered_us" per
// operation and "enciphered_per_plain", their ratio.
//
// BM_SaveWriteUser: DBHandler::updateUser as the game does (rollback journal, synchronous
//   FULL): the save switches files between turns of kWritesPerTurn writes, outside the clock.
// BM_SaveWriteRowNoSync: the same row written with synchronous OFF on two open connections,
//   so that the disk's flush time does not hide the cipher's cost: the worst case for it.
// BM_SaveLoad: DBHandler::initWithFile on an existing save of a seasoned player (every map
//   unlocked, kSavedCars cars), the file in the page cache: open, key, check, load (and the
//   user row written back, synced, as every load does).
// BM_SaveColdOpen: the same on a fresh copy of the file each time, its pages dropped from
//   the page cache first (as far as a process may: written, synced and advised away), with a
//   new connection, as a player's first start after a reboot meets it.

#include "BenchSupport.h"
#include "data/GameDataLoader.h"
#include "data/MapInfoLoader.h"
#include "save/DBHandler.h"
#include "save/PageCodec.h"

#include "base/Log.h"
#include "platform/FileUtils.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

using benchsupport::ScratchDir;
using SteadyClock = std::chrono::steady_clock;

const std::string kPass = "0123456789abcdef0123456789abcdef";
constexpr int kWritesPerTurn = 5;
constexpr int kSavedCars = 40;
constexpr std::array<bool, 2> kVariants = {false, true}; ///< plain, enciphered

double secondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

const std::string& passOf(bool enciphered)
{
    static const std::string s_none;
    return enciphered ? kPass : s_none;
}

/// The two times of a benchmark's variants, reported as counters per operation.
struct PairTimes
{
    std::array<double, 2> seconds = {};
    int operations = 0;     ///< of each variant
    double iteration = 0.0; ///< both variants' time in the iteration running

    void add(bool enciphered, double took)
    {
        seconds[enciphered] += took;
        iteration += took;
    }
    /// Ends an iteration of `count` operations of each variant.
    void endIteration(benchmark::State& state, int count = 1)
    {
        operations += count;
        state.SetIterationTime(iteration);
        iteration = 0.0;
    }

    void report(benchmark::State& state) const
    {
        if (operations == 0 || seconds[0] <= 0.0)
        {
            return;
        }
        state.counters["plain_us"] = seconds[0] / operations * 1e6;
        state.counters["enciphered_us"] = seconds[1] / operations * 1e6;
        state.counters["enciphered_per_plain"] = seconds[1] / seconds[0];
        state.SetLabel("plain and enciphered in turns");
    }
};

/// Mutes the log (the save's table checks) for a benchmark's life.
struct QuietLog
{
    QuietLog() { eng::setLogToStderr(false); }
    ~QuietLog() { eng::setLogToStderr(true); }
};

std::string savePath(const ScratchDir& dir, bool enciphered)
{
    return (dir.path / (enciphered ? "enciphered.db" : "plain.db")).string();
}

/// A seasoned player's save at `path`: coins, every map of the staged catalogue with a best
/// run, and kSavedCars cars.
bool writeSeasonedSave(const std::string& path, bool enciphered)
{
    DBHandler* save = DBHandler::getInstance();
    if (!save->initWithFile(path, passOf(enciphered)))
    {
        return false;
    }
    UserInfo_DB user = save->getUserInfo();
    user.coin = 123456;
    user.gem = 789;
    user.exp = 45678;
    bool ok = save->updateUser(user);
    int best = 100;
    for (const auto& [key, info] : MapInfoLoader::getInstance()->getAllMaps())
    {
        MapInfo_DB map;
        map.key = key;
        map.bestScore = best * 3;
        map.bestDistance = best;
        best += 37;
        ok = ok && save->updateMap(map);
    }
    const std::vector<std::string>& carKeys = GameDataLoader::getInstance()->getCarKeys();
    for (int i = 0; i < kSavedCars && !carKeys.empty(); ++i)
    {
        CarInfo_DB car = DBHandler::newCarAtMinimum(carKeys[static_cast<size_t>(i) % carKeys.size()]);
        ok = ok && save->updateCar(car);
    }
    save->close();
    return ok;
}

/// The staged catalogues, for the maps and cars a seasoned save holds (a save loads only the
/// cars its catalogue knows).
bool loadCatalogues()
{
    static const bool s_loaded = []
    {
        eng::FileUtils::getInstance()->setSearchPaths({(benchsupport::programDir() / "Resources").string()});
        return MapInfoLoader::getInstance()->init() && GameDataLoader::getInstance()->init();
    }();
    return s_loaded;
}

/// Both variants of a seasoned save in `dir`; false (the benchmark skipped) when they cannot be written.
bool prepareSaves(const ScratchDir& dir, benchmark::State& state)
{
    if (!loadCatalogues())
    {
        state.SkipWithError("cannot read the staged catalogues");
        return false;
    }
    for (const bool enciphered : kVariants)
    {
        if (!writeSeasonedSave(savePath(dir, enciphered), enciphered))
        {
            state.SkipWithError("cannot write the save");
            return false;
        }
    }
    return true;
}

/// Copies `from` to `to` and drops the copy's pages from the page cache, so that the next
/// open reads it from the disk.
bool freshUncachedCopy(const std::string& from, const std::string& to)
{
    std::error_code ec;
    fs::remove(to, ec);
    if (!fs::copy_file(from, to, ec))
    {
        return false;
    }
    const int fd = ::open(to.c_str(), O_RDONLY);
    if (fd < 0)
    {
        return false;
    }
    // Dirty pages cannot be dropped: they reach the disk first.
    const bool dropped = ::fdatasync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return dropped;
}

void BM_SaveWriteUser(benchmark::State& state)
{
    QuietLog quiet;
    ScratchDir dir{"savebench"};
    if (!prepareSaves(dir, state))
    {
        return;
    }
    DBHandler* save = DBHandler::getInstance();
    PairTimes times;
    for (auto _ : state)
    {
        for (const bool enciphered : kVariants)
        {
            if (!save->initWithFile(savePath(dir, enciphered), passOf(enciphered)))
            {
                state.SkipWithError("cannot open the save");
                return;
            }
            UserInfo_DB user = save->getUserInfo();
            const SteadyClock::time_point start = SteadyClock::now();
            for (int i = 0; i < kWritesPerTurn; ++i)
            {
                ++user.coin;
                benchmark::DoNotOptimize(save->updateUser(user));
            }
            times.add(enciphered, secondsSince(start));
        }
        times.endIteration(state, kWritesPerTurn);
    }
    save->close();
    times.report(state);
}
BENCHMARK(BM_SaveWriteUser)->UseManualTime()->Unit(benchmark::kMillisecond);

/// A connection to a fresh USERINFO table with synchronous OFF and its prepared write.
struct RawUserTable
{
    RawUserTable(const std::string& path, bool enciphered)
    {
        PageCodec::open(path, &db);
        sqlite3_key(db, kPass.data(), enciphered ? static_cast<int>(kPass.size()) : 0);
        sqlite3_exec(db,
                     "PRAGMA journal_mode = DELETE; PRAGMA synchronous = OFF; "
                     "CREATE TABLE USERINFO(KEY integer primary key, EXP integer, COIN integer, GEM integer, "
                     "GAMESECOND integer, VERSION integer, LASTPLAYTIME blob)",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db,
                           "REPLACE INTO USERINFO (KEY, EXP, COIN, GEM, GAMESECOND, VERSION, LASTPLAYTIME) "
                           "VALUES (0,1,?,3,4,5,x'0000000000000000')",
                           -1, &write, nullptr);
    }
    ~RawUserTable()
    {
        sqlite3_finalize(write);
        sqlite3_close(db);
    }
    RawUserTable(const RawUserTable&) = delete;
    RawUserTable& operator=(const RawUserTable&) = delete;

    bool writeCoin(int coin)
    {
        sqlite3_bind_int(write, 1, coin);
        const int rc = sqlite3_step(write);
        sqlite3_reset(write);
        return rc == SQLITE_DONE;
    }

    sqlite3* db = nullptr;
    sqlite3_stmt* write = nullptr;
};

void BM_SaveWriteRowNoSync(benchmark::State& state)
{
    ScratchDir dir{"savebench"};
    RawUserTable plain(savePath(dir, false), false);
    RawUserTable enciphered(savePath(dir, true), true);
    RawUserTable* const tables[2] = {&plain, &enciphered};
    PairTimes times;
    int coin = 0;
    for (auto _ : state)
    {
        ++coin;
        for (const bool variant : kVariants)
        {
            const SteadyClock::time_point start = SteadyClock::now();
            const bool written = tables[variant]->writeCoin(coin);
            const double took = secondsSince(start);
            if (!written)
            {
                state.SkipWithError("the row was not written");
                return;
            }
            times.add(variant, took);
        }
        times.endIteration(state);
    }
    times.report(state);
}
BENCHMARK(BM_SaveWriteRowNoSync)->UseManualTime()->Unit(benchmark::kMicrosecond);

/// Opens and loads the save at `path` as start-up does; its time in seconds, or a negative
/// value when the save did not load whole.
double timedLoad(const std::string& path, bool enciphered)
{
    DBHandler* save = DBHandler::getInstance();
    const SteadyClock::time_point start = SteadyClock::now();
    const bool loaded = save->initWithFile(path, passOf(enciphered));
    const double took = secondsSince(start);
    const bool whole = loaded && static_cast<int>(save->getCarMap().size()) == kSavedCars;
    save->close();
    return whole ? took : -1.0;
}

/// BM_SaveLoad (`cold` false) and BM_SaveColdOpen (true).
void saveOpenPair(benchmark::State& state, bool cold)
{
    QuietLog quiet;
    ScratchDir dir{"savebench"};
    if (!prepareSaves(dir, state))
    {
        return;
    }
    PairTimes times;
    for (auto _ : state)
    {
        for (const bool enciphered : kVariants)
        {
            std::string path = savePath(dir, enciphered);
            if (cold)
            {
                const std::string copy = path + ".copy";
                if (!freshUncachedCopy(path, copy))
                {
                    state.SkipWithError("cannot copy the save out of the page cache");
                    return;
                }
                path = copy;
            }
            const double took = timedLoad(path, enciphered);
            if (took < 0.0)
            {
                state.SkipWithError("the save did not load");
                return;
            }
            times.add(enciphered, took);
        }
        times.endIteration(state);
    }
    times.report(state);
}

void BM_SaveLoad(benchmark::State& state)
{
    saveOpenPair(state, false);
}
BENCHMARK(BM_SaveLoad)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SaveColdOpen(benchmark::State& state)
{
    saveOpenPair(state, true);
}
BENCHMARK(BM_SaveColdOpen)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
