/*
 * Keeps a CPU copy of a glyph texture and uploads it lazily. A glyph first gets room through
 * `reserve`, which asks the shelf packer and enlarges the pixels when the packer grew, and then
 * `put` writes its coverage there. Both only change `m_pixels` and mark it dirty; `getTexture`
 * does the upload, so many glyphs baked in a row cost one.
 */
#include "render/GlyphAtlas.h"

#include <algorithm>
#include <cstring>

namespace eng
{
namespace
{

constexpr int kGlyphPadding = 1;

} // namespace

GlyphAtlas::GlyphAtlas() : m_packer(kInitialSize, kMaxSize, kGlyphPadding)
{
    // `m_width` and `m_height` are still 0 here, so `resize` copies nothing and just makes clear
    // white pixels.
    resize(m_packer.getWidth(), m_packer.getHeight());
}

bool GlyphAtlas::reserve(int width, int height, int& x, int& y)
{
    if (!m_packer.place(width, height, x, y))
    {
        return false;
    }
    // The packer may have grown to find the room; the pixels must follow before `put` writes
    // there.
    if (m_packer.getWidth() != m_width || m_packer.getHeight() != m_height)
    {
        resize(m_packer.getWidth(), m_packer.getHeight());
    }
    return true;
}

void GlyphAtlas::put(int x, int y, const uint8_t* coverage, int width, int height)
{
    for (int row = 0; row < height; ++row)
    {
        // Four bytes a pixel: in an atlas 256 wide, the place (3, 2) starts at byte (2 * 256 + 3)
        // * 4 = 2060, and its alpha is byte 2063.
        uint8_t* target = &m_pixels[(static_cast<size_t>(y + row) * m_width + x) * 4];
        const uint8_t* ink = &coverage[static_cast<size_t>(row) * width];
        for (int column = 0; column < width; ++column)
        {
            target[column * 4 + 3] = ink[column];
        }
    }
    m_dirty = true;
}

void GlyphAtlas::resize(int width, int height)
{
    // White everywhere, so filtering at a glyph's edge blends towards clear white, not black.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        std::memset(&pixels[i], 255, 3);
    }
    // Copied row by row because a new width moves the start of each row after the first; a glyph's
    // x and y stay valid.
    for (int row = 0; row < m_height && row < height; ++row)
    {
        std::memcpy(&pixels[static_cast<size_t>(row) * width * 4],
                    &m_pixels[static_cast<size_t>(row) * m_width * 4],
                    static_cast<size_t>(std::min(m_width, width)) * 4);
    }
    m_pixels = std::move(pixels);
    m_width = width;
    m_height = height;
    m_dirty = true;
}

Texture2D* GlyphAtlas::getTexture()
{
    if (m_dirty)
    {
        if (m_texture)
        {
            // Growth goes through the same texture object, so pointers handed out earlier still
            // show the current atlas.
            m_texture->setPixels(m_pixels, m_width, m_height);
        }
        else
        {
            m_texture = Texture2D::createWithPixels(m_pixels, m_width, m_height);
        }
        m_dirty = false;
    }
    return m_texture.get();
}

} // namespace eng
