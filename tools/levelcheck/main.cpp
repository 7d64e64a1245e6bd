// levelcheck: reads level files the way the race does and lists what it would skip, drop
// or reject. Exits with 1 when some file has errors, 2 on a usage error.
//
//   levelcheck [--maps <mapInfo.csv|mapInfo.tea>] [--quiet] [--log] <file or folder>...
//   levelcheck --compare <before> <after>

#include "base/Log.h"
#include "level/LevelBuild.h"
#include "level/LevelCheck.h"
#include "ToolHelp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

void printUsage(std::FILE* out)
{
    std::fprintf(out,
                 "usage: levelcheck [--maps <catalogue>] [--quiet] [--log] <file or folder>...\n"
                 "       levelcheck --compare <before> <after>\n"
                 "  Checks level files: plain SVG sources (*.svg) or enciphered ones (*.tea).\n"
                 "  A folder stands for every *.svg below it.\n"
                 "  --maps   the map catalogue (mapInfo.csv, or mapInfo.tea) for the car counts and\n"
                 "           modes; by default the one next to the level's folder, when there is one\n"
                 "  --quiet  errors only, and no summary lines\n"
                 "  --log    also show the game's own log lines while reading\n"
                 "  --compare  tells whether two level files build the same level (bodies, fixtures, ground\n"
                 "           points, objects) within 1 mm, as a level and its copy saved by an editor\n"
                 "           should; lists where they differ. Exit status 0 the same, 1 they differ.\n"
                 "  Exit status: 0 no errors, 1 some file has errors, 2 usage or unreadable catalogue.\n");
}

/// An editor's save rounds numbers to a few hundredths of a unit; 1 mm is far above that and
/// far below anything a player could feel.
constexpr float kCompareTolerance = 0.001f;

// After a successful parse exactly one of `compare` and `files` is filled: `compare` holds two
// paths or none, and that decides which mode runs.
struct Options
{
    std::vector<std::string> compare;
    std::string maps;
    bool quiet = false;
    bool log = false;
    std::vector<std::string> files;
};

// Adds a plain argument as it stands, without looking at its extension or whether it exists, so an
// enciphered level has to be named itself. A folder adds only the .svg files below it. Gives back
// false when the walk fails, though files found before that have been added.
bool collectFiles(const std::string& argument, std::vector<std::string>& files)
{
    std::error_code error;
    if (!fs::is_directory(argument, error))
    {
        files.push_back(argument);
        return true;
    }
    // Gathered apart and sorted because directory order is unspecified; the report order then
    // repeats between runs, while the arguments keep the order they were given in.
    std::vector<std::string> found;
    // The error_code overloads report an unreadable folder through `error` instead of throwing,
    // which ends the loop and makes the result false.
    for (fs::recursive_directory_iterator it(argument, error), end; !error && it != end; it.increment(error))
    {
        if (it->is_regular_file(error) && it->path().extension() == ".svg")
            found.push_back(it->path().string());
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
    return !error;
}

// Fills `options` from left to right; false means that the caller prints the usage and exits with
// 2.
bool parseArguments(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        // An option whose values are missing fails its bounds test here and falls through to the
        // "--" branch, which refuses it. The same happens to a second --compare.
        if (argument == "--maps" && i + 1 < argc)
            options.maps = argv[++i];
        else if (argument == "--compare" && i + 2 < argc && options.compare.empty())
        {
            // For "levelcheck --compare a b", argc is 4 and i is 1: 1 + 2 < 4 holds, the paths are
            // argv[2] and argv[3], and i moves to 3 so that the loop ends.
            options.compare = {argv[i + 1], argv[i + 2]};
            i += 2;
        }
        else if (argument == "--quiet")
            options.quiet = true;
        else if (argument == "--log")
            options.log = true;
        else if (argument.starts_with("--"))
            return false;
        else if (!collectFiles(argument, options.files))
        {
            std::fprintf(stderr, "levelcheck: cannot walk \"%s\"\n", argument.c_str());
            return false;
        }
    }
    // The two modes exclude each other: a comparison takes no further files, and a check needs at
    // least one. A folder without .svg files therefore also ends in the usage text.
    return options.compare.empty() ? !options.files.empty() : options.files.empty();
}

