/*
 * Checks a level file by building it with the game's own parser and then looking for content the
 * race would ignore or could not use. checkFile() reads and, if needed, deciphers the bytes, finds
 * the map's catalogue entry and passes both to checkBytes(), where a LevelChecker collects the
 * findings in a Report. The checker first takes over the parser's issues, then looks at each
 * object, then at the level as a whole. The checks on cars and ground use the type counts gathered
 * from the objects, so the objects come first. A level without a catalogue entry is still checked,
 * with fewer rules.
 */
#include "level/LevelCheck.h"

#include "data/GameUtil.h"
#include "data/MapInfoLoader.h"
#include "level/BridgeNode.h"
#include "level/SVGParser.h"
#include "level/TerrainFilter.h"
#include "world/BodyNodeFactory.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace
{

using Severity = LevelCheck::Severity;
using Finding = LevelCheck::Finding;

/// Level folder of each map mode, in MAPTYPE order.
constexpr const char* kModeFolders[kMapTypeCount] = {"challengeMode_svg", "endlessMode_svg", "eventMode_svg",
                                                     "pvpMode_svg"};
/// Dropped outline points listed one by one before the rest are only counted.
constexpr size_t kListedPoints = 5;

// The point (2, -1.5) in metres is printed as (160.0, 120.0), which is where the designer finds it
// in the drawing.
std::string formatPoint(const eng::Vec2& metres)
{
    // Back into the path's own units: the reader divided by 80 and turned y upwards.
    char text[64];
    std::snprintf(text, sizeof text, "(%.1f, %.1f)", static_cast<double>(metres.x * TerrainFilter::kScale),
                  static_cast<double>(-metres.y * TerrainFilter::kScale));
    return text;
}

// Gives "path#hill" for a path with the id hill and plain "path" for one without an id.
std::string where(const std::string& element, const std::string& id)
{
    return id.empty() ? element : element + "#" + id;
}

/// Collects what the reader reports and the bodies with game data.
class Collector : public SVGParserDelegate
{
public:
    void physicsCallback(const BodyAttr& attr) override { m_objects.push_back(attr); }

    void svgIssue(const SVGIssue& issue) override
    {
        // The reader's issues know only error or not, so whatever is no error becomes a warning.
        m_findings.push_back({issue.error ? Severity::Error : Severity::Warning, issue.line,
                              where(issue.element, issue.id), issue.message});
    }

    std::vector<BodyAttr> m_objects;
    std::vector<Finding> m_findings;
};

// Does one check of one level. It writes into the caller's report and keeps the map pointer, so
// both must outlive it. The type counts add up over a run, so each level needs a checker of its
// own.
class LevelChecker
{
public:
    LevelChecker(LevelCheck::Report& report, const MapInfo* map, const std::string& folder)
        : m_report(report), m_pMap(map), m_folder(folder)
    {
    }

    void run(const std::vector<uint8_t>& bytes)
    {
        // The world must live until the checks are done, because the collected objects point to
        // bodies in it and checkObject() reads the bridge lines from them.
        b2World world(b2Vec2(0.0f, -10.0f));
        Collector collector;
        SVGParser parser;
        m_report.parsed = parser.initWithSVGData(bytes, &world, SVGParserSettings(), &collector);
        // This assignment replaces the whole list, so it has to stand before the first check that
        // adds a finding. The checks run even when parsing failed, on whatever was built up to
        // then.
        m_report.findings = collector.m_findings;
        m_report.bodies = static_cast<size_t>(world.GetBodyCount());
        m_report.objects = collector.m_objects.size();
        m_report.terrainPoints = parser.getTerrainPoints().size();
        m_report.stones = parser.getStonePositions().size();

        for (const BodyAttr& attr : collector.m_objects)
            checkObject(attr);
        checkCars();
        checkGround(parser);
        checkOutline("ground outline", parser.getTerrainPoints());
        checkOutline("second ground outline", parser.getTerrain2Points());
        checkFolder();
    }

private:
    void add(Severity severity, const std::string& message, int line = 0, const std::string& place = "")
    {
        m_report.findings.push_back({severity, line, place, message});
    }

    // The tests below are independent of each other, so one object can yield several findings, for
    // instance an unknown type and lost parameters.
    void checkObject(const BodyAttr& attr)
    {
        const GameDataText data = parseGameData(attr.gameData);
        const std::string place = where(attr.element, attr.id);
        auto error = [&](const std::string& message) { add(Severity::Error, message, attr.line, place); };
        auto warning = [&](const std::string& message) { add(Severity::Warning, message, attr.line, place); };
        const std::string quoted = "game data \"" + attr.gameData + "\"";

        const std::vector<std::string>& types = LevelCheck::objectTypes();
        const bool known = std::find(types.begin(), types.end(), data.type) != types.end();
        // The order of the cases matters: an empty type gets its own message instead of "unknown",
        // and a stone is judged by its element before the list of known types is asked.
        if (data.type.empty())
            error(quoted + " names no type (write type=<name>): no object is built");
        else if (data.type == "stone")
        {
            if (attr.element != "arc" && attr.element != "circle" && attr.element != "ellipse")
                error("only circles become stones; this " + attr.element + " builds no object");
        }
        else if (!known)
            error("unknown object type \"" + data.type + "\": the race builds no object for it");

        if ((data.type == "bridge" || data.type == "bridge2") && attr.body)
        {
            b2Vec2 a;
            b2Vec2 b;
            // There are two ways to fail: the body has no line that can be read, or it has one
            // that lineProblem() rejects. An empty text means the bridge can be built.
            const std::string problem =
                BridgeNode::readLine(attr.body, a, b) ? BridgeNode::lineProblem(a, b) : "has no line to span";
            if (!problem.empty())
                error("the " + data.type + " " + problem + ": no bridge is built");
        }

        // Unknown and empty types are counted as well. checkCars() and checkGround() later ask
        // only for the names they know.
        ++m_typeCounts[data.type];
        const bool outlineType = data.type == "terrain" || data.type == "terrain2";
        if (outlineType && attr.element != "path")
            error(data.type + " on a " + attr.element +
                  " has no outline: only a path gives the ground its points");
        // The search covers the whole game data and not just the type, so a path of another type
        // with "terrain" anywhere in its parameters is caught too.
        if (!outlineType && attr.element == "path" && attr.gameData.find("terrain") != std::string::npos)
            error(quoted + " mentions \"terrain\": the path is read as a ground outline and gets no edges");

        if (data.pieceCount > 2)
            error(quoted + " has " + std::to_string(data.pieceCount) +
                  " pieces between \",\": parameters are read only when there are exactly two, so they are "
                  "lost");
        if (data.hasParams)
            checkParameters(attr.gameData, warning);
    }

    // Call it only for game data with parameters, since it takes the second piece between commas
    // without a check. For "type=gas,params=value:50;fast" it looks at "value:50" and "fast", and
    // warns about "fast".
    template <class Warn> void checkParameters(const std::string& gameData, Warn warning)
    {
        std::vector<std::string> pieces;
        split(gameData, ",", pieces);
        const size_t equals = pieces[1].find('=');
        if (equals == std::string::npos)
        {
            warning("the parameters \"" + pieces[1] + "\" lack their \"<name>=\": they are not read");
            return;
        }
        std::vector<std::string> parts;
        split(pieces[1].substr(equals + 1), ";", parts);
        for (const std::string& part : parts)
        {
            // Empty parts, such as the one after a closing ";", are passed over in silence.
            if (!part.empty() && part.find(':') == std::string::npos)
                warning("parameter \"" + part + "\" has no \":<value>\" and is not read");
        }
    }

    size_t typeCount(const std::string& type) const
    {
        // Looks up with find() because operator[] would insert an entry, which a const method
        // cannot do.
        const auto found = m_typeCounts.find(type);
        return found == m_typeCounts.end() ? 0 : found->second;
    }

    // Compares the number of herocar markers with the cars the map takes. For a map of 2 cars, 3
    // markers are an error and 1 is a warning. Without a catalogue entry there is nothing to
    // compare with, so the count is given as a note.
    void checkCars()
    {
        const size_t cars = typeCount("herocar");
        m_report.heroCars = cars;
        if (cars == 0)
        {
            add(Severity::Error, "no \"herocar\" marker: the race has no car to start with");
            return;
        }
        if (!m_pMap)
        {
            add(Severity::Note, "map \"" + m_report.mapKey + "\" is not in the catalogue: " +
                                    std::to_string(cars) + " herocar marker(s)");
            return;
        }
        // A negative count is raised to 0 before the cast, as -1 would turn into a huge unsigned
        // number and make each level look short of markers.
        const size_t allowed = static_cast<size_t>(std::max(m_pMap->carCount, 0));
        if (cars > allowed)
            add(Severity::Error, std::to_string(cars) + " herocar markers but the map takes " +
                                     std::to_string(allowed) + " car(s): the extra markers have no car");
        else if (cars < allowed)
            add(Severity::Warning, "the map takes " + std::to_string(allowed) +
                                       " cars but the level has only " + std::to_string(cars) +
                                       " herocar marker(s): the other cars never race");
    }

    // The first tests hold for any map. The last part asks which kind of ground is required:
    // autoTerrain for an endless map, terrain for the other modes, and either of them when the
    // map's mode is unknown.
    void checkGround(const SVGParser& parser)
    {
        const size_t terrains = typeCount("terrain");
        const size_t terrains2 = typeCount("terrain2");
        const size_t generated = typeCount("autoTerrain");
        if (terrains > 1)
            add(Severity::Error,
                std::to_string(terrains) +
                    " terrain objects: their outlines run together into one list that only the last gets");
        if (terrains2 > 1)
            add(Severity::Error,
                std::to_string(terrains2) + " terrain2 objects: only the last gets the second outline");
        if (terrains > 0 && parser.getTerrainPoints().empty())
            add(Severity::Error, "the terrain has no outline points (draw its path with curves)");
        if (terrains2 > 0 && parser.getTerrain2Points().empty())
            add(Severity::Error, "the terrain2 has no outline points (draw its path with curves)");
        if (!parser.getStonePositions().empty() && terrains == 0)
            add(Severity::Error, std::to_string(parser.getStonePositions().size()) +
                                     " stone(s) but no terrain: only the terrain drops stones into the race");

        if (m_pMap && m_pMap->mapType == MAPTYPE::Endless)
        {
            if (generated == 0)
                add(Severity::Error, "endless map without an autoTerrain object: no ground is generated");
        }
        else if (m_pMap)
        {
            if (terrains == 0)
                add(Severity::Error, "no terrain object: the map has no ground");
        }
        else if (terrains == 0 && generated == 0)
            add(Severity::Error, "neither terrain nor autoTerrain: the map has no ground");
    }

    // Runs the terrain filter over the outline and reports the points it leaves out, sorted by
    // cause, and the places where the kept outline runs backwards. An outline of fewer than two
    // points has no step to judge; checkGround() reports the empty ones.
    void checkOutline(const std::string& name, const std::vector<eng::Vec2>& points)
    {
        if (points.size() < 2)
            return;
        const TerrainFilter::Result kept = TerrainFilter::filterOutline(points);
        // sourceIndex holds the positions of the kept points in the original list, so what stays
        // false here was left out.
        std::vector<bool> isKept(points.size(), false);
        for (size_t index : kept.sourceIndex)
            isKept[index] = true;

        std::vector<size_t> tooClose;
        std::vector<size_t> tooFar;
        // The point before the last is always left out by the rule itself; no designer can
        // change that, so it is not reported.
        for (size_t i = 0; i + 2 < points.size(); ++i)
        {
            if (isKept[i])
                continue;
            // The cause is worked out again from the step to the next point: a squared length up
            // to the filter's minimum means too close, and otherwise the point is taken as too
            // far. Squared lengths save the root until a distance has to be printed.
            const eng::Vec2 step = points[i + 1] - points[i];
            (step.x * step.x + step.y * step.y <= TerrainFilter::kMinSquaredStep ? tooClose : tooFar)
                .push_back(i);
        }
        // Points too far apart are errors and get a line each, up to kListedPoints; with 8 of
        // them, 5 are listed and 3 are counted below. The limits in metres are written out in the
        // messages, so they have to be changed together with the filter's constants.
        for (size_t n = 0; n < tooFar.size() && n < kListedPoints; ++n)
        {
            const size_t i = tooFar[n];
            const eng::Vec2 step = points[i + 1] - points[i];
            char distance[32];
            std::snprintf(distance, sizeof distance, "%.2f",
                          std::sqrt(static_cast<double>(step.x * step.x + step.y * step.y)));
            add(Severity::Error, name + " point " + std::to_string(i) + " at " + formatPoint(points[i]) +
                                     " is " + distance +
                                     " m from the next: the ground leaves it out (keep steps under " +
                                     "11.18 m, split long curves)");
        }
        if (tooFar.size() > kListedPoints)
            add(Severity::Error, name + ": " + std::to_string(tooFar.size() - kListedPoints) +
                                     " more points too far from the next are left out");
        if (!tooClose.empty())
            add(Severity::Warning, name + ": " + std::to_string(tooClose.size()) +
                                       " point(s) within 0.112 m of the next are left out (first: point " +
                                       std::to_string(tooClose.front()) + " at " +
                                       formatPoint(points[tooClose.front()]) + ")");
        if (!kept.backwards.empty())
        {
            // backwards holds positions in the kept list, so the index goes through sourceIndex to
            // name the point as the designer counts it.
            const size_t first = kept.sourceIndex[kept.backwards.front()];
            add(Severity::Warning, name + " runs backwards (right to left) at " +
                                       std::to_string(kept.backwards.size()) + " point(s), first point " +
                                       std::to_string(first) + " at " + formatPoint(points[first]) +
                                       ": the ground streams left to right");
        }
    }

    // Warns when a level lies in another mode's folder than its catalogue entry asks for, such as
    // an event map in pvpMode_svg. Folders that do not end in "_svg" are not judged, so a level
    // can be checked from any working folder.
    void checkFolder()
    {
        // The length is tested before compare(), because size() - 4 would wrap around for a
        // shorter name.
        if (!m_pMap || m_folder.size() < 4 || m_folder.compare(m_folder.size() - 4, 4, "_svg") != 0)
            return;
        const int mode = mapTypeCode(m_pMap->mapType);
        // The range is tested first, since the mode is used as an index into kModeFolders.
        if (mode >= 0 && mode < kMapTypeCount && m_folder != kModeFolders[mode])
            add(Severity::Warning, "the catalogue's mode of \"" + m_report.mapKey +
                                       "\" reads its level from " + kModeFolders[mode] + ", not " + m_folder);
    }

    LevelCheck::Report& m_report;
    const MapInfo* m_pMap;
    std::string m_folder;
    std::map<std::string, size_t> m_typeCounts;
};

// Reads the file in one go. The result is false when the file cannot be opened or measured, or
// when fewer bytes arrive than its size promised. An empty file counts as read.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    // On an error file_size() returns the largest possible value instead of throwing, so this test
    // has to come before the resize.
    if (error || !in)
        return false;
    bytes.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<size_t>(in.gcount()) == bytes.size();
}

