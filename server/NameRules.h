#pragma once

#include <string_view>

namespace server
{

/// Display names: 2 to 16 characters of well-formed UTF-8 (at most 64 bytes), no control
/// characters (C0, DEL, C1), no surrogates or overlong forms, no space at either end.
bool isValidPlayerName(std::string_view name);

/// Well-formed UTF-8 without control characters; for the short texts stored from a record
/// (country codes, car keys, play times).
bool isCleanText(std::string_view text, size_t maxBytes);

} // namespace server
