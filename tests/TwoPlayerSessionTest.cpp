// Two players on one game server, as two people would meet on it: the real server program on
// a free port over a data file of its own and a short event period, and two game programs,
// each on a writable folder and a device of its own, run headless with unattended races and
// scripts. Each stage of the session is one function; the test plays them in order.
#include "data/EventRewardLoader.h"
#include "data/GameUtil.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// Seconds of one event period: long enough for both players' races (a second or two each),
/// short enough to wait for its end.
constexpr int kEventPeriod = 30;
/// Game seconds a script waits after a race's start: the race on the map (two or three minutes of
/// game time for the unattended driver) and then the server's answer, which comes in real time
/// while the game runs its frames as fast as it can.
constexpr const char* kRaceScript = "wait 400\nprint\n";

/// The game server program, started and stopped by the test.
class ServerProcess
{
public:
    ~ServerProcess() { stop(); }

    /// Starts it and waits until it answers; false when it does not.
    bool start(int port, const fs::path& db, const fs::path& log)
    {
        const std::vector<std::string> args = {
            SB_GAMESERVER_BINARY, "--port",         std::to_string(port),        "--db",
            db.string(),          "--event-period", std::to_string(kEventPeriod)};
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
        const int spawned = posix_spawn(&m_pid, argv[0], &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        if (spawned != 0)
        {
            m_pid = -1;
            return false;
        }
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(0, 200'000);
        return testsupport::waitUntil([&] { return static_cast<bool>(client.Get("/time")); }, 10s);
    }
    /// Ends it as an operator would (SIGTERM) and waits for it; its exit status.
    int stop()
    {
        if (m_pid <= 0)
            return -1;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
};

struct Player
{
    std::string name;
    std::string device;
    testsupport::TempDir dir;
};

/// What one run of the game program printed, line by line.
struct GameRun
{
    int exitCode = -1;
    std::string output;
    std::vector<Json::Value> lines;

    /// The last line that has `member`; null when none has.
    const Json::Value* last(const char* member) const
    {
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->isObject() && it->isMember(member))
                return &*it;
        return nullptr;
    }
    /// The result line of the race, the last `print` line, the name answer.
    const Json::Value* race() const { return last("distance"); }
    const Json::Value* state() const { return last("screen"); }
    int nameCode() const { return last("postName") ? (*last("postName"))["code"].asInt() : -100; }
};

class TwoPlayerSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Headless games draw offscreen through Mesa: no display (nor Xvfb) is needed.
        for (const char* program : {SB_GAME_BINARY, SB_GAMESERVER_BINARY})
            if (!fs::exists(program))
                GTEST_SKIP() << "the two-player session needs " << program << ", which is not built";
        m_port = testsupport::unusedPort();
        m_url = "http://127.0.0.1:" + std::to_string(m_port) + "/";
        EventRewardLoader::getInstance()->initFromFile();
        ASSERT_TRUE(startServer());
    }

    bool startServer()
    {
        return m_server.start(m_port, m_serverDir / "server.db", m_serverDir / "server.log");
    }

    /// Runs the game for `player` against the server with `script`; `extra` are more options.
    GameRun play(Player& player, const std::string& extra, const std::string& script)
    {
        const fs::path steps = testsupport::writeFile(player.dir / "steps.txt", script);
        const testsupport::RunResult run =
            testsupport::runGame("--headless --fixed-dt --drive auto --seed 5 --writable \"" +
                                 (player.dir / "save").string() + "\" --device-id " + player.device +
                                 " --server " + m_url + " --script \"" + steps.string() + "\" " + extra);
        GameRun result{run.exitCode, run.output, {}};
        std::istringstream text(run.output);
        for (std::string line; std::getline(text, line);)
        {
            Json::Value value;
            std::istringstream in(line);
            if (!line.empty() && line.front() == '{' &&
                Json::parseFromStream(Json::CharReaderBuilder(), in, &value, nullptr))
                result.lines.push_back(value);
        }
        return result;
    }

