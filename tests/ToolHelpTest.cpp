// Every command-line tool answers --help with its usage on standard output and exit status
// 0, and an unknown option with status 2.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace
{

struct ToolRun
{
    int status = -1;
    std::string out; // standard output only
};

// Reads the tool's output to the end before pclose waits for it, so a long usage text cannot leave
// the tool stuck on a full pipe. The status stays -1 when no pipe could be opened.
ToolRun runTool(const std::string& tool, const std::string& arguments)
{
    const std::filesystem::path path = std::filesystem::path(SB_PACKDATA).parent_path() / tool;
    // The quotes keep a path with spaces in one piece. Errors are thrown away, so a usage text
    // printed there would not satisfy the test.
    const std::string command = "\"" + path.string() + "\" " + arguments + " 2>/dev/null";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
    {
        return run;
    }
    char buffer[4096];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    {
        run.out.append(buffer, read);
    }
    const int status = pclose(pipe);
    // A tool ended by a signal has no exit status and gives -1, which matches neither 0 nor 2.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

TEST(ToolHelp, EveryToolPrintsItsUsageOnHelpAndRefusesUnknownOptions)
{
    for (const char* tool : {"levelcheck", "packdata", "savedb", "sceneview", "replay", "gameserver"})
    {
        const ToolRun help = runTool(tool, "--help");
        EXPECT_EQ(help.status, 0) << tool;
        EXPECT_NE(help.out.find("usage"), std::string::npos) << tool << " printed: " << help.out;
        EXPECT_EQ(runTool(tool, "-h").status, 0) << tool;
        EXPECT_EQ(runTool(tool, "--no-such-option").status, 2) << tool;
    }
}
