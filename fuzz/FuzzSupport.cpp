/*
 * Gives the fuzz targets their scratch folder, file writing and input splitting. The folder is
 * named by process id, so fuzzers running in parallel do not share files. Failing to create a
 * folder raises no error here; it shows when writeFile then returns false.
 */
#include "FuzzSupport.h"

#include "base/Log.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace fuzzsupport
{
namespace
{
/// Memory-backed when the machine has /dev/shm: the save syncs every write, which on a disk
/// costs more than the rest of an input's work.
std::filesystem::path scratchRoot()
{
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    // A shared memory folder that exists but cannot be written to is passed over too.
    return std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0
               ? shm
               : std::filesystem::temp_directory_path();
}

struct ScratchDir
{
    ScratchDir() : path(scratchRoot() / ("sb-fuzz-" + std::to_string(::getpid())))
    {
        // Clears what an earlier process with the same id may have left.
        emptyDir(path);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};
} // namespace

void quietLog()
{
    const char* keep = std::getenv("SB_FUZZ_LOG");
    eng::setLogToStderr(keep && std::string_view(keep) == "1");
}

const std::filesystem::path& scratchDir()
{
    static const ScratchDir s_dir;
    return s_dir.path;
}

void emptyDir(const std::filesystem::path& dir)
{
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
}

bool writeFile(const std::filesystem::path& path, const void* data, size_t size)
{
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

std::string stagedResources()
{
    return SB_FUZZ_RESOURCES;
}

Selected takeSelector(const uint8_t* data, size_t size)
{
    if (size == 0)
        return {};
    // The rest points into the input without a copy, so it is valid only as long as data is; a
    // one-byte input gives an empty rest.
    return {data[0], std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)};
}

} // namespace fuzzsupport
