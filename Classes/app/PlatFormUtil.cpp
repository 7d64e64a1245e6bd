/*
 * Turns game requests into lookups of platform static methods, followed by a call when one is
 * found. Simple requests go through callStatic, whose empty result platformValueOr replaces with a
 * default. getOpenUDID, flurryLogEvent and modifyEffectPitch look their methods up themselves,
 * because they must know that one exists before they do further work.
 */
#include "app/PlatFormUtil.h"

#include "BuildSettings.h"
#include "base/Log.h"
#include "data/Md5.h"
#include "platform/PlatformCalls.h"

namespace
{
using eng::PlatformArgs;
using eng::PlatformValue;

/// Calls the platform's static method; nothing when it is not provided.
PlatformValue callStatic(const char* method, const char* signature, const PlatformArgs& args = {})
{
    // The signature is part of the lookup and has to agree with the arguments in number, type and
    // order: "(Ljava/lang/String;)I" takes one text and returns an int.
    const eng::PlatformMethod found =
        eng::PlatformCalls::getInstance()->findStaticMethod(BuildSettings::kPlatformClass, method, signature);
    return found ? found(args) : PlatformValue();
}
} // namespace

std::string PlatFormUtil::getOpenUDID()
{
    const eng::PlatformMethod androidId = eng::PlatformCalls::getInstance()->findStaticMethod(
        BuildSettings::kPlatformClass, "androidId", "()Ljava/lang/String;");
    // Without this return, a platform lacking the method would get the hash of an empty text, the
    // same on every such device.
    if (!androidId)
    {
        return "";
    }
    return md5Hex(eng::platformValueOr<std::string>(androidId({}), ""));
}

void PlatFormUtil::rateApp()
{
    callStatic("rateApp", "()V");
}

void PlatFormUtil::flurryLogEvent(const std::string& name,
                                  const std::map<std::string, std::string>& parameters)
{
    eng::PlatformCalls* calls = eng::PlatformCalls::getInstance();
    const eng::PlatformMethod newMap =
        calls->findStaticMethod(BuildSettings::kPlatformClass, "getNewHashMap", "()Ljava/util/HashMap;");
    const eng::PlatformMethod event = calls->findStaticMethod(BuildSettings::kPlatformClass, "flurryEvent",
                                                              "(Ljava/lang/String;Ljava/util/HashMap;)V");
    // One method makes the map and the other takes it, so both are found before either is called
    // and no map is made that could not be sent.
    if (!newMap || !event)
    {
        return;
    }
    eng::PlatformMap map = eng::platformValueOr<eng::PlatformMap>(newMap({}), {});
    for (const auto& [key, value] : parameters)
    {
        // Adds to whatever the platform's new map already holds; an entry with the same key is
        // replaced.
        map[key] = value;
    }
    event({name, std::move(map)});
}

void PlatFormUtil::admobAD()
{
    callStatic("admobAD", "()V");
}

int PlatFormUtil::charactorLength(const std::string& text)
{
    return eng::platformValueOr<int>(callStatic("charactorLength", "(Ljava/lang/String;)I", {text}), 0);
}

std::string PlatFormUtil::getCountry()
{
    return eng::platformValueOr<std::string>(callStatic("getCountry", "()Ljava/lang/String;"), "");
}

int PlatFormUtil::getVersion()
{
    // The fallback 0 is logged like a real version code.
    const int version = eng::platformValueOr<int>(callStatic("getVersion", "()I"), 0);
    eng::log("version code is %d", version);
    return version;
}

void PlatFormUtil::modifyEffectPitch(int effectId, float pitch)
{
    // Asked nearly every frame: the arguments are built only for a platform that re-pitches.
    const eng::PlatformMethod found =
        eng::PlatformCalls::getInstance()->findStaticMethod(BuildSettings::kPlatformClass, "modifyEffectPitch", "(IF)V");
    if (found)
        found({effectId, pitch});
}
