// Enciphered data files ("decode/<base>.tea"). The first byte picks the form of the rest:
// 0: the file's bytes as they are; 1: plain bytes this target enciphers first, so the
// fuzzer's changes reach the readers behind the cipher. The file is then read the ways the
// game and the level checker read one: deciphered whole, cut into lines, and checked as a
// level.

#include "FuzzSupport.h"

#include "data/GameUtil.h"
#include "level/LevelCheck.h"
#include "platform/FileUtils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::quietLog();
    const fuzzsupport::Selected input = fuzzsupport::takeSelector(data, size);
    std::vector<uint8_t> file(input.rest.begin(), input.rest.end());
    if (input.selector % 2 == 1)
        GameUtil::cipherData(file.data(), file.size());

    const std::filesystem::path root = fuzzsupport::scratchDir() / "data";
    fuzzsupport::emptyDir(root);
    const std::filesystem::path path = root / "decode" / "challenge1.tea";
    fuzzsupport::writeFile(path, file.data(), file.size());
    eng::FileUtils::getInstance()->setSearchPaths({root.string()});

    // Deciphering is its own inverse: enciphering what was read gives the file back.
    std::vector<uint8_t> plain = GameUtil::readEncryptedFile("gameLevel/challengeMode_svg/challenge1.svg");
    std::vector<uint8_t> again = plain;
    GameUtil::cipherData(again.data(), again.size());
    if (again != file)
    {
        std::fprintf(stderr, "deciphering %zu bytes gave %zu that do not encipher back\n", file.size(),
                     plain.size());
        std::abort();
    }
    GameUtil::loadFile("gameLevel/challengeMode_svg/challenge1.svg", true);
    LevelCheck::checkFile(path.string(), nullptr);
    return 0;
}
