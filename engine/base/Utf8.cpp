#include "base/Utf8.h"

#include <cstdint>

namespace eng
{
namespace
{
/// Reads the sequence at `i` and moves `i` past it: the code point, or none when the bytes
/// there are malformed (then `i` moves past their maximal invalid subsequence).
bool readSequence(std::string_view text, size_t& i, char32_t& codepoint)
{
    const auto lead = static_cast<uint8_t>(text[i++]);
    if (lead < 0x80)
    {
        codepoint = lead;
        return true;
    }
    int continuation = 0;
    // The allowed range of the second byte excludes overlong forms, surrogates and values
    // past U+10FFFF; later bytes are plain continuation bytes.
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        continuation = 1;
        codepoint = lead & 0x1Fu;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        continuation = 2;
        codepoint = lead & 0x0Fu;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        continuation = 3;
        codepoint = lead & 0x07u;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    else
    {
        return false;
    }
    for (int k = 0; k < continuation; ++k, ++i)
    {
        if (i >= text.size())
        {
            return false;
        }
        const auto byte = static_cast<uint8_t>(text[i]);
        if (byte < low || byte > high)
        {
            return false;
        }
        low = 0x80;
        high = 0xBF;
        codepoint = (codepoint << 6) | (byte & 0x3Fu);
    }
    return true;
}
} // namespace

void decodeUtf8(std::string_view text, std::u32string& out)
{
    out.clear();
    size_t i = 0;
    while (i < text.size())
    {
        char32_t codepoint = 0;
        out.push_back(readSequence(text, i, codepoint) ? codepoint : kReplacementCharacter);
    }
}

std::u32string decodeUtf8(std::string_view text)
{
    std::u32string out;
    decodeUtf8(text, out);
    return out;
}

bool isValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size())
    {
        char32_t codepoint = 0;
        if (!readSequence(text, i, codepoint))
        {
            return false;
        }
    }
    return true;
}

} // namespace eng
