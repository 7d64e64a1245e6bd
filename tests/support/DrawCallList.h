#pragma once

// The draw calls of a frame as text, for a failing draw-call budget to show what it drew.

#include "render/NullRenderer.h"
#include "render/Texture2D.h"

#include <sstream>
#include <string>
#include <vector>

namespace testsupport
{

/// One line per draw call: what it drew from and how many quads (vertices for a strip).
inline std::string describeDrawCalls(const std::vector<eng::NullRenderer::DrawCall>& calls)
{
    using DrawCall = eng::NullRenderer::DrawCall;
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

} // namespace testsupport