bool isEnciphered(const std::string& path)
{
    // By the name's ending: "decode/.tea" has no extension to the file system.
    return std::filesystem::path(path).filename().string().ends_with(".tea");
}

} // namespace

size_t LevelCheck::Report::count(Severity severity) const
{
    return static_cast<size_t>(std::count_if(
        findings.begin(), findings.end(), [severity](const Finding& f) { return f.severity == severity; }));
}

const std::vector<std::string>& LevelCheck::objectTypes()
{
    // Asked from the factory once and then kept, so the checker accepts the same type names as the
    // factory gives and callers may hold on to the reference.
    static const std::vector<std::string> types = BodyNodeFactory::levelTypeNames();
    return types;
}

const char* LevelCheck::severityName(Severity severity)
{
    switch (severity)
    {
    case Severity::Error:
        return "error";
    case Severity::Warning:
        return "warning";
    case Severity::Note:
        // Note leaves the switch and shares the final return, which also covers a value outside
        // the enum.
        break;
    }
    return "note";
}

// `map` may be null for a level outside the catalogue. `folder` is the bare name of the level's
// folder, without its path, as checkFolder() compares it with the mode folders.
LevelCheck::Report LevelCheck::checkBytes(const std::vector<uint8_t>& bytes, const std::string& mapKey,
                                          const MapInfo* map, const std::string& folder)
{
    Report report;
    report.mapKey = mapKey;
    LevelChecker(report, map, folder).run(bytes);
    return report;
}