    /// The timed event as the server tells `name`: {rank, finished, records: [{name, totalScore}]}.
    Json::Value serverEvent(const std::string& name) const
    {
        httplib::Client client("127.0.0.1", m_port);
        client.set_read_timeout(5, 0);
        const auto res =
            client.Post("/events", httplib::Params{{"eventName", "event4"},
                                                   {"name", GameUtil::rc4Hex(GameUtil::payloadKey(), name)}});
        Json::Value event;
        if (res && res->status == 200)
            Json::Reader().parse(GameUtil::decodeAnswer(res->body), event);
        return event;
    }
    /// Each player's total in the server's ranking, by name.
    std::map<std::string, int> ranking(const std::string& asking) const
    {
        std::map<std::string, int> totals;
        const Json::Value event = serverEvent(asking);
        for (const Json::Value& row : event["records"])
            totals[row["name"].asString()] = row["totalScore"].asInt();
        return totals;
    }

public:
    // ---- the stages, played in order by the test ----

    /// Both register; the second is refused the first's name in other letter case.
    void registerNames()
    {
        EXPECT_EQ(play(m_a, "--register-name " + m_a.name, "wait 5\n").nameCode(), 1);
        const GameRun taken = play(m_b, "--register-name " + upper(m_a.name), "wait 5\nprint\n");
        EXPECT_EQ(taken.nameCode(), 0) << taken.output;
        ASSERT_TRUE(taken.state());
        EXPECT_EQ((*taken.state())["name"].asString(), "") << "a taken name is not kept";
        const GameRun own = play(m_b, "--register-name " + m_b.name, "wait 5\nprint\n");
        EXPECT_EQ(own.nameCode(), 1);
        ASSERT_TRUE(own.state());
        EXPECT_EQ((*own.state())["name"].asString(), m_b.name);
    }

    /// Each races an event map; the result reaches the server and comes back ranked.
    void raceTheEventMaps()
    {
        for (auto [player, map] : {std::pair{&m_a, "eventMap10"}, std::pair{&m_b, "eventMap11"}})
        {
            SCOPED_TRACE(player->name);
            const GameRun run = play(*player, std::string("--race ") + map, kRaceScript);
            ASSERT_EQ(run.exitCode, 0) << run.output;
            ASSERT_TRUE(run.race() && run.state()) << run.output;
            const int distance = (*run.race())["distance"].asInt();
            ASSERT_GT(distance, 0);
            const Json::Value& event = (*run.state())["event"];
            EXPECT_TRUE(event["synced"].asBool()) << "the server answered the post: " << run.output;
            EXPECT_EQ(event["score"].asInt(), distance);
            EXPECT_GE(event["rank"].asInt(), 1);
            m_scores[player->name] = distance;
        }
    }

    /// Both appear in the ranking with the distances they drove, ranked by them.
    void checkRanking()
    {
        EXPECT_EQ(ranking(m_a.name), m_scores);
        const int expectedRankOfA = m_scores[m_a.name] >= m_scores[m_b.name] ? 1 : 2;
        EXPECT_EQ(serverEvent(m_a.name)["rank"].asInt(), expectedRankOfA);
    }

    /// The hub offers the day bonus of the server's day once a player owns a car; it pays
    /// once.
    void claimDayBonus()
    {
        const GameRun claimed = play(m_a, "", "wait 30\ntap claimButton\nwait 1\nprint\n");
        ASSERT_EQ(claimed.exitCode, 0) << claimed.output;
        const GameRun later = play(m_a, "", "wait 30\nprint\n");
        ASSERT_TRUE(claimed.state() && later.state()) << later.output;
        EXPECT_EQ((*later.state())["windows"], Json::Value(Json::arrayValue)) << "not offered again";
        EXPECT_EQ((*later.state())["gems"], (*claimed.state())["gems"]);
        EXPECT_EQ((*claimed.state())["gems"].asInt(), 50);
    }

