// The bitsliced triple DES with AVX-512: a row is one register, and every three-input lookup and
// every selection of the S-boxes is one ternary-logic instruction (built with -mavx512f -mavx512vl;
// used only where the processor has them).
#include <immintrin.h>

#include "core/crypto/fastdes_impl.h"

namespace {

#define BRIMLOCK_DES_INLINE inline __attribute__((always_inline))

struct Ops {
    using V = __m512i;
    static BRIMLOCK_DES_INLINE V Load(const uint64_t* p) { return _mm512_loadu_si512(p); }
    static BRIMLOCK_DES_INLINE void Store(uint64_t* p, V v) { _mm512_storeu_si512(p, v); }
    static BRIMLOCK_DES_INLINE V Xor(V a, V b) { return _mm512_xor_si512(a, b); }
    static BRIMLOCK_DES_INLINE V Xor(V a, uint64_t k) { return _mm512_xor_epi64(a, _mm512_set1_epi64(static_cast<long long>(k))); }
    static BRIMLOCK_DES_INLINE V And(V a, uint64_t k) { return _mm512_and_si512(a, _mm512_set1_epi64(static_cast<long long>(k))); }
    // The masked forms (all lanes kept) avoid the unmasked ones' undefined pass-through operand.
    static BRIMLOCK_DES_INLINE V Shl(V a, int n) { return _mm512_maskz_sll_epi64(0xFF, a, _mm_cvtsi32_si128(n)); }
    static BRIMLOCK_DES_INLINE V Shr(V a, int n) { return _mm512_maskz_srl_epi64(0xFF, a, _mm_cvtsi32_si128(n)); }
    template <unsigned Table>
    static BRIMLOCK_DES_INLINE V Lut(V a, V b, V c)
    {
        return _mm512_ternarylogic_epi64(a, b, c, Table);
    }
    static BRIMLOCK_DES_INLINE V Mux(V s, V lo, V hi) { return _mm512_ternarylogic_epi64(s, hi, lo, 0xCA); }
};

// Half a row (its first four words, 256 blocks) in one 256-bit register, for batches of up to 256
// texts: on the AMD EPYC of the figures in docs/performance.md a batch costs 0.67 to 0.78 of a full one.
struct HalfOps {
    using V = __m256i;
    static BRIMLOCK_DES_INLINE V Load(const uint64_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static BRIMLOCK_DES_INLINE void Store(uint64_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static BRIMLOCK_DES_INLINE V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
    static BRIMLOCK_DES_INLINE V Xor(V a, uint64_t k) { return _mm256_xor_si256(a, _mm256_set1_epi64x(static_cast<long long>(k))); }
    static BRIMLOCK_DES_INLINE V And(V a, uint64_t k) { return _mm256_and_si256(a, _mm256_set1_epi64x(static_cast<long long>(k))); }
    static BRIMLOCK_DES_INLINE V Shl(V a, int n) { return _mm256_sll_epi64(a, _mm_cvtsi32_si128(n)); }
    static BRIMLOCK_DES_INLINE V Shr(V a, int n) { return _mm256_srl_epi64(a, _mm_cvtsi32_si128(n)); }
    template <unsigned Table>
    static BRIMLOCK_DES_INLINE V Lut(V a, V b, V c)
    {
        return _mm256_ternarylogic_epi64(a, b, c, Table);
    }
    static BRIMLOCK_DES_INLINE V Mux(V s, V lo, V hi) { return _mm256_ternarylogic_epi64(s, hi, lo, 0xCA); }
};

#include "core/crypto/fastdes_kernel.h"

}  // namespace

namespace FastDes {
namespace Detail {

const Implementation Avx512Implementation = {"AVX-512", &DecryptBatchWith<Ops>, &TransposeWith<Ops>,
                                             &CbcPassesWith<Ops>, &EncryptPassesWith<Ops>,
                                             &EncryptPassesWith<HalfOps>};

}  // namespace Detail
}  // namespace FastDes
