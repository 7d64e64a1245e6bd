#pragma once

#include "base/Geometry.h"
#include "base/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

namespace eng
{

/// An RGBA8 picture. The pixels stay in memory so the renderer can upload them again after
/// the graphics context is lost; `deviceHandle` is the renderer's own object (0: none yet).
class Texture2D : public Ref
{
public:
    /// From tightly packed RGBA rows, top row first.
    static Texture2D* createWithPixels(std::vector<uint8_t> rgba, int width, int height);
    ~Texture2D() override;

    int getPixelsWide() const { return m_width; }
    int getPixelsHigh() const { return m_height; }
    Size getContentSize() const { return Size(static_cast<float>(m_width), static_cast<float>(m_height)); }
    const std::vector<uint8_t>& getPixels() const { return m_pixels; }
    /// Replaces the pixels (a label's glyph atlas grows this way); uploads again on next use.
    void setPixels(std::vector<uint8_t> rgba, int width, int height);

    /// Repeat wrapping in both directions, for strips that scroll their texture.
    void setRepeat(bool repeat);
    bool isRepeat() const { return m_repeat; }
    void setLinearFilter(bool linear);
    bool isLinearFilter() const { return m_linear; }

    unsigned getDeviceHandle() const { return m_deviceHandle; }
    void setDeviceHandle(unsigned handle) { m_deviceHandle = handle; }
    bool isDeviceDirty() const { return m_deviceDirty; }
    void setDeviceDirty(bool dirty) { m_deviceDirty = dirty; }
    const std::string& getPath() const { return m_path; }
    void setPath(const std::string& path) { m_path = path; }

private:
    Texture2D() = default;

    std::vector<uint8_t> m_pixels;
    int m_width = 0;
    int m_height = 0;
    bool m_repeat = false;
    bool m_linear = true;
    bool m_deviceDirty = true;
    unsigned m_deviceHandle = 0;
    std::string m_path;
};

} // namespace eng
