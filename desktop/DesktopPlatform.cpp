/*
 * Answers the platform calls the game makes on the desktop and sets the paths and language it
 * starts with. setUp points the file utilities at their directories, then has install register one
 * table of handlers by name and signature; uninstall builds the same table again to remove them.
 * Arguments arrive as a list of variants, and the handlers that use them check count and type
 * first. The device identifier and the analytics log are kept in the writable directory, whose
 * path is looked up when a call needs it.
 */
#include "DesktopPlatform.h"

#include "BuildSettings.h"
#include "Options.h"
#include "audio/AudioEngine.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "platform/Device.h"
#include "platform/FileUtils.h"
#include "platform/PlatformCalls.h"

#include <json/json.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

namespace
{
using eng::PlatformArgs;
using eng::PlatformMap;
using eng::PlatformValue;

/// One platform method of the desktop.
struct MethodEntry
{
    const char* name;
    // A JNI-style descriptor: "(IF)V" takes an int and a float and returns nothing. Install and
    // uninstall both pass it along with the name.
    const char* signature;
    eng::PlatformMethod method;
};

// Accepts lowercase digits only, the form randomDeviceId writes, so an identifier retyped in
// capitals counts as invalid.
bool isDeviceId(const std::string& text)
{
    if (text.size() != 32)
    {
        return false;
    }
    for (const char c : text)
    {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
        {
            return false;
        }
    }
    return true;
}

std::string randomDeviceId()
{
    std::random_device device;
    std::string id;
    char hex[9];
    for (int word = 0; word < 4; ++word)
    {
        // Zero padding keeps each word at eight digits: 0x2a becomes "0000002a". Four words then
        // give the 32 characters isDeviceId demands; the ninth byte of the buffer holds the
        // terminator.
        std::snprintf(hex, sizeof(hex), "%08x", static_cast<unsigned>(device()));
        id += hex;
    }
    return id;
}

std::string trimmed(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
    {
        return "";
    }
    // A character that is not blank exists here, so the backward search cannot fail. For " ab\n"
    // begin is 1 and the last match 2, giving a length of 2.
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

/// Appends one event to the analytics file, so a tester can read what the game reported.
void appendAnalyticsEvent(const std::string& name, const PlatformMap& parameters)
{
    Json::Value line(Json::objectValue);
    line["time"] = static_cast<Json::Int64>(eng::Clock::nowSeconds());
    line["event"] = name;
    Json::Value& params = line["params"] = Json::Value(Json::objectValue);
    for (const auto& [key, value] : parameters)
    {
        params[key] = value;
    }
    Json::StreamWriterBuilder builder;
    // Without indentation the object stays on one line, so the newline added below is what
    // separates events.
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    const std::string text = Json::writeString(builder, line) + "\n";

    const std::string path =
        eng::FileUtils::getInstance()->getWritablePath() + DesktopPlatform::kAnalyticsFile;
    // Append mode creates a missing file and keeps the events of earlier runs.
    FILE* file = std::fopen(path.c_str(), "a");
    if (!file)
    {
        eng::log("DesktopPlatform: cannot append to \"%s\"", path.c_str());
        return;
    }
    std::fwrite(text.data(), 1, text.size(), file);
    // Buffered text may reach the disk only on closing, so a write error can first show here.
    if (std::fclose(file) != 0)
    {
        eng::log("DesktopPlatform: cannot append to \"%s\"", path.c_str());
    }
}

PlatformValue flurryEvent(const PlatformArgs& args)
{
    // The count is tested before indexing, and get_if yields null for another type, so one null
    // check below covers both mistakes.
    const std::string* name = args.size() == 2 ? std::get_if<std::string>(&args[0]) : nullptr;
    const PlatformMap* parameters = args.size() == 2 ? std::get_if<PlatformMap>(&args[1]) : nullptr;
    if (!name || !parameters)
    {
        eng::log("DesktopPlatform: flurryEvent wants a name and a map");
        return {};
    }
    appendAnalyticsEvent(*name, *parameters);
    return {};
}

PlatformValue modifyEffectPitch(const PlatformArgs& args)
{
    const int* effectId = args.size() == 2 ? std::get_if<int>(&args[0]) : nullptr;
    // The type must match exactly: a pitch passed as an int is refused, not converted.
    const float* pitch = args.size() == 2 ? std::get_if<float>(&args[1]) : nullptr;
    if (!effectId || !pitch)
    {
        eng::log("DesktopPlatform: modifyEffectPitch wants an effect id and a pitch");
        return {};
    }
    // An effect that has ended is not an error: the engine sound re-pitches every frame.
    if (*effectId > 0)
    {
        eng::AudioEngine::getInstance()->setEffectPitch(static_cast<unsigned>(*effectId), *pitch);
    }
    return {};
}

PlatformValue loggedNoOp(const char* what)
{
    eng::log("DesktopPlatform: %s (nothing to show on the desktop)", what);
    return {};
}

std::vector<MethodEntry> desktopMethods(const std::string& deviceIdOverride)
{
    // The identifier is read once per installation, so a failed store still gives one id per run.
    auto deviceId = std::make_shared<std::string>(deviceIdOverride);
    // Copies of the androidId handler share one string through the pointer, so an identifier found
    // by one is seen by all.
    return {
        {"androidId", "()Ljava/lang/String;",
         [deviceId](const PlatformArgs&) -> PlatformValue
         {
             // Only the first call without an override reaches the disk; an override is never
             // empty here, so the stored file is not touched.
             if (deviceId->empty())
             {
                 *deviceId = DesktopPlatform::loadOrCreateDeviceId();
             }
             return *deviceId;
         }},
        {"getCountry", "()Ljava/lang/String;",
         [](const PlatformArgs&) -> PlatformValue { return eng::Device::getInstance()->getCountry(); }},
        {"getVersion", "()I",
         [](const PlatformArgs&) -> PlatformValue { return BuildSettings::kVersionCode; }},
        {"charactorLength", "(Ljava/lang/String;)I",
         [](const PlatformArgs& args) -> PlatformValue
         {
             const std::string* text = args.empty() ? nullptr : std::get_if<std::string>(&args[0]);
             // A missing argument or one that is not a string counts as length 0.
             return text ? DesktopPlatform::countCodePoints(*text) : 0;
         }},
        {"rateApp", "()V", [](const PlatformArgs&) { return loggedNoOp("rating page"); }},
        {"admobAD", "()V", [](const PlatformArgs&) { return loggedNoOp("advertisement"); }},
        {"getNewHashMap", "()Ljava/util/HashMap;",
         [](const PlatformArgs&) -> PlatformValue { return PlatformMap(); }},
        {"flurryEvent", "(Ljava/lang/String;Ljava/util/HashMap;)V", flurryEvent},
        {"modifyEffectPitch", "(IF)V", modifyEffectPitch},
    };
}
} // namespace

bool DesktopPlatform::setUp(const Options& options, const std::string& executablePath)
{
    eng::FileUtils* files = eng::FileUtils::getInstance();
    files->setSearchPaths(resourceSearchPaths(options.resourcesDir, executablePath));
    if (!options.writableDir.empty())
    {
        files->setWritablePath(options.writableDir);
    }
    install(options.deviceId);
    // The language comes last, so a false result still leaves the paths and methods in place.
    return eng::Device::getInstance()->setLanguageOverride(options.lang);
}

void DesktopPlatform::install(const std::string& deviceIdOverride)
{
    eng::PlatformCalls* calls = eng::PlatformCalls::getInstance();
    for (MethodEntry& entry : desktopMethods(deviceIdOverride))
    {
        calls->registerStaticMethod(BuildSettings::kPlatformClass, entry.name, entry.signature,
                                    std::move(entry.method));
    }
}

void DesktopPlatform::uninstall()
{
    eng::PlatformCalls* calls = eng::PlatformCalls::getInstance();
    // Only names and signatures matter here, and building the table reads no file, so the empty
    // override is harmless.
    for (const MethodEntry& entry : desktopMethods(""))
    {
        calls->unregisterStaticMethod(BuildSettings::kPlatformClass, entry.name, entry.signature);
    }
}

std::vector<std::string> DesktopPlatform::resourceSearchPaths(const std::string& resourcesOption,
                                                              const std::string& executablePath)
{
    if (!resourcesOption.empty())
    {
        return {resourcesOption};
    }
    // Passing an error code makes the filesystem calls report failure through it instead of
    // throwing.
    std::error_code ec;
    // A bare name (found through PATH) says nothing about the folder; ask the kernel then.
    std::filesystem::path executable = executablePath.find('/') == std::string::npos
                                           ? std::filesystem::read_symlink("/proc/self/exe", ec)
                                           : std::filesystem::weakly_canonical(executablePath, ec);
    if (ec || executable.empty())
    {
        // If lookup fails, the path is used as given; a bare "game" has no parent, which leaves
        // "Resources" relative to the current directory.
        executable = executablePath;
    }
    return {(executable.parent_path() / "Resources").string()};
}

std::string DesktopPlatform::loadOrCreateDeviceId()
{
    eng::FileUtils* files = eng::FileUtils::getInstance();
    const std::string path = files->getWritablePath() + kDeviceIdFile;
    if (files->isFileExist(path))
    {
        // Trimming removes the newline written after the identifier below, which would otherwise
        // fail the length check.
        const std::string stored = trimmed(files->getStringFromFile(path));
        if (isDeviceId(stored))
        {
            return stored;
        }
        eng::log("DesktopPlatform: \"%s\" holds no device identifier, making a new one", path.c_str());
    }
    const std::string id = randomDeviceId();
    const std::string text = id + "\n";
    // A failed write still returns the new identifier; the androidId handler keeps it for later
    // calls.
    if (!eng::FileUtils::writeFileAtomically(path, text.data(), text.size()))
    {
        eng::log("DesktopPlatform: the device identifier will not outlast this run");
    }
    return id;
}

int DesktopPlatform::countCodePoints(const std::string& text)
{
    int count = 0;
    for (const char c : text)
    {
        // Continuation bytes have the top bits 10. "é" is C3 A9: C3 masks to C0 and counts, A9
        // masks to 80 and is skipped, giving 1.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
        {
            ++count;
        }
    }
    return count;
}