bool LevelCheck::readLevelBytes(const std::string& path, std::vector<uint8_t>& bytes)
{
    if (!readWholeFile(path, bytes))
        return false;
    // The name alone decides, not the content, so a plain file renamed to .tea would come out
    // garbled. The bytes are changed in place.
    if (isEnciphered(path))
        GameUtil::cipherData(bytes.data(), bytes.size());
    return true;
}

// The file name without its extension is the map's key, so "levels/eventMode_svg/e1.svg" is looked
// up as "e1" and checked against the folder "eventMode_svg". A file that cannot be read gives a
// report with that one error, so callers always get a report.
LevelCheck::Report LevelCheck::checkFile(const std::string& path, const Catalogue* catalogue)
{
    const std::filesystem::path file(path);
    const std::string mapKey = file.stem().string();
    std::vector<uint8_t> bytes;
    if (!readLevelBytes(path, bytes))
    {
        Report report;
        report.mapKey = mapKey;
        report.findings.push_back({Severity::Error, 0, "", "cannot read the file"});
        return report;
    }
    const MapInfo* map = nullptr;
    if (catalogue)
    {
        const auto found = catalogue->find(mapKey);
        // Points into the caller's catalogue, which stays unchanged for the length of this call.
        if (found != catalogue->end())
            map = &found->second;
    }
    return checkBytes(bytes, mapKey, map, file.parent_path().filename().string());
}

