// The bitsliced triple DES in portable C++ (the compiler's vector extension: two 256-bit or four
// 128-bit operations per row where the processor has them). Compiled a second time with AVX2 as
// fastdes_avx2.cpp.
#include <cstring>

#include "core/crypto/fastdes_impl.h"

#ifndef BRIMLOCK_FASTDES_NAME
#define BRIMLOCK_FASTDES_NAME "portable"
#define BRIMLOCK_FASTDES_IMPLEMENTATION PortableImplementation
#endif

namespace {

#define BRIMLOCK_DES_INLINE inline __attribute__((always_inline))

typedef uint64_t Row __attribute__((vector_size(64)));
typedef uint64_t HalfRow __attribute__((vector_size(32)));

// Defined with the round (fastdes_round.inc).
template <unsigned Table, class V>
BRIMLOCK_DES_INLINE V GenericLut(V a, V b, V c);

// Rows of Words words: the whole row, or its first half (256 blocks) for batches of few texts.
template <class Row_, int Words>
struct RowOps {
    using V = Row_;
    static BRIMLOCK_DES_INLINE V Splat(uint64_t k)
    {
        V v;
        for (int i = 0; i < Words; ++i)
            v[i] = k;
        return v;
    }
    static BRIMLOCK_DES_INLINE V Load(const uint64_t* p)
    {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static BRIMLOCK_DES_INLINE void Store(uint64_t* p, V v) { std::memcpy(p, &v, sizeof v); }
    static BRIMLOCK_DES_INLINE V Xor(V a, V b) { return a ^ b; }
    static BRIMLOCK_DES_INLINE V Xor(V a, uint64_t k) { return a ^ Splat(k); }
    static BRIMLOCK_DES_INLINE V And(V a, uint64_t k) { return a & Splat(k); }
    static BRIMLOCK_DES_INLINE V Shl(V a, int n) { return a << static_cast<uint64_t>(n); }
    static BRIMLOCK_DES_INLINE V Shr(V a, int n) { return a >> static_cast<uint64_t>(n); }
    template <unsigned Table>
    static BRIMLOCK_DES_INLINE V Lut(V a, V b, V c)
    {
        return GenericLut<Table>(a, b, c);
    }
    static BRIMLOCK_DES_INLINE V Mux(V s, V lo, V hi) { return lo ^ ((lo ^ hi) & s); }
};

using Ops = RowOps<Row, 8>;
using HalfOps = RowOps<HalfRow, 4>;

#include "core/crypto/fastdes_kernel.h"

}  // namespace

namespace FastDes {
namespace Detail {

const Implementation BRIMLOCK_FASTDES_IMPLEMENTATION = {BRIMLOCK_FASTDES_NAME, &DecryptBatchWith<Ops>,
                                                        &TransposeWith<Ops>, &CbcPassesWith<Ops>,
                                                        &EncryptPassesWith<Ops>,
                                                        &EncryptPassesWith<HalfOps>};

}  // namespace Detail
}  // namespace FastDes
