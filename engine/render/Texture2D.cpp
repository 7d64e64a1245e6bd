/*
 * Holds a picture whose pixels are either given outright or made by a source when first asked for.
 * For a texture with a source, the pixels go through a cycle: an optional job makes them ahead,
 * getPixels takes them in, and releaseReloadablePixels frees them until the next request. Changes
 * to pixels or sampling only set dirty flags here, which the renderer reads.
 */
#include "render/Texture2D.h"

#include "base/Log.h"
#include "core/Director.h"
#include "render/Renderer.h"

namespace eng
{
namespace
{

// Negative sizes are refused before the casts, which would turn them into huge unsigned values. A
// 2x3 picture needs 2 * 3 * 4 = 24 bytes, and a 0x0 picture with no bytes passes.
bool pixelsMatch(const std::vector<uint8_t>& rgba, int width, int height)
{
    return width >= 0 && height >= 0 &&
           rgba.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

} // namespace

Texture2D* Texture2D::createWithPixels(std::vector<uint8_t> rgba, int width, int height)
{
    if (!pixelsMatch(rgba, width, height))
    {
        log("Texture2D: %zu bytes do not make a %dx%d RGBA picture", rgba.size(), width, height);
        return nullptr;
    }
    auto* texture = new Texture2D();
    texture->m_pixels = std::move(rgba);
    texture->m_width = width;
    texture->m_height = height;
    texture->autorelease();
    return texture;
}

Texture2D* Texture2D::createWithSource(int width, int height, PixelSource source)
{
    if (width <= 0 || height <= 0 || !source)
    {
        log("Texture2D: no source for a %dx%d picture", width, height);
        return nullptr;
    }
    auto* texture = new Texture2D();
    texture->m_source = std::move(source);
    // The flag starts out true for textures given their pixels; clearing it is what sends the
    // first getPixels to the source.
    texture->m_pixelsReady = false;
    texture->m_width = width;
    texture->m_height = height;
    texture->autorelease();
    return texture;
}

const std::vector<uint8_t>& Texture2D::getPixels() const
{
    if (m_pixelsReady)
    {
        return m_pixels;
    }
    std::vector<uint8_t> rgba;
    // A job started by decodeAhead supplies the result; without one the source runs here, on the
    // calling thread. The job is dropped either way, since its result can be used only once.
    const bool made = m_job ? m_job->take(rgba) : m_source(rgba);
    m_job.reset();
    if (!made || !pixelsMatch(rgba, m_width, m_height))
    {
        log("Texture2D: the pixels of %s cannot be made; it stays transparent",
            m_path.empty() ? "a picture" : m_path.c_str());
        // The blank picture counts as ready, so a failing source is not run again on every call,
        // only after the pixels have been released.
        rgba.assign(static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4, 0);
    }
    m_pixels = std::move(rgba);
    m_pixelsReady = true;
    return m_pixels;
}

void Texture2D::decodeAhead(PictureDecoder& decoder)
{
    // Without the job check, a second call before the pixels are taken would decode the same
    // picture twice.
    if (m_source && !m_pixelsReady && !m_job)
    {
        m_job = decoder.submit(m_source);
    }
}

void Texture2D::releaseReloadablePixels()
{
    if (m_source && m_pixelsReady)
    {
        // Swapping with an empty vector gives the memory back; clear() would keep the capacity
        // allocated.
        std::vector<uint8_t>().swap(m_pixels);
        m_pixelsReady = false;
    }
}

Texture2D::~Texture2D()
{
    if (m_deviceHandle == 0)
    {
        return;
    }
    // Only the director's renderer can hold the device copy; a renderer made on the side
    // (tests) keeps the entry until it goes away itself.
    if (Director* director = Director::peekInstance())
    {
        if (Renderer* renderer = director->getRenderer())
        {
            renderer->releaseTexture(*this);
        }
    }
}

void Texture2D::setPixels(std::vector<uint8_t> rgba, int width, int height)
{
    if (!pixelsMatch(rgba, width, height))
    {
        log("Texture2D: ignoring %zu bytes for a %dx%d RGBA picture", rgba.size(), width, height);
        return;
    }
    m_pixels = std::move(rgba);
    m_pixelsReady = true;
    // The old job and source must go together with the old pixels: a remaining source would let
    // releaseReloadablePixels drop the new pixels and getPixels bring the old picture back.
    m_job.reset();
    m_source = nullptr;
    m_width = width;
    m_height = height;
    m_deviceDirty = true;
}

void Texture2D::setRepeat(bool repeat)
{
    if (repeat != m_repeat)
    {
        // Only a real change marks the sampler, so setting the same value on every draw costs
        // nothing. The pixels are untouched, so the device copy is not marked dirty.
        m_repeat = repeat;
        m_samplerDirty = true;
    }
}

void Texture2D::setLinearFilter(bool linear)
{
    if (linear != m_linear)
    {
        m_linear = linear;
        m_samplerDirty = true;
    }
}

} // namespace eng
