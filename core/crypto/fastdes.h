#ifndef BRIMLOCK_CORE_FASTDES_H
#define BRIMLOCK_CORE_FASTDES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Three-key triple DES (EDE) decryption of 512 blocks at once, bitsliced: the 64 bits of the blocks
// are held as 64 rows of 512 bits, one bit per block, and every step of a round is a logic operation
// on whole rows. No table is indexed by data, so the time does not depend on key or data. CBC
// decryption is parallel across blocks (each plain block needs only its own and the previous cipher
// block), which is what makes this pay. Encryption is a chain within a text, so it runs bitsliced
// over many texts side by side, one block of each at a time (EncryptPasses). Crypto++ is the
// reference the tests compare with.
//
// A batch holds 64 lanes of 8 blocks (64 bytes) each. Rows: lane s's 8 blocks as big-endian words
// (rows[s][j] is block j of lane s). Bitsliced: bits[b][j] holds bit b of block j of every lane
// (bit 0 is a block's most significant bit), lane s at bit position 63 - s (LaneBit(s)). Transpose
// turns one form into the other (it is its own inverse).
namespace FastDes {

const int Lanes = 64;
const int BlocksPerLane = 8;
const int BatchBytes = Lanes * BlocksPerLane * 8;  // 4096

struct alignas(64) Batch {
    uint64_t w[64][BlocksPerLane];
};

inline uint64_t LaneBit(int lane)
{
    return uint64_t(1) << (63 - lane);
}

// The 48 round keys of a triple DES decryption in the order the rounds use them, one word per key
// bit: 0 or all ones. Wiped when destroyed.
struct alignas(64) TripleKey {
    uint64_t k[48][48];
    TripleKey();
    ~TripleKey();
    TripleKey(const TripleKey&) = delete;
    TripleKey& operator=(const TripleKey&) = delete;
};

// key: 24 bytes, three DES keys (parity bits ignored).
void PrepareDecryption(const unsigned char* key, TripleKey& out);
// The same for encryption: E(k1), D(k2), E(k3).
void PrepareEncryption(const unsigned char* key, TripleKey& out);

// Row form <-> bitsliced form, in place.
void Transpose(Batch& batch);
// 64 lanes of 64 bytes (lane s at bytes 64s to 64s + 63) into a batch in bitsliced form, and back.
void Bitslice(const unsigned char* lanes, Batch& batch);
void Unbitslice(const Batch& batch, unsigned char* lanes);
// Decrypts the 512 blocks of a bitsliced batch in place (each block on its own, as ECB).
void DecryptBatch(const TripleKey& key, Batch& batch);
// Encrypts them, with a key from PrepareEncryption (the rounds are the same, in the other order).
void EncryptBatch(const TripleKey& key, Batch& batch);
// count blocks (8 bytes each, back to back; at most 512) into a batch in bitsliced form, block i
// where a lane's blocks put it (lane i / 8, block i % 8); the blocks after count are zero. And back.
void BitsliceBlocks(const unsigned char* blocks, size_t count, Batch& batch);
void UnbitsliceBlocks(const Batch& batch, size_t count, unsigned char* blocks);
// CBC encryption through `passes` passes of up to 512 separate texts at once, one block of each:
// CBC encryption is a chain within a text (a block needs the one before it encrypted), so the blocks
// side by side belong to different texts. Pass p xors each block with its text's chain chains[p] (the
// block before it as pass p left it, bitsliced like the batch), encrypts it with keys[p] and leaves
// the result in chains[p] for the text's next block. The batch ends as the last pass left it.
void EncryptPasses(const TripleKey* const* keys, Batch* chains, int passes, Batch& batch);
// The same for at most HalfTexts texts in the first half of every row (words 0 to 3): the rounds run
// on half rows, at about half the cost where the processor splits a full row's operations in two.
// Their blocks go in and out by the Half forms below (block i at lane i / 4, block i % 4); the
// chains are in the same form.
const int HalfTexts = 256;
void EncryptHalfPasses(const TripleKey* const* keys, Batch* chains, int passes, Batch& batch);
void BitsliceHalfBlocks(const unsigned char* blocks, size_t count, Batch& batch);
void UnbitsliceHalfBlocks(const Batch& batch, size_t count, unsigned char* blocks);
// CBC decryption passes over a bitsliced batch of separate texts, each a group of `group`
// consecutive lanes (a power of two from 1 to 64): pass p with keys[p]. chains[p][b] holds bit b
// of each group's predecessor of its first block (at the group's first lane, LaneBit(s)) and
// receives each group's last block as the pass read it (at the same place), so the next piece of
// each text continues where this one ended.
void LanePasses(const TripleKey* const* keys, uint64_t (*chains)[64], int passes, Batch& batch, int group);
// The bits of an 8-byte block as 64 words, 0 or all ones (bit 0, the most significant, first).
void BlockMasks(const unsigned char* block, uint64_t* masks);
// Sets lane s of a chain (64 words) to the block whose masks these are.
void SetLaneChain(uint64_t* chain, int lane, const uint64_t* masks);

// CBC decryption in place of n bytes (a whole number of 8-byte blocks; a tail is left as it is)
// through `passes` passes, pass p with keys[p] and the 8-byte IV ivs[p]: the data stays bitsliced
// from the first pass to the last. 4096 bytes at a time; a shorter rest costs as much as 4096.
void CbcDecrypt(const TripleKey* const* keys, const unsigned char* const* ivs, int passes, unsigned char* data,
                size_t n);

// Whether bitsliced encryption of texts side by side beats Crypto++ encrypting them one after the
// other, with the implementation in use (a batch costs the same however few texts it carries).
bool WorthwhileForTexts(size_t texts);

// Whether CbcDecrypt over n bytes beats Crypto++ with the implementation in use (a batch costs the
// same however little of it is filled).
bool Worthwhile(size_t n);

// The implementations this processor can run, fastest first ("AVX-512", "AVX2", "portable"), and
// which one is in use. Use selects one by name for tests and benchmarks (false if unavailable).
std::vector<std::string> Available();
std::string InUse();
bool Use(const std::string& name);

}  // namespace FastDes

#endif
