// Runs the real game program offscreen, the way a tester or CI would.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
using testsupport::RunResult;
using testsupport::runGame;

class HeadlessRun : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so the save data and the picture of one run
    // can't be found by another.
    testsupport::TempDir m_dir;
};
} // namespace

TEST_F(HeadlessRun, DrawsRealFramesAndWritesThePng)
{
    const std::filesystem::path png = m_dir / "out.png";
    const RunResult run = runGame("--headless --fixed-dt --frames 120 --seed 7 --writable \"" + m_dir.string() +
                                  "\" --screenshot \"" + png.string() + "\"");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Must stay an ASSERT: file_size below throws when the file is missing.
    ASSERT_TRUE(std::filesystem::exists(png)) << run.output;
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
    std::ifstream in(png, std::ios::binary);
    // Zero-filled so that a file shorter than 8 bytes fails the comparison instead of reading
    // unset bytes.
    char signature[8] = {};
    in.read(signature, 8);
    // A PNG starts with the non-ASCII byte 0x89, so the letters are at offsets 1 to 3.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
}

TEST_F(HeadlessRun, HelpListsTheOptionsAndBadOptionsFail)
{
    const RunResult help = runGame("--help");
    EXPECT_EQ(help.exitCode, 0);
    // A subset: options such as --race and --script, which other tests pass, are not looked for
    // here.
    for (const char* option : {"--resources", "--writable", "--headless", "--frames", "--fixed-dt", "--seed",
                               "--screenshot", "--lang", "--device-id"})
    {
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
    }
    // A known option with a non-numeric value and an unknown option must both exit with 2.
    EXPECT_EQ(runGame("--frames many").exitCode, 2);
    EXPECT_EQ(runGame("--no-such-option").exitCode, 2);
}
