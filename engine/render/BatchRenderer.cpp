/*
 * Drops quads that cannot show, gathers the rest into batches by texture and hands them to a
 * device through virtual hooks. drawQuads culls, brings the texture up to date and adds the quads
 * to a waiting batch; flush then draws the batches in order. A new projection, a clip change or a
 * visible strip flushes first, so waiting quads are drawn under the state they were given in.
 * Projection and clip decide both the device's clipping and the cull bounds, so applyClip updates
 * the two together. Handles from one shared counter link textures to device objects.
 */
#include "render/BatchRenderer.h"

#include "base/Log.h"
#include "render/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace eng
{

// Starts at 1 because 0 marks a texture without a handle, as releaseTexture leaves it.
unsigned BatchRenderer::s_nNextHandle = 1;

BatchRenderer::~BatchRenderer() = default;

void BatchRenderer::setProjection(const Rect& world, const Rect& viewport, const Size& framebuffer)
{
    flush();
    m_world = world;
    m_viewport = viewport;
    m_framebuffer = framebuffer;
    deviceProjection();
    // The scissor follows the projection, clipped or not.
    applyClip();
}

void BatchRenderer::beginFrame(const Color4F& clearColor)
{
    if (m_inFrame)
    {
        log("Renderer: beginFrame without endFrame; finishing the open frame");
        endFrame();
    }
    m_inFrame = true;
    // The counters are cleared one by one because m_stats.frames runs on from frame to frame.
    m_stats.drawCalls = 0;
    m_stats.quads = 0;
    m_stats.stripVertices = 0;
    m_stats.culledQuads = 0;
    m_stats.culledStripVertices = 0;
    // Quads gathered since the last endFrame are discarded, not drawn into the new frame.
    dropPending();
    deviceBeginFrame(clearColor);
    applyClip();
}

void BatchRenderer::drawQuads(Texture2D* texture, const Vertex* vertices, size_t quadCount)
{
    if (quadCount == 0 || !vertices || clipIsEmpty())
    {
        return;
    }
    // This may point vertices at m_visible and lower quadCount. The next cull overwrites that
    // buffer, so the quads are copied into a batch before this call returns.
    cullQuads(vertices, quadCount);
    if (quadCount == 0)
    {
        return;
    }
    // New pixels for a texture must not reach the quads gathered before them.
    if (needsUpload(texture) && isPending(texture))
    {
        flush();
    }
    prepareTexture(texture);
    m_stats.quads += quadCount;
    if (quadCount <= kMaxQuadsPerBatch)
    {
        const Bounds bounds = Bounds::of(vertices, quadCount * 4);
        // batchFor answers m_pendingCount when no waiting batch will do, and the next statement
        // then starts a new one.
        const size_t index = batchFor(texture, bounds, quadCount);
        addToBatch(index < m_pendingCount ? m_pending[index] : newBatch(texture), vertices, quadCount,
                   bounds);
        return;
    }
    // More than one draw call can take: in order, at the end.
    while (quadCount > 0)
    {
        // For example, 40000 quads are split into 16384, 16384 and 7232.
        const size_t taken = std::min(kMaxQuadsPerBatch, quadCount);
        addToBatch(newBatch(texture), vertices, taken, Bounds::of(vertices, taken * 4));
        vertices += taken * 4;
        quadCount -= taken;
    }
}

void BatchRenderer::drawTriangleStrip(Texture2D* texture, const Vertex* vertices, size_t vertexCount)
{
    if (vertexCount < 3 || !vertices || clipIsEmpty())
    {
        return;
    }
    // A strip is dropped whole or not at all. The test comes before the flush, so a hidden strip
    // breaks no batch.
    if (m_canCull && !m_cullBounds.overlaps(Bounds::of(vertices, vertexCount)))
    {
        m_stats.culledStripVertices += vertexCount;
        return;
    }
    // Everything gathered earlier must lie beneath the strip, and must be drawn before
    // prepareTexture can replace its pixels.
    flush();
    prepareTexture(texture);
    deviceDrawStrip(texture, vertices, vertexCount);
    ++m_stats.drawCalls;
    m_stats.stripVertices += vertexCount;
}

void BatchRenderer::flush()
{
    for (size_t i = 0; i < m_pendingCount; ++i)
    {
        PendingBatch& batch = m_pending[i];
        deviceDrawQuads(batch.texture, batch.vertices.data(), batch.vertices.size() / 4);
        ++m_stats.drawCalls;
    }
    dropPending();
}

size_t BatchRenderer::batchFor(const Texture2D* texture, const Bounds& bounds, size_t quadCount) const
{
    if (m_pendingCount == 0)
    {
        return m_pendingCount;
    }
    const auto fits = [&](const PendingBatch& batch)
    { return batch.vertices.size() / 4 + quadCount <= kMaxQuadsPerBatch; };
    const PendingBatch& last = m_pending[m_pendingCount - 1];
    if (last.texture == texture)
    {
        // When the last batch is too full, a new one follows it; older batches are not tried.
        return fits(last) ? m_pendingCount - 1 : m_pendingCount;
    }
    // Walk back over the batches the quads would be drawn before; each must stay clear of them.
    size_t budget = kMaxBoundsCompared;
    // With 40 waiting batches oldest is 8: i runs from 39 down to 9, so batches 38 to 8 can be
    // joined. Batch i is checked before batch i - 1 is offered, because joining i - 1 draws the
    // quads ahead of batch i.
    const size_t oldest = m_pendingCount > kMaxLookBack ? m_pendingCount - kMaxLookBack : 0;
    for (size_t i = m_pendingCount - 1; i > oldest; --i)
    {
        if (!batchIsClearOf(i, bounds, budget))
        {
            return m_pendingCount;
        }
        if (m_pending[i - 1].texture == texture && fits(m_pending[i - 1]))
        {
            return i - 1;
        }
    }
    return m_pendingCount;
}

bool BatchRenderer::batchIsClearOf(size_t index, const Bounds& bounds, size_t& budget) const
{
    const PendingBatch& batch = m_pending[index];
    if (budget == 0)
    {
        return false;
    }
    // The outer box costs one comparison, and the groups are paid for only when that box overlaps.
    // From a budget of 256, a batch of 10 groups leaves 245. Running out answers false, which
    // costs a draw call but never the right order.
    --budget;
    if (!batch.bounds.overlaps(bounds))
    {
        return true;
    }
    if (batch.groups.size() > budget)
    {
        return false;
    }
    budget -= batch.groups.size();
    return std::none_of(batch.groups.begin(), batch.groups.end(),
                        [&](const Bounds& group) { return group.overlaps(bounds); });
}

BatchRenderer::PendingBatch& BatchRenderer::newBatch(Texture2D* texture)
{
    // A slot left over from earlier batches is reused when there is one, and clear keeps the
    // capacity of its vectors. Growing can move the batches, so a reference from an earlier call
    // must not be kept.
    if (m_pendingCount == m_pending.size())
    {
        m_pending.emplace_back();
    }
    PendingBatch& batch = m_pending[m_pendingCount++];
    batch.texture = texture;
    batch.vertices.clear();
    batch.groups.clear();
    return batch;
}

void BatchRenderer::addToBatch(PendingBatch& batch, const Vertex* vertices, size_t quadCount,
                               const Bounds& bounds)
{
    if (batch.groups.empty())
    {
        // A reused slot still holds the bounds of its former quads, so the first group replaces
        // them instead of widening them.
        batch.bounds = bounds;
    }
    else
    {
        batch.bounds.add(bounds);
    }
    // The separate boxes let batchIsClearOf find gaps that the joint box hides.
    batch.groups.push_back(bounds);
    batch.vertices.insert(batch.vertices.end(), vertices, vertices + quadCount * 4);
}

void BatchRenderer::cullQuads(const Vertex*& vertices, size_t& quadCount)
{
    if (!m_canCull)
    {
        return;
    }
    const auto shows = [&](size_t q) { return m_cullBounds.overlaps(Bounds::of(vertices + q * 4, 4)); };
    // Most calls lose nothing: copy only from the first quad that goes.
    size_t q = 0;
    while (q < quadCount && shows(q))
    {
        ++q;
    }
    if (q == quadCount)
    {
        return;
    }
    // The first q quads passed and quad q failed, so the copy starts with those and the loop
    // resumes after q. The caller's array is not changed.
    m_visible.assign(vertices, vertices + q * 4);
    for (++q; q < quadCount; ++q)
    {
        if (shows(q))
        {
            m_visible.insert(m_visible.end(), vertices + q * 4, vertices + q * 4 + 4);
        }
    }
    const size_t kept = m_visible.size() / 4;
    m_stats.culledQuads += quadCount - kept;
    vertices = m_visible.data();
    quadCount = kept;
}

void BatchRenderer::setCulling(bool culling)
{
    m_culling = culling;
    updateCullBounds();
}

void BatchRenderer::updateCullBounds()
{
    Rect view;
    // The viewport test guards the divisions below. Without a usable projection or viewport
    // nothing is culled.
    m_canCull = m_culling && getVisibleWorldRect(view) && m_viewport.size.width > 0.0f &&
                m_viewport.size.height > 0.0f;
    if (!m_canCull)
    {
        return;
    }
    // The scissor rounds to whole pixels: a pixel of margin keeps rounding from dropping
    // anything that could touch one.
    const float marginX = m_world.size.width / m_viewport.size.width;
    // World units per pixel: a world 400 high in a viewport of 800 pixels gives a margin of 0.5.
    const float marginY = m_world.size.height / m_viewport.size.height;
    m_cullBounds = {view.getMinX() - marginX, view.getMinY() - marginY, view.getMaxX() + marginX,
                    view.getMaxY() + marginY};
}

bool BatchRenderer::isPending(const Texture2D* texture) const
{
    for (size_t i = 0; i < m_pendingCount; ++i)
    {
        if (m_pending[i].texture == texture)
        {
            return true;
        }
    }
    return false;
}

void BatchRenderer::dropPending()
{
    // Only the count drops. Old vertices and texture pointers stay in the slots until newBatch
    // reuses them, so nothing may read past the count.
    m_pendingCount = 0;
}

BatchRenderer::Bounds BatchRenderer::Bounds::of(const Vertex* vertices, size_t count)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The box starts inside out, so the first vertex sets all four sides.
    Bounds b{inf, inf, -inf, -inf};
    for (size_t i = 0; i < count; ++i)
    {
        const Vertex& v = vertices[i];
        // Comparisons with a coordinate that is not a number prove nothing: such quads move nowhere.
        if (!std::isfinite(v.x) || !std::isfinite(v.y))
        {
            return everything();
        }
        b.minX = std::min(b.minX, v.x);
        b.maxX = std::max(b.maxX, v.x);
        b.minY = std::min(b.minY, v.y);
        b.maxY = std::max(b.maxY, v.y);
    }
    return b;
}

