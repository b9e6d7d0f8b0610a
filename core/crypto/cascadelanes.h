#ifndef BRIMLOCK_CORE_CASCADELANES_H
#define BRIMLOCK_CORE_CASCADELANES_H

#include <atomic>
#include <cstddef>
#include <memory>

// Encrypts many texts of one length under one key side by side: the new record slots of an import,
// the blocks of many generated passwords. The result is byte for byte what KeyedCascade gives each
// text on its own.
//
// Every pass of the cascade is a CBC chain within a text: a text's blocks are encrypted one after
// the other, each needing the one before it. Texts side by side are independent, so up to MaxLanes
// texts (one lane each) go through the passes together, a step of StepLength bytes of each at a
// time: every pass of a step encrypts one block of every lane in one call, with the pass's chain of
// each lane (its previous block) kept between steps. Triple DES runs bitsliced over all lanes
// (FastDes), Blowfish and Twofish with their interleaved or AVX-512 forms, AES with AES-NI, which
// encrypts separate blocks several at a time. With few lanes the bitsliced batch would cost more than
// Crypto++ one text after the other, and triple DES runs by Crypto++ instead.
//
// The steps are taken from the texts where they lie and written back there: nothing is copied
// beside them but the step in flight. Every buffer that held plain text is wiped when done.
class CascadeLaneKeys {
public:
    // key: at least 32 bytes (the system's keys are 512); copied.
    CascadeLaneKeys(const unsigned char* key, int length);
    ~CascadeLaneKeys();
    CascadeLaneKeys(const CascadeLaneKeys&) = delete;
    CascadeLaneKeys& operator=(const CascadeLaneKeys&) = delete;
    bool IsUsable() const;

    // The keys are read-only once made: any number of threads may encrypt with them at once.
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// What a caller sees of a LaneEncryption while it runs: bytes (when given) grows by every step's
// bytes of every lane; stop (when given) is looked at before every step, and once it is set the
// encryption ends, wipes every text whole (their fronts are cipher text, the rest still plain) and
// gives false.
struct LaneWatch {
    std::atomic<size_t>* bytes = nullptr;
    const std::atomic<bool>* stop = nullptr;
};

class LaneEncryption {
public:
    static const int MaxLanes = 512;
    static const int StepLength = 64;

    // One per thread: it holds the lanes' chains and the step in flight (about 1 MB).
    explicit LaneEncryption(const CascadeLaneKeys& keys);
    ~LaneEncryption();
    LaneEncryption(const LaneEncryption&) = delete;
    LaneEncryption& operator=(const LaneEncryption&) = delete;

    // EncryptData in place: each of count blocks holds a 64-byte IvBlock followed by n bytes of plain
    // text (n a whole number of 16 bytes), which become the cipher text EncryptData gives with that
    // IvBlock. Any count; they are taken MaxLanes at a time. False when stopped, or for keys that are
    // not usable (the texts are then wiped).
    bool EncryptData(unsigned char* const* blocks, size_t count, size_t n, const LaneWatch& watch = LaneWatch());
    // SimpleEncrypt in place of count texts of n bytes each (the cascade without IvBlock).
    bool SimpleEncrypt(unsigned char* const* texts, size_t count, size_t n, const LaneWatch& watch = LaneWatch());

private:
    // Either of the above: texts at blocks + 64 with withIvBlock (both cascades), at blocks without.
    bool Run(unsigned char* const* blocks, size_t count, size_t n, bool withIvBlock, const LaneWatch& watch);

    struct State;
    const CascadeLaneKeys& keys;
    std::unique_ptr<State> state;
};

#endif
