// Blowfish and Twofish decryption and encryption of 16 blocks at once with AVX-512: each word of the 16 blocks in
// one register, every table read a gather (built with -mavx512f -mavx512bw; used only where the
// processor has both).
#include "core/crypto/vector_intrinsics.h"

#include "core/crypto/fastciphers_impl.h"

namespace FastCiphers {
namespace Detail {
namespace {

__m512i Set(uint32_t v)
{
    return _mm512_set1_epi32(static_cast<int>(v));
}

// Byte Shift / 8 of every word (a template: the shift must be an immediate).
template <unsigned Shift>
__m512i Byte(__m512i x)
{
    // Shifting by Shift and masking with 255 gives an index from 0 to 255; for example, Byte<16>
    // of 0x11223344 is 0x22 in that lane.
    return _mm512_and_si512(_mm512_srli_epi32(x, Shift), Set(255));
}

__m512i Look(const uint32_t* table, __m512i index)
{
    // Scale 4 makes each lane's index count 32-bit entries, so index must stay within 0..255 for
    // the 256-word S-boxes; every caller masks or shifts by 24 to ensure this.
    return _mm512_i32gather_epi32(index, table, 4);
}

__m512i BlowfishF(const BlowfishTables& t, __m512i x)
{
    // The top byte needs no mask after a shift by 24. Both additions are lane-wise mod 2^32,
    // matching F = ((S0 + S1) ^ S2) + S3.
    const __m512i a = Look(t.s[0], _mm512_srli_epi32(x, 24)), b = Look(t.s[1], Byte<16>(x));
    const __m512i c = Look(t.s[2], Byte<8>(x)), d = Look(t.s[3], _mm512_and_si512(x, Set(255)));
    return _mm512_add_epi32(_mm512_xor_si512(_mm512_add_epi32(a, b), c), d);
}

__m512i TwofishG1(const TwofishTables& t, __m512i x)
{
    // s[i] is indexed by byte i of every word, and the four results are xored.
    return _mm512_xor_si512(_mm512_xor_si512(Look(t.s[0], _mm512_and_si512(x, Set(255))), Look(t.s[1], Byte<8>(x))),
                            _mm512_xor_si512(Look(t.s[2], Byte<16>(x)), Look(t.s[3], _mm512_srli_epi32(x, 24))));
}

__m512i TwofishG2(const TwofishTables& t, __m512i x)
{
    // Each table takes the byte one place lower than in G1 (s[0] gets byte 3, s[1] byte 0), which
    // equals g of x rotated left by 8, so no rotate instruction is needed.
    return _mm512_xor_si512(_mm512_xor_si512(Look(t.s[0], _mm512_srli_epi32(x, 24)), Look(t.s[1], _mm512_and_si512(x, Set(255)))),
                            _mm512_xor_si512(Look(t.s[2], Byte<8>(x)), Look(t.s[3], Byte<16>(x))));
}

// g by gathers: every table read of the 16 words one gather.
struct GatherG {
    // This is the policy type through which twofish_avx512.inc's TwofishGroups and
    // TwofishEncryptGroups compute g by gathers.
    static __m512i G1(const TwofishTables& t, __m512i x) { return TwofishG1(t, x); }
    static __m512i G2(const TwofishTables& t, __m512i x) { return TwofishG2(t, x); }
};

#include "core/crypto/twofish_avx512.inc"

// G groups of 16 blocks side by side: the gathers of one group run while another waits.
template <int G>
void BlowfishGroups(const BlowfishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out)
{
    // Byte order within each word, and the words of 8-byte blocks split into halves and back.
    const __m512i swap = _mm512_set_epi8(60, 61, 62, 63, 56, 57, 58, 59, 52, 53, 54, 55, 48, 49, 50, 51, 44, 45, 46,
                                         47, 40, 41, 42, 43, 36, 37, 38, 39, 32, 33, 34, 35, 28, 29, 30, 31, 24, 25,
                                         26, 27, 20, 21, 22, 23, 16, 17, 18, 19, 12, 13, 14, 15, 8, 9, 10, 11, 4, 5,
                                         6, 7, 0, 1, 2, 3);
    // Index values 16 and above select from the second operand, so even picks word 0, 2, ..., 30
    // of the 32 words in x0 and x1: the left halves of all 16 blocks in order, and odd picks their
    // right halves.
    const __m512i even = _mm512_set_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i odd = _mm512_set_epi32(31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1);
    // _mm512_set_epi32 lists the highest lane first, so lane 0 is 0 and lane 1 is 16: low
    // interleaves left[0], right[0], ... for blocks 0-7, and high does the same for blocks 8-15.
    const __m512i low = _mm512_set_epi32(23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0);
    const __m512i high = _mm512_set_epi32(31, 15, 30, 14, 29, 13, 28, 12, 27, 11, 26, 10, 25, 9, 24, 8);
    __m512i l[G], r[G];
    for (int g = 0; g < G; ++g) {
        // The byte swap lets each 32-bit lane hold a block half read big-endian.
        const __m512i x0 = _mm512_shuffle_epi8(_mm512_loadu_si512(in + 128 * g), swap);
        const __m512i x1 = _mm512_shuffle_epi8(_mm512_loadu_si512(in + 128 * g + 64), swap);
        l[g] = _mm512_permutex2var_epi32(x0, even, x1);
        r[g] = _mm512_permutex2var_epi32(x0, odd, x1);
    }
    // Decryption uses P in reverse: the pairs (17,16) down to (3,2) give 8 iterations, which is 16
    // rounds. P[1] and P[0] are applied after the loop.
    for (int k = 17; k > 1; k -= 2) {
        // All groups finish one half-round before the next starts, so the gathers of one group are
        // in flight while another waits.
        for (int g = 0; g < G; ++g) {
            l[g] = _mm512_xor_si512(l[g], Set(t.p[k]));
            r[g] = _mm512_xor_si512(r[g], BlowfishF(t, l[g]));
        }
        for (int g = 0; g < G; ++g) {
            r[g] = _mm512_xor_si512(r[g], Set(t.p[k - 1]));
            l[g] = _mm512_xor_si512(l[g], BlowfishF(t, r[g]));
        }
    }
    // The halves leave swapped (r becomes the left half). The mask is xored after decryption,
    // giving D(in) xor mask. Each group has already loaded its 128 input bytes, so out may equal
    // in.
    for (int g = 0; g < G; ++g) {
        const __m512i left = _mm512_xor_si512(r[g], Set(t.p[0])), right = _mm512_xor_si512(l[g], Set(t.p[1]));
        const __m512i y0 = _mm512_shuffle_epi8(_mm512_permutex2var_epi32(left, low, right), swap);
        const __m512i y1 = _mm512_shuffle_epi8(_mm512_permutex2var_epi32(left, high, right), swap);
        _mm512_storeu_si512(out + 128 * g, _mm512_xor_si512(y0, _mm512_loadu_si512(mask + 128 * g)));
        _mm512_storeu_si512(out + 128 * g + 64, _mm512_xor_si512(y1, _mm512_loadu_si512(mask + 128 * g + 64)));
    }
}

// The encryption of G groups of 16 separate blocks, each xored with its mask first.
template <int G>
void BlowfishEncryptGroups(const BlowfishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out)
{
    const __m512i swap = _mm512_set_epi8(60, 61, 62, 63, 56, 57, 58, 59, 52, 53, 54, 55, 48, 49, 50, 51, 44, 45, 46,
                                         47, 40, 41, 42, 43, 36, 37, 38, 39, 32, 33, 34, 35, 28, 29, 30, 31, 24, 25,
                                         26, 27, 20, 21, 22, 23, 16, 17, 18, 19, 12, 13, 14, 15, 8, 9, 10, 11, 4, 5,
                                         6, 7, 0, 1, 2, 3);
    const __m512i even = _mm512_set_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i odd = _mm512_set_epi32(31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1);
    const __m512i low = _mm512_set_epi32(23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0);
    const __m512i high = _mm512_set_epi32(31, 15, 30, 14, 29, 13, 28, 12, 27, 11, 26, 10, 25, 9, 24, 8);
    __m512i l[G], r[G];
    for (int g = 0; g < G; ++g) {
        const __m512i x0 = _mm512_shuffle_epi8(
            _mm512_xor_si512(_mm512_loadu_si512(in + 128 * g), _mm512_loadu_si512(mask + 128 * g)), swap);
        const __m512i x1 = _mm512_shuffle_epi8(
            _mm512_xor_si512(_mm512_loadu_si512(in + 128 * g + 64), _mm512_loadu_si512(mask + 128 * g + 64)), swap);
        // For encryption the mask is xored before the block enters the rounds, and P[0] goes into
        // the left half first.
        l[g] = _mm512_xor_si512(_mm512_permutex2var_epi32(x0, even, x1), Set(t.p[0]));
        r[g] = _mm512_permutex2var_epi32(x0, odd, x1);
    }
    // The pairs (1,2) through (15,16) give 16 rounds, each xoring its P entry together with F.
    for (int k = 1; k < 17; k += 2) {
        for (int g = 0; g < G; ++g)
            r[g] = _mm512_xor_si512(r[g], _mm512_xor_si512(BlowfishF(t, l[g]), Set(t.p[k])));
        for (int g = 0; g < G; ++g)
            l[g] = _mm512_xor_si512(l[g], _mm512_xor_si512(BlowfishF(t, r[g]), Set(t.p[k + 1])));
    }
    for (int g = 0; g < G; ++g) {
        // P[17] is xored into the right half, and the halves are swapped on output as in the
        // cipher's final step.
        const __m512i left = _mm512_xor_si512(r[g], Set(t.p[17])), right = l[g];
        _mm512_storeu_si512(out + 128 * g, _mm512_shuffle_epi8(_mm512_permutex2var_epi32(left, low, right), swap));
        _mm512_storeu_si512(out + 128 * g + 64, _mm512_shuffle_epi8(_mm512_permutex2var_epi32(left, high, right), swap));
    }
}

// Two groups of 16 blocks at a time while there are, then one: Groups<G>(tables, in, mask, out).
template <class Tables, size_t Block, void (*Two)(const Tables&, const uint8_t*, const uint8_t*, uint8_t*),
          void (*One)(const Tables&, const uint8_t*, const uint8_t*, uint8_t*)>
void InGroups(const Tables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out, size_t blocks)
{
    // Block is bytes per block (8 for Blowfish, 16 for Twofish). For example, 50 blocks run one
    // Two (32) and one One (16), leaving 2 for the caller, which equals 50 / 16 * 16 = 48 done.
    size_t i = 0;
    for (; i + 32 <= blocks; i += 32)
        Two(t, in + Block * i, mask + Block * i, out + Block * i);
    for (; i + 16 <= blocks; i += 16)
        One(t, in + Block * i, mask + Block * i, out + Block * i);
}

}  // namespace

void BlowfishEncryptAvx512(const BlowfishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out,
                           size_t blocks)
{
    // Blocks are 8 bytes, and groups of two are preferred so their gathers overlap.
    InGroups<BlowfishTables, 8, &BlowfishEncryptGroups<2>, &BlowfishEncryptGroups<1>>(t, in, mask, out, blocks);
}

void TwofishEncryptAvx512(const TwofishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out,
                          size_t blocks)
{
    // Twofish blocks are 16 bytes, with g done by GatherG.
    InGroups<TwofishTables, 16, &TwofishEncryptGroups<GatherG, 2>, &TwofishEncryptGroups<GatherG, 1>>(t, in, mask, out, blocks);
}

void BlowfishDecryptAvx512(const BlowfishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out,
                           size_t blocks)
{
    InGroups<BlowfishTables, 8, &BlowfishGroups<2>, &BlowfishGroups<1>>(t, in, mask, out, blocks);
}

// Decryption goes through the same grouping as encryption, using TwofishGroups from the included
// file.
void TwofishDecryptAvx512(const TwofishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out,
                          size_t blocks)
{
    InGroups<TwofishTables, 16, &TwofishGroups<GatherG, 2>, &TwofishGroups<GatherG, 1>>(t, in, mask, out, blocks);
}

}  // namespace Detail
}  // namespace FastCiphers
