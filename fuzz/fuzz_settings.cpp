// The settings store: the input is "settings.json" in the writable folder. The store reads
// it, takes one change (written through at once) and is read again from what it wrote,
// which must never look damaged: the store writes nothing it cannot read back.

#include "FuzzSupport.h"

#include "platform/FileUtils.h"
#include "platform/SettingsStore.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

int damagedCopies(const std::filesystem::path& dir)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        count += entry.path().filename().string().rfind("settings.json.damaged-", 0) == 0 ? 1 : 0;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::quietLog();
    const std::filesystem::path dir = fuzzsupport::scratchDir() / "writable";
    fuzzsupport::emptyDir(dir);
    eng::FileUtils::getInstance()->setWritablePath(dir.string() + "/");
    fuzzsupport::writeFile(dir / "settings.json", data, size);

    eng::SettingsStore::destroyInstance();
    eng::SettingsStore* store = eng::SettingsStore::getInstance();
    store->getBoolForKey("sound_on", true);
    store->getIntegerForKey("music_on");
    store->getFloatForKey("volume", 1.0f);
    store->getStringForKey("lang");
    store->setBoolForKey("fuzz_probe", true);
    const int before = damagedCopies(dir);

    eng::SettingsStore::destroyInstance();
    store = eng::SettingsStore::getInstance();
    if (damagedCopies(dir) != before || !store->getBoolForKey("fuzz_probe"))
    {
        std::fprintf(stderr, "the settings store could not read back the file it wrote\n");
        std::abort();
    }
    eng::SettingsStore::destroyInstance();
    return 0;
}
