#pragma once

#include "render/BatchRenderer.h"

#include <vector>

namespace eng
{

/// A renderer for tests and for running without a window: draws nothing, but batches and
/// counts exactly like the GL renderer and keeps a record of the frame's draw calls.
class NullRenderer : public BatchRenderer
{
public:
    /// One draw call the GL renderer would have made.
    struct DrawCall
    {
        enum class Kind
        {
            Quads,
            Strip,
        };
        Kind kind = Kind::Quads;
        const Texture2D* texture = nullptr;
        /// Quads for Kind::Quads, vertices for Kind::Strip.
        size_t count = 0;
        bool clipped = false;
        Rect clip; ///< world rectangle in force when clipped
        /// The world-space vertices (kept only while vertex recording is on).
        std::vector<Vertex> vertices;
    };

    NullRenderer() = default;
    ~NullRenderer() override;

    /// The draw calls of the frame being drawn (since beginFrame, the last endFrame or `clearRecord`).
    const std::vector<DrawCall>& getDrawCalls() const { return m_drawCalls; }
    /// The draw calls of the last finished frame.
    const std::vector<DrawCall>& getLastFrameDrawCalls() const { return m_lastFrameDrawCalls; }
    void clearRecord() { m_drawCalls.clear(); }
    /// Keeps a copy of every vertex drawn (on by default); benchmarks switch it off.
    void setRecordVertices(bool record) { m_recordVertices = record; }

    const Color4F& getClearColor() const { return m_clearColor; }
    size_t getUploadCount() const { return m_uploads; }
    size_t getReleaseCount() const { return m_releases; }
    size_t getResetCount() const { return m_resets; }

    /// The null renderer has no pixels: always false.
    bool readPixels(std::vector<uint8_t>& rgba, int& width, int& height) override;

protected:
    void deviceBeginFrame(const Color4F& clearColor) override;
    void deviceDrawQuads(Texture2D* texture, const Vertex* vertices, size_t quadCount) override;
    void deviceDrawStrip(Texture2D* texture, const Vertex* vertices, size_t vertexCount) override;
    void deviceClip(const Rect* worldRect) override;
    void deviceEndFrame() override;
    unsigned deviceUpload(Texture2D& texture, unsigned existing) override;
    void deviceRelease(unsigned deviceObject) override;
    void deviceReset() override;

private:
    void record(DrawCall::Kind kind, const Texture2D* texture, const Vertex* vertices, size_t vertexCount,
                size_t count);

    std::vector<DrawCall> m_drawCalls;
    std::vector<DrawCall> m_lastFrameDrawCalls;
    bool m_recordVertices = true;
    bool m_clipped = false;
    Rect m_clip;
    Color4F m_clearColor;
    unsigned m_nextDeviceObject = 1;
    size_t m_uploads = 0;
    size_t m_releases = 0;
    size_t m_resets = 0;
};

} // namespace eng
