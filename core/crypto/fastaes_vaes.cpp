// AES-256 with the vector AES instructions: four blocks to a 512-bit register, sixteen in flight, so
// the rounds of separate blocks overlap instead of waiting on each other. The round keys come from
// AES-NI's key expansion. Built with -maes -mavx512f -mvaes; used only where the processor has them.
#include "core/crypto/vector_intrinsics.h"

#include <cstring>

#include "core/crypto/fastciphers_impl.h"

namespace FastCiphers {
namespace Detail {
namespace {

#define BRIMLOCK_AES_INLINE inline __attribute__((always_inline))

// The next pair of round keys of a 256-bit key: `a` from the previous even key and the word the
// assist made of the odd one; `b` from the previous odd key and the new even one.
BRIMLOCK_AES_INLINE __m128i SpreadXor(__m128i a)
{
    a = _mm_xor_si128(a, _mm_slli_si128(a, 4));
    a = _mm_xor_si128(a, _mm_slli_si128(a, 4));
    return _mm_xor_si128(a, _mm_slli_si128(a, 4));
}

template <int Rcon>
BRIMLOCK_AES_INLINE void NextPair(__m128i& even, __m128i& odd, __m128i* out, bool both)
{
    even = _mm_xor_si128(SpreadXor(even), _mm_shuffle_epi32(_mm_aeskeygenassist_si128(odd, Rcon), 0xFF));
    out[0] = even;
    if (both) {
        odd = _mm_xor_si128(SpreadXor(odd), _mm_shuffle_epi32(_mm_aeskeygenassist_si128(even, 0), 0xAA));
        out[1] = odd;
    }
}

__m512i Broadcast(const uint8_t* key)
{
    return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(key)));
}

// `count` whole registers (four blocks each) at in, xored with mask before (encryption) or after
// (decryption); `tail` more blocks (0 to 3) after them through a masked load and store.
template <bool Encrypt, int Count>
BRIMLOCK_AES_INLINE void Run(const __m512i (&k)[15], const uint8_t* in, const uint8_t* mask, uint8_t* out,
                             __mmask8 lanes)
{
    __m512i x[Count], m[Count];
    for (int i = 0; i < Count; ++i) {
        x[i] = _mm512_maskz_loadu_epi64(lanes, in + 64 * i);
        m[i] = _mm512_maskz_loadu_epi64(lanes, mask + 64 * i);
        x[i] = Encrypt ? _mm512_ternarylogic_epi64(x[i], m[i], k[0], 0x96) : _mm512_xor_si512(x[i], k[0]);
    }
    for (int r = 1; r < 14; ++r)
        for (int i = 0; i < Count; ++i)
            x[i] = Encrypt ? _mm512_aesenc_epi128(x[i], k[r]) : _mm512_aesdec_epi128(x[i], k[r]);
    for (int i = 0; i < Count; ++i) {
        x[i] = Encrypt ? _mm512_aesenclast_epi128(x[i], k[14]) : _mm512_aesdeclast_epi128(x[i], k[14]);
        if (!Encrypt)
            x[i] = _mm512_xor_si512(x[i], m[i]);
        _mm512_mask_storeu_epi64(out + 64 * i, lanes, x[i]);
    }
}

template <bool Encrypt>
void Blocks(const uint8_t (*keys)[16], const uint8_t* in, const uint8_t* mask, uint8_t* out, size_t blocks)
{
    __m512i k[15];
    for (int r = 0; r < 15; ++r)
        k[r] = Broadcast(keys[r]);
    size_t i = 0;
    for (; i + 16 <= blocks; i += 16)
        Run<Encrypt, 4>(k, in + 16 * i, mask + 16 * i, out + 16 * i, 0xFF);
    for (; i + 4 <= blocks; i += 4)
        Run<Encrypt, 1>(k, in + 16 * i, mask + 16 * i, out + 16 * i, 0xFF);
    if (i < blocks)
        Run<Encrypt, 1>(k, in + 16 * i, mask + 16 * i, out + 16 * i, static_cast<__mmask8>((1u << (2 * (blocks - i))) - 1));
    for (__m512i& key : k)
        key = _mm512_setzero_si512();
}

}  // namespace

void AesExpandKey(const uint8_t* key, AesKeys& keys)
{
    __m128i round[15];
    __m128i even = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
    __m128i odd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + 16));
    round[0] = even;
    round[1] = odd;
    NextPair<0x01>(even, odd, round + 2, true);
    NextPair<0x02>(even, odd, round + 4, true);
    NextPair<0x04>(even, odd, round + 6, true);
    NextPair<0x08>(even, odd, round + 8, true);
    NextPair<0x10>(even, odd, round + 10, true);
    NextPair<0x20>(even, odd, round + 12, true);
    NextPair<0x40>(even, odd, round + 14, false);
    for (int r = 0; r < 15; ++r) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(keys.encryption[r]), round[r]);
        // The equivalent inverse cipher: the keys in reverse order, the inner ones through InvMixColumns.
        const __m128i inverse = r == 0 || r == 14 ? round[14 - r] : _mm_aesimc_si128(round[14 - r]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(keys.decryption[r]), inverse);
    }
    for (__m128i& k : round)
        k = _mm_setzero_si128();
    even = odd = _mm_setzero_si128();
}

void AesEncryptVaes(const AesKeys& keys, const uint8_t* in, const uint8_t* mask, uint8_t* out, size_t blocks)
{
    Blocks<true>(keys.encryption, in, mask, out, blocks);
}

void AesDecryptVaes(const AesKeys& keys, const uint8_t* in, const uint8_t* mask, uint8_t* out, size_t blocks)
{
    Blocks<false>(keys.decryption, in, mask, out, blocks);
}

}  // namespace Detail
}  // namespace FastCiphers
