// Two players on one game server, as two people would meet on it: the real server program on
// a free port over a data file of its own and a short event period, and two game programs,
// each on a writable folder and a device of its own, run headless with unattended races and
// scripts. Each stage of the session is one function; the test plays them in order.
#include "data/EventRewardLoader.h"
#include "data/GameDataLoader.h"
#include "data/GameUtil.h"
#include "data/Md5.h"
#include "net/EventInfo.h"
#include "net/PVPEventMatchInfo.h"
#include "net/PVPMatch.h"
#include "save/DBHandler.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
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
/// A fresh save's first entry to the hub: the first starter car, as the hub asks for it.
constexpr const char* kFirstCarScript =
    "tap onCarBtnClicked 1\ntap onConfirmBtnClicked\nexpect StartMenuLayer\nwait 1\n";
/// Energy a player is left with before a gift arrives: below every level's cap.
constexpr int kLowEnergy = 4;
/// A player's head-to-head rating before any match, and what a match between two players of
/// equal rating moves it, each way.
constexpr int kStartRating = 1000;
constexpr int kEvenMatchRatingMove = 16;

/// The name window the event button opens, the name typed and submitted.
std::string enterName(const std::string& name)
{
    return "tap eventButton\ntap nameBox\ntype " + name + "\ntap submitButton\n";
}

