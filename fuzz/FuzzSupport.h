#pragma once

// What the fuzz targets share: quiet logging, a scratch folder of the process and files
// written from an input.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzzsupport
{

/// The pass phrase keyed saves are opened with (fuzz_save_open and its seeds).
inline constexpr const char* kSavePassPhrase = "fuzz-device";

/// Keeps log lines off stderr (millions of inputs each log something); SB_FUZZ_LOG=1 in the
/// environment keeps them, to see what a crashing input did.
void quietLog();

/// A fresh folder of this process (in memory when /dev/shm exists), made at the first call and
/// removed with everything in it when the process ends.
const std::filesystem::path& scratchDir();

/// Empties `dir` (made when missing), so no file of one input is seen by the next.
void emptyDir(const std::filesystem::path& dir);

/// Writes the bytes to `path` as they are, making the folders above it; false when it cannot.
bool writeFile(const std::filesystem::path& path, const void* data, size_t size);

/// The staged game content of the build (bin/Resources).
std::string stagedResources();

/// Splits the fuzzer's bytes into a selector byte and the rest (selector 0 for an empty input).
struct Selected
{
    uint8_t selector = 0;
    std::string_view rest;
};
Selected takeSelector(const uint8_t* data, size_t size);

} // namespace fuzzsupport
