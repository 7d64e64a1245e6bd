#pragma once

#include "render/BatchRenderer.h"

#include <memory>
#include <unordered_set>
#include <vector>

namespace eng
{

/// The renderer of the window: OpenGL ES 2 with one position-texture-colour shader.
///
/// The framebuffer outside the viewport is black and the viewport starts with the frame's
/// clear colour; drawing stays inside the viewport (letterboxing). A clear that nothing can
/// show through is left out: the black one when the viewport fills the framebuffer, the
/// coloured one when the frame paints an opaque quad over the whole viewport (a sky picture).
/// Blending is the usual source-alpha rule on straight (not premultiplied) colours; a draw
/// whose texture and vertex colours are all opaque is drawn without it (same pixels, less
/// work). Clips are scissor rectangles.
///
/// Textures: linear or nearest filtering, clamped or repeating. Repeating textures whose
/// sizes are not powers of two are resampled to the next powers of two on upload when the
/// context cannot repeat them as they are (plain ES 2 without GL_OES_texture_npot); texture
/// coordinates stay the same since they are fractions of the picture.
///
/// Context: every call, including construction and destruction, needs the context current.
/// Destroy the renderer (the director does it) before the context; after a context loss,
/// make the new one current and call `reset`.
///
/// Screenshots: `readPixels` reads the back buffer, so the host must call it after `endFrame`
/// and before swapping buffers (after a swap the back buffer's contents are undefined). To
/// read the last frame at any other time, switch on `setKeepLastFrame`, which copies every
/// finished frame to memory (costs a read-back per frame).
///
/// Frames in flight: a driver that is never waited for queues frame after frame (a software
/// rasteriser then holds hundreds of megabytes of them). The end of each frame waits until
/// the frame before it is done, so at most two are queued: with a fence when the context is
/// ES 3 and `procAddress` finds the sync calls, else with glFinish every second frame.
///
/// Vertices: the frame's draw calls are gathered with their vertices and handed to the
/// driver together at the end of the frame, with one upload of all the vertices; each call
/// draws its range of them, in order. New pixels for a texture a gathered call uses (or its
/// release) and a new projection hand over what was gathered first, so no call sees state
/// it was not drawn with.
///
/// Rasterising can be switched off: the frames are then batched, culled and counted exactly
/// as when drawing (the null renderer's way), but nothing reaches the framebuffer and new
/// pixels wait for the first drawn frame that binds them, so a headless run can visit every
/// frame and draw only those it shows.
class GLES2Renderer : public BatchRenderer
{
public:
    /// Looks up a GL entry point by name (SDL_GL_GetProcAddress, eglGetProcAddress).
    using ProcAddressFn = void* (*)(const char* name);

    /// Builds the shader and buffers in the current context. When that fails (log line) the
    /// renderer stays usable but draws nothing; see `isValid`.
    explicit GLES2Renderer(ProcAddressFn procAddress = nullptr);
    /// As the constructor, but null when the shader or buffers cannot be made.
    static std::unique_ptr<GLES2Renderer> create(ProcAddressFn procAddress = nullptr);
    ~GLES2Renderer() override;

    bool isValid() const { return m_valid; }

    /// Off: frames are visited and batched but not drawn (readPixels then has no frame).
    void setRasterising(bool rasterising) { m_rasterising = rasterising; }
    bool isRasterising() const { return m_rasterising; }
    /// Whether frames are bounded with fences (else with glFinish).
    bool hasFences() const { return m_sync != nullptr; }
    /// Frames handed to the driver that may still be in its queue (at most two).
    int getFramesInFlight() const { return m_framesInFlight; }
    /// Uploads of vertices in the last finished frame (one, unless a texture a waiting draw
    /// used changed in the middle of the frame).
    size_t getLastFrameVertexUploads() const { return m_lastFrameVertexUploads; }
    /// Clears of the colour buffer in the last finished frame (0 to 2, see above).
    int getLastFrameClears() const { return m_lastFrameClears; }
    /// Draw calls of the last finished frame made without blending.
    size_t getLastFrameOpaqueDraws() const { return m_lastFrameOpaqueDraws; }

    bool readPixels(std::vector<uint8_t>& rgba, int& width, int& height) override;
    void setKeepLastFrame(bool keep) { m_keepLastFrame = keep; }

