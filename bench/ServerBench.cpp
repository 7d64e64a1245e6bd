// The game server under load: 8 clients at once, each on its own connection, asking for the
// timed event's state (a full ranking of 50 players) or for a head-to-head match. Reports
// requests per second over the whole run and the median and 99th-percentile latency of one
// request. Each runs against a store with one shared SQLite connection (argument 0) and with a
// connection per request thread (argument 1), side by side.

#include "BenchSupport.h"

#include "GameServer.h"
#include "PayloadCodec.h"

#include "base/Log.h"
#include "replay/TurveloRepObj.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

namespace
{

constexpr const char* kKey = "(velmora_quickRound)";
// Must be at least kClients, because client c asks as "Player" + c and needs that player's results
// and run on the server; it also exceeds the 50 places of the ranking.
constexpr int kPlayers = 60;
constexpr int kClients = 8;
constexpr int kRequestsPerClient = 250;

// Builds the replay file's content in memory, so that it can be uploaded without touching the
// disk. Sample i is taken at 0.125 * i seconds: the first at 0.125, the last (480) at 60.0, with
// the parts at x = 3840.
std::string runBytes(const std::string& map)
{
    TURVELO::CTurveloRepObj run;
    run.setMapKey(map);
    run.addCarChange("newcar1", 0.0f);
    run.addCarComponents({"newcar1", {"carBody", "wheel1", "wheel2"}});
    for (int i = 1; i <= 480; ++i) // a minute of driving
    {
        TURVELO::REP_POS_SEQUENCE sample;
        sample.time = 0.125f * static_cast<float>(i);
        for (const char* part : {"carBody", "wheel1", "wheel2"})
            sample.poses[part] = {{8.0f * static_cast<float>(i), 100.0f}, 0.0f};
        run.addSample(sample);
    }
    std::vector<uint8_t> bytes;
    std::string error;
    run.serialize(bytes, error);
    // Built from the iterator range, so zero bytes inside the binary run are kept.
    return std::string(bytes.begin(), bytes.end());
}

/// A server with players, results and runs, started once for the benchmarks.
class LoadedServer
{
public:
    // The order matters: the port is known once bind returns, run then occupies its own thread,
    // and the uploads begin only after the server has answered a first request.
    explicit LoadedServer(server::StoreConnections connections) : m_dir("sb-serverbench")
    {
        eng::setLogToStderr(false);
        server::ServerOptions options;
        options.dbPath = (m_dir.path / "server.db").string();
        options.payloadKey = kKey;
        options.connections = connections;
        m_server = std::make_unique<server::GameServer>(options);
        m_server->open();
        // Port 0 lets the system pick a free port, so the two servers can run side by side.
        m_port = m_server->bind("127.0.0.1", 0);
        m_thread = std::thread([this] { m_server->run(); });
        httplib::Client c("127.0.0.1", m_port);
        // The result turns true on any HTTP response, whatever its status; a refused connection
        // leads to another try after 5 ms.
        while (!c.Get("/time"))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::string run = runBytes("pvpMap1");
        for (int i = 0; i < kPlayers; ++i)
        {
            const std::string name = "Player" + std::to_string(i);
            c.Post("/checkName", httplib::Params{{"name", enc(name)}});
            // For player 0 this opens as
            // {"name":"Player0","udid":"devPlayer0","country":"de","totalScore":0,"info":[ and the
            // loop below fills the list.
            std::string self = R"({"name":")" + name + R"(","udid":"dev)" + name +
                               R"(","country":"de","totalScore":0,"info":[)";
            // Adds eventMap10, eventMap11 and eventMap12, with a comma before all but the first.
            // Player 59 gets the scores 5900, 5901 and 5902, so no two players tie on a map.
            for (int m = 0; m < 3; ++m)
                self += std::string(m ? "," : "") + R"({"mapKey":"eventMap1)" + std::to_string(m) +
                        R"(","bestScore":)" + std::to_string(100 * i + m) +
                        R"(,"playTime":"61.25","carKey":["newcar1","newcar2"]})";
            self += "]}";
            c.Post("/events", httplib::Params{{"eventName", "event4"}, {"data", enc(self)}});
            // The run goes up as raw bytes; only the player's data is enciphered. That data reuses
            // the text before "info" and closes it with an empty list, which keeps the JSON well
            // formed.
            httplib::MultipartFormDataItems items = {
                {"file", run, "pvpMap1.rep", "application/octet-stream"},
                {"mapName", "pvpMap1", "", ""},
                {"eventName", "pvp2", "", ""},
                {"data", enc(self.substr(0, self.find("\"info\"")) + "\"info\":[]}"), "", ""}};
            c.Post("/pvp?type=upload", {{"Expect", ""}}, items);
        }
    }
    ~LoadedServer()
    {
        // Stopping comes first: join returns only once run has ended in the server's thread.
        m_server->stop();
        m_thread.join();
    }
    static std::string enc(const std::string& s) { return server::rc4HexEncode(kKey, s); }
    int port() const { return m_port; }

