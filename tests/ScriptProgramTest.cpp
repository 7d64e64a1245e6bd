// The game program playing a --script offscreen, as the journey checks run it.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
using testsupport::runGame;
using testsupport::RunResult;

// Each test gets a new fixture and so its own temporary folder, which means every test starts from
// a new save. Two play calls in one test share that save and overwrite the same script file.
class ScriptProgram : public ::testing::Test
{
protected:
    /// Runs the game headless on its own save with `script` as the --script file.
    RunResult play(const std::string& script, const std::string& more = "")
    {
        const std::filesystem::path file = testsupport::writeFile(m_dir / "steps.txt", script);
        // The paths are quoted so that blanks in the temporary folder's name do not split them
        // into several arguments.
        return runGame("--headless --fixed-dt --writable \"" + (m_dir / "save").string() + "\" --script \"" +
                       file.string() + "\" " + more);
    }

    testsupport::TempDir m_dir;
};

TEST_F(ScriptProgram, EndsWithTheScriptAndPrintsTheGamesState)
{
    const std::filesystem::path png = m_dir / "menu.png";
    const RunResult run =
        play("# the start menu of a new save, with the first-car window over it\nwait 1\nprint\nscreenshot " + png.string() + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // One unbroken piece of text is searched for, so the order of the keys and the lack of blanks
    // matter as much as the values.
    EXPECT_NE(run.output.find(R"({"cars":0,"coins":0,"energy":10,)"
                              R"("event":{"period":"","rank":0,"score":0,"settled":false,"synced":true},)"
                              R"("gems":0,"level":1,"name":"","screen":"StartMenuLayer",)"
                              R"("windows":["FirstCarPopWindow"]})"),
              std::string::npos)
        << run.output;
    ASSERT_TRUE(std::filesystem::exists(png)) << run.output;
    // A size limit rather than a picture comparison: it only rules out an empty or near-empty
    // file.
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
}

TEST_F(ScriptProgram, AFailingStepExitsWithThreeAndItsLine)
{
    const RunResult run = play("wait 0.1\ntap m_pNoSuchNode\nprint\n");
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(run.output.find("script line 2: no visible node m_pNoSuchNode after 5 s"), std::string::npos)
        << run.output;
    // The state line printed by the last step would contain the "screen" key, so its absence shows
    // that print was not reached.
    EXPECT_EQ(run.output.find("\"screen\""), std::string::npos) << "the steps after it do not run";

    const RunResult bad = play("wait\n");
    EXPECT_EQ(bad.exitCode, 3) << bad.output;
    EXPECT_NE(bad.output.find("script line 1: wrong arguments for wait"), std::string::npos) << bad.output;
}

TEST_F(ScriptProgram, TheFrameBudgetEndsALongScriptAndAMissingFileIsRefused)
{
    // The budget of 30 frames runs out long before 600 s of game time. Ending that way counts as
    // success, hence exit code 0.
    const RunResult cut = play("wait 600\nprint\n", "--frames 30");
    EXPECT_EQ(cut.exitCode, 0) << cut.output;
    EXPECT_EQ(cut.output.find("\"screen\""), std::string::npos) << "stopped after 30 frames, in the wait";
    // Calls runGame directly because play would first write a script file. An unreadable script
    // gives exit code 2, apart from the 3 of a failing step.
    const RunResult missing = runGame("--headless --script \"" + (m_dir / "none.txt").string() +
                                      "\" --writable \"" + m_dir.string() + "\"");
    EXPECT_EQ(missing.exitCode, 2) << missing.output;
    EXPECT_NE(missing.output.find("cannot read the script"), std::string::npos) << missing.output;
}

} // namespace
