/*
 * Computes MD5 digests over data fed in chunks of any size. `md5_init` sets the start values,
 * `md5_update` gathers bytes into 64-byte blocks that `transform` mixes into the four state words,
 * and `md5_final` pads, adds the length and writes the words out. The calls must come in that
 * order on one `md5_state`, whose bit count also tells how full its buffer is. `md5Hex` runs the
 * whole sequence for data already in memory.
 */
#include "data/Md5.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left-rotation amounts, four per round.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// `n` must lie in 1 to 31, because a shift by 32 is undefined; the amounts in `kShift` do.
constexpr uint32_t rotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Built byte by byte, so neither the alignment of `p` nor the byte order of the machine matters:
// 01 02 03 04 gives 0x04030201.
uint32_t readLittleEndian(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
    {
        x[i] = readLittleEndian(block + 4 * i);
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int step = 0; step < 64; ++step)
    {
        const int round = step / 16;
        uint32_t f = 0;
        int word = 0;
        // Each round reads all 16 words once in its own order; step 17, for example, takes word (5
        // * 17 + 1) % 16 = 6.
        switch (round)
        {
        case 0: f = (b & c) | (~b & d); word = step; break;
        case 1: f = (b & d) | (c & ~d); word = (5 * step + 1) % 16; break;
        case 2: f = b ^ c ^ d; word = (3 * step + 5) % 16; break;
        default: f = c ^ (b | ~d); word = (7 * step) % 16; break;
        }
        const uint32_t rotated = rotateLeft(a + f + kSine[step] + x[word], kShift[round][step % 4]);
        // The order matters: `rotated` has already used the old `a`, and each variable is copied
        // on before it is overwritten.
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    // The result is added to the previous state, not stored over it, which chains the blocks
    // together.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

void md5_init(md5_state* context)
{
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
    context->bitCount = 0;
    std::memset(context->buffer, 0, sizeof context->buffer);
}

void md5_update(md5_state* context, const uint8_t* input, size_t length)
{
    // Also keeps a null `input` of length 0 away from `memcpy`.
    if (length == 0)
    {
        return;
    }
    // Must be read before the count grows. After 70 bytes the count is 560 bits, and 70 & 63 = 6
    // bytes wait in the buffer.
    size_t used = size_t((context->bitCount >> 3) & 63);
    context->bitCount += uint64_t(length) << 3;
    size_t offset = 0;
    if (used > 0)
    {
        const size_t take = std::min(length, 64 - used);
        std::memcpy(context->buffer + used, input, take);
        offset = take;
        used += take;
        if (used < 64)
        {
            return;
        }
        transform(context->state, context->buffer);
    }
    // Whole blocks are hashed straight from the input; only the tail is copied, to the start of
    // the buffer, for the next call.
    for (; offset + 64 <= length; offset += 64)
    {
        transform(context->state, input + offset);
    }
    if (offset < length)
    {
        std::memcpy(context->buffer, input + offset, length - offset);
    }
}

void md5_final(md5_state* context, uint8_t digest[16])
{
    uint8_t lengthBytes[8];
    for (int i = 0; i < 8; ++i)
    {
        // Saved before padding, since the `md5_update` calls below raise `bitCount`.
        lengthBytes[i] = uint8_t(context->bitCount >> (8 * i));
    }
    // Pad with 0x80 then zeros up to 56 bytes modulo 64, then the original length.
    static const uint8_t padding[64] = {0x80};
    const size_t used = size_t((context->bitCount >> 3) & 63);
    // With 3 bytes used, 53 of padding reach 56; with 60 used, 60 reach 120. The 8 length bytes
    // then complete a block. The longest padding is 64, for 56 used.
    const size_t padLength = used < 56 ? 56 - used : 120 - used;
    md5_update(context, padding, padLength);
    md5_update(context, lengthBytes, 8);
    for (int i = 0; i < 4; ++i)
    {
        for (int k = 0; k < 4; ++k)
        {
            digest[4 * i + k] = uint8_t(context->state[i] >> (8 * k));
        }
    }
    std::memset(context, 0, sizeof *context);
}

std::string md5HexString(const uint8_t digest[16])
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex(32, '0');
    for (int i = 0; i < 16; ++i)
    {
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 15];
    }
    return hex;
}

std::string md5Hex(const void* data, size_t length)
{
    md5_state context;
    md5_init(&context);
    md5_update(&context, static_cast<const uint8_t*>(data), length);
    uint8_t digest[16];
    md5_final(&context, digest);
    return md5HexString(digest);
}
