/*
 * Works out the user's language and country from a locale string, or the language from a pinned
 * override. Language lookups share findLanguage, which cuts the string at the first separator,
 * lowers it and searches a fixed table; its callers decide what an unknown language means. The
 * environment is read again on each query, and only the override is stored.
 */
#include "platform/Device.h"

#include "base/Log.h"

#include <cctype>
#include <cstdlib>
#include <optional>

namespace eng
{
namespace
{
struct LanguageName
{
    const char* iso639;
    LanguageType language;
};

constexpr LanguageName kLanguages[] = {
    {"en", LanguageType::ENGLISH},   {"zh", LanguageType::CHINESE},    {"fr", LanguageType::FRENCH},
    {"it", LanguageType::ITALIAN},   {"de", LanguageType::GERMAN},     {"es", LanguageType::SPANISH},
    {"ru", LanguageType::RUSSIAN},   {"ko", LanguageType::KOREAN},     {"ja", LanguageType::JAPANESE},
    {"hu", LanguageType::HUNGARIAN}, {"pt", LanguageType::PORTUGUESE}, {"ar", LanguageType::ARABIC},
};

/// A locale is language[_TERRITORY][.codeset][@modifier]; "-" is accepted as well ("en-US").
size_t endOfLanguage(const std::string& locale)
{
    // "en_US.UTF-8" gives 2; a bare "en" has no separator, so its full length is the answer.
    const size_t end = locale.find_first_of("_-.@");
    return end == std::string::npos ? locale.size() : end;
}

std::string lowered(std::string text)
{
    for (char& c : text)
    {
        // tolower is undefined for negative values other than EOF, which a plain char can hold,
        // hence the unsigned cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::optional<LanguageType> findLanguage(const std::string& locale)
{
    const std::string name = lowered(locale.substr(0, endOfLanguage(locale)));
    for (const LanguageName& entry : kLanguages)
    {
        if (name == entry.iso639)
        {
            return entry.language;
        }
    }
    // Kept distinct from English so that setLanguageOverride can refuse a name that
    // languageFromLocale turns into the default.
    return std::nullopt;
}
} // namespace

LanguageType Device::getCurrentLanguage() const
{
    return m_hasOverride ? m_override : languageFromLocale(getLocaleName());
}

bool Device::setLanguageOverride(const std::string& code)
{
    if (code.empty())
    {
        // m_override keeps its old value, which is not read while the flag is off.
        m_hasOverride = false;
        return true;
    }
    const std::optional<LanguageType> language = findLanguage(code);
    if (!language)
    {
        log("Device: unknown language \"%s\"", code.c_str());
        return false;
    }
    m_hasOverride = true;
    m_override = *language;
    return true;
}

std::string Device::getCountry() const
{
    // The override plays no part: with Russian pinned under "en_US.UTF-8" the country is still
    // "US".
    return countryFromLocale(getLocaleName());
}

std::string Device::getLocaleName()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(variable);
        if (value && value[0] != '\0')
        {
            return value;
        }
    }
    return "";
}

LanguageType Device::languageFromLocale(const std::string& locale)
{
    return findLanguage(locale).value_or(LanguageType::ENGLISH);
}

bool Device::isKnownLanguage(const std::string& locale)
{
    return findLanguage(locale).has_value();
}

std::string Device::countryFromLocale(const std::string& locale)
{
    const size_t start = endOfLanguage(locale);
    // "de" ends before a territory and "de.UTF-8" goes straight to its codeset, so both give "".
    if (start >= locale.size() || (locale[start] != '_' && locale[start] != '-'))
    {
        return "";
    }
    // For "en_US.UTF-8" start is 2 and end is 5, so two characters from index 3 are taken: "US".
    // For "en_" the substring begins at the string's end, which substr allows, and is empty.
    const size_t end = locale.find_first_of(".@", start + 1);
    std::string country =
        locale.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    for (char& c : country)
    {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return country;
}

} // namespace eng
