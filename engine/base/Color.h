/*
 * Small colour values: byte channels for storing and comparing, which start as opaque white, and a
 * float form with channels from 0 to 1.
 */
#pragma once

#include <cstdint>

namespace eng
{

struct Color3B
{
    uint8_t r = 255, g = 255, b = 255;
    constexpr bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
    constexpr bool operator!=(const Color3B& o) const { return !(*this == o); }

    static constexpr Color3B white() { return {255, 255, 255}; }
    static constexpr Color3B black() { return {0, 0, 0}; }
    static constexpr Color3B gray() { return {166, 166, 166}; }
};

struct Color4B
{
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr bool operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

struct Color4F
{
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    // Joins a colour with a separate opacity: (255, 0, 51) at opacity 51 becomes (1, 0, 0.2, 0.2).
    // The colour is not multiplied by the alpha.
    static constexpr Color4F from(const Color3B& c, uint8_t opacity)
    {
        return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, opacity / 255.0f};
    }
};

} // namespace eng
