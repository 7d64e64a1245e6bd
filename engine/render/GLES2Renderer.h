#pragma once

#include "render/BatchRenderer.h"

#include <memory>
#include <vector>

namespace eng
{

/// The renderer of the window: OpenGL ES 2 with one position-texture-colour shader.
///
/// The whole framebuffer is cleared black and the viewport with the frame's clear colour;
/// drawing stays inside the viewport (letterboxing). Blending is the usual source-alpha rule
/// on straight (not premultiplied) colours. Clips are scissor rectangles.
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
class GLES2Renderer : public BatchRenderer
{
public:
    /// Builds the shader and buffers in the current context. When that fails (log line) the
    /// renderer stays usable but draws nothing; see `isValid`.
    GLES2Renderer();
    /// As the constructor, but null when the shader or buffers cannot be made.
    static std::unique_ptr<GLES2Renderer> create();
    ~GLES2Renderer() override;

    bool isValid() const { return m_valid; }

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
    void deviceRelease(unsigned deviceObject) override;
    void deviceReset() override;

private:
    bool createDeviceObjects();
    void destroyDeviceObjects();
    void queryLimits();
    void applyState();
    void bindGeometry(Texture2D* texture, const Vertex* vertices, size_t vertexCount);
    bool readFramebuffer(std::vector<uint8_t>& rgba, int& width, int& height) const;

    bool m_valid = false;
    unsigned m_program = 0;
    unsigned m_vertexBuffer = 0;
    unsigned m_indexBuffer = 0;
    unsigned m_whiteTexture = 0;
    int m_projectionLocation = -1;
    int m_textureLocation = -1;

    bool m_npotRepeat = false;
    int m_maxTextureSize = 2048;

    bool m_hasFrame = false;
    bool m_keepLastFrame = false;
    std::vector<uint8_t> m_keptFrame;
    int m_keptWidth = 0;
    int m_keptHeight = 0;
};

} // namespace eng