    /// Whether the context repeats textures of any size (else they are resampled).
    bool canRepeatAnySize() const { return m_npotRepeat; }
    int getMaxTextureSize() const { return m_maxTextureSize; }

protected:
    void deviceProjection() override;
    void deviceBeginFrame(const Color4F& clearColor) override;
    void deviceDrawQuads(Texture2D* texture, const Vertex* vertices, size_t quadCount) override;
    void deviceDrawStrip(Texture2D* texture, const Vertex* vertices, size_t vertexCount) override;
    void deviceClip(const Rect* worldRect) override;
    void deviceEndFrame() override;
    unsigned deviceUpload(Texture2D& texture, unsigned existing) override;
    unsigned deviceSampler(Texture2D& texture, unsigned existing) override;
    void deviceRelease(unsigned deviceObject) override;
    void deviceReset() override;

private:
    bool createDeviceObjects();
    void destroyDeviceObjects();
    void queryLimits();
    void applyState();
    /// Gathers one draw call of `mode` (GL_TRIANGLES for quads, GL_TRIANGLE_STRIP).
    void gather(unsigned mode, Texture2D* texture, const Vertex* vertices, size_t vertexCount);
    /// Uploads the gathered vertices and makes the gathered draw calls (the frame's clears
    /// first, when they are still to come).
    void submit();
    /// The clears the frame still needs, now that its draws up to here are known.
    void clearOnce();
    /// Whether the device object's pixels are all opaque (the white texture is).
    bool isOpaqueObject(unsigned object) const;
    /// True when one of the quads is an axis-aligned rectangle over the whole world rectangle.
    bool coversWorld(const Vertex* vertices, size_t vertexCount) const;
    bool gatheredUse(unsigned textureObject) const;
    bool readFramebuffer(std::vector<uint8_t>& rgba, int& width, int& height) const;
    /// Gives the device object `object` the texture's pixels (resampled where needed).
    bool fillTexture(Texture2D& texture, unsigned object);
    /// The device size of the texture's pixels: resampled to powers of two to repeat when the
    /// context needs that, and within the largest texture.
    void deviceSize(const Texture2D& texture, int& width, int& height) const;
    /// Sets the bound texture's filtering and wrapping for pixels of `width`×`height`.
    void applySampler(const Texture2D& texture, int width, int height) const;
    void findSyncCalls();
    /// After a frame was handed over: waits for the one before it.
    void boundFramesInFlight();
    bool drawsNow() const { return m_valid && m_rasterising; }

    bool m_valid = false;
    unsigned m_program = 0;
    unsigned m_vertexBuffer = 0;
    unsigned m_indexBuffer = 0;
    unsigned m_whiteTexture = 0;
    int m_projectionLocation = -1;
    int m_textureLocation = -1;

    bool m_npotRepeat = false;
    int m_maxTextureSize = 2048;

    /// A draw call waiting for the end of the frame: its range of m_frameVertices.
    struct GatheredDraw
    {
        unsigned mode = 0;
        unsigned texture = 0;
        size_t first = 0;
        size_t count = 0;
        PixelRect scissor;
        bool blend = true;
    };
    std::vector<Vertex> m_frameVertices;
    std::vector<GatheredDraw> m_gathered;
    PixelRect m_scissor; ///< in force for the next gathered call
    size_t m_frameVertexUploads = 0;
    size_t m_lastFrameVertexUploads = 0;

    /// The frame's clears wait for its first submit: by then its draws tell what they cover.
    bool m_clearPending = false;
    bool m_viewportCovered = false;
    Color4F m_clearColor;
    int m_frameClears = 0;
    int m_lastFrameClears = 0;
    size_t m_frameOpaqueDraws = 0;
    size_t m_lastFrameOpaqueDraws = 0;
    /// Device objects whose uploaded pixels have no translucent texel.
    std::unordered_set<unsigned> m_opaqueObjects;

    bool m_hasFrame = false;
    bool m_rasterising = true;
    /// Texture names made while not rasterising, whose pixels go up when first drawn.
    std::unordered_set<unsigned> m_unfilled;

    ProcAddressFn m_procAddress = nullptr;
    /// The sync calls of ES 3 and the fence after the last frame; null without them.
    struct SyncCalls;
    std::unique_ptr<SyncCalls> m_sync;
    int m_framesInFlight = 0;
    bool m_keepLastFrame = false;
    std::vector<uint8_t> m_keptFrame;
    int m_keptWidth = 0;
    int m_keptHeight = 0;
};

} // namespace eng
