// Blowfish and Twofish with AVX-512 VBMI byte lookups in registers instead of gathers.
//
// Twofish: 16 blocks at once, g computed without table reads from memory: each key-dependent S-box is a 256-byte table held in four registers and looked
// up 64 bytes at a time (VBMI's two-register byte permutation, twice, and a blend on the index's top
// bit), and the MDS matrix is byte products in GF(2^8) (GFNI) in an isomorphic field, carried back
// by one bit-matrix transform.
//
// Blowfish: 64 blocks at once, each half of each block as four byte planes (register m holds byte m
// of the half of all 64 blocks), so the bytes that index the S-boxes are whole registers; each
// S-box's word is looked up as four bytes, and F's additions carry from plane to plane.
//
// A round waits on its lookups, so the encryptions (the lanes' passes, many blocks at once) run
// several runs side by side: four of 64 Blowfish blocks, four groups of 16 Twofish blocks (about a
// fifth less time for each cipher than one run or two groups; more runs than that no longer gained).
//
// Built with -mavx512f -mavx512bw -mavx512vbmi -mgfni; used only where
// the processor has all of them.
#include "core/crypto/vector_intrinsics.h"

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

// ---- Blowfish ----

// Every helper of a block's rounds is inlined: its planes then stay in registers.
#define BRIMLOCK_INLINE inline __attribute__((always_inline))

// Byte planes: a 32-bit word of 64 blocks, plane m holding byte m (0 the lowest).
struct Planes {
    __m512i b[4];
};

BRIMLOCK_INLINE Planes Lookup(const uint8_t (*table)[256], __m512i index)
{
    const __mmask64 high = _mm512_movepi8_mask(index);
    Planes r;
    for (int m = 0; m < 4; ++m) {
        const uint8_t* bytes = table[m];
        const __m512i low = _mm512_permutex2var_epi8(_mm512_loadu_si512(bytes), index, _mm512_loadu_si512(bytes + 64));
        const __m512i up =
            _mm512_permutex2var_epi8(_mm512_loadu_si512(bytes + 128), index, _mm512_loadu_si512(bytes + 192));
        r.b[m] = _mm512_mask_blend_epi8(high, low, up);
    }
    return r;
}

// a + b mod 2^32, plane by plane with the carries.
BRIMLOCK_INLINE Planes Add(const Planes& a, const Planes& b)
{
    const __m512i one = _mm512_set1_epi8(1), full = _mm512_set1_epi8(-1);
    Planes r;
    r.b[0] = _mm512_add_epi8(a.b[0], b.b[0]);
    __mmask64 carry = _mm512_cmplt_epu8_mask(r.b[0], a.b[0]);
    for (int m = 1; m < 4; ++m) {
        const __m512i sum = _mm512_add_epi8(a.b[m], b.b[m]);
        r.b[m] = _mm512_mask_add_epi8(sum, carry, sum, one);
        if (m < 3)
            carry = _kor_mask64(_mm512_cmplt_epu8_mask(sum, a.b[m]), _mm512_mask_cmpeq_epi8_mask(carry, sum, full));
    }
    return r;
}

// F(x) = ((S0[byte 3] + S1[byte 2]) ^ S2[byte 1]) + S3[byte 0].
BRIMLOCK_INLINE Planes BlowfishF(const BlowfishTables& t, const Planes& x)
{
    Planes sum = Add(Lookup(t.bytes[0], x.b[3]), Lookup(t.bytes[1], x.b[2]));
    const Planes c = Lookup(t.bytes[2], x.b[1]);
    for (int m = 0; m < 4; ++m)
        sum.b[m] = _mm512_xor_si512(sum.b[m], c.b[m]);
    return Add(sum, Lookup(t.bytes[3], x.b[0]));
}

// into ^= f ^ word (a P entry, each byte to its plane).
BRIMLOCK_INLINE void XorInto(Planes& into, const Planes& f, uint32_t word)
{
    for (int m = 0; m < 4; ++m)
        into.b[m] = _mm512_ternarylogic_epi32(into.b[m], f.b[m], _mm512_set1_epi8(static_cast<char>(word >> (8 * m))), 0x96);
}