BatchRenderer::Bounds BatchRenderer::Bounds::everything()
{
    const float inf = std::numeric_limits<float>::infinity();
    return {-inf, -inf, inf, inf};
}

void BatchRenderer::Bounds::add(const Bounds& other)
{
    minX = std::min(minX, other.minX);
    minY = std::min(minY, other.minY);
    maxX = std::max(maxX, other.maxX);
    maxY = std::max(maxY, other.maxY);
}

void BatchRenderer::pushClip(const Rect& worldRect)
{
    flush();
    // Cutting each clip to the one below means the top entry alone describes the whole stack.
    m_clips.push_back(m_clips.empty() ? worldRect : m_clips.back().intersection(worldRect));
    applyClip();
}

void BatchRenderer::popClip()
{
    if (m_clips.empty())
    {
        log("Renderer: popClip without pushClip");
        return;
    }
    flush();
    m_clips.pop_back();
    applyClip();
}

bool BatchRenderer::getCurrentClip(Rect& worldRect) const
{
    if (m_clips.empty())
    {
        return false;
    }
    worldRect = m_clips.back();
    return true;
}

bool BatchRenderer::getVisibleWorldRect(Rect& view) const
{
    if (m_world.size.width <= 0.0f || m_world.size.height <= 0.0f)
    {
        return false; // no projection yet
    }
    view = m_world;
    Rect clip;
    if (getCurrentClip(clip))
    {
        view = view.intersection(clip);
    }
    return true;
}

