#pragma once

#include "base/Service.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng
{

/// Finds and reads the game's files. Relative names are looked up in the search paths in
/// order (the host adds the Resources folder next to the executable, the one in the build
/// tree, or the one given with --resources); absolute names are used as they are. The
/// writable directory holds the save, the settings and the replays.
///
/// Where a relative name was found is remembered, since the game's resources do not change
/// while it runs: changing the search paths, or writing any file through this class, forgets
/// it all, and a remembered file that can no longer be opened is looked up afresh. Names that
/// were not found, and absolute names, are looked up every time.
class FileUtils : public Service<FileUtils>
{
public:
    void setSearchPaths(std::vector<std::string> paths);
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

    /// How many lookups went to the file system (tests check that repeats cost none).
    size_t getFileSystemLookupCount() const { return m_fileSystemLookups; }

private:
    friend class Service<FileUtils>;
    FileUtils() = default;
    std::string resolve(const std::string& filename) const;
    std::string search(const std::string& filename) const;
    void forgetFound(const std::string& filename) const;

    /// Bumped by every write (from any thread); a found-list older than this is dropped.
    static std::atomic<unsigned> s_nWrites;

    std::vector<std::string> m_searchPaths;
    std::string m_writablePath;
    mutable std::unordered_map<std::string, std::string> m_found; // relative name -> full path
    mutable unsigned m_foundAtWrite = 0;
    mutable size_t m_fileSystemLookups = 0;
};

} // namespace eng
