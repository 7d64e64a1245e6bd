#pragma once

#include "base/Service.h"

#include <string>

namespace eng
{

/// The engine's language codes.
enum class LanguageType
{
    ENGLISH = 0,
    CHINESE = 1,
    FRENCH = 2,
    ITALIAN = 3,
    GERMAN = 4,
    SPANISH = 5,
    RUSSIAN = 6,
    KOREAN = 7,
    JAPANESE = 8,
    HUNGARIAN = 9,
    PORTUGUESE = 10,
    ARABIC = 11,
};

/// The device's language and country, read from the POSIX locale (LC_ALL, then LC_MESSAGES,
/// then LANG: the first one set and not empty). The host can pin the language (--lang).
class Device : public Service<Device>
{
public:
    /// The override's language when one is set, else the locale's; English when unknown.
    LanguageType getCurrentLanguage() const;
    /// `code` is a language code or a locale ("ru", "ja_JP.UTF-8"); "" removes the override.
    /// False (and no change) when it names no language of the table.
    bool setLanguageOverride(const std::string& code);

    /// The locale's territory in upper case ("en_US.UTF-8" gives "US"); "" when it has none.
    std::string getCountry() const;

    /// The locale string in effect, "" when none of the variables is set.
    static std::string getLocaleName();
    /// The language of a locale string or language code ("ko_KR.UTF-8", "ko", "C"); case does
    /// not matter; English when the language is not in the table.
    static LanguageType languageFromLocale(const std::string& locale);
    /// Whether the locale's language is one of the table (so "C" and "xx" are not).
    static bool isKnownLanguage(const std::string& locale);
    static std::string countryFromLocale(const std::string& locale);

private:
    friend class Service<Device>;
    Device() = default;

    bool m_hasOverride = false;
    LanguageType m_override = LanguageType::ENGLISH;
};

} // namespace eng
