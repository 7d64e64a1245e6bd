/*
 * Loads "key=value" text files into one map per language code and answers lookups in the display
 * language. init must run first, as it fills the maps and sets the current language.
 * getDisplayLanguage then picks the map that stringForKey searches.
 */
#include "data/LocalLoader.h"

#include "base/Log.h"
#include "data/GameUtil.h"
#include "platform/Device.h"

namespace
{
struct LanguageFile
{
    const char* path;
    int code;
};

constexpr LanguageFile kLanguageFiles[] = {
    {"lang/en", LocalLoader::kEnglish},
    {"lang/jp", LocalLoader::kJapanese},
    {"lang/kr", LocalLoader::kKorean},
    {"lang/ru", LocalLoader::kRussian},
};
} // namespace

void LocalLoader::init()
{
    m_texts.clear();
    for (const LanguageFile& file : kLanguageFiles)
    {
        const std::vector<std::string> lines = GameUtil::loadFile(file.path, false);
        if (lines.empty())
        {
            eng::log("%s: no texts", file.path);
        }
        loadLanguage(file.code, lines);
    }
    // The cast relies on the device's language numbers matching the codes in the table above.
    m_currentLanguage = static_cast<int>(eng::Device::getInstance()->getCurrentLanguage());
}

void LocalLoader::loadLanguage(int languageCode, const std::vector<std::string>& lines)
{
    std::map<std::string, std::string>& texts = m_texts[languageCode];
    texts.clear();
    for (const std::string& line : lines)
    {
        if (line.empty() || line.front() == '#')
        {
            continue;
        }
        // Only the first equals sign separates, so "a=b=c" stores "b=c" under "a".
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
        {
            continue;
        }
        // emplace keeps the first of two lines with the same key.
        texts.emplace(GameUtil::trim(line.substr(0, equals)), GameUtil::trim(line.substr(equals + 1)));
    }
}

int LocalLoader::getDisplayLanguage() const
{
    // Russian texts are kept but not shown: the layouts are made for the other three.
    if (m_currentLanguage == kKorean || m_currentLanguage == kJapanese)
    {
        return m_currentLanguage;
    }
    return kEnglish;
}

// There is no fallback to English: a key missing from the display language gives "", which
// GameUtil::localization takes as "leave the label alone".
std::string LocalLoader::stringForKey(const std::string& key) const
{
    const auto language = m_texts.find(getDisplayLanguage());
    if (language == m_texts.end())
    {
        return "";
    }
    const auto text = language->second.find(key);
    return text == language->second.end() ? std::string() : text->second;
}

size_t LocalLoader::getEntryCount(int languageCode) const
{
    const auto language = m_texts.find(languageCode);
    return language == m_texts.end() ? 0 : language->second.size();
}
