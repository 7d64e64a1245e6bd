#pragma once

#include "base/Color.h"
#include "base/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace eng
{

class Texture2D;

/// One corner of a drawn shape: world position, texture coordinate, colour (premultiplied
/// by nothing; the renderer blends with the usual source-alpha rule).
struct Vertex
{
    float x = 0.0f, y = 0.0f;
    float u = 0.0f, v = 0.0f;
    Color4B color;
};

/// What a renderer drew in the current frame; the null renderer counts the same way.
/// Quads and strips that lie wholly outside what can show are left out before batching and
/// counted apart from those drawn.
struct RenderStats
{
    size_t drawCalls = 0;
    size_t quads = 0;
    size_t stripVertices = 0;
    size_t culledQuads = 0;
    size_t culledStripVertices = 0;
    size_t frames = 0;
};

/// Draws the scene. Nodes hand it world-space geometry; it leaves out what lies wholly
/// outside the view and the clip, batches quads that share a texture and flushes when the
/// texture, the clip or the kind of geometry changes.
/// `texture` may be null for flat-coloured geometry.
class Renderer
{
public:
    virtual ~Renderer() = default;

    /// The world (design) rectangle that is mapped onto `viewport` (pixels, origin bottom
    /// left); `framebuffer` is the size of the whole drawable in pixels.
    virtual void setProjection(const Rect& world, const Rect& viewport, const Size& framebuffer) = 0;
    virtual void beginFrame(const Color4F& clearColor) = 0;
    /// Four vertices per quad: bottom left, bottom right, top left, top right.
    virtual void drawQuads(Texture2D* texture, const Vertex* vertices, size_t quadCount) = 0;
    virtual void drawTriangleStrip(Texture2D* texture, const Vertex* vertices, size_t vertexCount) = 0;
    /// Clips drawing to a world rectangle, intersected with the current clip.
    virtual void pushClip(const Rect& worldRect) = 0;
    virtual void popClip() = 0;
    virtual void endFrame() = 0;
    /// The part of the world that can show now: the projected rectangle within the clip in
    /// force. False when the renderer does not know it (nothing may then be left out).
    virtual bool getVisibleWorldRect(Rect& /*view*/) const { return false; }

    /// The last finished frame as RGBA rows from the top; false when the renderer has none.
    virtual bool readPixels(std::vector<uint8_t>& rgba, int& width, int& height) = 0;

    /// Makes or refreshes the device copy of a texture from its pixels.
    virtual void uploadTexture(Texture2D& texture) = 0;
    /// Uploads the texture ahead of its first draw when it has no current device copy and
    /// its pixels are ready (never waiting for a decode); true when it has a current copy
    /// afterwards. A renderer without device copies has nothing to do ahead.
    virtual bool uploadIfReady(Texture2D& /*texture*/) { return false; }
    virtual void releaseTexture(Texture2D& texture) = 0;
    /// After the graphics context was lost: rebuild shaders and forget device objects, so
    /// textures upload again on their next use.
    virtual void reset() = 0;

    const RenderStats& getStats() const { return m_stats; }
    const RenderStats& getLastFrameStats() const { return m_lastFrame; }

protected:
    RenderStats m_stats;     // current frame
    RenderStats m_lastFrame; // finished frame
};

} // namespace eng
