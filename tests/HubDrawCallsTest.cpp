#include "core/Director.h"
#include "render/NullRenderer.h"
#include "render/Texture2D.h"
#include "scene/StartMenuLayer.h"

#include "support/HubFixture.h"

#include <sstream>
#include <string>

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
    EXPECT_LE(calls.size(), 25u) << describe(calls);
}

} // namespace
