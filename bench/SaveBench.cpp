// One save write through the page cipher against the same write on a plain database.
//
// BM_UpdateUser runs DBHandler::updateUser as the game does (rollback journal, synchronous
// FULL on both files). BM_UserRowNoSync writes the same row with synchronous OFF on both, so
// that the disk's flush time does not hide the cipher's cost: the worst case for the codec.

#include "BenchSupport.h"
#include "save/DBHandler.h"
#include "save/PageCodec.h"

#include "base/Log.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

using benchsupport::ScratchDir;

const std::string kPass = "0123456789abcdef0123456789abcdef";

const char* label(bool enciphered)
{
    return enciphered ? "enciphered" : "plain";
}

void BM_UpdateUser(benchmark::State& state)
{
    const bool enciphered = state.range(0) != 0;
    eng::setLogToStderr(false);
    ScratchDir dir{"savebench"};
    DBHandler* save = DBHandler::getInstance();
    if (!save->initWithFile((dir.path / "data.db").string(), enciphered ? kPass : ""))
    {
        state.SkipWithError("cannot open the save");
        return;
    }
    UserInfo_DB& user = save->getUserInfo();
    for (auto _ : state)
    {
        ++user.coin;
        benchmark::DoNotOptimize(save->updateUser(user));
    }
    save->close();
    eng::setLogToStderr(true);
    state.SetLabel(label(enciphered));
}
BENCHMARK(BM_UpdateUser)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_UserRowNoSync(benchmark::State& state)
{
    const bool enciphered = state.range(0) != 0;
    ScratchDir dir{"savebench"};
    sqlite3* db = nullptr;
    PageCodec::open((dir.path / "data.db").string(), &db);
    sqlite3_key(db, kPass.data(), enciphered ? int(kPass.size()) : 0);
    sqlite3_exec(db,
                 "PRAGMA journal_mode = DELETE; PRAGMA synchronous = OFF; "
                 "CREATE TABLE USERINFO(KEY integer primary key, EXP integer, COIN integer, GEM integer, "
                 "GAMESECOND integer, VERSION integer, LASTPLAYTIME blob)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* write = nullptr;
    sqlite3_prepare_v2(db,
                       "REPLACE INTO USERINFO (KEY, EXP, COIN, GEM, GAMESECOND, VERSION, LASTPLAYTIME) "
                       "VALUES (0,1,?,3,4,5,x'0000000000000000')",
                       -1, &write, nullptr);
    int coin = 0;
    for (auto _ : state)
    {
        sqlite3_bind_int(write, 1, ++coin);
        benchmark::DoNotOptimize(sqlite3_step(write));
        sqlite3_reset(write);
    }
    sqlite3_finalize(write);
    sqlite3_close(db);
    state.SetLabel(label(enciphered));
}
BENCHMARK(BM_UserRowNoSync)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
