// Localising loaded layouts, and the tint and fade helpers that walk a node tree.

#include "data/GameUtil.h"
#include "data/LocalLoader.h"
#include "node/Label.h"
#include "node/Node.h"
#include "node/Scene.h"
#include "node/Sprite.h"
#include "scene/MenuDisplay.h"
#include "scene/PlayPauseLayer.h"
#include "testing/TestHost.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

/// Japanese shown, with two translations; English has its texts as their own translations,
/// as the shipped English file does.
class LocalizationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LocalLoader* texts = LocalLoader::getInstance();
        m_savedLanguage = texts->getCurrentLanguage();
        texts->loadLanguage(LocalLoader::kJapanese, {"Play = \xE3\x83\x97\xE3\x83\xAC\xE3\x82\xA4",
                                                     "Coins = C", "COST:%d = %s%n %x COST %d %d"});
        texts->loadLanguage(LocalLoader::kEnglish,
                            {"OK = OK", "Play = Play", "PAUSED = PAUSED", "RESUME = RESUME"});
        texts->setCurrentLanguage(LocalLoader::kJapanese);
    }
    void TearDown() override
    {
        LocalLoader* texts = LocalLoader::getInstance();
        texts->loadLanguage(LocalLoader::kJapanese, {});
        texts->loadLanguage(LocalLoader::kEnglish, {});
        texts->setCurrentLanguage(m_savedLanguage);
    }

    static void useLanguage(int code) { LocalLoader::getInstance()->setCurrentLanguage(code); }

    eng::TestHost m_host;
    int m_savedLanguage = 0;
};

TEST_F(LocalizationTest, TranslatedLabelsShrinkAndTakeTheFontOthersStayAsTheyAre)
{
    eng::Node* root = eng::Node::create();
    eng::Label* play = eng::Label::create("  Play \n", "title.ttf", 30.0f); // trimmed before look-up
    eng::Label* unknown = eng::Label::create("Garage", "title.ttf", 30.0f);
    eng::Node* group = eng::Node::create();
    eng::Label* deep = eng::Label::create("Coins", "", 20.0f);
    root->addChild(play);
    root->addChild(unknown);
    root->addChild(group);
    group->addChild(deep);

    GameUtil::localization(root, "");

    EXPECT_EQ(play->getString(), "\xE3\x83\x97\xE3\x83\xAC\xE3\x82\xA4");
    EXPECT_FLOAT_EQ(play->getFontSize(), 24.0f);
    EXPECT_EQ(play->getFontName(), "");
    EXPECT_EQ(deep->getString(), "C");
    EXPECT_FLOAT_EQ(deep->getFontSize(), 16.0f);
    // No translation: text, size and font untouched.
    EXPECT_EQ(unknown->getString(), "Garage");
    EXPECT_FLOAT_EQ(unknown->getFontSize(), 30.0f);
    EXPECT_EQ(unknown->getFontName(), "title.ttf");

    // English shown: "Garage" has no English text here either, so nothing changes.
    useLanguage(LocalLoader::kEnglish);
    eng::Label* english = eng::Label::create("Garage", "", 30.0f);
    GameUtil::localization(english, "");
    EXPECT_EQ(english->getString(), "Garage");
    EXPECT_FLOAT_EQ(english->getFontSize(), 30.0f);
}

TEST_F(LocalizationTest, LocalisingTheSameLabelsAgainScalesThemOnlyOnce)
{
    struct Case
    {
        int language;
        const char* text;
        const char* shown;
        float size;
    };
    const Case cases[] = {
        {LocalLoader::kJapanese, "Play", "\xE3\x83\x97\xE3\x83\xAC\xE3\x82\xA4", 24.0f},
        // The English text is its own translation, so it is a key again after translating.
        {LocalLoader::kEnglish, "OK", "OK", 24.0f},
        {LocalLoader::kEnglish, " OK ", "OK", 24.0f},
        {LocalLoader::kJapanese, "Garage", "Garage", 30.0f}, // no translation
    };
    for (const Case& c : cases)
    {
        useLanguage(c.language);
        eng::Node* root = eng::Node::create();
        eng::Label* label = eng::Label::create(c.text, "title.ttf", 30.0f);
        root->addChild(label);
        for (int entry = 1; entry <= 3; ++entry)
        {
            GameUtil::localization(root, "");
            EXPECT_EQ(label->getString(), c.shown) << c.text << ", entry " << entry;
            EXPECT_FLOAT_EQ(label->getFontSize(), c.size) << c.text << ", entry " << entry;
        }
    }
}

