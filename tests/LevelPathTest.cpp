#include "level/SVGParser.h"

#include "support/LevelBuild.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

std::vector<uint8_t> fileBytes(const fs::path& path)
{
    const std::string text = testsupport::readText(path);
    return {text.begin(), text.end()};
}

} // namespace

// What the reader builds from every level the game ships, recorded from the reader that
// only followed the absolute commands. A change to the path reader must leave them alone;
// a level file changed on purpose needs its new digest here.
TEST(ShippedLevelTest, EveryShippedLevelBuildsWhatItBuiltBefore)
{
    const std::map<std::string, std::string> kDigests = {
        {"challengeMode_svg/challenge1.svg", "4686db9faf2efe8b"},
        {"challengeMode_svg/challenge2.svg", "fc53af2f5aed6b1e"},
        {"challengeMode_svg/challenge3.svg", "e0554669112fe464"},
        {"challengeMode_svg/challenge4.svg", "fe30bc7d0a643519"},
        {"challengeMode_svg/challenge5.svg", "13bf88b769dc5a43"},
        {"challengeMode_svg/challenge6.svg", "fb9a02ffc1c04194"},
        {"endlessMode_svg/endless1.svg", "97643e45e8fd840f"},
        {"endlessMode_svg/endless2.svg", "b86569af8d88d9c8"},
        {"endlessMode_svg/endless3.svg", "ebeace0508af2349"},
        {"endlessMode_svg/endless4.svg", "2057b40588352c62"},
        {"endlessMode_svg/endless5.svg", "424f042ad54cea9b"},
        {"eventMode_svg/eventMap10.svg", "acdb87f45917975b"},
        {"eventMode_svg/eventMap11.svg", "5c285ee7f9d2e1b0"},
        {"eventMode_svg/eventMap12.svg", "af3b946196b68b72"},
        {"pvpMode_svg/pvpMap1.svg", "3a699ff5ac9fb633"},
        {"pvpMode_svg/pvpMap2.svg", "aa011f128c76b1c8"},
        {"pvpMode_svg/pvpMap3.svg", "263a0151c50f8623"},
        {"pvpMode_svg/pvpMap4.svg", "5dd1201ea6338846"},
        {"pvpMode_svg/pvpMap5.svg", "35a706eb9324ef82"},
    };
    const fs::path levels = fs::path(SB_SOURCE_RESOURCES) / "gameLevel";
    size_t seen = 0;
    for (const auto& entry : fs::recursive_directory_iterator(levels))
    {
        if (entry.path().extension() != ".svg")
            continue;
        const std::string name = fs::relative(entry.path(), levels).generic_string();
        const testsupport::LevelBuild build = testsupport::buildLevel(fileBytes(entry.path()));
        const auto found = kDigests.find(name);
        ++seen;
        if (found == kDigests.end())
        {
            ADD_FAILURE() << "no recorded digest for " << name << ": {\"" << name << "\", \""
                          << build.digest() << "\"},";
            continue;
        }
        EXPECT_EQ(build.digest(), found->second) << name;
    }
    EXPECT_EQ(seen, kDigests.size()) << "a recorded level is gone";
}
