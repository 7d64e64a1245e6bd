#pragma once

#include "data/MapInfo.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

/// Reads a level file the way the race does and lists what the race would skip, drop or
/// reject: unsupported elements, commands and transforms, shapes outside the physics layers,
/// unknown object types, the car markers against the map's car count, the ground outline
/// points the terrain leaves out, stones without ground. Used by the levelcheck tool and the
/// content tests; the game itself does not run it.
class LevelCheck
{
public:
    enum class Severity
    {
        Note,    ///< a fact worth showing (counts, an unknown map)
        Warning, ///< read, but probably not as drawn
        Error,   ///< part of the level is lost, misread, or the race cannot run it
    };

    struct Finding
    {
        Severity severity = Severity::Note;
        int line = 0;         ///< from 1; 0 for the file as a whole
        std::string where;    ///< element and id ("path#ground"), "" for the file
        std::string message;
    };

    struct Report
    {
        std::string mapKey;             ///< the file's base name
        bool parsed = false;            ///< the document was read to its end
        std::vector<Finding> findings;  ///< in file order, whole-file findings last
        size_t bodies = 0;              ///< bodies the file makes
        size_t objects = 0;             ///< shapes with game data
        size_t heroCars = 0;            ///< "herocar" markers
        size_t terrainPoints = 0;       ///< raw ground outline points
        size_t stones = 0;

        size_t count(Severity severity) const;
        bool hasErrors() const { return count(Severity::Error) > 0; }
    };

    /// Map key -> catalogue record.
    using Catalogue = std::map<std::string, MapInfo>;

    /// Checks a level file's plain bytes. `map` is the catalogue's record of the level's
    /// map, or null when it is not known (the car count is then only reported).
    /// `folder` is the name of the folder the file lies in ("challengeMode_svg"), "" if none.
    static Report checkBytes(const std::vector<uint8_t>& bytes, const std::string& mapKey, const MapInfo* map,
                             const std::string& folder = "");

    /// Checks the file at `path` (an operating-system path): a ".tea" file is deciphered
    /// with the data key first, anything else is read as plain SVG. The map key is the
    /// file's base name, looked up in `catalogue` when given.
    static Report checkFile(const std::string& path, const Catalogue* catalogue);

    /// The file's plain bytes (".tea" deciphered); false when it cannot be read.
    static bool readLevelBytes(const std::string& path, std::vector<uint8_t>& bytes);

    /// Reads a map catalogue table ("mapInfo.csv" plain or a ".tea" file) into `catalogue`;
    /// false when it cannot be read or holds no map. It reads through the process's
    /// MapInfoLoader, which then holds that table.
    static bool loadCatalogue(const std::string& path, Catalogue& catalogue);
    /// The catalogue that belongs with a level file: "../mapInfo.csv" for a level file in a
    /// "*_svg" folder, "mapInfo.tea" beside an enciphered one; "" when there is none.
    static std::string findCatalogueFor(const std::string& levelPath);

    /// The object types a level file may name: the race's own list (BodyNodeFactory).
    static const std::vector<std::string>& objectTypes();

    static const char* severityName(Severity severity);
};
