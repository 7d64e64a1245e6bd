#pragma once

// The payload encoding the game uses both ways: RC4 under the payload key, carried as
// hexadecimal text (two lowercase digits a byte).

#include <string>
#include <string_view>

namespace server
{

/// RC4 of `plain` under `key`, written as lowercase hex. Empty text gives empty text.
std::string rc4HexEncode(std::string_view key, std::string_view plain);

/// The reverse. Unlike the game, which reads any odd character as 0, the server refuses a
/// body that is not whole pairs of hex digits: false, `plain` left empty.
bool rc4HexDecode(std::string_view key, std::string_view hex, std::string& plain);

} // namespace server
