#pragma once

// What the benchmarks share: where the program and its staged content are, a scratch folder,
// and running the game program as a player starts it.

#include <filesystem>
#include <string>
#include <vector>

namespace benchsupport
{

/// The folder of the running benchmark program (the game and bin/Resources sit beside it).
std::filesystem::path programDir();

/// A fresh folder under /tmp named after `prefix`, removed with the object.
struct ScratchDir
{
    explicit ScratchDir(const std::string& prefix);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::filesystem::path path;
};

/// Runs the program beside the benchmark named `program` with `args`, its standard output
/// into `stdoutPath` (empty: discarded) and its errors discarded; its exit status, -1 when it
/// could not run or did not exit.
int runProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& stdoutPath = "");

} // namespace benchsupport