void BatchRenderer::endFrame()
{
    // The last quads still need their clip, so they are drawn before leftover clips are cleared.
    flush();
    if (!m_clips.empty())
    {
        log("Renderer: %zu clip(s) still pushed at the end of the frame", m_clips.size());
        m_clips.clear();
        applyClip();
    }
    deviceEndFrame();
    m_inFrame = false;
    ++m_stats.frames;
    // Copied after the flush and the frame count, so m_lastFrame keeps the finished numbers while
    // beginFrame clears m_stats.
    m_lastFrame = m_stats;
}

void BatchRenderer::uploadTexture(Texture2D& texture)
{
    auto found = m_deviceTextures.find(texture.getDeviceHandle());
    if (found == m_deviceTextures.end())
    {
        // A texture gets a new id when its handle is 0, outdated or another renderer's. A known
        // handle is kept, and its device object is passed on to be refreshed.
        const unsigned handle = s_nNextHandle++;
        found = m_deviceTextures.emplace(handle, 0u).first;
        texture.setDeviceHandle(handle);
    }
    // A failed upload keeps the handle with no device object: the texture draws white and
    // is tried again only when its pixels change, not on every draw.
    found->second = deviceUpload(texture, found->second);
    texture.setDeviceDirty(false);
    texture.setSamplerDirty(false);
}

