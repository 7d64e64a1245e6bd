#pragma once

#include "base/Service.h"

#include <map>
#include <string>
#include <vector>

/// The display texts in English, Japanese, Korean and Russian, looked up by key. Keys are the
/// English texts themselves ("you have %d gems."). Files "lang/en", "lang/jp", "lang/kr",
/// "lang/ru" (plain), one "key = value" entry a line; "#" lines are comments.
class LocalLoader : public eng::Service<LocalLoader>
{
public:
    /// The engine's language codes of the four files.
    static constexpr int kEnglish = 0;
    static constexpr int kRussian = 6;
    static constexpr int kKorean = 7;
    static constexpr int kJapanese = 8;

    /// Reads the four files, then takes the current language from the device.
    void init();
    /// Replaces the texts of one language by the entries of `lines` (first of a key wins).
    void loadLanguage(int languageCode, const std::vector<std::string>& lines);

    /// The text of `key` in the language shown, or "" when it has none. Only Korean and
    /// Japanese are shown as such; every other language shows English. A text missing from
    /// the language shown is not looked up in English.
    std::string stringForKey(const std::string& key) const;

    /// The language shown for the current code: Korean, Japanese or English.
    int getDisplayLanguage() const;
    int getCurrentLanguage() const { return m_currentLanguage; }
    /// Sets the current language code (the engine's codes).
    void setCurrentLanguage(int languageCode) { m_currentLanguage = languageCode; }

    /// Number of texts of a language (0 when it has no file).
    size_t getEntryCount(int languageCode) const;

private:
    friend class eng::Service<LocalLoader>;
    LocalLoader() = default;

    std::map<int, std::map<std::string, std::string>> m_texts;
    int m_currentLanguage = kEnglish;
};
