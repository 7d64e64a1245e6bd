// The message box played by a script of taps on the whole application, over a scripted social
// network: two asks from one friend and a gift wait; the box opens the message window, whose
// confirm takes the gift and answers the ask.

#include "save/DBHandler.h"

#include "support/AppJourney.h"
#include "support/ScriptedSocialPlugin.h"

#include <gtest/gtest.h>

namespace
{

class SocialJourneyTest : public testsupport::AppJourney
{
protected:
    SocialJourneyTest() : AppJourney("social-journey-device") {}
    void SetUp() override
    {
        AppJourney::SetUp();
        social = testsupport::ScriptedSocialPlugin::install();
        social->loggedIn = true;
        social->receive("1", SocialKind::kAskEnergy, "Alda");
        social->receive("2", SocialKind::kAskEnergy, "Alda");
        social->receive("3", SocialKind::kSendEnergy, "Brin");
    }
    void TearDown() override
    {
        AppJourney::TearDown();
        SocialService::destroyInstance();
    }

    testsupport::ScriptedSocialPlugin* social = nullptr;
};

TEST_F(SocialJourneyTest, TheMessageBoxTakesTheGiftAndAnswersTheAsk)
{
    start();
    ASSERT_EQ(play("tap onCarBtnClicked 1\ntap onConfirmBtnClicked\nexpect StartMenuLayer\n").size(), 0u);
    DBHandler* db = DBHandler::getInstance();
    db->queryEnergy().energy = 4;
    ASSERT_TRUE(db->updateEnergy(db->queryEnergy()));

    const std::vector<Json::Value> seen = play(R"(expect m_pIncomingBox
tap boxButton
expect FBMessagePopWindow
expect FBMessageBar 2
print
tap acceptButton
wait 0.5
print
)");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0]["windows"][0].asString(), "FBMessagePopWindow");
    EXPECT_EQ(seen[0]["energy"].asInt(), 4);
    EXPECT_EQ(seen[1]["windows"].size(), 0u) << "the answer went out: the window is gone";
    EXPECT_EQ(seen[1]["energy"].asInt(), 5);
    EXPECT_TRUE(social->inbox.empty()) << "the later ask at once, the rest on confirm";
    ASSERT_EQ(social->sent.size(), 1u);
    EXPECT_EQ(social->sent[0].ids, std::vector<std::string>{"id-Alda"});
}

} // namespace
