#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace eng
{

/// Finds and reads the game's files. Relative names are looked up in the search paths in
/// order (the host adds the Resources folder next to the executable, the one in the build
/// tree, or the one given with --resources); absolute names are used as they are. The
/// writable directory holds the save, the settings and the replays.
class FileUtils
{
public:
    static FileUtils* getInstance();
    static void destroyInstance();

    void setSearchPaths(const std::vector<std::string>& paths);
    void addSearchPath(const std::string& path, bool front = false);
    const std::vector<std::string>& getSearchPaths() const { return m_searchPaths; }

    /// The full path of a resource, or "" (with a log line) when no search path holds it.
    std::string fullPathForFilename(const std::string& filename) const;
    bool isFileExist(const std::string& filename) const;

    /// The whole file; empty (with a log line) when it is missing or unreadable. `mode` is
    /// "rb" or "rt"; both read the bytes unchanged on this platform.
    std::vector<uint8_t> getFileData(const std::string& filename, const char* mode = "rb") const;
    std::string getStringFromFile(const std::string& filename) const;

    /// The writable directory, ending in "/"; created when it does not exist.
    std::string getWritablePath() const;
    void setWritablePath(const std::string& path);
    /// The writable directory as set ("" while the default is in use); creates nothing.
    const std::string& getWritablePathSetting() const { return m_writablePath; }

    /// Replaces the file at `path` with `data` so that a crash leaves the old or the new
    /// file, never a torn one (write a sibling, flush, rename).
    static bool writeFileAtomically(const std::string& path, const void* data, size_t size);
    static bool createDirectories(const std::string& path);

private:
    FileUtils() = default;
    std::string resolve(const std::string& filename) const;

    static FileUtils* m_instance;
    std::vector<std::string> m_searchPaths;
    std::string m_writablePath;
};

} // namespace eng
