// The bitsliced triple DES over one batch, written once over an operations class Ops:
//   V                       a row of 512 bits (8 words: the 8 blocks of every lane)
//   Load(const uint64_t*), Store(uint64_t*, V)
//   Xor(V, V), Xor(V, uint64_t) (the word repeated), And(V, uint64_t), Or(V, V), Shl/Shr(V, int) per word
//   Lut<table>(a, b, c)     any three-input function (table index a*4 + b*2 + c)
//   Mux(s, lo, hi)          s ? hi : lo, bit by bit
// Each instruction-set unit (fastdes_avx512.cpp, ...) defines its Ops and includes this file inside
// an anonymous namespace, so the copies compiled for different processors never mix.
//
// Not a header to include anywhere else.

// The initial and final permutations (the standard's numbering, from 1).
constexpr int InitialPermutation[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                        62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                        57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                        61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
constexpr int FinalPermutation[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                      38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                      36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                      34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

#include "core/crypto/fastdes_round.inc"

// A wipe the optimiser keeps.
inline void Wipe(void* p, size_t n)
{
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = 0;
}

// Sixteen rounds: a ^= f(b), b ^= f(a), ... The halves end where the next DES of the three expects
// them swapped, so the caller passes them in turn as (a, b), (b, a), (a, b).
template <class Ops>
void SixteenRounds(typename Ops::V* a, typename Ops::V* b, const uint64_t (*key)[48])
{
    for (int r = 0; r < 16; r += 2) {
        RoundF<Ops>(a, b, key[r]);
        RoundF<Ops>(b, a, key[r + 1]);
    }
}

template <class Ops>
void DecryptBatchWith(const uint64_t (*key)[48], uint64_t (*w)[8])
{
    using V = typename Ops::V;
    V a[32], b[32];
    for (int i = 0; i < 32; ++i) {
        a[i] = Ops::Load(w[InitialPermutation[i] - 1]);
        b[i] = Ops::Load(w[InitialPermutation[32 + i] - 1]);
    }
    SixteenRounds<Ops>(a, b, key);
    SixteenRounds<Ops>(b, a, key + 16);
    SixteenRounds<Ops>(a, b, key + 32);
    // The block before the final permutation is b followed by a.
    for (int i = 0; i < 64; ++i) {
        const int from = FinalPermutation[i] - 1;
        Ops::Store(w[i], from < 32 ? b[from] : a[from - 32]);
    }
    Wipe(a, sizeof a);
    Wipe(b, sizeof b);
}

// 64 x 64 bit transposes of the 8 word columns at once (rows are 8 words wide): a row's bit 63 - c
// becomes row c's bit 63 - r.
template <class Ops>
void TransposeWith(uint64_t (*w)[8])
{
    using V = typename Ops::V;
    V r[64];
    for (int i = 0; i < 64; ++i)
        r[i] = Ops::Load(w[i]);
    uint64_t mask = 0x00000000FFFFFFFFull;
    for (int j = 32; j != 0; j >>= 1, mask ^= mask << j) {
        for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
            const V t = Ops::And(Ops::Xor(r[k], Ops::Shr(r[k | j], j)), mask);
            r[k] = Ops::Xor(r[k], t);
            r[k | j] = Ops::Xor(r[k | j], Ops::Shl(t, j));
        }
    }
    for (int i = 0; i < 64; ++i)
        Ops::Store(w[i], r[i]);
}

// CBC decryption passes over one bitsliced batch whose lanes form groups of `group` consecutive
// lanes (a power of two): each group is one text, its lanes the text's consecutive 64-byte pieces.
// Block j's predecessor is block j - 1 of the same lane; block 0's is block 7 of the lane before
// in the group, or for a group's first lane the group's chain: chain[p][b] holds bit b of it at the
// first lane's position. The chain receives each group's last block as pass p read it, at the
// group's first lane (so the group's next piece continues from there). group 1: 64 separate
// texts; group 64: one text of 512 blocks.
template <class Ops>
void CbcPassesWith(const uint64_t (*const* keys)[48], uint64_t (*chain)[64], int passes, uint64_t (*w)[8], int group)
{
    alignas(64) uint64_t before[64][8];
    alignas(64) uint64_t previous[8];
    // Lane s sits at bit 63 - s: the first lanes of the groups, and the lanes whose predecessor is
    // the lane before (shifting right by one moves each lane's bit to the next lane).
    uint64_t first = 0;
    for (int lane = 0; lane < 64; lane += group)
        first |= uint64_t(1) << (63 - lane);
    const uint64_t linked = ~first;
    for (int p = 0; p < passes; ++p) {
        for (int b = 0; b < 64; ++b)
            Ops::Store(before[b], Ops::Load(w[b]));
        DecryptBatchWith<Ops>(keys[p], w);
        for (int b = 0; b < 64; ++b) {
            previous[0] = ((before[b][7] >> 1) & linked) | (chain[p][b] & first);
            for (int j = 1; j < 8; ++j)
                previous[j] = before[b][j - 1];
            Ops::Store(w[b], Ops::Xor(Ops::Load(w[b]), Ops::Load(previous)));
            chain[p][b] = (before[b][7] << (group - 1)) & first;
        }
    }
    Wipe(before, sizeof before);
    Wipe(previous, sizeof previous);
}

// CBC encryption passes over one bitsliced batch of 512 separate texts, one block of each: pass p
// xors every block with its text's chain (chains[p], bitsliced as the batch), runs the 48 rounds
// with keys[p] (an encryption's round keys) and keeps the result as the chain of the next block.
template <class Ops>
void EncryptPassesWith(const uint64_t (*const* keys)[48], uint64_t (*chains)[64][8], int passes, uint64_t (*w)[8])
{
    for (int p = 0; p < passes; ++p) {
        for (int b = 0; b < 64; ++b)
            Ops::Store(w[b], Ops::Xor(Ops::Load(w[b]), Ops::Load(chains[p][b])));
        DecryptBatchWith<Ops>(keys[p], w);
        for (int b = 0; b < 64; ++b)
            Ops::Store(chains[p][b], Ops::Load(w[b]));
    }
}
