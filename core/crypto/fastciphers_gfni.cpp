// Twofish decryption and encryption of 16 blocks at once with AVX-512, g computed without table
// reads from memory: each key-dependent S-box is a 256-byte table held in four registers and looked
// up 64 bytes at a time (VBMI's two-register byte permutation, twice, and a blend on the index's top
// bit), and the MDS matrix is byte products in GF(2^8) (GFNI) in an isomorphic field, carried back
// by one bit-matrix transform. Built with -mavx512f -mavx512bw -mavx512vbmi -mgfni; used only where
// the processor has all of them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "core/crypto/fastciphers_impl.h"

namespace FastCiphers {
namespace Detail {
namespace {

__m512i Set(uint32_t v)
{
    return _mm512_set1_epi32(static_cast<int>(v));
}

// Byte `from` of every word repeated in all four bytes of the word.
__m512i Spread(__m512i x, int from)
{
    const int b = from * 0x01010101;
    return _mm512_shuffle_epi8(x, _mm512_set4_epi32(b + 0x0C0C0C0C, b + 0x08080808, b + 0x04040404, b));
}

// S-box i of every byte of index.
__m512i Look(const uint8_t* table, __m512i index)
{
    const __m512i low = _mm512_permutex2var_epi8(_mm512_loadu_si512(table), index, _mm512_loadu_si512(table + 64));
    const __m512i high =
        _mm512_permutex2var_epi8(_mm512_loadu_si512(table + 128), index, _mm512_loadu_si512(table + 192));
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

// g with S-box i taking byte (i + Turn) % 4 of every word: Turn 0 is g(x), Turn 3 g(x rotated left by 8).
template <int Turn>
__m512i ByteG(const TwofishTables& t, __m512i x)
{
    __m512i sum = _mm512_setzero_si512();
    for (int i = 0; i < 4; ++i) {
        const __m512i s = Look(t.bytes[i], Spread(x, (i + Turn) % 4));
        sum = _mm512_xor_si512(sum, _mm512_gf2p8mul_epi8(s, Set(t.column[i])));
    }
    return _mm512_gf2p8affine_epi64_epi8(sum, _mm512_set1_epi64(static_cast<long long>(t.back)), 0);
}

struct FieldG {
    static __m512i G1(const TwofishTables& t, __m512i x) { return ByteG<0>(t, x); }
    static __m512i G2(const TwofishTables& t, __m512i x) { return ByteG<3>(t, x); }
};

#include "core/crypto/twofish_avx512.inc"

// Two groups of 16 blocks at a time while there are, then one.
template <void (*Two)(const TwofishTables&, const uint8_t*, const uint8_t*, uint8_t*),
          void (*One)(const TwofishTables&, const uint8_t*, const uint8_t*, uint8_t*)>
void InGroups(const TwofishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out, size_t blocks)
{
    size_t i = 0;
    for (; i + 32 <= blocks; i += 32)
        Two(t, in + 16 * i, mask + 16 * i, out + 16 * i);
    for (; i + 16 <= blocks; i += 16)
        One(t, in + 16 * i, mask + 16 * i, out + 16 * i);
}

}  // namespace

void TwofishEncryptGfni(const TwofishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out, size_t blocks)
{
    InGroups<&TwofishEncryptGroups<FieldG, 2>, &TwofishEncryptGroups<FieldG, 1>>(t, in, mask, out, blocks);
}

void TwofishDecryptGfni(const TwofishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out, size_t blocks)
{
    InGroups<&TwofishGroups<FieldG, 2>, &TwofishGroups<FieldG, 1>>(t, in, mask, out, blocks);
}

}  // namespace Detail
}  // namespace FastCiphers
