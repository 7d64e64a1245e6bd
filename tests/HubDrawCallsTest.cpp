#include "core/Director.h"
#include "render/NullRenderer.h"
#include "scene/StartMenuLayer.h"

#include "support/DrawCallList.h"
#include "support/HubFixture.h"

#include <string>

namespace
{

using DrawCall = eng::NullRenderer::DrawCall;

class HubDrawCallsTest : public testsupport::HubFixture
{
};

// The hub's pictures come from sheets and its labels from one glyph atlas; a picture or label
// added where it breaks a batch shows here with the frame's calls listed.
TEST_F(HubDrawCallsTest, TheHubFrameFitsItsDrawCallBudget)
{
    host.runScene(StartMenuLayer::scene(false, 0, "", false));
    host.runFrames(3);
    ASSERT_FALSE(host.findNodesOfClass<StartMenuLayer>().empty());
    auto* renderer = dynamic_cast<eng::NullRenderer*>(eng::Director::getInstance()->getRenderer());
    ASSERT_NE(renderer, nullptr);
    const std::vector<DrawCall>& calls = renderer->getLastFrameDrawCalls();
    EXPECT_LE(calls.size(), 25u) << testsupport::describeDrawCalls(calls);
}

} // namespace
