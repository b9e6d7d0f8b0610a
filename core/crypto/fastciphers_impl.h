#ifndef BRIMLOCK_CORE_FASTCIPHERS_IMPL_H
#define BRIMLOCK_CORE_FASTCIPHERS_IMPL_H

// The keyed tables of Blowfish and Twofish and the AVX-512 entry points (fastciphers_avx512.cpp).
#include <cstddef>
#include <cstdint>

namespace FastCiphers {
namespace Detail {

struct BlowfishTables {
    uint32_t p[18];
    uint32_t s[4][256];
};

// Twofish's 40 round keys and its key-dependent S-boxes combined with the MDS matrix: byte i of a
// word indexes s[i] in g.
struct TwofishTables {
    uint32_t k[40];
    uint32_t s[4][256];
};

#if defined(BRIMLOCK_FASTCIPHERS_X86)
// Decrypt (out = D(in) xor mask) the first blocks / 16 * 16 blocks; the caller does the rest.
// Need AVX-512 F and BW.
void BlowfishDecryptAvx512(const BlowfishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out,
                           size_t blocks);
void TwofishDecryptAvx512(const TwofishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out,
                          size_t blocks);
// Encrypt (out = E(in xor mask)) the first blocks / 16 * 16 blocks; the caller does the rest.
void BlowfishEncryptAvx512(const BlowfishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out,
                           size_t blocks);
void TwofishEncryptAvx512(const TwofishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out,
                          size_t blocks);
#endif

}  // namespace Detail
}  // namespace FastCiphers

#endif
