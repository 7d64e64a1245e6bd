/*
 * Takes the batches a GL renderer would draw and writes them down instead. Draw calls gather in
 * one list during a frame, each with the clip in force at that moment, and the end of the frame
 * moves them to the last-frame list. Uploads, releases and resets are only counted.
 */
#include "render/NullRenderer.h"

namespace eng
{

NullRenderer::~NullRenderer()
{
    // Must happen here: once this destructor is done, a virtual call from the base no longer
    // reaches this class's `deviceRelease`.
    releaseAllDeviceTextures();
}

bool NullRenderer::readPixels(std::vector<uint8_t>& rgba, int& width, int& height)
{
    rgba.clear();
    width = 0;
    height = 0;
    return false;
}

void NullRenderer::deviceBeginFrame(const Color4F& clearColor)
{
    m_clearColor = clearColor;
    m_drawCalls.clear();
}

void NullRenderer::deviceDrawQuads(Texture2D* texture, const Vertex* vertices, size_t quadCount)
{
    // Four vertices make a quad, so 3 quads record 12 vertices but a count of 3.
    record(DrawCall::Kind::Quads, texture, vertices, quadCount * 4, quadCount);
}

void NullRenderer::deviceDrawStrip(Texture2D* texture, const Vertex* vertices, size_t vertexCount)
{
    record(DrawCall::Kind::Strip, texture, vertices, vertexCount, vertexCount);
}

void NullRenderer::deviceClip(const Rect* worldRect)
{
    // Null means no clip. The setting lasts for later draw calls until the next `deviceClip`; a
    // new frame doesn't reset it.
    m_clipped = worldRect != nullptr;
    m_clip = worldRect ? *worldRect : Rect();
}

void NullRenderer::deviceEndFrame()
{
    // Swapping hands over the finished list without copying, and the clear then drops the frame
    // before it.
    m_lastFrameDrawCalls.swap(m_drawCalls);
    m_drawCalls.clear();
}

unsigned NullRenderer::deviceUpload(Texture2D& texture, unsigned existing)
{
    (void)texture;
    ++m_uploads;
    // 0 stands for no object yet, so numbering starts at 1; a texture uploaded again keeps its
    // number.
    return existing != 0 ? existing : m_nextDeviceObject++;
}

void NullRenderer::deviceRelease(unsigned deviceObject)
{
    (void)deviceObject;
    ++m_releases;
}

void NullRenderer::deviceReset()
{
    ++m_resets;
}

void NullRenderer::record(DrawCall::Kind kind, const Texture2D* texture, const Vertex* vertices,
                          size_t vertexCount, size_t count)
{
    DrawCall& call = m_drawCalls.emplace_back();
    call.kind = kind;
    call.texture = texture;
    call.count = count;
    call.clipped = m_clipped;
    call.clip = m_clip;
    if (m_recordVertices)
    {
        call.vertices.assign(vertices, vertices + vertexCount);
    }
}

} // namespace eng
