// gameserver: serves the game's online requests from one SQLite file.
//   gameserver [--host ADDR] [--port N] [--db FILE] [--payload-key KEY] [--event-period SECONDS]

#include "BuildSettings.h"
#include "GameServer.h"

#include "base/Log.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace
{

server::GameServer* g_server = nullptr;

void onSignal(int)
{
    // A handler is passed only the signal number, so it has to reach the server through the global
    // pointer, which stays null until main has bound the port.
    if (g_server)
        g_server->stop();
}

bool readNumber(const char* text, long long low, long long high, long long& out)
{
    // The whole text must be a number within the bounds: "80x" leaves end on the x, and an empty
    // string leaves end at text. A value too big for long long is clamped by strtoll and then
    // fails the range test. out is written even on failure, so callers use it only after true.
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && out >= low && out <= high;
}

int usage()
{
    eng::log("usage: gameserver [--host ADDR] [--port N] [--db FILE] [--payload-key KEY] [--event-period "
             "SECONDS]");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    server::ServerOptions options;
    std::string host = "127.0.0.1";
    long long port = server::ServerOptions::kDefaultPort;
    // By default the key this build's game uses, so one build speaks to itself; a deployment
    // sets its own through the environment (kept out of the process list) or the option.
    options.payloadKey = BuildSettings::kPayloadKey;
    // The order sets the priority: the option parsed further down overrides the environment, which
    // overrides the build's key.
    if (const char* key = std::getenv("SB_PAYLOAD_KEY"))
        options.payloadKey = key;
    // Help gets its own pass over all arguments, so it wins wherever it stands, even after a bad
    // option.
    for (int i = 1; i < argc; ++i)
    {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help")
        {
            std::printf("usage: gameserver [--host ADDR] [--port N] [--db FILE] [--payload-key KEY] "
                        "[--event-period SECONDS]\n");
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long long number = 0;
        // Every option takes a value, so a last argument without one is an error.
        if (!value)
            return usage();
        ++i;
        if (arg == "--host")
            host = value;
        else if (arg == "--port" && readNumber(value, 0, 65535, number))
            port = number;
        else if (arg == "--db")
            options.dbPath = value;
        else if (arg == "--payload-key")
            options.payloadKey = value;
        else if (arg == "--event-period" && readNumber(value, 1, 10LL * 365 * 24 * 3600, number))
            options.eventPeriod = number;
        else
            return usage();
    }
    // An empty key can come from the option or from a variable that is set but empty.
    if (options.payloadKey.empty())
        return usage();
    server::GameServer gameServer(options);
    if (!gameServer.open())
        return 1;
    const int bound = gameServer.bind(host, static_cast<int>(port));
    if (bound < 0)
    {
        eng::log("gameserver: cannot listen on %s:%lld", host.c_str(), port);
        return 1;
    }
    // The pointer is set before the handlers are installed, so a handler finds the server.
    g_server = &gameServer;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    eng::log("gameserver: listening on %s:%d, data in %s, events of %lld s", host.c_str(), bound,
             options.dbPath.c_str(), static_cast<long long>(options.eventPeriod));
    return gameServer.run() ? 0 : 1;
}
