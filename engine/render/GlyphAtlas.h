#pragma once

#include "base/RefPtr.h"
#include "render/ShelfPacker.h"
#include "render/Texture2D.h"

#include <cstdint>
#include <vector>

namespace eng
{

/// The picture glyph bitmaps are baked into: white RGBA with the coverage in alpha. One
/// atlas serves every size of a font face, so labels of different sizes draw from one
/// texture and batch together. It grows when full; baked glyphs keep their place.
class GlyphAtlas
{
public:
    static constexpr int kInitialSize = 256;
    static constexpr int kMaxSize = 2048;

    GlyphAtlas();

    /// Room for a `width` x `height` bitmap; false when the atlas is full at its largest.
    bool reserve(int width, int height, int& x, int& y);
    /// Writes a coverage bitmap (one byte a pixel, rows from the top) at a reserved place.
    void put(int x, int y, const uint8_t* coverage, int width, int height);

    /// The texture, brought up to date with every bitmap put so far.
    Texture2D* getTexture();
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }

private:
    void resize(int width, int height);

    ShelfPacker m_packer;
    std::vector<uint8_t> m_pixels;
    int m_width = 0;
    int m_height = 0;
    bool m_dirty = true;
    RefPtr<Texture2D> m_texture;
};

} // namespace eng
