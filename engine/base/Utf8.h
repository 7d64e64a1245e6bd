#pragma once

#include <string>
#include <string_view>

namespace eng
{

/// The code point put in place of every malformed UTF-8 sequence.
constexpr char32_t kReplacementCharacter = 0xFFFD;

/// Decodes UTF-8 into `out` (cleared first). Every malformed part (stray continuation
/// bytes, truncated or overlong sequences, surrogates, values past U+10FFFF) becomes one
/// U+FFFD per maximal invalid subsequence, so bad input never stops decoding.
void decodeUtf8(std::string_view text, std::u32string& out);
std::u32string decodeUtf8(std::string_view text);

/// True when `text` is well-formed UTF-8: nothing `decodeUtf8` would replace.
bool isValidUtf8(std::string_view text);

} // namespace eng
