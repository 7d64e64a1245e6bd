/*
 * Gives tests a live server on its own thread and the helpers that talk to it over HTTP. SetUp
 * starts it and TearDown stops it; a test may also stop and start it in between, and the data file
 * and the clock carry over. Request text is built by record, encoded by enc, sent by the form and
 * upload helpers and read back through decoded or status. Time passes when a test changes m_now,
 * so long periods need no waiting.
 */
#pragma once

// A game server of our own started in the test on a free port, over a data file in a fresh
// folder and a clock the test moves; with the request forms the game sends.

#include "GameServer.h"
#include "PayloadCodec.h"

#include "base/Log.h"
#include "replay/TurveloRepObj.h"
#include "support/RunBytes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class ServerFixture : public ::testing::Test
{
protected:
    // Given to the server and used by enc and decoded, so that both ends encode alike.
    static constexpr const char* kKey = "(velmora_quickRound)";
    static constexpr int64_t kStart = 1'700'000'000;
    static constexpr int64_t kPeriod = 1000;

    void SetUp() override
    {
        eng::setLogToStderr(false);
        startServer();
    }
    void TearDown() override
    {
        stopServer();
        eng::setLogToStderr(true);
    }

    void startServer()
    {
        server::ServerOptions options;
        options.dbPath = (m_dir / "server.db").string();
        options.payloadKey = kKey;
        options.eventPeriod = kPeriod;
        options.maxReplayBytes = 64 * 1024;
        // Read on the server's side while the test changes it from its own thread, hence the
        // atomic.
        options.clock = [this] { return m_now.load(); };
        m_server = std::make_unique<server::GameServer>(options);
        ASSERT_TRUE(m_server->open());
        // Port 0 lets the system pick a free port. Binding before the thread starts means the
        // number is known before a client needs it.
        m_port = m_server->bind("127.0.0.1", 0);
        ASSERT_GT(m_port, 0);
        m_thread = std::thread([this] { m_server->run(); });
        // The thread may not be serving yet, so this asks up to 200 times with 5 ms in between and
        // goes on at the first answer.
        for (int i = 0; i < 200 && !client().Get("/time"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    void stopServer()
    {
        if (!m_server)
            return;
        // The order matters: stop makes run return, join waits until it has, and the object may go
        // after that because run uses it until the thread ends.
        m_server->stop();
        m_thread.join();
        m_server.reset();
    }

    httplib::Client client() const
    {
        httplib::Client c("127.0.0.1", m_port);
        c.set_connection_timeout(5, 0);
        c.set_read_timeout(5, 0);
        return c;
    }

    static std::string enc(const std::string& text) { return server::rc4HexEncode(kKey, text); }

    /// The decoded JSON answer; null when the status is not 200 or the body does not decode.
    static Json::Value decoded(const httplib::Result& res)
    {
        std::string text;
        Json::Value v;
        // Members of a null value read as 0 or empty text, so a failed request shows up as a wrong
        // value in the caller's expectation.
        if (!res || res->status != 200 || !server::rc4HexDecode(kKey, res->body, text))
            return Json::Value();
        Json::Reader().parse(text, v);
        return v;
    }

    httplib::Result postForm(const std::string& path, const httplib::Params& params) const
    {
        return client().Post(path.c_str(), params);
    }
    int status(const httplib::Result& res) const { return res ? res->status : -1; }

    std::string registerName(const std::string& name) const
    {
        auto res = postForm("/checkName", {{"name", enc(name)}});
        // Puts a refusal into the same string as the answers 1 and 0, so one table column can hold
        // either.
        return res && res->status == 200 ? res->body : "status " + std::to_string(status(res));
    }

    struct Entry
    {
        std::string map;
        Json::Int64 score;
    };
    static std::string record(const std::string& name, const std::string& udid,
                              const std::vector<Entry>& entries, int totalScore = 0)
    {
        Json::Value v;
        v["name"] = name;
        v["udid"] = udid;
        v["country"] = "de";
        v["totalScore"] = totalScore;
        // Set before the loop so that a record without entries carries an empty list and not a
        // missing member.
        v["info"] = Json::Value(Json::arrayValue);
        for (const Entry& e : entries)
        {
            Json::Value item;
            item["mapKey"] = e.map;
            item["bestScore"] = e.score;
            item["playTime"] = "61.25";
            item["carKey"].append("newcar1");
            v["info"].append(item);
        }
        return Json::FastWriter().write(v);
    }

    Json::Value fetch(const std::string& event, const std::string& name) const
    {
        return decoded(postForm("/events", {{"eventName", event}, {"name", enc(name)}}));
    }
    httplib::Result postRecord(const std::string& text) const
    {
        return postForm("/events", {{"eventName", "event4"}, {"data", enc(text)}});
    }

    static std::string runBytes(const std::string& map) { return testsupport::runBytes(map); }

    httplib::Result upload(const std::string& map, const std::string& file, const std::string& data) const
    {
        httplib::MultipartFormDataItems items = {
            {"file", file, map + ".rep", "application/octet-stream"},
            {"mapName", map, "", ""},
            {"eventName", "pvp2", "", ""},
            {"data", enc(data), "", ""},
        };
        return client().Post("/pvp?type=upload", {{"Expect", ""}}, items);
    }
    httplib::Result match(const std::string& name) const
    {
        return postForm("/pvp", {{"type", "match"}, {"eventName", "pvp2"}, {"name", enc(name)}});
    }
    httplib::Result download(const std::string& name, const std::string& map) const
    {
        return client().Get(
            ("/pvp?type=download&eventName=pvp2&name=" + enc(name) + "&mapName=" + map).c_str());
    }

    // Declared first and so destroyed last, after the server object that works on files in it.
    testsupport::TempDir m_dir;
    std::atomic<int64_t> m_now{kStart};
    std::unique_ptr<server::GameServer> m_server;
    std::thread m_thread;
    int m_port = 0;
};