BRIMLOCK_INLINE void XorWord(Planes& into, uint32_t word)
{
    for (int m = 0; m < 4; ++m)
        into.b[m] = _mm512_xor_si512(into.b[m], _mm512_set1_epi8(static_cast<char>(word >> (8 * m))));
}

// Eight registers of eight 8-byte blocks (64 blocks) <-> eight byte planes: register p holds byte
// p of every block, blocks in order. Bytes 0-3 are the left half big-endian (byte 0 its plane 3).
BRIMLOCK_INLINE void ToPlanes(__m512i (&z)[8])
{
    // Within each register: qword p gathers byte p of its 8 blocks.
    const __m512i gather = _mm512_set_epi8(63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22, 14, 6, 61, 53, 45,
                                           37, 29, 21, 13, 5, 60, 52, 44, 36, 28, 20, 12, 4, 59, 51, 43, 35, 27, 19,
                                           11, 3, 58, 50, 42, 34, 26, 18, 10, 2, 57, 49, 41, 33, 25, 17, 9, 1, 56,
                                           48, 40, 32, 24, 16, 8, 0);
    for (auto& r : z)
        r = _mm512_permutexvar_epi8(gather, r);
    // Then qword q of register p <-> qword p of register q.
    for (int s = 1; s < 8; s <<= 1) {
        alignas(64) long long lower[8], upper[8];
        for (int q = 0; q < 8; ++q) {
            lower[q] = (q & s) ? 8 + (q ^ s) : q;
            upper[q] = (q & s) ? 8 + q : (q ^ s);
        }
        const __m512i lo = _mm512_load_si512(lower), up = _mm512_load_si512(upper);
        for (int i = 0; i < 8; ++i) {
            if (i & s)
                continue;
            const __m512i a = z[i], b = z[i | s];
            z[i] = _mm512_permutex2var_epi64(a, lo, b);
            z[i | s] = _mm512_permutex2var_epi64(a, up, b);
        }
    }
}

BRIMLOCK_INLINE void FromPlanes(__m512i (&z)[8])
{
    for (int s = 1; s < 8; s <<= 1) {
        alignas(64) long long lower[8], upper[8];
        for (int q = 0; q < 8; ++q) {
            lower[q] = (q & s) ? 8 + (q ^ s) : q;
            upper[q] = (q & s) ? 8 + q : (q ^ s);
        }
        const __m512i lo = _mm512_load_si512(lower), up = _mm512_load_si512(upper);
        for (int i = 0; i < 8; ++i) {
            if (i & s)
                continue;
            const __m512i a = z[i], b = z[i | s];
            z[i] = _mm512_permutex2var_epi64(a, lo, b);
            z[i | s] = _mm512_permutex2var_epi64(a, up, b);
        }
    }
    const __m512i scatter = _mm512_set_epi8(63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22, 14, 6, 61, 53, 45,
                                            37, 29, 21, 13, 5, 60, 52, 44, 36, 28, 20, 12, 4, 59, 51, 43, 35, 27, 19,
                                            11, 3, 58, 50, 42, 34, 26, 18, 10, 2, 57, 49, 41, 33, 25, 17, 9, 1, 56,
                                            48, 40, 32, 24, 16, 8, 0);
    for (auto& r : z)
        r = _mm512_permutexvar_epi8(scatter, r);
}

// The halves of 64 blocks (at in, xored with mask when given) as planes, and back.
BRIMLOCK_INLINE void LoadHalves(const uint8_t* in, const uint8_t* mask, Planes& l, Planes& r)
{
    __m512i z[8];
    for (int i = 0; i < 8; ++i) {
        z[i] = _mm512_loadu_si512(in + 64 * i);
        if (mask != nullptr)
            z[i] = _mm512_xor_si512(z[i], _mm512_loadu_si512(mask + 64 * i));
    }
    ToPlanes(z);
    for (int m = 0; m < 4; ++m) {
        l.b[m] = z[3 - m];
        r.b[m] = z[7 - m];
    }
}

BRIMLOCK_INLINE void StoreHalves(const Planes& l, const Planes& r, const uint8_t* mask, uint8_t* out)
{
    __m512i z[8];
    for (int m = 0; m < 4; ++m) {
        z[3 - m] = l.b[m];
        z[7 - m] = r.b[m];
    }
    FromPlanes(z);
    for (int i = 0; i < 8; ++i) {
        if (mask != nullptr)
            z[i] = _mm512_xor_si512(z[i], _mm512_loadu_si512(mask + 64 * i));
        _mm512_storeu_si512(out + 64 * i, z[i]);
    }
}

