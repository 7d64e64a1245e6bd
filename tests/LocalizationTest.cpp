// Localising loaded layouts, and the tint and fade helpers that walk a node tree.

#include "data/GameUtil.h"
#include "data/LocalLoader.h"
#include "node/Label.h"
#include "node/Node.h"
#include "node/Sprite.h"
#include "testing/TestHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

/// Japanese shown, with two translations.
class LocalizationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LocalLoader* texts = LocalLoader::getInstance();
        m_savedLanguage = texts->getCurrentLanguage();
        texts->loadLanguage(LocalLoader::kJapanese, {"Play = \xE3\x83\x97\xE3\x83\xAC\xE3\x82\xA4", "Coins = C"});
        texts->setCurrentLanguage(LocalLoader::kJapanese);
    }
    void TearDown() override
    {
        LocalLoader* texts = LocalLoader::getInstance();
        texts->loadLanguage(LocalLoader::kJapanese, {});
        texts->setCurrentLanguage(m_savedLanguage);
    }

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

    // English shown: "Play" has no English text here, so nothing changes.
    LocalLoader::getInstance()->setCurrentLanguage(LocalLoader::kEnglish);
    eng::Label* english = eng::Label::create("Play", "", 30.0f);
    GameUtil::localization(english, "");
    EXPECT_EQ(english->getString(), "Play");
    EXPECT_FLOAT_EQ(english->getFontSize(), 30.0f);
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
