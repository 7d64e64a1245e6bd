/*
 * Keeps all command-line options in one table that drives both parsing and the help text, so a new
 * row appears in both. parseOptions() finds the row for each argument, takes the following
 * argument as its value if the row names one, and lets the row's apply function check and store it
 * in Options. Rules that involve two options are checked after the loop, so their order on the
 * command line does not matter. The first problem ends parsing with an error text and no Options.
 */
#include "Options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace
{
/// One option: its name, its argument's name ("" for a flag), its help text and what it sets.
struct OptionInfo
{
    const char* name;
    const char* argument;
    const char* help;
    // Returns false to reject the value, which parseOptions() then reports as a bad value. A flag
    // gets an empty string.
    std::function<bool(Options&, const std::string&)> apply;
};

// Accepts the text only if strtoll consumes all of it: "12x" stops at the 'x' and fails. `value`
// may be overwritten even when the result is false.
bool parseInteger(const std::string& text, long long& value)
{
    // strtoll makes 0 of an empty string and leaves `end` on the terminator, which the final check
    // would accept as a number.
    if (text.empty())
    {
        return false;
    }
    // strtoll sets errno on overflow but does not clear it on success, so a leftover error would
    // make a good number fail.
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

/// A positive decimal number of at most a week's minutes.
bool parseMinutes(const std::string& text, double& minutes)
{
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Written as !(value > 0.0) so that NaN, which strtod accepts as text, is rejected too. The
    // upper limit is 10080 minutes and also shuts out infinity.
    if (text.empty() || errno != 0 || !end || *end != '\0' || !(value > 0.0) || value > 7.0 * 24.0 * 60.0)
    {
        return false;
    }
    minutes = value;
    return true;
}

// Splits at the first 'x', so "1280x720" gives 1280 and 720, while a second 'x' ends up in the
// height text and fails there. The options change only once both numbers have passed, and the
// limit of 8192 keeps the casts to int exact.
bool parseSize(const std::string& text, Options& options)
{
    const size_t x = text.find('x');
    long long w = 0;
    long long h = 0;
    if (x == std::string::npos || !parseInteger(text.substr(0, x), w) ||
        !parseInteger(text.substr(x + 1), h) || w < 160 || h < 120 || w > 8192 || h > 8192)
    {
        return false;
    }
    options.width = static_cast<int>(w);
    options.height = static_cast<int>(h);
    return true;
}

/// "ID,ID,...": positive saved car ids.
bool parseCarIds(const std::string& text, Options& options)
{
    // A repeated --cars replaces the earlier list instead of adding to it.
    options.raceCars.clear();
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
    {
        long long id = 0;
        // An empty item, as in "3,,4", fails in parseInteger. The upper limit keeps the id within
        // int.
        if (!parseInteger(item, id) || id <= 0 || id > 1000000000)
        {
            return false;
        }
        options.raceCars.push_back(static_cast<int>(id));
    }
    // getline yields no empty item after a final comma, so "3,4," has to be caught here. Empty
    // text leaves the list empty, and the && then keeps back() from being called on an empty
    // string.
    return !options.raceCars.empty() && text.back() != ',';
}

// The table is built on the first call and shared afterwards, so pointers to its rows stay valid
// between calls.
const std::vector<OptionInfo>& optionTable()
{
    static const std::vector<OptionInfo> s_specs = {
        {"--resources", "DIR", "read the game content from DIR",
         [](Options& o, const std::string& v)
         {
             o.resourcesDir = v;
             return true;
         }},
        {"--writable", "DIR",
         "keep the save, the settings and replays in DIR (default: per-user data folder)",
         [](Options& o, const std::string& v)
         {
             o.writableDir = v;
             return true;
         }},
        {"--headless", "", "no window: draw offscreen",
         [](Options& o, const std::string&)
         {
             o.headless = true;
             return true;
         }},
        {"--frames", "N", "stop after N frames",
         [](Options& o, const std::string& v)
         {
             long long n = 0;
             // The comma expression stores the number and yields true, and it runs only if the
             // checks before it passed. Negative counts are refused, so -1 keeps meaning that no
             // limit was given.
             return parseInteger(v, n) && n >= 0 && (o.frames = n, true);
         }},
        {"--fixed-dt", "", "every frame lasts exactly 1/60 s (deterministic runs)",
         [](Options& o, const std::string&)
         {
             o.fixedDt = true;
             return true;
         }},
        {"--seed", "N", "seed the random generator with N instead of the time",
         [](Options& o, const std::string& v)
         {
             long long n = 0;
             // Zero and negative seeds are accepted; the optional tells a seed of 0 from no seed
             // at all.
             return parseInteger(v, n) && (o.seed = static_cast<long>(n), true);
         }},
        {"--screenshot", "FILE", "save the last frame as a PNG file",
         [](Options& o, const std::string& v)
         {
             o.screenshot = v;
             return true;
         }},
        {"--lang", "CODE", "language: en, ru, ko or ja (default: from the locale)",
         [](Options& o, const std::string& v)
         {
             o.lang = v;
             return true;
         }},
        {"--device-id", "TEXT", "use TEXT as the device identifier instead of the stored one",
         [](Options& o, const std::string& v)
         {
             o.deviceId = v;
             return true;
         }},
        {"--server", "URL",
         "talk to the game server at URL (http://HOST:PORT/) instead of the build's; network time from "
         "URL/time",
         [](Options& o, const std::string& v)
         {
             // rfind with position 0 can match only at the very start, which makes it a prefix
             // test.
             const bool http = v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0;
             return http && (o.serverUrl = v, true);
         }},
        {"--register-name", "NAME",
         "once the start menu shows, register NAME with the game server and print the answer code",
         [](Options& o, const std::string& v) { return !v.empty() && (o.registerName = v, true); }},
        {"--log", "FILE", "also append every log line to FILE",
         [](Options& o, const std::string& v)
         {
             o.logFile = v;
             return true;
         }},
        {"--size", "WxH", "window size in pixels (default 1136x640)",
         [](Options& o, const std::string& v) { return parseSize(v, o); }},
        {"--race", "MAPKEY", "after start-up, go straight into a race on MAPKEY",
         [](Options& o, const std::string& v)
         {
             // An empty key is stored too, but the false result makes parseOptions() drop the
             // whole Options object.
             o.raceMap = v;
             return !v.empty();
         }},
        {"--cars", "ID,ID",
         "the saved car ids for --race (default: the owned cars in turn, as many as the map takes)",
         [](Options& o, const std::string& v) { return parseCarIds(v, o); }},
        {"--drive", "MODE", "\"auto\": every race plays its own pedals",
         [](Options& o, const std::string& v) { return v == "auto" && (o.autoDrive = true, true); }},
        {"--draw-all", "", "headless: draw every frame, not only those a screenshot needs",
         [](Options& o, const std::string&)
         {
             o.drawAll = true;
             return true;
         }},
        {"--soak", "MINUTES",
         "race every map of the catalogue in turn, one race after another, for MINUTES (with --drive auto)",
         [](Options& o, const std::string& v) { return parseMinutes(v, o.soakMinutes); }},
        {"--script", "FILE", "play the steps of FILE against the game (exit status 3 when one fails)",
         [](Options& o, const std::string& v)
         {
             o.script = v;
             return !v.empty();
         }},
        // Watching a recorded run.
        {"--watch", "FILE", "play the replay in FILE on its own: its map, its car, the clock",
         [](Options& o, const std::string& v)
         {
             o.watch = v;
             return !v.empty();
         }},
        {"--frames-dir", "DIR", "write every drawn frame into DIR as frame-000001.png, ...",
         [](Options& o, const std::string& v)
         {
             o.framesDir = v;
             return !v.empty();
         }},
        {"--help", "", "show this text",
         [](Options& o, const std::string&)
         {
             // Only sets the flag: parsing goes on, so a bad argument after --help still fails.
             o.help = true;
             return true;
         }},
    };
    return s_specs;
}
} // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error)
{
    Options options;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        const OptionInfo* option = nullptr;
        for (const OptionInfo& candidate : optionTable())
        {
            if (arg == candidate.name)
            {
                option = &candidate;
            }
        }
        if (!option)
        {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        std::string value;
        // A flag's argument name is "", whose first character is the terminator, so no value is
        // consumed.
        if (*option->argument)
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs " + option->argument;
                return std::nullopt;
            }
            // The next argument is taken as it stands, even if it looks like an option, and the
            // increment keeps the loop from reading it again.
            value = args[++i];
        }
        if (!option->apply(options, value))
        {
            error = "bad value for " + arg + ": " + value;
            return std::nullopt;
        }
    }
    // An accepted --cars leaves at least one id, so a non-empty list shows that the option was
    // given.
    if (!options.raceCars.empty() && options.raceMap.empty())
    {
        error = "--cars needs --race";
        return std::nullopt;
    }
    if (!options.watch.empty() && !options.raceMap.empty())
    {
        error = "--watch and --race cannot go together";
        return std::nullopt;
    }
    // parseMinutes() refuses 0, so a value above 0 shows that --soak was given.
    if (options.soakMinutes > 0.0 && (!options.raceMap.empty() || !options.script.empty()))
    {
        error = "--soak picks its own races: it takes neither --race nor --script";
        return std::nullopt;
    }
    return options;
}

std::string optionsHelp(const std::string& program)
{
    const auto leftColumn = [](const OptionInfo& option) {
        return std::string(option.name) + (*option.argument ? std::string(" ") + option.argument : "");
    };
    // The descriptions start two spaces past the longest option, so none runs into its text.
    size_t width = 0;
    for (const OptionInfo& option : optionTable())
        width = std::max(width, leftColumn(option).size());
    std::ostringstream out;
    out << "Usage: " << program << " [options]\n\nOptions:\n";
    for (const OptionInfo& option : optionTable())
    {
        const std::string left = leftColumn(option);
        // `width` is the longest left column, so the unsigned subtraction cannot wrap and at least
        // two spaces remain. With "--register-name NAME" as the longest at 20 characters, "--help"
        // gets 20 + 2 - 6 = 16 spaces.
        out << "  " << left << std::string(width + 2 - left.size(), ' ') << option.help << "\n";
    }
    return out.str();
}
