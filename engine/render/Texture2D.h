#pragma once

#include "base/Geometry.h"
#include "base/Ref.h"
#include "render/PictureDecoder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace eng
{

/// An RGBA8 picture; `deviceHandle` is the renderer's own object (0: none yet).
///
/// Pixels given as they are stay in memory, so the renderer can upload them again after the
/// graphics context is lost. A texture made from a source (a picture file) knows its size at
/// once but makes its pixels only when first asked for them, ahead on a decoder's worker
/// when `decodeAhead` was called, and lets go of them once they are uploaded: the source
/// makes them again when they are needed again.
class Texture2D : public Ref
{
public:
    /// From tightly packed RGBA rows, top row first.
    static Texture2D* createWithPixels(std::vector<uint8_t> rgba, int width, int height);
    /// A `width`×`height` picture whose pixels `source` makes when they are first needed.
    static Texture2D* createWithSource(int width, int height, PixelSource source);
    ~Texture2D() override;

    int getPixelsWide() const { return m_width; }
    int getPixelsHigh() const { return m_height; }
    Size getContentSize() const { return Size(static_cast<float>(m_width), static_cast<float>(m_height)); }
    /// The pixels, made from the source first when they are not in memory. A source that
    /// fails gives transparent pixels (and a log line), so the texture still draws its size.
    const std::vector<uint8_t>& getPixels() const;
    /// Replaces the pixels (a label's glyph atlas grows this way); uploads again on next use.
    /// They stay in memory from now on: no source can make them again.
    void setPixels(std::vector<uint8_t> rgba, int width, int height);

    /// Starts making the pixels on `decoder`'s workers, when there is a source and nothing
    /// was made yet.
    void decodeAhead(PictureDecoder& decoder);
    /// After the renderer uploaded the pixels: lets go of them when the source can make them
    /// again; pixels given as they are stay.
    void releaseReloadablePixels();
    /// Whether the pixels are in memory now (or being made).
    bool hasPixelsInMemory() const { return m_pixelsReady || m_job != nullptr; }
    /// Whether getPixels would return at once: the pixels are in memory or made ahead.
    bool arePixelsReady() const { return m_pixelsReady || (m_job && m_job->isDone()); }

    /// Repeat wrapping in both directions, for strips that scroll their texture. Wrapping and
    /// filtering change how the device samples the pixels, not the pixels: a device copy is
    /// told so (sampler dirty) rather than made again where the device allows.
    void setRepeat(bool repeat);
    bool isRepeat() const { return m_repeat; }
    void setLinearFilter(bool linear);
    bool isLinearFilter() const { return m_linear; }

    unsigned getDeviceHandle() const { return m_deviceHandle; }
    void setDeviceHandle(unsigned handle) { m_deviceHandle = handle; }
    bool isDeviceDirty() const { return m_deviceDirty; }
    void setDeviceDirty(bool dirty) { m_deviceDirty = dirty; }
    bool isSamplerDirty() const { return m_samplerDirty; }
    void setSamplerDirty(bool dirty) { m_samplerDirty = dirty; }
    const std::string& getPath() const { return m_path; }
    void setPath(const std::string& path) { m_path = path; }

private:
    Texture2D() = default;

    // Made on first use from const callers, hence mutable.
    mutable std::vector<uint8_t> m_pixels;
    mutable bool m_pixelsReady = true;
    mutable std::shared_ptr<PixelJob> m_job;
    PixelSource m_source;
    int m_width = 0;
    int m_height = 0;
    bool m_repeat = false;
    bool m_linear = true;
    bool m_deviceDirty = true;
    bool m_samplerDirty = false;
    unsigned m_deviceHandle = 0;
    std::string m_path;
};

} // namespace eng
