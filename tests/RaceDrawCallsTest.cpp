// A drawn race frame's draw calls: the race's pictures come from sheets and batch, so a
// frame a few seconds into a race stays within its budget. A picture added where it breaks a
// batch shows here with the frame's calls listed. On the GL renderer the sky paints every
// pixel of the frame, so the frame clears nothing.

#include "core/Director.h"
#include "race/AutoDriver.h"
#include "race/RaceGameNode.h"
#include "render/GLES2Renderer.h"
#include "render/NullRenderer.h"

#include "support/DrawCallList.h"
#include "support/GameSetup.h"

#include "SdlWindow.h"
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using DrawCall = eng::NullRenderer::DrawCall;

class RaceDrawCallsTest : public testsupport::RaceFixture<>
{
protected:
    /// The guide, the countdown and a few seconds of driving, past coins and a can.
    void driveAWhile()
    {
        RaceGameNode* race = testsupport::startRace(m_host, "challenge1", {m_carId});
        ASSERT_NE(race, nullptr);
        race->setAutoDriver(std::make_unique<AutoDriver>());
        m_host.runFrames(8 * 60);
        ASSERT_EQ(race->getRaceState(), RaceGameNode::kRunning);
    }
};

TEST_F(RaceDrawCallsTest, ARaceFrameFitsItsDrawCallBudget)
{
    ASSERT_NO_FATAL_FAILURE(driveAWhile());
    auto* renderer = dynamic_cast<eng::NullRenderer*>(eng::Director::getInstance()->getRenderer());
    ASSERT_NE(renderer, nullptr);
    const std::vector<DrawCall>& calls = renderer->getLastFrameDrawCalls();
    EXPECT_LE(calls.size(), 12u) << testsupport::describeDrawCalls(calls);
}

/// The same race drawn by the GL renderer on an offscreen context.
class GLRaceFrameTest : public RaceDrawCallsTest
{
protected:
    void SetUp() override
    {
        if (!m_window.open(1136, 640, true))
        {
            GTEST_SKIP() << "no offscreen GLES 2 context";
        }
        auto renderer = eng::GLES2Renderer::create();
        ASSERT_NE(renderer, nullptr);
        m_renderer = renderer.get();
        // Frames up to the one looked at are visited but not rasterised, as a headless run does.
        m_renderer->setRasterising(false);
        eng::Director::getInstance()->setRenderer(std::move(renderer));
        RaceDrawCallsTest::SetUp();
    }
    void TearDown() override
    {
        if (m_renderer)
        {
            RaceDrawCallsTest::TearDown();
            // While the context is still there to free its textures.
            eng::Director::getInstance()->setRenderer(std::make_unique<eng::NullRenderer>());
        }
    }

    SdlWindow m_window;
    eng::GLES2Renderer* m_renderer = nullptr;
};

TEST_F(GLRaceFrameTest, TheSkyLeavesNothingToClearAndDrawsWithoutBlending)
{
    ASSERT_NO_FATAL_FAILURE(driveAWhile());
    // The first drawn frame: every picture's pixels go up in it, and still count as opaque.
    m_renderer->setRasterising(true);
    m_host.runFrames(1);
    EXPECT_EQ(m_renderer->getLastFrameClears(), 0);
    EXPECT_GE(m_renderer->getLastFrameOpaqueDraws(), 1u);
}

} // namespace
