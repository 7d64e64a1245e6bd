/*
 * Builds an RC4 permutation from a key, then XORs data with the bytes drawn from it; `rc4_init`
 * must run once before the `rc4_crypt` calls that share a state.
 */
#include "data/Rc4.h"

#include <utility>

void rc4_init(rc4_state* state, const uint8_t* key, size_t keyLength)
{
    for (int k = 0; k < 256; ++k)
    {
        state->perm[k] = uint8_t(k);
    }
    state->index1 = 0;
    state->index2 = 0;
    // Leaves before `k % keyLength` would divide by zero.
    if (keyLength == 0)
    {
        return;
    }
    uint8_t j = 0;
    for (size_t k = 0; k < 256; ++k)
    {
        j = uint8_t(j + state->perm[k] + key[k % keyLength]);
        std::swap(state->perm[k], state->perm[j]);
    }
}

void rc4_crypt(rc4_state* state, const uint8_t* input, uint8_t* output, size_t length)
{
    uint8_t i = state->index1;
    uint8_t j = state->index2;
    uint8_t* perm = state->perm;
    for (size_t k = 0; k < length; ++k)
    {
        // The cast wraps the index from 255 to 0.
        i = uint8_t(i + 1);
        j = uint8_t(j + perm[i]);
        std::swap(perm[i], perm[j]);
        output[k] = input[k] ^ perm[uint8_t(perm[i] + perm[j])];
    }
    state->index1 = i;
    state->index2 = j;
}
