// A drawn race frame's draw calls: the race's pictures come from sheets and batch, so a
// frame a few seconds into a race stays within its budget. A picture added where it breaks a
// batch shows here with the frame's calls listed.

#include "core/Director.h"
#include "race/AutoDriver.h"
#include "race/RaceGameNode.h"
#include "render/NullRenderer.h"
#include "render/Texture2D.h"

#include "support/GameSetup.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using DrawCall = eng::NullRenderer::DrawCall;

/// One line per draw call: what it drew from and how many quads, for a failure to show.
std::string describe(const std::vector<DrawCall>& calls)
{
    std::ostringstream out;
    for (const DrawCall& call : calls)
    {
        const eng::Texture2D* texture = call.texture;
        out << (call.kind == DrawCall::Kind::Strip ? "strip " : "quads ");
        if (!texture)
        {
            out << "(flat)";
        }
        else if (texture->getPath().empty())
        {
            out << "(unnamed " << texture->getPixelsWide() << "x" << texture->getPixelsHigh() << ")";
        }
        else
        {
            out << texture->getPath();
        }
        out << " x" << call.count << (call.clipped ? " clipped" : "") << "\n";
    }
    return out.str();
}

class RaceDrawCallsTest : public testsupport::RaceFixture<>
{
};

TEST_F(RaceDrawCallsTest, ARaceFrameFitsItsDrawCallBudget)
{
    RaceGameNode* race = testsupport::startRace(m_host, "challenge1", {m_carId});
    ASSERT_NE(race, nullptr);
    race->setAutoDriver(std::make_unique<AutoDriver>());
    // The guide, the countdown and a few seconds of driving, past coins and a can.
    m_host.runFrames(8 * 60);
    ASSERT_EQ(race->getRaceState(), RaceGameNode::kRunning);
    auto* renderer = dynamic_cast<eng::NullRenderer*>(eng::Director::getInstance()->getRenderer());
    ASSERT_NE(renderer, nullptr);
    const std::vector<DrawCall>& calls = renderer->getLastFrameDrawCalls();
    EXPECT_LE(calls.size(), 12u) << describe(calls);
}

} // namespace
