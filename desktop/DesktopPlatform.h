#pragma once

#include <string>
#include <vector>

struct Options;

/// The desktop build's platform side: fills eng::PlatformCalls with the methods the game
/// calls through PlatFormUtil, and points the file utilities and the device language at what
/// the command line asks for.
///
/// Files it keeps in the writable directory: "device_id" (the device identifier, made once
/// at random) and "analytics.jsonl" (one JSON object per reported event:
/// {"event": name, "params": {key: value, ...}, "time": seconds since 1970}).
class DesktopPlatform
{
public:
    static constexpr const char* kDeviceIdFile = "device_id";
    static constexpr const char* kAnalyticsFile = "analytics.jsonl";

    /// Everything the host needs before the game starts: search paths (--resources, else the
    /// Resources folder next to the executable), the writable directory (--writable), the
    /// language (--lang) and the platform methods (--device-id). False when --lang names no
    /// known language (the locale's language is used then). `executablePath` may be "".
    static bool setUp(const Options& options, const std::string& executablePath);

    /// Registers the platform methods. A non-empty `deviceIdOverride` is reported as the
    /// device identifier instead of the stored one (which is then left untouched).
    static void install(const std::string& deviceIdOverride = "");
    /// Removes every method `install` registered.
    static void uninstall();

    /// The search paths for the game content: `resourcesOption` alone when given, else the
    /// Resources folder beside the executable (the running one when `executablePath` is "" or a bare name).
    /// In a build tree that is bin/Resources, where the build stages the content.
    static std::vector<std::string> resourceSearchPaths(const std::string& resourcesOption,
                                                        const std::string& executablePath);

    /// The identifier kept in the writable directory; made and stored when there is none
    /// (or the stored one is not 32 lowercase hexadecimal digits).
    static std::string loadOrCreateDeviceId();

    /// The number of Unicode code points of a UTF-8 text (bytes that do not continue a
    /// sequence); the desktop's rule for the length of a typed name.
    static int countCodePoints(const std::string& text);
};
