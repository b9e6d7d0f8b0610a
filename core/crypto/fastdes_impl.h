#ifndef BRIMLOCK_CORE_FASTDES_IMPL_H
#define BRIMLOCK_CORE_FASTDES_IMPL_H

// The entry points each instruction-set unit of the bitsliced triple DES provides (see fastdes.h).
#include <cstdint>

namespace FastDes {
namespace Detail {

struct Implementation {
    const char* name;
    // The 48 rounds with the round keys in the order given: a decryption or an encryption.
    void (*decryptBatch)(const uint64_t (*key)[48], uint64_t (*w)[8]);
    void (*transpose)(uint64_t (*w)[8]);
    void (*cbcPasses)(const uint64_t (*const* keys)[48], uint64_t (*chain)[64], int passes, uint64_t (*w)[8], int group);
    void (*encryptPasses)(const uint64_t (*const* keys)[48], uint64_t (*chains)[64][8], int passes, uint64_t (*w)[8]);
    // The same over the first four words of every row (256 blocks).
    void (*encryptHalfPasses)(const uint64_t (*const* keys)[48], uint64_t (*chains)[64][8], int passes, uint64_t (*w)[8]);
};

#if defined(BRIMLOCK_FASTDES_X86)
extern const Implementation Avx512Implementation;
extern const Implementation Avx2Implementation;
#endif
extern const Implementation PortableImplementation;

}  // namespace Detail
}  // namespace FastDes

#endif
