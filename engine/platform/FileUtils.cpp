#include "platform/FileUtils.h"

#include "base/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace eng
{
namespace
{
namespace fs = std::filesystem;

std::string withTrailingSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
    {
        path.push_back('/');
    }
    return path;
}

bool isRegularFile(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

/// The per-user data folder of the game: $XDG_DATA_HOME/switchback, else
/// ~/.local/share/switchback, else a folder in the working directory.
std::string defaultWritablePath()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/')
    {
        return withTrailingSlash(dataHome) + "switchback/";
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0')
    {
        return withTrailingSlash(home) + ".local/share/switchback/";
    }
    return "switchback-data/";
}

bool writeAll(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0)
    {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

/// Makes the rename itself durable; failure here leaves a valid file, so it is not an error.
void syncDirectory(const std::string& directory)
{
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

std::atomic<unsigned> FileUtils::s_nWrites{0};

void FileUtils::setSearchPaths(std::vector<std::string> paths)
{
    // By value: `setSearchPaths(getSearchPaths())` hands in the very list cleared here.
    m_searchPaths.clear();
    m_found.clear();
    for (const std::string& path : paths)
    {
        addSearchPath(path);
    }
}

void FileUtils::addSearchPath(const std::string& path, bool front)
{
    const std::string normalized = withTrailingSlash(path);
    m_found.clear(); // a new path may hold a name found in a later one
    if (front)
    {
        m_searchPaths.insert(m_searchPaths.begin(), normalized);
    }
    else
    {
        m_searchPaths.push_back(normalized);
    }
}

std::string FileUtils::resolve(const std::string& filename) const
{
    if (filename.empty())
    {
        return "";
    }
    // Without search paths (tools, tests) relative names mean the working directory, which
    // is theirs to change: only search-path lookups are remembered.
    if (filename.front() == '/' || m_searchPaths.empty())
    {
        ++m_fileSystemLookups;
        return isRegularFile(filename) ? filename : "";
    }
    const unsigned writes = s_nWrites.load(std::memory_order_acquire);
    if (writes != m_foundAtWrite)
    {
        m_found.clear();
        m_foundAtWrite = writes;
    }
    if (const auto found = m_found.find(filename); found != m_found.end())
    {
        return found->second;
    }
    std::string path = search(filename);
    if (!path.empty())
    {
        m_found.emplace(filename, path);
    }
    return path;
}

std::string FileUtils::search(const std::string& filename) const
{
    ++m_fileSystemLookups;
    for (const std::string& directory : m_searchPaths)
    {
        std::string candidate = directory + filename;
        if (isRegularFile(candidate))
        {
            return candidate;
        }
    }
    return "";
}

void FileUtils::forgetFound(const std::string& filename) const
{
    m_found.erase(filename);
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const
{
    std::string path = resolve(filename);
    if (path.empty())
    {
        log("FileUtils: cannot find \"%s\"", filename.c_str());
    }
    return path;
}

bool FileUtils::isFileExist(const std::string& filename) const
{
    return !resolve(filename).empty();
}

std::vector<uint8_t> FileUtils::getFileData(const std::string& filename, const char* mode) const
{
    (void)mode; // text and binary reads are the same bytes here
    std::string path = fullPathForFilename(filename);
    if (path.empty())
    {
        return {};
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file && errno == ENOENT && m_found.count(filename) > 0)
    {
        // Gone since it was found: look again, as if it had never been found.
        forgetFound(filename);
        path = fullPathForFilename(filename);
        if (path.empty())
        {
            return {};
        }
        file = std::fopen(path.c_str(), "rb");
    }
    if (!file)
    {
        log("FileUtils: cannot open \"%s\": %s", path.c_str(), std::strerror(errno));
        return {};
    }
    std::vector<uint8_t> data;
    uint8_t chunk[64 * 1024];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
    {
        data.insert(data.end(), chunk, chunk + count);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
    {
        log("FileUtils: cannot read \"%s\"", path.c_str());
        return {};
    }
    return data;
}

std::string FileUtils::getStringFromFile(const std::string& filename) const
{
    const std::vector<uint8_t> data = getFileData(filename, "rt");
    return std::string(data.begin(), data.end());
}

std::string FileUtils::getWritablePath() const
{
    const std::string path = m_writablePath.empty() ? defaultWritablePath() : m_writablePath;
    createDirectories(path);
    return path;
}

void FileUtils::setWritablePath(const std::string& path)
{
    // Absolute, from the folder the program started in: a relative name would be looked up
    // along the search paths like a resource, so the files written there would not be
    // found again (the save's device key among them).
    std::error_code ec;
    const fs::path absolute = path.empty() ? fs::path() : fs::absolute(path, ec);
    m_writablePath = withTrailingSlash(ec || absolute.empty() ? path : absolute.string());
}

bool FileUtils::writeFileAtomically(const std::string& path, const void* data, size_t size)
{
    const fs::path target(path);
    const std::string directory = target.parent_path().string();
    if (!directory.empty() && !createDirectories(directory))
    {
        return false;
    }
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        log("FileUtils: cannot write \"%s\": %s", temporary.c_str(), std::strerror(errno));
        return false;
    }
    const bool written = writeAll(fd, data, size) && ::fsync(fd) == 0;
    const int savedErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        log("FileUtils: cannot write \"%s\": %s", path.c_str(), std::strerror(written ? errno : savedErrno));
        ::unlink(temporary.c_str());
        return false;
    }
    // A name found before may now be found in an earlier search path.
    s_nWrites.fetch_add(1, std::memory_order_release);
    syncDirectory(directory);
    return true;
}

bool FileUtils::createDirectories(const std::string& path)
{
    std::error_code ec;
    if (fs::is_directory(path, ec))
    {
        return true;
    }
    fs::create_directories(path, ec);
    if (!fs::is_directory(path, ec))
    {
        log("FileUtils: cannot create the directory \"%s\"", path.c_str());
        return false;
    }
    return true;
}

} // namespace eng