TEST_F(LocalizationTest, ALabelTheScreenChangesIsTranslatedAtItsOnceScaledSize)
{
    eng::Label* label = eng::Label::create("Play", "", 30.0f);
    GameUtil::localization(label, "");
    ASSERT_FLOAT_EQ(label->getFontSize(), 24.0f);

    // Another key: its translation, at the size the first translation set.
    label->setString("Coins");
    GameUtil::localization(label, "");
    EXPECT_EQ(label->getString(), "C");
    EXPECT_FLOAT_EQ(label->getFontSize(), 24.0f);

    // A text without translation keeps the size it has; a key after it is still scaled once.
    label->setString("42");
    GameUtil::localization(label, "");
    EXPECT_EQ(label->getString(), "42");
    EXPECT_FLOAT_EQ(label->getFontSize(), 24.0f);
    label->setString("Play");
    GameUtil::localization(label, "");
    EXPECT_EQ(label->getString(), "\xE3\x83\x97\xE3\x83\xAC\xE3\x82\xA4");
    EXPECT_FLOAT_EQ(label->getFontSize(), 24.0f);

    // The language changes: the label follows its key, not the Japanese text, at the same size.
    useLanguage(LocalLoader::kEnglish);
    GameUtil::localization(label, "");
    EXPECT_EQ(label->getString(), "Play");
    EXPECT_FLOAT_EQ(label->getFontSize(), 24.0f);

    // A size the screen sets itself is the one translations scale from.
    label->setFontSize(40.0f);
    useLanguage(LocalLoader::kJapanese);
    GameUtil::localization(label, "");
    EXPECT_FLOAT_EQ(label->getFontSize(), 32.0f);
    GameUtil::localization(label, "");
    EXPECT_FLOAT_EQ(label->getFontSize(), 32.0f);
}

TEST_F(LocalizationTest, AWindowThatEntersAgainKeepsItsTextSizes)
{
    testsupport::ScopedSearchPaths searchPaths{{SB_TEST_RESOURCES}};
    useLanguage(LocalLoader::kEnglish);
    m_host.runScene(eng::Scene::create());
    m_host.runFrames(1);
    eng::RefPtr<PlayPauseLayer> window(PlayPauseLayer::node(nullptr));
    ASSERT_NE(window, nullptr);

    const auto label = [&](const std::string& text) -> eng::Label*
    {
        for (eng::Label* each : m_host.findNodesOfClass<eng::Label>())
            if (each->getString() == text)
                return each;
        return nullptr;
    };
    for (int entry = 1; entry <= 3; ++entry)
    {
        m_host.getRunningScene()->addChild(window.get());
        m_host.runFrames(1);
        eng::Label* title = label("PAUSED");
        eng::Label* resume = label("RESUME");
        ASSERT_TRUE(title && resume) << "entry " << entry;
        EXPECT_FLOAT_EQ(title->getFontSize(), 32.0f) << "entry " << entry;
        EXPECT_FLOAT_EQ(resume->getFontSize(), 24.0f) << "entry " << entry;
        window->removeFromParent();
        m_host.runFrames(1);
    }
}

TEST_F(LocalizationTest, AFormattedTextFillsItsNumbersInTurnAndTakesNoOtherDirective)
{
    struct Case
    {
        const char* key;
        std::initializer_list<int> values;
        const char* shown;
    };
    const Case cases[] = {
        {"%d/%d", {3, 15}, "3/15"},
        {"%dm", {-7}, "-7m"},
        {"%d/%d", {3}, "3/%d"},
        // A translation's printf directives stay text, and a "%d" past the values stays too.
        {"COST:%d", {250}, "%s%n %x COST 250 %d"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(MenuDisplay::localizedFormat(c.key, c.values), c.shown) << c.key;
    }
}

TEST_F(LocalizationTest, ColourAndOpacityReachEveryDescendant)
{
    eng::Node* root = eng::Node::create();
    eng::Sprite* child = eng::Sprite::create();
    eng::Node* grandChild = eng::Node::create();
    root->addChild(child);
    child->addChild(grandChild);

    GameUtil::setColor(root, eng::Color3B::black());
    GameUtil::setOpacity(root, 150);
    for (eng::Node* node : std::vector<eng::Node*>{root, child, grandChild})
    {
        EXPECT_EQ(node->getColor(), eng::Color3B::black());
        EXPECT_EQ(node->getOpacity(), 150);
    }
    GameUtil::setColor(root, eng::Color3B::white()); // the unlocked look comes back
    EXPECT_EQ(grandChild->getColor(), eng::Color3B::white());
}
