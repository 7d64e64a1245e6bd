/*
 * Turns text into encrypted hex and back. Both directions share one cipher step, since RC4 XORs a
 * key stream onto the bytes and a second pass restores them. Each call sets up its own cipher
 * state, so messages can be decoded in any order.
 */
#include "PayloadCodec.h"

#include "data/GameUtil.h"
#include "data/Rc4.h"

#include <cstdint>

namespace server
{
namespace
{

void crypt(std::string_view key, std::string& bytes)
{
    rc4_state state;
    rc4_init(&state, reinterpret_cast<const uint8_t*>(key.data()), key.size());
    auto* data = reinterpret_cast<uint8_t*>(bytes.data());
    rc4_crypt(&state, data, data, bytes.size());
}

} // namespace

std::string rc4HexEncode(std::string_view key, std::string_view plain)
{
    std::string bytes(plain);
    crypt(key, bytes);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(bytes.size() * 2, '\0');
    char* out = hex.data();
    for (unsigned char b : bytes)
    {
        *out++ = kDigits[b >> 4];
        *out++ = kDigits[b & 15];
    }
    return hex;
}

bool rc4HexDecode(std::string_view key, std::string_view hex, std::string& plain)
{
    plain.clear();
    if (hex.size() % 2 != 0)
        return false;
    std::string bytes(hex.size() / 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        const int hi = GameUtil::hexDigit(hex[2 * i]);
        const int lo = GameUtil::hexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // "4f" gives 4 * 16 + 15 = 79.
        bytes[i] = static_cast<char>(hi * 16 + lo);
    }
    // Runs only after every digit has passed, so a refused body leaves nothing in `plain`.
    crypt(key, bytes);
    plain = std::move(bytes);
    return true;
}

} // namespace server
