/*
 * Prepares triple DES keys as per-bit round-key masks, moves 8-byte blocks between byte form and
 * the bitsliced batch form, and forwards each batch operation to one instruction-set
 * implementation. The implementation pointer lives in a function-local atomic that is chosen on
 * first use and can be replaced by Use. Every entry point loads it once per call, so a switch only
 * affects later calls. Blocks must be bitsliced before the encryption or decryption calls and
 * unbitsliced after them, while CbcDecrypt makes that round trip itself, one chunk at a time.
 */
#include "core/crypto/fastdes.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/crypto/bytearray.h"
#include "core/crypto/fastdes_impl.h"

namespace FastDes {
namespace {

// The key schedule's tables (the standard's numbering, from 1).
const int PermutedChoice1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                                 35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                                 46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
// Picks 48 of the 56 C/D bits for a round's key; like PermutedChoice1, its entries are 1-based
// indexes into cd.
const int PermutedChoice2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                 26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// Left rotations per round for each 28-bit half; they sum to 28, so after round 16 both halves are
// back where they started.
const int Shifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// The 16 round keys of one DES key, one mask word per bit, round r at out[r].
void RoundKeys(const unsigned char* key, uint64_t (*out)[48])
{
    unsigned char bits[64], cd[56];
    // Bit i is bit 7 - i % 8 of byte i / 8, so bit 0 is the top bit of key[0]. The parity bits, at
    // indexes 7, 15, ... 63, never appear in PermutedChoice1 and are dropped.
    for (int i = 0; i < 64; ++i)
        bits[i] = (key[i / 8] >> (7 - i % 8)) & 1;
    for (int i = 0; i < 56; ++i)
        cd[i] = bits[PermutedChoice1[i] - 1];
    for (int r = 0; r < 16; ++r) {
        // Each half rotates on its own: in round 0, cd[0] moves to cd[27] and cd[28] moves to
        // cd[55].
        for (int half = 0; half < 56; half += 28)
            std::rotate(cd + half, cd + half + Shifts[r], cd + half + 28);
        // Each key bit becomes a whole mask word, so the kernel can xor it straight into a row
        // that covers every block.
        for (int i = 0; i < 48; ++i)
            out[r][i] = cd[PermutedChoice2[i] - 1] ? ~uint64_t(0) : 0;
    }
    CryptoHelper::SecureZero(bits, sizeof bits);
    CryptoHelper::SecureZero(cd, sizeof cd);
}

// Listed fastest first; Current and Available scan this order, so the first runnable entry wins.
const Detail::Implementation* const All[] = {
#if defined(BRIMLOCK_FASTDES_X86)
    &Detail::Avx512Implementation,
    &Detail::Avx2Implementation,
#endif
    &Detail::PortableImplementation,
};

bool Runs(const Detail::Implementation* implementation)
{
#if defined(BRIMLOCK_FASTDES_X86)
    // AVX-512 needs VL as well as F, because the half-row operations use the 256-bit ternary-logic
    // forms.
    if (implementation == &Detail::Avx512Implementation)
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    if (implementation == &Detail::Avx2Implementation)
        return __builtin_cpu_supports("avx2");
#endif
    // Any other non-null entry, here the portable one, is treated as runnable everywhere.
    return implementation != nullptr;
}

std::atomic<const Detail::Implementation*>& Current()
{
    // The lambda runs once, at the first call, and takes the first runnable entry of All.
    static std::atomic<const Detail::Implementation*> current{[] {
        for (const Detail::Implementation* implementation : All)
            if (Runs(implementation))
                return implementation;
        return &Detail::PortableImplementation;
    }()};
    return current;
}

// Byte 0 ends up in the top byte, so the bytes 01 00 00 00 00 00 00 00 give 0x0100000000000000.
uint64_t LoadBigEndian(const unsigned char* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

void StoreBigEndian(unsigned char* p, uint64_t v)
{
    // Writes from the last byte backwards, 8 bits at a time, which inverts LoadBigEndian.
    for (int i = 7; i >= 0; --i, v >>= 8)
        p[i] = static_cast<unsigned char>(v);
}

}  // namespace

TripleKey::TripleKey()
{
    std::memset(k, 0, sizeof k);
}

TripleKey::~TripleKey()
{
    CryptoHelper::SecureZero(k, sizeof k);
}

void PrepareDecryption(const unsigned char* key, TripleKey& out)
{
    // Decryption undoes E(k1), D(k2), E(k3): D(k3) with the round keys backwards, E(k2), D(k1).
    uint64_t rounds[16][48];
    // Bytes 16, 8 and 0 give k3, k2 and k1. The round keys run backwards for k3 and k1
    // (decryptions) and forwards for k2, so out.k[0] is round 15 of k3 and out.k[16] is round 0 of
    // k2.
    const int order[3] = {16, 8, 0};
    for (int d = 0; d < 3; ++d) {
        RoundKeys(key + order[d], rounds);
        for (int r = 0; r < 16; ++r)
            std::memcpy(out.k[16 * d + r], rounds[d == 1 ? r : 15 - r], sizeof rounds[0]);
    }
    CryptoHelper::SecureZero(rounds, sizeof rounds);
}

void PrepareEncryption(const unsigned char* key, TripleKey& out)
{
    uint64_t rounds[16][48];
    // Here only the middle key's rounds are reversed, so out.k[16] is round 15 of k2.
    for (int d = 0; d < 3; ++d) {
        RoundKeys(key + 8 * d, rounds);
        for (int r = 0; r < 16; ++r)
            std::memcpy(out.k[16 * d + r], rounds[d == 1 ? 15 - r : r], sizeof rounds[0]);
    }
    CryptoHelper::SecureZero(rounds, sizeof rounds);
}

void Transpose(Batch& batch)
{
    Current().load()->transpose(batch.w);
}

void Bitslice(const unsigned char* lanes, Batch& batch)
{
    // Lane s's bytes 64s to 64s + 63 fill row s, one big-endian word per block; the transpose then
    // gives the bitsliced form.
    for (int lane = 0; lane < Lanes; ++lane)
        for (int j = 0; j < BlocksPerLane; ++j)
            batch.w[lane][j] = LoadBigEndian(lanes + 64 * lane + 8 * j);
    Transpose(batch);
}

void Unbitslice(const Batch& batch, unsigned char* lanes)
{
    // Transposes a copy so the caller's batch stays bitsliced; the copy holds plain blocks and is
    // wiped afterwards.
    Batch rows;
    std::memcpy(rows.w, batch.w, sizeof rows.w);
    Transpose(rows);
    for (int lane = 0; lane < Lanes; ++lane)
        for (int j = 0; j < BlocksPerLane; ++j)
            StoreBigEndian(lanes + 64 * lane + 8 * j, rows.w[lane][j]);
    CryptoHelper::SecureZero(rows.w, sizeof rows.w);
}

void DecryptBatch(const TripleKey& key, Batch& batch)
{
    Current().load()->decryptBatch(key.k, batch.w);
}

void EncryptBatch(const TripleKey& key, Batch& batch)
{
    // The kernel applies the 48 round keys in the order they are stored, so a PrepareEncryption
    // key makes the same call encrypt.
    Current().load()->decryptBatch(key.k, batch.w);
}

namespace {

// Blocks into a batch in bitsliced form, block i at lane i / width, block i % width: width 8 fills
// whole rows, width 4 their first halves. And back. (The width a constant: this runs for every row.)
template <size_t width>
void BitsliceAt(const unsigned char* blocks, size_t count, Batch& batch)
{
    // Zeroing first leaves every block after count at zero; count is clamped, so 600 blocks at
    // width 8 load only 512.
    std::memset(batch.w, 0, sizeof batch.w);
    const size_t n = std::min(count, Lanes * width);
    for (size_t i = 0; i < n; ++i)
        batch.w[i / width][i % width] = LoadBigEndian(blocks + 8 * i);
    Transpose(batch);
}

template <size_t width>
void UnbitsliceFrom(const Batch& batch, size_t count, unsigned char* blocks)
{
    Batch rows;
    std::memcpy(rows.w, batch.w, sizeof rows.w);
    Transpose(rows);
    const size_t n = std::min(count, Lanes * width);
    for (size_t i = 0; i < n; ++i)
        StoreBigEndian(blocks + 8 * i, rows.w[i / width][i % width]);
    CryptoHelper::SecureZero(rows.w, sizeof rows.w);
}

}  // namespace

void BitsliceBlocks(const unsigned char* blocks, size_t count, Batch& batch)
{
    BitsliceAt<BlocksPerLane>(blocks, count, batch);
}

void UnbitsliceBlocks(const Batch& batch, size_t count, unsigned char* blocks)
{
    UnbitsliceFrom<BlocksPerLane>(batch, count, blocks);
}

void BitsliceHalfBlocks(const unsigned char* blocks, size_t count, Batch& batch)
{
    // The width is 256 / 64 = 4: block i goes to lane i / 4, word i % 4, and words 4 to 7 of every
    // row stay zero.
    BitsliceAt<HalfTexts / Lanes>(blocks, count, batch);
}

void UnbitsliceHalfBlocks(const Batch& batch, size_t count, unsigned char* blocks)
{
    UnbitsliceFrom<HalfTexts / Lanes>(batch, count, blocks);
}

namespace {

void RunPasses(const TripleKey* const* keys, Batch* chains, int passes, Batch& batch, bool half)
{
    if (passes <= 0)
        return;
    // The round keys of at most a cascade's passes, on the stack: this runs for every block.
    const uint64_t (*rounds[64])[48];
    const Detail::Implementation* implementation = Current().load();
    // The fixed array has 64 slots, so passes run in chunks: 100 passes run as 64, then 36 with
    // chains starting at chains[64]. The batch carries from one chunk to the next.
    for (int first = 0; first < passes; first += 64) {
        const int count = std::min(64, passes - first);
        for (int p = 0; p < count; ++p)
            rounds[p] = keys[first + p]->k;
        // A Batch's w is exactly one uint64_t[64][8], so consecutive chains read as the per-pass
        // array the kernel expects.
        auto* links = reinterpret_cast<uint64_t(*)[64][8]>(&chains[first].w);
        (half ? implementation->encryptHalfPasses : implementation->encryptPasses)(rounds, links, count, batch.w);
    }
}

}  // namespace

void EncryptPasses(const TripleKey* const* keys, Batch* chains, int passes, Batch& batch)
{
    RunPasses(keys, chains, passes, batch, false);
}

void EncryptHalfPasses(const TripleKey* const* keys, Batch* chains, int passes, Batch& batch)
{
    RunPasses(keys, chains, passes, batch, true);
}

void LanePasses(const TripleKey* const* keys, uint64_t (*chains)[64], int passes, Batch& batch, int group)
{
    if (passes <= 0)
        return;
    // The pass count here has no cap of 64, so the pointers go in a vector.
    std::vector<const uint64_t(*)[48]> rounds(static_cast<size_t>(passes));
    for (int p = 0; p < passes; ++p)
        rounds[p] = keys[p]->k;
    Current().load()->cbcPasses(rounds.data(), chains, passes, batch.w, group);
}

void BlockMasks(const unsigned char* block, uint64_t* masks)
{
    const uint64_t value = LoadBigEndian(block);
    for (int b = 0; b < 64; ++b)
        masks[b] = uint64_t(0) - ((value >> (63 - b)) & 1);
}

void SetLaneChain(uint64_t* chain, int lane, const uint64_t* masks)
{
    const uint64_t bit = LaneBit(lane);
    // Only this lane's bit changes in each word; the other lanes keep their chains.
    for (int b = 0; b < 64; ++b)
        chain[b] = (chain[b] & ~bit) | (masks[b] & bit);
}

void CbcDecrypt(const TripleKey* const* keys, const unsigned char* const* ivs, int passes, unsigned char* data,
                size_t n)
{
    if (passes <= 0)
        return;
    const Detail::Implementation* implementation = Current().load();
    std::vector<const uint64_t(*)[48]> rounds(static_cast<size_t>(passes));
    // 64 words per pass, with the IV bit at bit 63 (lane 0): with group = Lanes the whole chunk is
    // one text whose first lane is 0.
    std::vector<uint64_t> chains(static_cast<size_t>(passes) * 64);
    for (int p = 0; p < passes; ++p) {
        rounds[p] = keys[p]->k;
        const uint64_t iv = LoadBigEndian(ivs[p]);
        for (int b = 0; b < 64; ++b)
            chains[static_cast<size_t>(p) * 64 + b] = ((iv >> (63 - b)) & 1) << 63;
    }
    Batch batch;
    // A trailing partial block is excluded and stays untouched.
    n -= n % 8;
    for (size_t start = 0; start < n; start += BatchBytes) {
        // For n = 5000 the chunks are 4096 and 904 bytes (113 blocks); the rest of the last batch
        // stays zero.
        const size_t bytes = std::min(n - start, static_cast<size_t>(BatchBytes));
        std::memset(batch.w, 0, sizeof batch.w);
        for (size_t block = 0; block < bytes / 8; ++block)
            batch.w[block / 8][block % 8] = LoadBigEndian(data + start + 8 * block);
        implementation->transpose(batch.w);
        // With group = Lanes each pass's chain ends holding the chunk's last cipher block as that
        // pass read it, so the next chunk continues the same CBC chain.
        implementation->cbcPasses(rounds.data(), reinterpret_cast<uint64_t(*)[64]>(chains.data()), passes, batch.w, Lanes);
        implementation->transpose(batch.w);
        for (size_t block = 0; block < bytes / 8; ++block)
            StoreBigEndian(data + start + 8 * block, batch.w[block / 8][block % 8]);
    }
    CryptoHelper::SecureZero(batch.w, sizeof batch.w);
    // The chains hold cipher bits from every pass, including intermediate ones, and are wiped with
    // the batch.
    CryptoHelper::SecureZero(chains.data(), chains.size() * sizeof chains[0]);
}

bool Worthwhile(size_t n)
{
    // One batch of 4096 bytes per pass against Crypto++'s 34 MB/s: AVX-512 decrypts a batch in
    // about the time Crypto++ takes for 200 bytes, AVX2 for 600, the portable form for 2,300.
    const Detail::Implementation* implementation = Current().load();
#if defined(BRIMLOCK_FASTDES_X86)
    // AVX-512 is taken for any size, even a nearly empty batch.
    if (implementation == &Detail::Avx512Implementation)
        return true;
    if (implementation == &Detail::Avx2Implementation)
        return n >= 1024;
#endif
    // The portable form needs at least a full 4096-byte batch.
    return implementation != nullptr && n >= static_cast<size_t>(BatchBytes);
}

bool WorthwhileForTexts(size_t texts)
{
    // A batch encrypts 512 blocks side by side in about the time Crypto++ takes for 25 of them one
    // after the other with AVX-512, 75 with AVX2 and 290 with the portable form.
    const Detail::Implementation* implementation = Current().load();
#if defined(BRIMLOCK_FASTDES_X86)
    if (implementation == &Detail::Avx512Implementation)
        return texts >= 32;
    if (implementation == &Detail::Avx2Implementation)
        return texts >= 96;
#endif
    // Thresholds sit a little above the break-even counts given above: 32, 96 and 320 texts.
    return implementation != nullptr && texts >= 320;
}

std::vector<std::string> Available()
{
    std::vector<std::string> names;
    // Filters All by Runs and keeps its fastest-first order.
    for (const Detail::Implementation* implementation : All)
        if (Runs(implementation))
            names.push_back(implementation->name);
    return names;
}

std::string InUse()
{
    return Current().load()->name;
}

bool Use(const std::string& name)
{
    for (const Detail::Implementation* implementation : All) {
        // An exact name match is required, and the entry must run here; an unknown or unsupported
        // name leaves the current choice as it is.
        if (name == implementation->name && Runs(implementation)) {
            Current().store(implementation);
            return true;
        }
    }
    return false;
}

}  // namespace FastDes
