// replay: looks into a replay file (a player's <map>.rep, or an opponent's <map>_1.rep).
//
//   replay info FILE    the header, the cars with their parts, the sample count and duration
//   replay dump FILE    one JSON line per sample
//   replay check FILE   exit 0 for a sound file, 1 with the reason for a defective one
//
// The file is only read, never deleted or changed, even when it is defective.

#include "replay/TurveloRepObj.h"
#include "ToolHelp.h"

#include <json/json.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

using TURVELO::CTurveloRepObj;
using TURVELO::REP_POS_SEQUENCE;

namespace
{

constexpr int kDefective = 1;
constexpr int kUsage = 2;

void printUsage(std::FILE* out)
{
    std::fprintf(out, "usage:\n"
                      "  replay info FILE    the header, the cars and their parts, the samples and duration\n"
                      "  replay dump FILE    the samples as JSON lines\n"
                      "  replay check FILE   exit status 0 for a sound file, 1 (with the reason) otherwise\n");
}

/// Reads and checks the file; false with the reason.
bool load(const std::string& path, CTurveloRepObj& run, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!run.parse(bytes.data(), bytes.size(), error))
        return false;
    // What the game needs besides a file that reads: a first car from the start, and times
    // that do not run backwards (the ghost walks the samples forwards only).
    const auto& changes = run.getCarChanges();
    if (changes.empty() && !run.getSamples().empty())
        error = "samples but no car";
    for (size_t i = 1; i < changes.size() && error.empty(); ++i)
        if (changes[i].time < changes[i - 1].time)
            error = "car change " + std::to_string(i) + " comes before the one above it";
    const auto& samples = run.getSamples();
    for (size_t i = 1; i < samples.size() && error.empty(); ++i)
        if (samples[i].time < samples[i - 1].time)
            error = "sample " + std::to_string(i) + " is earlier than the one before it";
    return error.empty();
}

std::string utcTime(int32_t seconds)
{
    const std::time_t when = seconds;
    std::tm parts{};
    char text[32] = "?";
    if (gmtime_r(&when, &parts))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

void info(const CTurveloRepObj& run)
{
    std::printf("version:  %d\n", run.getVersion());
    std::printf("created:  %s (%d s %d us)\n", utcTime(run.getSeconds()).c_str(), run.getSeconds(),
                run.getMicroseconds());
    std::printf("map:      %s\n", run.getMapKey().c_str());
    std::printf("cars:     %zu\n", run.getCarChanges().size());
    for (size_t c = 0; c < run.getCarChanges().size(); ++c)
    {
        const auto& change = run.getCarChanges()[c];
        const auto& parts = run.getCarComponents()[c];
        std::printf("  %zu. %s from %.3f s, parts of %s (%zu, %zu distinct):", c + 1, change.carKey.c_str(),
                    static_cast<double>(change.time), parts.carKey.c_str(), parts.names.size(),
                    run.getDistinctNameCounts()[c]);
        for (const std::string& name : parts.names)
            std::printf(" %s", name.c_str());
        std::printf("\n");
    }
    std::printf("samples:  %zu\n", run.getSamples().size());
    std::printf("duration: %.3f s\n", static_cast<double>(run.getDuration()));
}

void dump(const CTurveloRepObj& run)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["precision"] = 9;
    for (const REP_POS_SEQUENCE& sample : run.getSamples())
    {
        Json::Value line;
        line["time"] = sample.time;
        line["car"] = run.getCarChanges()[run.carIndexAt(sample.time, true)].carKey;
        Json::Value& parts = line["parts"] = Json::Value(Json::objectValue);
        for (const auto& [name, pose] : sample.poses)
        {
            Json::Value values(Json::arrayValue);
            values.append(pose.position.x);
            values.append(pose.position.y);
            values.append(pose.angle);
            parts[name] = values;
        }
        std::cout << Json::writeString(builder, line) << '\n';
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (asksForHelp(argc, argv))
    {
        printUsage(stdout);
        return 0;
    }
    if (argc != 3)
    {
        printUsage(stderr);
        return kUsage;
    }
    const std::string command = argv[1];
    if (command != "info" && command != "dump" && command != "check")
    {
        std::fprintf(stderr, "replay: unknown command %s\n", command.c_str());
        printUsage(stderr);
        return kUsage;
    }
    CTurveloRepObj run;
    std::string error;
    if (!load(argv[2], run, error))
    {
        std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
        return kDefective;
    }
    if (command == "info")
        info(run);
    else if (command == "dump")
        dump(run);
    else
        std::printf("%s: sound, %zu samples over %.3f s\n", argv[2], run.getSamples().size(),
                    static_cast<double>(run.getDuration()));
    return 0;
}
