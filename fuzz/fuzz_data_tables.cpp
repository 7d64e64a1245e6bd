// The data tables: the first byte picks the table, the rest is its text, read by that
// table's loader as the start-up reads the deciphered file. Every loader empties itself
// before it reads, so no input sees the rows of the one before.

#include "FuzzSupport.h"

#include "data/EventRewardLoader.h"
#include "data/GameDataLoader.h"
#include "data/GameUtil.h"
#include "data/LocalLoader.h"
#include "data/MapInfoLoader.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "level/AutoTerrainConfigLoader.h"
#include "level/GameNodeParamLoader.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace
{

/// In the order of the selector byte (modulo the count); fuzz/seed-corpus.sh writes the
/// seeds with the same numbers.
const std::array<std::function<void(const std::string&)>, 7> kTables = {
    [](const std::string& text) { GameDataLoader::getInstance()->initFromLines(GameUtil::cutLines(text)); },
    [](const std::string& text) { MapInfoLoader::getInstance()->initFromLines(GameUtil::cutLines(text)); },
    [](const std::string& text)
    {
        RoleUpgradeInfoLoader::getInstance()->initFromLines(GameUtil::cutLines(text),
                                                            RoleUpgradeInfoLoader::kFileName);
    },
    [](const std::string& text)
    {
        GameNodeParamLoader::getInstance()->initFromLines(GameUtil::cutLines(text),
                                                          GameNodeParamLoader::kFileName);
    },
    [](const std::string& text)
    {
        AutoTerrainConfigLoader::getInstance()->initFromLines(GameUtil::cutLines(text),
                                                              AutoTerrainConfigLoader::kFileName);
    },
    [](const std::string& text) { EventRewardLoader::getInstance()->initFromStr(text); },
    [](const std::string& text)
    { LocalLoader::getInstance()->loadLanguage(LocalLoader::kKorean, GameUtil::cutLines(text)); },
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::quietLog();
    const fuzzsupport::Selected input = fuzzsupport::takeSelector(data, size);
    kTables[input.selector % kTables.size()](std::string(input.rest));
    return 0;
}
