#pragma once

#include "render/Renderer.h"

#include <unordered_map>
#include <vector>

namespace eng
{

/// The part every renderer shares: culling, batching, the clip stack, the counts and the
/// bookkeeping of device textures.
///
/// First, a quad (or a whole strip) whose bounds lie wholly outside the visible rectangle
/// (the projected world within the clip), widened by a pixel against rounding, is dropped:
/// it could not colour a pixel, and it no longer breaks a batch. Without a projection
/// nothing is dropped.
///
/// Quads that follow each other with the same texture become one draw call. A quad whose
/// texture differs from the last batch's may still join an earlier batch of its texture,
/// when its bounds overlap nothing drawn after that batch: such quads touch disjoint pixels,
/// so drawing them earlier leaves the picture as it was (a coin's picture and its label,
/// coin after coin, become two draw calls instead of two per coin). A strip, a clip change,
/// new pixels for a waiting texture or the end of the frame draws everything waiting, in
/// order. A device only has to draw what it is handed through the `device…` hooks, so the
/// null renderer counts exactly what the GL one draws.
///
/// Texture handles are ids this class hands out (unique across all renderers of the process),
/// mapped to the device's own objects. A handle this renderer does not know (another renderer's,
/// or one from before `reset`) simply makes the texture upload again.
class BatchRenderer : public Renderer
{
public:
    /// Quads per draw call at most: their vertices must fit 16-bit indices.
    static constexpr size_t kMaxQuadsPerBatch = 65536 / 4;
    /// How many waiting batches a quad looks back through for one of its texture, and how
    /// many bounds it compares on the way: beyond that it starts a batch of its own.
    static constexpr size_t kMaxLookBack = 32;
    static constexpr size_t kMaxBoundsCompared = 256;

    ~BatchRenderer() override;

    void setProjection(const Rect& world, const Rect& viewport, const Size& framebuffer) override;
    void beginFrame(const Color4F& clearColor) override;
    void drawQuads(Texture2D* texture, const Vertex* vertices, size_t quadCount) override;
    void drawTriangleStrip(Texture2D* texture, const Vertex* vertices, size_t vertexCount) override;
    void pushClip(const Rect& worldRect) override;
    void popClip() override;
    void endFrame() override;

    void uploadTexture(Texture2D& texture) override;
    bool uploadIfReady(Texture2D& texture) override;
    void releaseTexture(Texture2D& texture) override;
    void reset() override;

    /// Draws the quads gathered so far.
    void flush();
    /// On by default; off, everything handed over is batched and drawn (to compare pictures).
    void setCulling(bool culling);
    bool isCulling() const { return m_culling; }
    /// Batches waiting to be drawn (each will be one draw call).
    size_t getPendingBatchCount() const { return m_pendingCount; }

    const Rect& getWorldRect() const { return m_world; }
    const Rect& getViewport() const { return m_viewport; }
    const Size& getFramebufferSize() const { return m_framebuffer; }
    size_t getClipDepth() const { return m_clips.size(); }
    /// The clip in force (world rectangle); false when drawing is not clipped.
    bool getCurrentClip(Rect& worldRect) const;
    bool getVisibleWorldRect(Rect& view) const override;
    /// Textures whose device copy this renderer holds.
    size_t getDeviceTextureCount() const { return m_deviceTextures.size(); }
    bool isInFrame() const { return m_inFrame; }

protected:
    BatchRenderer() = default;

    /// A world rectangle in framebuffer pixels (origin bottom left), rounded to whole pixels
    /// and kept inside the viewport.
    struct PixelRect
    {
        int x = 0, y = 0, width = 0, height = 0;
    };
    PixelRect worldToPixels(const Rect& worldRect) const;