std::string fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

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
    /// Every `print` line, in order.
    std::vector<Json::Value> states() const
    {
        std::vector<Json::Value> printed;
        for (const Json::Value& line : lines)
            if (line.isObject() && line.isMember("screen"))
                printed.push_back(line);
        return printed;
    }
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
        // The saves edited between runs are read with the car catalogue, as the game reads them.
        ASSERT_TRUE(GameDataLoader::getInstance()->init());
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

    /// The event `eventName` as the server tells `name`: {rank, finished, records: [{name,
    /// totalScore}]}; for the head-to-head event the rank is the player's rating.
    Json::Value serverEvent(const std::string& name, const char* eventName = kTimedEventKey) const
    {
        return serverAnswer(
            "/events", {{"eventName", eventName}, {"name", GameUtil::rc4Hex(GameUtil::payloadKey(), name)}});
    }
    /// The decoded answer to a form post; null when there is none.
    Json::Value serverAnswer(const char* path, const httplib::Params& form) const
    {
        httplib::Client client("127.0.0.1", m_port);
        client.set_read_timeout(5, 0);
        const auto res = client.Post(path, form);
        Json::Value answer;
        if (res && res->status == 200)
            Json::Reader().parse(GameUtil::decodeAnswer(res->body), answer);
        return answer;
    }
    /// The asks and gifts waiting on the server for `player`, as "KIND from NAME".
    std::vector<std::string> inbox(const Player& player) const
    {
        Json::Value record;
        record["name"] = player.name;
        record["udid"] = md5Hex(player.device);
        const Json::Value answer = serverAnswer(
            "/social",
            {{"type", "inbox"},
             {"data", GameUtil::rc4Hex(GameUtil::payloadKey(), Json::FastWriter().write(record))}});
        std::vector<std::string> requests;
        for (const Json::Value& request : answer["requests"])
            requests.push_back(request["kind"].asString() + " from " + request["from"].asString());
        return requests;
    }
    /// Each player's head-to-head points in the server's ranking, by name.
    std::map<std::string, int> headToHeadPoints() const
    {
        std::map<std::string, int> points;
        const Json::Value event = serverEvent(m_a.name, kPVPEventKey);
        for (const Json::Value& row : event["records"])
            points[row["name"].asString()] = row["totalScore"].asInt();
        return points;
    }
    int rating(const Player& player) const { return serverEvent(player.name, kPVPEventKey)["rank"].asInt(); }
    /// The head-to-head points `player`'s save holds.
    static int savedHeadToHeadPoints(const Player& player)
    {
        int points = -1;
        editSave(player,
                 [&](DBHandler& save)
                 {
                     points = save.getEventInfo(kPVPEventKey).bestScore;
                     return true;
                 });
        return points;
    }

    /// Changes `player`'s save while no game runs on it, through the game's own save code;
    /// false when the save does not open or `change` fails.
    static bool editSave(const Player& player, const std::function<bool(DBHandler&)>& change)
    {
        DBHandler* save = DBHandler::getInstance();
        if (!save->initWithFile((player.dir / "save" / DBHandler::kFileName).string(), md5Hex(player.device)))
            return false;
        const bool changed = change(*save);
        save->close();
        return changed;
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

    /// Both register through the name window the hub's event button opens, after the first car
    /// and the day bonus a fresh save meets; the second is refused the first's name in other
    /// letter case, closes the window and registers its own from a new one.
    void registerNames()
    {
        for (Player* player : {&m_a, &m_b})
            ASSERT_EQ(play(*player, "", kFirstCarScript).exitCode, 0) << player->name;
        const GameRun a =
            play(m_a, "",
                 std::string("tap claimButton\n") + enterName(m_a.name) + "expect EventPopWindow\nprint\n");
        ASSERT_TRUE(a.state()) << a.output;
        EXPECT_EQ((*a.state())["name"].asString(), m_a.name);
        EXPECT_EQ((*a.state())["windows"][0].asString(), "EventPopWindow") << "the event window follows";
        m_bonusGems = (*a.state())["gems"].asInt();

        const GameRun b = play(m_b, "",
                               std::string("tap claimButton\n") + enterName(upper(m_a.name)) +
                                   "expect m_pTipLabel\nprint\ntap closeButton\n" + enterName(m_b.name) +
                                   "expect EventPopWindow\nprint\n");
        ASSERT_EQ(b.exitCode, 0) << b.output;
        const std::vector<Json::Value> states = b.states();
        ASSERT_EQ(states.size(), 2u) << b.output;
        EXPECT_EQ(states[0]["name"].asString(), "") << "a taken name is not kept";
        EXPECT_EQ(states[0]["windows"][0].asString(), "InputNamePopWindow") << "the window stays for another";
        EXPECT_EQ(states[1]["name"].asString(), m_b.name);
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

    /// The day bonus of the server's day, offered to a player once they own a car and claimed
    /// on the way to the name window, paid its 50 gems once: the hub does not offer it again.
    void dayBonusPaidOnce()
    {
        EXPECT_EQ(m_bonusGems, 50);
        const GameRun later = play(m_a, "", "wait 30\nprint\n");
        ASSERT_TRUE(later.state()) << later.output;
        EXPECT_EQ((*later.state())["windows"], Json::Value(Json::arrayValue)) << "not offered again";
        EXPECT_EQ((*later.state())["gems"].asInt(), m_bonusGems);
    }

    /// A, below the energy cap, asks its friends for energy from the energy window (logging in
    /// to the social network on the way); B, logged in once before, finds the ask in its
    /// message window and answers it with a gift; A's message window takes the gift: one
    /// energy more.
    void askAndSendEnergy()
    {
        const GameRun login =
            play(m_b, "", "tap inviteButton\ntap loginButton\nexpect AskFriendPopWindow\ntap closeButton\n");
        ASSERT_EQ(login.exitCode, 0) << login.output;
        ASSERT_TRUE(editSave(m_a,
                             [](DBHandler& save)
                             {
                                 Energy_DB energy = save.queryEnergy();
                                 energy.energy = kLowEnergy;
                                 energy.localEnergySec = GameUtil::getNowSec();
                                 return save.updateEnergy(energy);
                             }));

        const GameRun ask = play(m_a, "",
                                 "tap energyButton\ntap askFriendButton\ntap loginButton\n"
                                 "expect FriendNode\ntap sendButton\nwait 10\n");
        ASSERT_EQ(ask.exitCode, 0) << ask.output;
        EXPECT_EQ(inbox(m_b), std::vector<std::string>{"ASK_ENERGY from " + m_a.name});

        const std::string answerAll =
            "tap boxButton\nexpect FBMessageBar\nprint\ntap acceptButton\nwait 10\nprint\n";
        const GameRun gift = play(m_b, "", answerAll);
        ASSERT_EQ(gift.exitCode, 0) << gift.output;
        EXPECT_EQ(inbox(m_b), std::vector<std::string>{}) << "the ask is used up";
        EXPECT_EQ(inbox(m_a), std::vector<std::string>{"SEND_ENERGY from " + m_b.name});

        const GameRun taken = play(m_a, "", answerAll);
        ASSERT_EQ(taken.exitCode, 0) << taken.output;
        const std::vector<Json::Value> states = taken.states();
        ASSERT_EQ(states.size(), 2u) << taken.output;
        EXPECT_EQ(states[0]["windows"][0].asString(), "FBMessagePopWindow");
        EXPECT_EQ(states[0]["energy"].asInt(), kLowEnergy);
        EXPECT_EQ(states[1]["energy"].asInt(), kLowEnergy + 1);
        EXPECT_EQ(inbox(m_a), std::vector<std::string>{}) << "the gift is used up";
    }

    /// Head to head, with every head-to-head map unlocked in both saves: A races pvpMap1 and the
    /// head-to-head window its result leads to uploads the run; B's match button finds that
    /// run, downloads it and takes the fee, B races its ghost and the window B returns to
    /// uploads B's run. Both ratings move by an even match's share, the winner's way.
    void raceHeadToHead()
    {
        for (Player* player : {&m_a, &m_b})
            ASSERT_TRUE(editSave(*player,
                                 [](DBHandler& save)
                                 {
                                     for (const char* key : PVPMatch::kMaps)
                                     {
                                         MapInfo_DB map;
                                         map.key = key;
                                         map.unlockTime = SaveTime::now();
                                         if (!save.isMapUnlocked(key) && !save.updateMap(map))
                                             return false;
                                     }
                                     UserInfo_DB user = save.getUserInfo();
                                     user.coin = std::max(user.coin, 2 * PVPMatch::kMatchFee);
                                     return save.updateUser(user);
                                 }))
                << player->name;
        // The race, its result's continue, and the head-to-head window it opens, uploading.
        const std::string raceToTheWindow = "wait 400\ntap onContinueBtnClicked\ntap? onContinueBtnClicked\n"
                                            "expect PVPEventPopWindow\nwait 30\nprint\n";

        const GameRun a = play(m_a, "--race pvpMap1", raceToTheWindow);
        ASSERT_EQ(a.exitCode, 0) << a.output;
        const std::string aRun = fileBytes(m_a.dir / "save" / PVPMatch::ownRunFileName("pvpMap1"));
        ASSERT_FALSE(aRun.empty()) << "A's run is kept";
        const std::map<std::string, int> before = headToHeadPoints();
        ASSERT_EQ(before.count(m_a.name), 1u);
        ASSERT_EQ(before.count(m_b.name), 1u);
        EXPECT_EQ(rating(m_a), kStartRating) << "no match, no rating change";
        EXPECT_EQ(before.at(m_a.name), savedHeadToHeadPoints(m_a)) << "the upload carried A's points";

        const GameRun b = play(m_b, "",
                               "tap pvpEventButton\nexpect PVPEventPopWindow\nwait 2\nprint\n"
                               "tap matchButton\nexpect m_pRivalView\nprint\n"
                               "tap pvpPlayButton\ntap CarBoothNode 1\ntap onPlayBtnClicked\n" +
                                   raceToTheWindow);
        ASSERT_EQ(b.exitCode, 0) << b.output;
        const std::vector<Json::Value> states = b.states();
        ASSERT_EQ(states.size(), 3u) << b.output;
        EXPECT_EQ(states[1]["coins"].asInt(), states[0]["coins"].asInt() - PVPMatch::kMatchFee) << "the fee";
        EXPECT_EQ(fileBytes(m_b.dir / "save" / PVPMatch::opponentRunFileName("pvpMap1")), aRun)
            << "B raced A's run";
        ASSERT_TRUE(b.race()) << b.output;
        EXPECT_EQ((*b.race())["map"].asString(), "pvpMap1");

        // A win lifts the points above the start's charge (10); the ratings move by 32 x 1/2.
        m_headToHead = headToHeadPoints();
        const bool bWon = m_headToHead[m_b.name] > before.at(m_b.name) - 10;
        const int move = bWon ? kEvenMatchRatingMove : -kEvenMatchRatingMove;
        EXPECT_EQ(rating(m_b), kStartRating + move) << "B won: " << bWon;
        EXPECT_EQ(rating(m_a), kStartRating - move);
        EXPECT_EQ(m_headToHead[m_a.name], before.at(m_a.name)) << "A's points are A's own";
        EXPECT_EQ(m_headToHead[m_b.name], savedHeadToHeadPoints(m_b)) << "the upload carried B's points";
        m_ratings = {rating(m_a), rating(m_b)};
    }

    /// The server stops and starts again on its file: the ranking and the names are all there.
    void restartServer()
    {
        EXPECT_EQ(m_server.stop(), 0) << "a clean stop";
        ASSERT_TRUE(startServer());
        EXPECT_EQ(ranking(m_b.name), m_scores);
        if (!m_headToHead.empty())
        {
            EXPECT_EQ(headToHeadPoints(), m_headToHead) << "points kept";
            EXPECT_EQ(std::make_pair(rating(m_a), rating(m_b)), m_ratings) << "ratings kept";
        }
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
    int m_bonusGems = 0;
    /// The head-to-head points by name after both runs (empty when that stage did not run).
    std::map<std::string, int> m_headToHead;
    std::pair<int, int> m_ratings;
    testsupport::ScopedSearchPaths m_paths{{SB_TEST_RESOURCES}};
};

TEST_F(TwoPlayerSession, NamesEventRacesRankingDayBonusEnergyHeadToHeadRestartAndSettlement)
{
    for (void (TwoPlayerSession::*stage)() :
         {&TwoPlayerSession::registerNames, &TwoPlayerSession::raceTheEventMaps,
          &TwoPlayerSession::checkRanking, &TwoPlayerSession::dayBonusPaidOnce,
          &TwoPlayerSession::askAndSendEnergy, &TwoPlayerSession::raceHeadToHead,
          &TwoPlayerSession::restartServer, &TwoPlayerSession::settleAfterTheEnd})
    {
        (this->*stage)();
        if (HasFatalFailure())
            return;
    }
}

} // namespace
