#ifndef BRIMLOCK_CORE_CASCADESTEPS_H
#define BRIMLOCK_CORE_CASCADESTEPS_H

#include <cstddef>
#include <functional>
#include <memory>

// Decrypts many blocks made by EncryptData under one key (a table's record slots), each only as far
// as its text goes.
//
// Every pass of the cascade is a CBC chain, and CBC decryption of a block needs only that block and
// the one before it. So a block can be decrypted in steps: the first 64 bytes through all passes,
// then the next 64 through all passes, each pass continuing from the last block it read in the step
// before (its chain). After every step the caller looks at the plain text so far and says whether
// it is whole; the rest of the block is never decrypted. The plain text so far is exactly the front
// of what decrypting the whole block gives.
//
// 64 blocks are decrypted side by side, a step of each at a time: the triple DES passes then run
// bitsliced over all 64 lanes (FastDes), the other ciphers over all lanes in one call per pass. A
// lane whose block is done takes the next block at once. When no block is waiting and fewer run,
// each running block gets several lanes and so longer steps (a step of the triple DES batch costs
// the same however few lanes carry text).
//
// Plain text (and every intermediate buffer of the passes) is wiped when it is no longer needed.
class CascadeStepKeys {
public:
    // key: at least 32 bytes (the system's keys are 512); copied.
    CascadeStepKeys(const unsigned char* key, int length);
    ~CascadeStepKeys();
    CascadeStepKeys(const CascadeStepKeys&) = delete;
    CascadeStepKeys& operator=(const CascadeStepKeys&) = delete;
    bool IsUsable() const;

    // The cascade's decryption (triple DES, AES, Twofish, Blowfish passes) of n bytes in place, every
    // pass over the whole buffer: with the IvBlock's IVs, or with the slices' IVs from the key when
    // ivBlock is null. n a whole number of 16-byte blocks.
    void Decrypt(unsigned char* data, size_t n, const unsigned char* ivBlock) const;

    // The keys are read-only once made: any number of threads may decrypt with them at once.
    struct Impl;
    std::unique_ptr<Impl> impl;
};

class StepwiseDecryption {
public:
    static const int StepLength = 64;
    static const int Lanes = 64;

    // blockLength: the length of every block, IvBlock included (a record slot: 4160); its text
    // (blockLength - 64) must be a whole number of steps.
    StepwiseDecryption(const CascadeStepKeys& keys, size_t blockLength);
    ~StepwiseDecryption();
    StepwiseDecryption(const StepwiseDecryption&) = delete;
    StepwiseDecryption& operator=(const StepwiseDecryption&) = delete;

    // Gives the next block to decrypt and its id, or null when there is none.
    using Next = std::function<const unsigned char*(int& id)>;
    // Called at every multiple of StepLength bytes of block id's plain text whose last byte is 0,
    // in order, and always when the block has been decrypted whole (whole true): plain holds its
    // first length bytes. Returns true when the text is complete; the block is then done (after a
    // whole block it is done anyway). However wide the steps, the calls are these, so the result
    // never depends on them. The bytes are wiped after the call: keep a copy.
    using Check = std::function<bool(int id, const unsigned char* plain, size_t length, bool whole)>;

    // Decrypts blocks until next gives none, calling check as above. Not for keys that are not
    // usable (nothing happens).
    void Run(const Next& next, const Check& check);

    // For measurements: the triple DES passes with Crypto++ one lane at a time instead of bitsliced.
    static void SetBitslicedDes(bool enabled);

private:
    struct State;
    const CascadeStepKeys& keys;
    std::unique_ptr<State> state;
};

#endif