    // The device's side. Every call of deviceDrawQuads / deviceDrawStrip is one draw call.
    virtual void deviceProjection() {}
    virtual void deviceBeginFrame(const Color4F& clearColor) = 0;
    virtual void deviceDrawQuads(Texture2D* texture, const Vertex* vertices, size_t quadCount) = 0;
    virtual void deviceDrawStrip(Texture2D* texture, const Vertex* vertices, size_t vertexCount) = 0;
    /// `worldRect` is null when nothing is clipped.
    virtual void deviceClip(const Rect* worldRect) = 0;
    virtual void deviceEndFrame() = 0;
    /// Makes a device texture from the pixels, or refreshes `existing` (0: none yet); returns
    /// the device object, or 0 on failure after freeing `existing`.
    virtual unsigned deviceUpload(Texture2D& texture, unsigned existing) = 0;
    virtual void deviceRelease(unsigned deviceObject) = 0;
    /// The texture's wrapping or filtering changed, not its pixels: brings `existing` up to
    /// date and returns the device object as deviceUpload does. By default it uploads again.
    virtual unsigned deviceSampler(Texture2D& texture, unsigned existing) { return deviceUpload(texture, existing); }
    /// The context was lost: rebuild what the device needs (its objects are gone already).
    virtual void deviceReset() {}

    /// The device object of a texture uploaded here, 0 when none.
    unsigned deviceObjectOf(const Texture2D* texture) const;
    /// Gives every device texture back (a device calls this from its destructor, while it
    /// can still delete them).
    void releaseAllDeviceTextures();

private:
    /// An axis-aligned box in world space; touching boxes count as overlapping.
    struct Bounds
    {
        float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;

        static Bounds of(const Vertex* vertices, size_t count);
        /// Overlaps everything (for geometry whose bounds cannot be trusted).
        static Bounds everything();
        bool overlaps(const Bounds& other) const
        {
            return minX <= other.maxX && other.minX <= maxX && minY <= other.maxY && other.minY <= maxY;
        }
        void add(const Bounds& other);
    };
    /// Quads of one texture waiting for their draw call, in the order they came; the bounds
    /// of each drawQuads call among them and of them all.
    struct PendingBatch
    {
        Texture2D* texture = nullptr;
        std::vector<Vertex> vertices;
        std::vector<Bounds> groups;
        Bounds bounds;
    };

    /// The waiting batch that quads of `texture` within `bounds` can join without changing
    /// the picture, or m_pendingCount for a new batch at the end.
    size_t batchFor(const Texture2D* texture, const Bounds& bounds, size_t quadCount) const;
    /// True when nothing in batch `index` overlaps `bounds`; `budget` counts the comparisons.
    bool batchIsClearOf(size_t index, const Bounds& bounds, size_t& budget) const;
    PendingBatch& newBatch(Texture2D* texture);
    void addToBatch(PendingBatch& batch, const Vertex* vertices, size_t quadCount, const Bounds& bounds);
    /// Leaves out the quads that cannot show: `vertices` and `quadCount` then describe those
    /// that can (in m_visible when some were dropped).
    void cullQuads(const Vertex*& vertices, size_t& quadCount);
    /// The world rectangle beyond which nothing shows, from the projection and the clip.
    void updateCullBounds();
    bool isPending(const Texture2D* texture) const;
    void dropPending();

    bool needsUpload(const Texture2D* texture) const;
    /// Uploads the texture when this renderer has no current copy of it.
    void prepareTexture(Texture2D* texture);
    bool clipIsEmpty() const;
    void applyClip();

    Rect m_world;
    Rect m_viewport;
    Size m_framebuffer;
    bool m_inFrame = false;

    std::vector<Rect> m_clips; // each already intersected with the one below

    bool m_culling = true;
    bool m_canCull = false;
    Bounds m_cullBounds;
    std::vector<Vertex> m_visible; // the quads of one drawQuads call that survive culling

    // The first m_pendingCount entries wait; the rest keep their storage for the next ones.
    std::vector<PendingBatch> m_pending;
    size_t m_pendingCount = 0;

    std::unordered_map<unsigned, unsigned> m_deviceTextures; // handle -> device object
    static unsigned s_nNextHandle;
};

} // namespace eng
