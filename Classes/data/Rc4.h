#pragma once

#include <cstddef>
#include <cstdint>

/// RC4 stream cipher state: the 256-byte permutation, then the indices i and j (258 bytes).
/// No key-stream bytes are discarded. Enciphering and deciphering are the same operation.
struct rc4_state
{
    uint8_t perm[256];
    uint8_t index1; ///< i
    uint8_t index2; ///< j
};
static_assert(sizeof(rc4_state) == 258);

/// Identity permutation, i = j = 0, then the key schedule over all 256 positions using key
/// byte (position modulo key length). An empty key leaves the identity permutation.
void rc4_init(rc4_state* state, const uint8_t* key, size_t keyLength);

/// output[k] = input[k] XOR next key-stream byte; the stream continues across calls.
/// `input` and `output` may be the same buffer.
void rc4_crypt(rc4_state* state, const uint8_t* input, uint8_t* output, size_t length);
