/*
 * Checks how a language's text lines become a key-to-text table and which table answers a lookup.
 * The fixture writes small language files under a temporary folder and pins the device locale. It
 * then calls init on the one shared LocalLoader, so each init or loadLanguage acts on what an
 * earlier one left. A test picks the locale before init, or chooses a language by hand, and then
 * reads texts back by key. A key without a text yields an empty string, so entry counts and the
 * log help to tell the cases apart.
 */
#include "data/LocalLoader.h"

#include "platform/Device.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

/// The four language files in a temporary folder, the device language pinned per test.
class TextTableTest : public testsupport::TempSearchPathTest
{
protected:
    // The device is one shared instance, so a locale left pinned here would decide the language of
    // whichever test runs next.
    void TearDown() override { eng::Device::getInstance()->setLanguageOverride(""); }

    void writeLanguage(const std::string& file, const std::string& text)
    {
        testsupport::writeFile(m_dir / "lang" / file, text);
    }

    void writeAllLanguages()
    {
        writeLanguage("en", "Play = Play\nyou have %d gems. = you have %d gems.\nBack = Back\n");
        writeLanguage("jp", "Play = プレイ\nyou have %d gems. = 宝石 %d 個\n");
        writeLanguage("kr", "Play = 플레이\nBack = 뒤로\n");
        writeLanguage("ru", "Play = Играть\nBack = Назад\n");
    }

    /// Loads the files on a device set to `locale`.
    LocalLoader* loadOnDevice(const char* locale)
    {
        EXPECT_TRUE(eng::Device::getInstance()->setLanguageOverride(locale));
        LocalLoader* loader = LocalLoader::getInstance();
        loader->init();
        return loader;
    }
};

} // namespace

TEST_F(TextTableTest, EntriesAreTrimmedSplitAtTheFirstEqualsAndCommentsIgnored)
{
    LocalLoader* loader = LocalLoader::getInstance();
    loader->setCurrentLanguage(LocalLoader::kEnglish);
    // The lines are handed over directly, so no file or device language is involved. "a=b=c" shows
    // that just the first equals sign separates, and "first\r" that a Windows line end is trimmed.
    loader->loadLanguage(LocalLoader::kEnglish, {
                                                    "  Level Up  =  Nivel  ",
                                                    "a=b=c",
                                                    "# note = x",
                                                    "no equals sign here",
                                                    "",
                                                    "Play = first\r",
                                                    "Play = second",
                                                    "Empty =",
                                                });
    const std::pair<const char*, const char*> cases[] = {
        {"Level Up", "Nivel"}, {"a", "b=c"}, {"Play", "first"}, {"Empty", ""},
        {"# note", ""},        {"no equals sign here", ""},      {"level up", ""},
    };
    for (const auto& [key, value] : cases)
    {
        EXPECT_EQ(loader->stringForKey(key), value) << key;
    }
    // The four are Level Up, a, Play and Empty. The second Play adds nothing, and the count is
    // what proves that Empty is stored, since its lookup looks the same as a missing key.
    EXPECT_EQ(loader->getEntryCount(LocalLoader::kEnglish), 4u);
}

TEST_F(TextTableTest, DeviceLanguageChoosesTheTextsAndOthersShowEnglish)
{
    writeAllLanguages();
    struct Case
    {
        const char* locale;
        const char* play;
        const char* back; ///< "" where the file of the language shown lacks it
    };
    const Case cases[] = {
        {"en_US.UTF-8", "Play", "Back"},
        {"ja_JP.UTF-8", "プレイ", ""},   // missing in Japanese: not looked up in English
        {"ko_KR.UTF-8", "플레이", "뒤로"},
        {"ru_RU.UTF-8", "Play", "Back"}, // Russian is kept but English is shown
        {"fr_FR", "Play", "Back"},        // no file at all
    };
    for (const Case& c : cases)
    {
        // Every pass reloads the same loader. "Back" found for en_US must be gone for ja_JP, so
        // leftovers of the previous language would show here.
        LocalLoader* loader = loadOnDevice(c.locale);
        EXPECT_EQ(loader->stringForKey("Play"), c.play) << c.locale;
        EXPECT_EQ(loader->stringForKey("Back"), c.back) << c.locale;
        EXPECT_EQ(loader->stringForKey("not a key"), "") << c.locale;
    }
    LocalLoader* loader = loadOnDevice("ru");
    EXPECT_EQ(loader->getCurrentLanguage(), LocalLoader::kRussian);
    EXPECT_EQ(loader->getEntryCount(LocalLoader::kRussian), 2u);
}

TEST_F(TextTableTest, FormatStringsAreKeysToo)
{
    writeAllLanguages();
    LocalLoader* loader = loadOnDevice("ja");
    EXPECT_EQ(loader->stringForKey("you have %d gems."), "宝石 %d 個");
}

TEST_F(TextTableTest, MissingFilesGiveEmptyTextsAndALogLine)
{
    writeLanguage("en", "Play = Play\n");
    LocalLoader* loader = loadOnDevice("ko");
    EXPECT_EQ(loader->stringForKey("Play"), "");
    EXPECT_TRUE(m_log.saw("lang/kr"));

    // Switching needs no second init: the English file was loaded as well while the device was set
    // to Korean.
    loader->setCurrentLanguage(LocalLoader::kEnglish);
    EXPECT_EQ(loader->stringForKey("Play"), "Play");
}
