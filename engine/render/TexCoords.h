#pragma once

#include "base/Geometry.h"
#include "render/Texture2D.h"

namespace eng
{

/// Texture coordinates of a rectangle of a texture's pixels (origin top left), v = 0 on the
/// picture's top row, from the texture's size now. Without a texture or its pixels: all of it.
struct TexCoords
{
    float u0 = 0.0f, u1 = 1.0f, vTop = 0.0f, vBottom = 1.0f;

    static TexCoords of(const Texture2D* texture, const Rect& rect)
    {
        TexCoords coords;
        if (texture && texture->getPixelsWide() > 0 && texture->getPixelsHigh() > 0)
        {
            const auto w = static_cast<float>(texture->getPixelsWide());
            const auto h = static_cast<float>(texture->getPixelsHigh());
            coords = {rect.getMinX() / w, rect.getMaxX() / w, rect.getMinY() / h, rect.getMaxY() / h};
        }
        return coords;
    }
};

} // namespace eng
