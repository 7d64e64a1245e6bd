#pragma once

// The event client on the test host: the catalogues, a save, the rank rewards below, a
// standing clock, and the services let go of afterwards.

#include "base/Clock.h"
#include "data/EventRewardLoader.h"
#include "data/GameUtil.h"
#include "net/DownloadReplay.h"
#include "net/HttpClient.h"
#include "net/NetEvent.h"
#include "net/NetPostName.h"
#include "net/UploadReplay.h"
#include "node/Scene.h"
#include "save/DBHandler.h"
#include "support/GameSetup.h"
#include "support/LocalHttpServer.h"
#include "testing/TestHost.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

struct CountingEventListener : EventResultListener
{
    void onEventResult() override { ++results; }
    int results = 0;
};

struct NameResults : PostNameResultListener
{
    void onPostNameResult(int code) override { codes.push_back(code); }
    std::vector<int> codes;
};

template <class Base = ::testing::Test> class NetEventFixtureT : public Base
{
protected:
    static constexpr int64_t kClientStart = 1'700'000'000;
    /// Rank 1 wins a car too; ranks 2 to 10 coins only.
    static constexpr const char* kRewards = R"({"reward": [
        {"rankMin": 1, "rankMax": 1, "coin": 1000, "gem": 10, "carKey": ["newcar2"]},
        {"rankMin": 2, "rankMax": 10, "coin": 300, "gem": 0}]})";

    void SetUp() override
    {
        Base::SetUp();
        eng::Clock::setFixed(kClientStart);
        ASSERT_TRUE(testsupport::loadRaceCatalogues());
        ASSERT_TRUE(openSave(host.getWritablePath() + DBHandler::kFileName));
        ASSERT_TRUE(EventRewardLoader::getInstance()->initFromStr(kRewards));
        host.runScene(eng::Scene::create());
        NetEvent::getInstance()->setListener(&listener);
        // Posts that tests make on the way go nowhere unless a test points them at a server.
        const std::string nowhere = "http://127.0.0.1:" + std::to_string(testsupport::unusedPort()) + "/";
        NetEvent::getInstance()->setBaseUrl(nowhere);
        NetPostName::getInstance()->setBaseUrl(nowhere);
        DownloadReplay::getInstance()->setBaseUrl(nowhere);
        UploadReplay::getInstance()->setBaseUrl(nowhere);
    }
    void TearDown() override
    {
        NetEvent::destroyInstance();
        NetPostName::destroyInstance();
        DownloadReplay::destroyInstance();
        UploadReplay::destroyInstance();
        eng::HttpClient::destroyInstance();
        db()->close();
        eng::Clock::useSystemTime();
        Base::TearDown();
    }

    static DBHandler* db() { return DBHandler::getInstance(); }
    static NetEvent* events() { return NetEvent::getInstance(); }
    static Event_DB timedEvent() { return db()->getEventInfo(kTimedEventKey); }
    static bool openSave(const std::string& path)
    {
        db()->close();
        return db()->initWithFile(path, "");
    }
    /// Runs frames until every request sent has its completion delivered.
    static ::testing::AssertionResult allAnswered()
    {
        if (testsupport::pumpFramesUntil(
                [] { return eng::HttpClient::getInstance()->getOutstandingCount() == 0; },
                std::chrono::milliseconds(10000)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "requests still out";
    }
    /// `json` as the server sends an answer.
    static std::string enciphered(const std::string& json)
    {
        return GameUtil::rc4Hex(GameUtil::payloadKey(), json);
    }

    eng::TestHost host;
    testsupport::ScopedSearchPaths m_searchPaths{{SB_TEST_RESOURCES}};
    CountingEventListener listener;
};
using NetEventFixture = NetEventFixtureT<>;
