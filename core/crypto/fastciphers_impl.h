#ifndef BRIMLOCK_CORE_FASTCIPHERS_IMPL_H
#define BRIMLOCK_CORE_FASTCIPHERS_IMPL_H

// The keyed tables of Blowfish and Twofish and the AVX-512 entry points (fastciphers_avx512.cpp).
#include <cstddef>
#include <cstdint>

namespace FastCiphers {
namespace Detail {

// bytes[i][m] is byte m (0 the lowest) of S-box i's words, for the VBMI form's byte lookups.
struct BlowfishTables {
    uint32_t p[18];
    uint32_t s[4][256];
    uint8_t bytes[4][4][256];
};

// Twofish's 40 round keys and its key-dependent S-boxes combined with the MDS matrix: byte i of a
// word indexes s[i] in g.
//
// For the GFNI form, g as byte arithmetic: bytes[i] is the key-dependent S-box i alone, its values
// carried into the field GF(2^8) the GFNI instructions multiply in (polynomial 0x11B) by an
// isomorphism from Twofish's (0x169); column[i] holds column i of the MDS matrix carried likewise
// (byte j: row j), and back is the bit matrix of the isomorphism's inverse (for gf2p8affineqb).
// Then g(x) = back(sum over i of column[i] * bytes[i][byte i of x]), each product byte by byte.
struct TwofishTables {
    uint32_t k[40];
    uint32_t s[4][256];
    uint8_t bytes[4][256];
    uint32_t column[4];
    uint64_t back;
};

// AES-256's round keys: the encryption's, and the equivalent inverse cipher's for decryption.
struct AesKeys {
    uint8_t encryption[15][16];
    uint8_t decryption[15][16];
};

#if defined(BRIMLOCK_FASTCIPHERS_X86)
// AES-256 (32-byte keys, the only length the cascade uses) with AES-NI and VAES; need both and
// AVX-512 F. Every block: out = E(in xor mask), or D(in) xor mask.
void AesExpandKey(const uint8_t* key, AesKeys& keys);
void AesEncryptVaes(const AesKeys& keys, const uint8_t* in, const uint8_t* mask, uint8_t* out, size_t blocks);
void AesDecryptVaes(const AesKeys& keys, const uint8_t* in, const uint8_t* mask, uint8_t* out, size_t blocks);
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
// The same with g as byte lookups (VBMI) and field products (GFNI) instead of gathers: need
// AVX-512 F, BW and VBMI and GFNI, and the tables' byte form.
void TwofishDecryptGfni(const TwofishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out,
                        size_t blocks);
void TwofishEncryptGfni(const TwofishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out,
                        size_t blocks);
// Blowfish 64 blocks at a time with every word as four byte planes and S-box reads as byte
// lookups in registers (VBMI); the first blocks / 16 * 16 blocks, the rest of whole 64 by the
// gathers. Need AVX-512 F, BW and VBMI and the tables' bytes.
void BlowfishDecryptVbmi(const BlowfishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out,
                         size_t blocks);
void BlowfishEncryptVbmi(const BlowfishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out,
                         size_t blocks);
#endif

}  // namespace Detail
}  // namespace FastCiphers

#endif