    /// The server stops and starts again on its file: the ranking and the names are all there.
    void restartServer()
    {
        EXPECT_EQ(m_server.stop(), 0) << "a clean stop";
        ASSERT_TRUE(startServer());
        EXPECT_EQ(ranking(m_b.name), m_scores);
        EXPECT_EQ(play(m_b, "--register-name " + m_a.name, "wait 5\n").nameCode(), 0) << "still taken";
    }

    /// After the period: each player's next event race is not entered; the event state it
    /// brings settles the period and pays its rank's reward, once.
    void settleAfterTheEnd()
    {
        const Json::Value running = serverEvent(m_a.name);
        const int left = running["eventCountDown"].asInt();
        ASSERT_LE(left, kEventPeriod);
        std::this_thread::sleep_for(std::chrono::seconds(left + 1));

        for (Player* player : {&m_a, &m_b})
        {
            SCOPED_TRACE(player->name);
            const GameRun before = play(*player, "", "print\n");
            ASSERT_TRUE(before.state());
            const GameRun settling = play(*player, "--race eventMap10", kRaceScript);
            ASSERT_TRUE(settling.race() && settling.state()) << settling.output;
            const Json::Value& event = (*settling.state())["event"];
            EXPECT_TRUE(event["settled"].asBool()) << settling.output;
            EXPECT_EQ(event["score"].asInt(), m_scores[player->name]) << "the late run was not entered";
            // The reward of the rank the server gave, as the game's own table has it.
            const RankReward reward = EventRewardLoader::getInstance()->getRankReward(event["rank"].asInt());
            ASSERT_GT(reward.coin, 0);
            const Json::Value& was = *before.state();
            const Json::Value& now = *settling.state();
            EXPECT_EQ(now["coins"].asInt(),
                      was["coins"].asInt() + (*settling.race())["coins"].asInt() + reward.coin);
            EXPECT_EQ(now["gems"].asInt(), was["gems"].asInt() + reward.gem);
            EXPECT_EQ(now["cars"].asInt(), was["cars"].asInt() + static_cast<int>(reward.carKeys.size()));

            const GameRun again = play(*player, "--race eventMap10", kRaceScript);
            ASSERT_TRUE(again.race() && again.state()) << again.output;
            EXPECT_EQ((*again.state())["coins"].asInt(),
                      (*settling.state())["coins"].asInt() + (*again.race())["coins"].asInt())
                << "paid once";
            EXPECT_EQ((*again.state())["gems"].asInt(), (*settling.state())["gems"].asInt());
            EXPECT_EQ((*again.state())["cars"].asInt(), (*settling.state())["cars"].asInt());
        }
        // The server kept no result of the late runs in the ended period.
        EXPECT_EQ(ranking(m_a.name), m_scores);
    }

protected:
    static std::string upper(std::string text)
    {
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }

    testsupport::TempDir m_serverDir;
    ServerProcess m_server;
    int m_port = 0;
    std::string m_url;
    Player m_a{"Alba", "session-device-a", {}};
    Player m_b{"Bruno", "session-device-b", {}};
    std::map<std::string, int> m_scores;
    testsupport::ScopedSearchPaths m_paths{{SB_TEST_RESOURCES}};
};

TEST_F(TwoPlayerSession, NamesEventRacesRankingDayBonusRestartAndSettlement)
{
    for (void (TwoPlayerSession::*stage)() :
         {&TwoPlayerSession::registerNames, &TwoPlayerSession::raceTheEventMaps,
          &TwoPlayerSession::checkRanking, &TwoPlayerSession::claimDayBonus, &TwoPlayerSession::restartServer,
          &TwoPlayerSession::settleAfterTheEnd})
    {
        (this->*stage)();
        if (HasFatalFailure())
            return;
    }
}

} // namespace