// The lines go through the shared MapInfoLoader instance, not one of its own. `catalogue` is
// assigned only after the loader has accepted them, so on failure it keeps its former content.
bool LevelCheck::loadCatalogue(const std::string& path, Catalogue& catalogue)
{
    std::vector<uint8_t> bytes;
    if (!readLevelBytes(path, bytes))
        return false;
    const std::string text(bytes.begin(), bytes.end());
    MapInfoLoader* loader = MapInfoLoader::getInstance();
    if (!loader->initFromLines(GameUtil::cutLines(text), path))
        return false;
    catalogue = loader->getAllMaps();
    return true;
}

// Looks in the two places where a catalogue can lie: beside an enciphered level, or one folder
// above a plain level's mode folder. "maps/eventMode_svg/e1.svg" leads to "maps/mapInfo.csv". The
// result is empty when neither layout fits or the file is not there.
std::string LevelCheck::findCatalogueFor(const std::string& levelPath)
{
    namespace fs = std::filesystem;
    const fs::path file(levelPath);
    const fs::path folder = file.parent_path();
    std::error_code ignored;
    fs::path candidate;
    if (isEnciphered(levelPath))
        candidate = folder / "mapInfo.tea";
    else if (folder.filename().string().size() > 4 && folder.filename().string().ends_with("_svg"))
        candidate = folder.parent_path() / "mapInfo.csv";
    // The form with an error code returns false for a path that cannot be examined, where the
    // other one would throw.
    return !candidate.empty() && fs::is_regular_file(candidate, ignored) ? candidate.string() : std::string();
}