private:
    // Declared first and so destroyed last: the directory outlives the server whose database lies
    // in it.
    benchsupport::ScratchDir m_dir;
    std::unique_ptr<server::GameServer> m_server;
    std::thread m_thread;
    int m_port = 0;
};

// The first call builds and fills both servers, whichever one is asked for; later calls and the
// other benchmark reuse them until the program ends.
LoadedServer& loaded(const benchmark::State& state)
{
    static LoadedServer shared(server::StoreConnections::Shared);
    static LoadedServer perThread(server::StoreConnections::PerThread);
    return state.range(0) == 0 ? shared : perThread;
}

/// Runs kClients clients doing `request` kRequestsPerClient times each; counts and times them.
template <typename Request> void underLoad(benchmark::State& state, Request request)
{
    // Fetched ahead of the timed loop, so that filling the servers is not measured.
    const int port = loaded(state).port();
    std::vector<double> latencies;
    size_t failures = 0;
    double seconds = 0;
    for (auto _ : state)
    {
        std::mutex mutex;
        std::vector<std::thread> clients;
        const auto start = benchsupport::SteadyClock::now();
        // The index is captured by value because the loop goes on changing it; the other captures
        // are references, valid because every thread is joined within the iteration.
        for (int c = 0; c < kClients; ++c)
            clients.emplace_back(
                [&, c]
                {
                    httplib::Client client("127.0.0.1", port);
                    client.set_keep_alive(true);
                    client.set_tcp_nodelay(true); // as the game's HTTP client does
                    std::vector<double> mine;
                    size_t failed = 0;
                    for (int i = 0; i < kRequestsPerClient; ++i)
                    {
                        const auto t0 = benchsupport::SteadyClock::now();
                        // The latency includes building and enciphering the request's fields, and
                        // for a client's first request also the connecting.
                        auto res = request(client, c);
                        mine.push_back(benchsupport::secondsSince(t0) * 1000.0);
                        failed += (!res || res->status != 200) ? 1 : 0;
                    }
                    // Taken once per client, after its last request, so the clients never wait for
                    // each other's lock while measuring.
                    std::lock_guard lock(mutex);
                    latencies.insert(latencies.end(), mine.begin(), mine.end());
                    failures += failed;
                });
        for (std::thread& t : clients)
            t.join();
        seconds += benchsupport::secondsSince(start);
    }
    // Both percentiles are read by index from the sorted list. Three iterations give 8 * 250 * 3 =
    // 6000 latencies, failed requests included: p99 is element 5940, the median element 3000.
    std::sort(latencies.begin(), latencies.end());
    state.counters["requests_per_s"] = static_cast<double>(latencies.size()) / seconds;
    state.counters["p99_ms"] = latencies.empty() ? 0 : latencies[latencies.size() * 99 / 100];
    state.counters["median_ms"] = latencies.empty() ? 0 : latencies[latencies.size() / 2];
    state.counters["failed"] = static_cast<double>(failures);
}

/// Each request against the shared connection (0) and the connections per thread (1).
void withBothStores(benchmark::internal::Benchmark* b)
{
    // Real time is needed because the work happens in other threads while the benchmark's own
    // thread mostly waits in join.
    b->ArgName("perThread")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

void BM_ServerEventFetch8Clients(benchmark::State& state)
{
    underLoad(state,
              [](httplib::Client& client, int c)
              {
                  return client.Post(
                      "/events", httplib::Params{{"eventName", "event4"},
                                                 {"name", LoadedServer::enc("Player" + std::to_string(c))}});
              });
}
BENCHMARK(BM_ServerEventFetch8Clients)->Apply(withBothStores);

void BM_ServerMatch8Clients(benchmark::State& state)
{
    // Each client asks as a player whose run for pvp2 was uploaded when the server was filled.
    underLoad(state,
              [](httplib::Client& client, int c)
              {
                  return client.Post(
                      "/pvp", httplib::Params{{"type", "match"},
                                              {"eventName", "pvp2"},
                                              {"name", LoadedServer::enc("Player" + std::to_string(c))}});
              });
}
BENCHMARK(BM_ServerMatch8Clients)->Apply(withBothStores);

} // namespace
