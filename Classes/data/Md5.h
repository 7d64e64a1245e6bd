#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// MD5 exactly as RFC 1321 defines it: feed any number of chunks, then take the 16-byte digest.
struct md5_state
{
    uint32_t state[4];  ///< A, B, C, D
    uint64_t bitCount;  ///< message length so far, in bits
    uint8_t buffer[64]; ///< bytes of the current, not yet full block
};

void md5_init(md5_state* context);
void md5_update(md5_state* context, const uint8_t* input, size_t length);
/// Pads the message, writes the digest and wipes the state; init again before reuse.
void md5_final(md5_state* context, uint8_t digest[16]);

/// The digest as 32 lowercase hexadecimal digits.
std::string md5HexString(const uint8_t digest[16]);
/// The MD5 digest of `length` bytes, as 32 lowercase hexadecimal digits.
std::string md5Hex(const void* data, size_t length);
inline std::string md5Hex(const std::string& text) { return md5Hex(text.data(), text.size()); }
