/*
 * Checks text by walking it as UTF-8 one code point at a time. Both public checks share that walk:
 * the name check adds limits on length and end spaces, the other only a byte limit. The walk stops
 * at the first bad byte, so its count means something only when it returns true.
 */
#include "NameRules.h"

#include <cstdint>

namespace server
{
namespace
{

constexpr size_t kMinChars = 2;
constexpr size_t kMaxChars = 16;
// 16 characters of 4 bytes each make 64, so this limit refuses no name the character count would
// accept.
constexpr size_t kMaxNameBytes = 64;

/// Counts the code points of `text`; false on malformed UTF-8 or a control character.
bool countCodePoints(std::string_view text, size_t& count)
{
    count = 0;
    size_t i = 0;
    while (i < text.size())
    {
        const auto lead = static_cast<uint8_t>(text[i]);
        uint32_t cp = 0;
        size_t len = 0;
        if (lead < 0x80)
        {
            cp = lead;
            len = 1;
        }
        else if ((lead & 0xE0) == 0xC0)
        {
            cp = lead & 0x1F;
            len = 2;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            cp = lead & 0x0F;
            len = 3;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            cp = lead & 0x07;
            len = 4;
        }
        else
            return false;
        if (i + len > text.size())
            return false;
        for (size_t k = 1; k < len; ++k)
        {
            const auto cont = static_cast<uint8_t>(text[i + k]);
            if ((cont & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cont & 0x3F);
        }
        // Indexed by sequence length: the smallest code point that needs that many bytes. C1 BF
        // decodes to 0x7F with length 2, below 0x80, and is refused.
        static constexpr uint32_t kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
            return false;
        i += len;
        ++count;
    }
    return true;
}

} // namespace

bool isValidPlayerName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxNameBytes || name.front() == ' ' || name.back() == ' ')
        return false;
    size_t count = 0;
    return countCodePoints(name, count) && count >= kMinChars && count <= kMaxChars;
}

bool isCleanText(std::string_view text, size_t maxBytes)
{
    size_t count = 0;
    // Empty text passes, unlike an empty name.
    return text.size() <= maxBytes && countCodePoints(text, count);
}

} // namespace server
