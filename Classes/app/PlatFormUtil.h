#pragma once

#include <map>
#include <string>

/// The game's calls into the app's platform side. Every call looks the platform's static
/// method up afresh (class BuildSettings::kPlatformClass, by name and signature); when the
/// platform does not provide it, calls with a result return "" or 0 and the others do nothing.
class PlatFormUtil
{
public:
    /// 32 lowercase hexadecimal digits: the MD5 of the platform's device identifier; "" when
    /// the platform gives none.
    static std::string getOpenUDID();
    /// Opens the store's rating page.
    static void rateApp();
    /// Reports an analytics event with its parameters (sent in key order).
    static void flurryLogEvent(const std::string& name, const std::map<std::string, std::string>& parameters);
    /// Lets the platform show an advertisement.
    static void admobAD();
    /// The platform's length of a UTF-8 text (what a name-entry field limits); 0 without it.
    static int charactorLength(const std::string& text);
    /// The device's country code, "" without it.
    static std::string getCountry();
    /// The app's version code, 0 without it; logged.
    static int getVersion();
    /// Re-pitches a playing sound effect (1 is the recorded pitch); used by the engine-loop sound.
    static void modifyEffectPitch(int effectId, float pitch);
};
