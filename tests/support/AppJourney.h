#pragma once

// The whole application on a test host over the staged content, started as the game program
// starts it (the unattended driver at the wheel, a fixed seed), played by scripts of taps.

#include "DesktopPlatform.h"
#include "app/AppDelegate.h"
#include "app/ScriptStatus.h"
#include "audio/AudioEngine.h"
#include "node/Scene.h"
#include "testing/ScriptRunner.h"
#include "testing/TestHost.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport
{

class AppJourney : public ::testing::Test
{
protected:
    /// `deviceId`: the device the platform reports (a save is tied to it).
    explicit AppJourney(const char* deviceId) : m_deviceId(deviceId) {}

    void SetUp() override
    {
        eng::AudioEngine::setForceSilent(true);
        DesktopPlatform::install(m_deviceId);
        m_host.setStateDescriber(scriptStatusJson);
    }
    void TearDown() override
    {
        m_app.reset();
        DesktopPlatform::uninstall();
    }

    /// Starts the application as the game program does, with the unattended driver.
    void start()
    {
        // As a new process would, from nothing on the screen.
        m_app.reset();
        m_host.runScene(eng::Scene::create());
        LaunchOptions options;
        options.randomSeed = 1;
        options.autoDrive = true;
        m_app = std::make_unique<AppDelegate>(options);
        ASSERT_TRUE(m_app->applicationDidFinishLaunching());
    }

    /// Plays `script`, expecting it to finish; the `print` lines it wrote, parsed.
    std::vector<Json::Value> play(const std::string& script)
    {
        std::ostringstream out;
        eng::ScriptRunner runner(m_host, out);
        const eng::ScriptResult result = runner.run(script);
        EXPECT_EQ(result.status, eng::ScriptResult::Status::Finished) << result.error;
        std::vector<Json::Value> lines;
        std::istringstream text(out.str());
        for (std::string line; std::getline(text, line);)
        {
            Json::Value value;
            std::istringstream in(line);
            if (Json::parseFromStream(Json::CharReaderBuilder(), in, &value, nullptr))
            {
                lines.push_back(value);
            }
        }
        return lines;
    }

    /// The first node of class T on the running scene, or null.
    template <class T> T* screen() const
    {
        const std::vector<T*> found = m_host.findNodesOfClass<T>();
        return found.empty() ? nullptr : found.front();
    }

    const char* m_deviceId;
    eng::TestHost m_host;
    ScopedSearchPaths m_paths{{SB_TEST_RESOURCES}};
    std::unique_ptr<AppDelegate> m_app;
};

} // namespace testsupport