// Builds both levels in memory and compares the results rather than the bytes, so files written
// differently can still match. Gives back the process's exit status: 0 the same, 1 different, 2
// when one cannot be read.
int compareFiles(const std::string& before, const std::string& after)
{
    LevelBuild builds[2];
    const std::string* paths[2] = {&before, &after};
    for (int i = 0; i < 2; ++i)
    {
        std::vector<uint8_t> bytes;
        if (!LevelCheck::readLevelBytes(*paths[i], bytes))
        {
            std::fprintf(stderr, "levelcheck: cannot read \"%s\"\n", paths[i]->c_str());
            return 2;
        }
        builds[i] = LevelBuild::read(bytes);
    }
    // The argument order matters to the reader: the message below calls the first level the
    // expected one and the second the found one.
    const std::string differences = LevelBuild::differences(builds[0], builds[1], kCompareTolerance);
    if (differences.empty())
    {
        std::printf("%s and %s build the same level: %zu bodies, %zu objects, %zu ground points\n",
                    before.c_str(), after.c_str(), builds[1].bodies.size(), builds[1].objects.size(),
                    builds[1].terrain.size());
        return 0;
    }
    std::printf("%s and %s build different levels (first as expected, second as found):\n%s", before.c_str(),
                after.c_str(), differences.c_str());
    return 1;
}

// Prints findings as "file:line: severity: where: message", a form many editors can jump to. With
// `quiet`, a file without errors prints nothing.
void printReport(const std::string& file, const LevelCheck::Report& report, bool quiet)
{
    for (const LevelCheck::Finding& finding : report.findings)
    {
        if (quiet && finding.severity != LevelCheck::Severity::Error)
            continue;
        std::string location = file;
        // A line of 0 or less means that the finding has no place in the text, so the file name
        // stands alone.
        if (finding.line > 0)
            location += ":" + std::to_string(finding.line);
        // An empty `where` also drops its separator, so no stray colon comes before the message.
        std::printf("%s: %s: %s%s%s\n", location.c_str(), LevelCheck::severityName(finding.severity),
                    finding.where.c_str(), finding.where.empty() ? "" : ": ", finding.message.c_str());
    }
    if (!quiet)
    {
        std::printf(
            "%s: %zu error(s), %zu warning(s); %zu bodies, %zu objects, %zu car(s), %zu ground points, "
            "%zu stone(s)\n",
            file.c_str(), report.count(LevelCheck::Severity::Error),
            report.count(LevelCheck::Severity::Warning), report.bodies, report.objects, report.heroCars,
            report.terrainPoints, report.stones);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Asked before parsing, so help is given even when the other arguments are wrong.
    if (asksForHelp(argc, argv))
    {
        printUsage(stdout);
        return 0;
    }
    Options options;
    if (!parseArguments(argc, argv, options))
    {
        printUsage(stderr);
        return 2;
    }
    // Set before either mode reads a level, so --log also holds for a comparison.
    eng::setLogToStderr(options.log);
    if (!options.compare.empty())
        return compareFiles(options.compare[0], options.compare[1]);

    // Catalogues by path, read once each.
    std::map<std::string, LevelCheck::Catalogue> catalogues;
    // Loads a catalogue on first use and gives back a pointer into the map, or null when it cannot
    // be read. The pointers stay valid as more are added, because std::map does not move its
    // elements. A failure is not remembered, so the next file that needs the same path tries
    // again.
    auto catalogueAt = [&](const std::string& path) -> const LevelCheck::Catalogue*
    {
        auto found = catalogues.find(path);
        if (found == catalogues.end())
        {
            LevelCheck::Catalogue catalogue;
            if (!LevelCheck::loadCatalogue(path, catalogue))
                return nullptr;
            found = catalogues.emplace(path, std::move(catalogue)).first;
        }
        return &found->second;
    };
    // A catalogue named by the user has to load, or the run stops with 2 before a level is
    // checked. One found beside a level is treated more mildly: if it fails to load, the level is
    // checked with a null catalogue.
    if (!options.maps.empty() && !catalogueAt(options.maps))
    {
        std::fprintf(stderr, "levelcheck: cannot read the map catalogue \"%s\"\n", options.maps.c_str());
        return 2;
    }

    size_t failed = 0;
    for (const std::string& file : options.files)
    {
        // The lookup is made per file, so levels from different folders in one run can each use
        // their own catalogue; --maps overrides it for all of them.
        const std::string mapsPath = options.maps.empty() ? LevelCheck::findCatalogueFor(file) : options.maps;
        const LevelCheck::Catalogue* catalogue = mapsPath.empty() ? nullptr : catalogueAt(mapsPath);
        const LevelCheck::Report report = LevelCheck::checkFile(file, catalogue);
        printReport(file, report, options.quiet);
        // Counts files, not findings: a file with five errors adds one, and a file with only
        // warnings leaves the exit status at 0.
        if (report.hasErrors())
            ++failed;
    }
    // The total is left out for a single file, whose own summary line already says it.
    if (!options.quiet && options.files.size() > 1)
        std::printf("levelcheck: %zu of %zu file(s) have errors\n", failed, options.files.size());
    return failed > 0 ? 1 : 0;
}
