#pragma once

#include "render/Renderer.h"

#include <unordered_map>
#include <vector>

namespace eng
{

/// The part every renderer shares: batching, the clip stack, the counts and the bookkeeping
/// of device textures. Quads that follow each other with the same texture become one draw
/// call; a change of texture, a strip, a clip change, a full batch or the end of the frame
/// flushes them. A device only has to draw what it is handed through the `device…` hooks,
/// so the null renderer counts exactly what the GL one draws.
///
/// Texture handles are ids this class hands out (unique across all renderers of the process),
/// mapped to the device's own objects. A handle this renderer does not know (another renderer's,
/// or one from before `reset`) simply makes the texture upload again.
class BatchRenderer : public Renderer
{
public:
    /// Quads per draw call at most: their vertices must fit 16-bit indices.
    static constexpr size_t kMaxQuadsPerBatch = 65536 / 4;

    ~BatchRenderer() override;

    void setProjection(const Rect& world, const Rect& viewport, const Size& framebuffer) override;
    void beginFrame(const Color4F& clearColor) override;
    void drawQuads(Texture2D* texture, const Vertex* vertices, size_t quadCount) override;
    void drawTriangleStrip(Texture2D* texture, const Vertex* vertices, size_t vertexCount) override;
    void pushClip(const Rect& worldRect) override;
    void popClip() override;
    void endFrame() override;

    void uploadTexture(Texture2D& texture) override;
    void releaseTexture(Texture2D& texture) override;
    void reset() override;

    /// Draws the quads gathered so far.
    void flush();

    const Rect& getWorldRect() const { return m_world; }
    const Rect& getViewport() const { return m_viewport; }
    const Size& getFramebufferSize() const { return m_framebuffer; }
    size_t getClipDepth() const { return m_clips.size(); }
    /// The clip in force (world rectangle); false when drawing is not clipped.
    bool getCurrentClip(Rect& worldRect) const;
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
    /// The context was lost: rebuild what the device needs (its objects are gone already).
    virtual void deviceReset() {}

    /// The device object of a texture uploaded here, 0 when none.
    unsigned deviceObjectOf(const Texture2D* texture) const;
    /// Gives every device texture back (a device calls this from its destructor, while it
    /// can still delete them).
    void releaseAllDeviceTextures();

private:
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

    Texture2D* m_pBatchTexture = nullptr;
    std::vector<Vertex> m_batch;

    std::unordered_map<unsigned, unsigned> m_deviceTextures; // handle -> device object
    static unsigned s_nNextHandle;
};

} // namespace eng
