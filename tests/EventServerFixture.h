#pragma once

// The game's services against our own game server started in the test: players on saves and
// device ids of their own, and both clocks moved together.

#include "NetEventFixture.h"
#include "ServerFixture.h"

#include "BuildSettings.h"
#include "platform/PlatformCalls.h"

class EventClientOnServer : public NetEventFixtureT<ServerFixture>
{
protected:
    struct Player
    {
        std::string deviceId;
        std::string savePath;
    };

    void SetUp() override
    {
        NetEventFixtureT<ServerFixture>::SetUp();
        const std::string base = "http://127.0.0.1:" + std::to_string(m_port) + "/";
        events()->setBaseUrl(base);
        NetPostName::getInstance()->setBaseUrl(base);
        NetPostName::getInstance()->setListener(&names);
        DownloadReplay::getInstance()->setBaseUrl(base);
        UploadReplay::getInstance()->setBaseUrl(base);
    }
    void TearDown() override
    {
        eng::PlatformCalls::getInstance()->unregisterStaticMethod(BuildSettings::kPlatformClass, "androidId",
                                                                  "()Ljava/lang/String;");
        NetEventFixtureT<ServerFixture>::TearDown();
    }

    /// The game as `player` runs it: their save, their device.
    void playAs(const Player& player)
    {
        ASSERT_TRUE(openSave(player.savePath));
        const std::string id = player.deviceId;
        eng::PlatformCalls::getInstance()->registerStaticMethod(
            BuildSettings::kPlatformClass, "androidId", "()Ljava/lang/String;",
            [id](const eng::PlatformArgs&) { return eng::PlatformValue(id); });
    }
    int registerAs(const std::string& name)
    {
        NetPostName::getInstance()->postNameRequest(name);
        EXPECT_TRUE(allAnswered());
        return names.codes.empty() ? -2 : names.codes.back();
    }
    void fetchEvent()
    {
        events()->getEventInfoRequest(kTimedEventKey, db()->getUserName());
        ASSERT_TRUE(allAnswered());
    }
    /// The event window opens: it must ask the server (the record is out of date) and wait.
    void openEventWindow()
    {
        ASSERT_TRUE(events()->openFor(&listener, kTimedEventKey));
        ASSERT_TRUE(allAnswered());
    }
    void race(const std::string& mapKey, int score)
    {
        ASSERT_TRUE(events()->recordRaceResult(kTimedEventKey, {mapKey, score, 60.5f, {"newcar4"}}));
        ASSERT_TRUE(allAnswered());
        ASSERT_TRUE(timedEvent().flag & Event_DB::kSynced) << "the server took the record";
    }
    /// Both clocks, the server's and the game's.
    void advance(int64_t seconds)
    {
        m_now += seconds;
        eng::Clock::advance(static_cast<double>(seconds));
    }

    Player alda{"device-a", (m_dir / "a.db").string()};
    Player brin{"device-b", (m_dir / "b.db").string()};
    NameResults names;
};