// N runs of 64 blocks side by side: each round's lookups of one run go while another's wait.
template <int N>
void BlowfishEncrypt64(const BlowfishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out)
{
    Planes l[N], r[N];
    for (int n = 0; n < N; ++n) {
        LoadHalves(in + 512 * n, mask + 512 * n, l[n], r[n]);
        XorWord(l[n], t.p[0]);
    }
    for (int k = 1; k < 17; k += 2) {
        for (int n = 0; n < N; ++n)
            XorInto(r[n], BlowfishF(t, l[n]), t.p[k]);
        for (int n = 0; n < N; ++n)
            XorInto(l[n], BlowfishF(t, r[n]), t.p[k + 1]);
    }
    for (int n = 0; n < N; ++n) {
        XorWord(r[n], t.p[17]);
        StoreHalves(r[n], l[n], nullptr, out + 512 * n);
    }
}

void BlowfishDecrypt64(const BlowfishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out)
{
    Planes l, r;
    LoadHalves(in, nullptr, l, r);
    for (int k = 17; k > 1; k -= 2) {
        XorWord(l, t.p[k]);
        XorInto(r, BlowfishF(t, l), t.p[k - 1]);
        XorInto(l, BlowfishF(t, r), 0);
    }
    XorWord(r, t.p[0]);
    XorWord(l, t.p[1]);
    StoreHalves(r, l, mask, out);
}

// Four groups of 16 blocks at a time (where given) while there are, then two, then one.
template <void (*Two)(const TwofishTables&, const uint8_t*, const uint8_t*, uint8_t*),
          void (*One)(const TwofishTables&, const uint8_t*, const uint8_t*, uint8_t*),
          void (*Four)(const TwofishTables&, const uint8_t*, const uint8_t*, uint8_t*) = nullptr>
void InGroups(const TwofishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out, size_t blocks)
{
    size_t i = 0;
    if constexpr (Four != nullptr)
        for (; i + 64 <= blocks; i += 64)
            Four(t, in + 16 * i, mask + 16 * i, out + 16 * i);
    for (; i + 32 <= blocks; i += 32)
        Two(t, in + 16 * i, mask + 16 * i, out + 16 * i);
    for (; i + 16 <= blocks; i += 16)
        One(t, in + 16 * i, mask + 16 * i, out + 16 * i);
}

}  // namespace

void BlowfishEncryptVbmi(const BlowfishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out,
                         size_t blocks)
{
    size_t i = 0;
    for (; i + 256 <= blocks; i += 256)
        BlowfishEncrypt64<4>(t, in + 8 * i, mask + 8 * i, out + 8 * i);
    for (; i + 128 <= blocks; i += 128)
        BlowfishEncrypt64<2>(t, in + 8 * i, mask + 8 * i, out + 8 * i);
    for (; i + 64 <= blocks; i += 64)
        BlowfishEncrypt64<1>(t, in + 8 * i, mask + 8 * i, out + 8 * i);
    BlowfishEncryptAvx512(t, in + 8 * i, mask + 8 * i, out + 8 * i, blocks - i);
}

void BlowfishDecryptVbmi(const BlowfishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out,
                         size_t blocks)
{
    size_t i = 0;
    for (; i + 64 <= blocks; i += 64)
        BlowfishDecrypt64(t, in + 8 * i, mask + 8 * i, out + 8 * i);
    BlowfishDecryptAvx512(t, in + 8 * i, mask + 8 * i, out + 8 * i, blocks - i);
}

void TwofishEncryptGfni(const TwofishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out, size_t blocks)
{
    InGroups<&TwofishEncryptGroups<FieldG, 2>, &TwofishEncryptGroups<FieldG, 1>, &TwofishEncryptGroups<FieldG, 4>>(
        t, in, mask, out, blocks);
}

void TwofishDecryptGfni(const TwofishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out, size_t blocks)
{
    InGroups<&TwofishGroups<FieldG, 2>, &TwofishGroups<FieldG, 1>>(t, in, mask, out, blocks);
}

}  // namespace Detail
}  // namespace FastCiphers
