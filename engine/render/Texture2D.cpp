#include "render/Texture2D.h"

#include "base/Log.h"
#include "core/Director.h"
#include "render/Renderer.h"

namespace eng
{
namespace
{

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
    m_width = width;
    m_height = height;
    m_deviceDirty = true;
}

void Texture2D::setRepeat(bool repeat)
{
    if (repeat != m_repeat)
    {
        m_repeat = repeat;
        m_deviceDirty = true;
    }
}

void Texture2D::setLinearFilter(bool linear)
{
    if (linear != m_linear)
    {
        m_linear = linear;
        m_deviceDirty = true;
    }
}

} // namespace eng