bool BatchRenderer::uploadIfReady(Texture2D& texture)
{
    if (!needsUpload(&texture))
    {
        return true;
    }
    if (!texture.arePixelsReady())
    {
        // Nothing has changed at this point, so the caller can simply ask again later.
        return false;
    }
    uploadTexture(texture);
    return true;
}

void BatchRenderer::releaseTexture(Texture2D& texture)
{
    const auto found = m_deviceTextures.find(texture.getDeviceHandle());
    if (found == m_deviceTextures.end())
    {
        return; // not ours
    }
    // Waiting batches point to this texture and need its device object, so they are drawn before
    // it goes.
    if (isPending(&texture))
    {
        flush();
    }
    deviceRelease(found->second);
    m_deviceTextures.erase(found);
    texture.setDeviceHandle(0);
    texture.setDeviceDirty(true);
}

void BatchRenderer::reset()
{
    // The device objects died with the context; textures upload again when next drawn.
    dropPending();
    // The textures keep their old handles, but these are now unknown here, which is enough for
    // needsUpload to answer true.
    m_deviceTextures.clear();
    deviceReset();
    deviceProjection();
    applyClip();
}

unsigned BatchRenderer::deviceObjectOf(const Texture2D* texture) const
{
    if (!texture)
    {
        return 0;
    }
    const auto found = m_deviceTextures.find(texture->getDeviceHandle());
    // 0 stands alike for no texture, an unknown handle and a failed upload.
    return found == m_deviceTextures.end() ? 0 : found->second;
}

void BatchRenderer::releaseAllDeviceTextures()
{
    for (const auto& entry : m_deviceTextures)
    {
        deviceRelease(entry.second);
    }
    m_deviceTextures.clear();
}

BatchRenderer::PixelRect BatchRenderer::worldToPixels(const Rect& worldRect) const
{
    const auto round = [](float value) { return static_cast<int>(std::lround(value)); };
    const int vx0 = round(m_viewport.getMinX());
    const int vy0 = round(m_viewport.getMinY());
    const int vx1 = round(m_viewport.getMaxX());
    const int vy1 = round(m_viewport.getMaxY());
    if (m_world.size.width <= 0.0f || m_world.size.height <= 0.0f)
    {
        return {vx0, vy0, std::max(0, vx1 - vx0), std::max(0, vy1 - vy0)};
    }
    // Edges are rounded, not sizes, so rectangles that share a world edge share the pixel edge
    // too. With a world 400 wide in a viewport 800 wide, both starting at 0, x from 10.2 to 20.4
    // becomes pixels 20 to 41, a width of 21.
    const float sx = m_viewport.size.width / m_world.size.width;
    const float sy = m_viewport.size.height / m_world.size.height;
    const auto pixelX = [&](float x)
    { return std::clamp(round(m_viewport.origin.x + (x - m_world.origin.x) * sx), vx0, vx1); };
    const auto pixelY = [&](float y)
    { return std::clamp(round(m_viewport.origin.y + (y - m_world.origin.y) * sy), vy0, vy1); };
    const int x0 = pixelX(worldRect.getMinX());
    const int x1 = pixelX(worldRect.getMaxX());
    const int y0 = pixelY(worldRect.getMinY());
    const int y1 = pixelY(worldRect.getMaxY());
    // A rectangle wholly beside the viewport has both edges clamped to the same side, which gives
    // a width or height of 0.
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

bool BatchRenderer::needsUpload(const Texture2D* texture) const
{
    // A texture with no pixels stays without a device copy; the device draws it white.
    if (!texture || texture->getPixelsWide() <= 0 || texture->getPixelsHigh() <= 0)
    {
        return false;
    }
    return texture->isDeviceDirty() ||
           m_deviceTextures.find(texture->getDeviceHandle()) == m_deviceTextures.end();
}

void BatchRenderer::prepareTexture(Texture2D* texture)
{
    if (needsUpload(texture))
    {
        // A full upload clears the sampler flag as well, so the other branch serves only textures
        // that need no upload.
        uploadTexture(*texture);
    }
    else if (texture && texture->isSamplerDirty())
    {
        const auto found = m_deviceTextures.find(texture->getDeviceHandle());
        if (found != m_deviceTextures.end())
        {
            found->second = deviceSampler(*texture, found->second);
        }
        texture->setSamplerDirty(false);
    }
}

bool BatchRenderer::clipIsEmpty() const
{
    return !m_clips.empty() && (m_clips.back().size.width <= 0.0f || m_clips.back().size.height <= 0.0f);
}

void BatchRenderer::applyClip()
{
    updateCullBounds();
    deviceClip(m_clips.empty() ? nullptr : &m_clips.back());
}

} // namespace eng
