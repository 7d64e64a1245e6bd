#pragma once

#include <string>

/// Where the online services send their requests: the game server named at launch
/// (LaunchOptions::serverUrl), else by the environment variable `kEnvironmentVariable`,
/// else the build's settings. Each service reads it when it is made.
class ServerAddress
{
public:
    static constexpr const char* kEnvironmentVariable = "SB_SERVER_URL";

    /// The game server's base URL, ending in "/".
    static std::string baseUrl();
    /// The network-time URL: "time" under the server named at launch, else the build's own.
    static std::string netTimeUrl();
    /// `url` with a "/" at its end.
    static std::string withSlash(const std::string& url);
};
