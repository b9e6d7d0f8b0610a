#include "core/crypto/cascadesteps.h"

#include <cryptopp/secblock.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/crypto/bytearray.h"
#include "core/crypto/crypto.h"
#include "core/crypto/fastciphers.h"
#include "core/crypto/fastdes.h"

namespace {

using CryptoPP::byte;

std::atomic<bool> bitslicedDes{true};

const int IvBlockLength = KeyedCascade::IvBlockLength;
const int Step = StepwiseDecryption::StepLength;

// The passes of one cipher: its decryption keyed once per slice of the key.
struct DecryptionStage {
    FastCiphers::Cipher cipher = FastCiphers::Cipher::Aes;
    int keyLength = 0, blockLength = 0, slices = 0, usable = 0;
    std::vector<std::unique_ptr<FastCiphers::Decryptor>> decryption;  // by slice
    const byte* key = nullptr;

    void Make(FastCiphers::Cipher which, const byte* bytes, int length, int s, int v, bool keyed = true)
    {
        cipher = which;
        key = bytes;
        keyLength = s;
        blockLength = v;
        slices = length / s;
        usable = slices * s;
        if (keyed)
            Key();
    }
    void Key()
    {
        for (int i = 0; i < slices; ++i)
            decryption.push_back(FastCiphers::MakeDecryptor(cipher, key + i * keyLength));
    }
    // Pass q of a decryption runs the slices backwards.
    int SliceOfPass(int q) const { return slices - 1 - q; }
    // The IV of a slice when no IvBlock is given: from the key, as the per-call cascade takes it.
    const byte* SliceIv(int slice) const { return key + usable - slice * keyLength - blockLength; }
};

}  // namespace

struct CascadeStepKeys::Impl {
    CryptoPP::SecByteBlock key;
    bool usable = false;
    DecryptionStage des, aes, twofish, blowfish;
    std::vector<std::unique_ptr<FastDes::TripleKey>> bitsliced;  // by slice
    std::vector<const FastDes::TripleKey*> desKeys;              // in pass order
    std::vector<uint64_t> sliceIvMasks;  // the triple DES slices' IVs from the key, [pass][bit]
    std::once_flag desByCryptopp;

    Impl(const byte* bytes, int length)
    {
        if (bytes == nullptr || length < 32)
            return;
        key.Assign(bytes, static_cast<size_t>(length));
        using FastCiphers::Cipher;
        des.Make(Cipher::TripleDes, key.data(), length, CryptoDES::KeyLength, CryptoDES::BlockLength, false);
        aes.Make(Cipher::Aes, key.data(), length, CryptoAES::KeyLength, CryptoAES::BlockLength);
        twofish.Make(Cipher::Twofish, key.data(), length, CryptoTwoFish::KeyLength, CryptoTwoFish::BlockLength);
        blowfish.Make(Cipher::Blowfish, key.data(), length, CryptoBlowFish::KeyLength, CryptoBlowFish::BlockLength);
        sliceIvMasks.resize(static_cast<size_t>(des.slices) * 64);
        for (int i = 0; i < des.slices; ++i) {
            bitsliced.emplace_back(new FastDes::TripleKey());
            FastDes::PrepareDecryption(key.data() + i * des.keyLength, *bitsliced.back());
            FastDes::BlockMasks(des.SliceIv(des.SliceOfPass(i)), &sliceIvMasks[static_cast<size_t>(i) * 64]);
        }
        for (int q = 0; q < des.slices; ++q)
            desKeys.push_back(bitsliced[static_cast<size_t>(des.SliceOfPass(q))].get());
        usable = true;
    }
    ~Impl() { CryptoHelper::SecureZero(sliceIvMasks.data(), sliceIvMasks.size() * sizeof(uint64_t)); }
    // The triple DES passes by Crypto++ serve measurements only: keyed when first asked for.
    const DecryptionStage& DesByCryptopp()
    {
        std::call_once(desByCryptopp, [this] { des.Key(); });
        return des;
    }
};

CascadeStepKeys::CascadeStepKeys(const unsigned char* key, int length) : impl(new Impl(key, length)) {}

CascadeStepKeys::~CascadeStepKeys() = default;

bool CascadeStepKeys::IsUsable() const
{
    return impl->usable;
}

void CascadeStepKeys::Decrypt(unsigned char* data, size_t n, const unsigned char* ivBlock) const
{
    const Impl& k = *impl;
    if (!k.usable || n == 0)
        return;
    std::vector<const byte*> ivs;
    for (int q = 0; q < k.des.slices; ++q)
        ivs.push_back(ivBlock != nullptr ? ivBlock : k.des.SliceIv(k.des.SliceOfPass(q)));
    FastDes::CbcDecrypt(k.desKeys.data(), ivs.data(), k.des.slices, data, n);
    std::vector<byte> mask(n);
    for (const DecryptionStage* stage : {&k.aes, &k.twofish, &k.blowfish}) {
        const size_t v = static_cast<size_t>(stage->blockLength);
        for (int q = 0; q < stage->slices; ++q) {
            const int slice = stage->SliceOfPass(q);
            std::memcpy(mask.data(), ivBlock != nullptr ? ivBlock : stage->SliceIv(slice), v);
            std::memcpy(mask.data() + v, data, n - v);
            stage->decryption[static_cast<size_t>(slice)]->DecryptXor(data, mask.data(), data, n);
        }
    }
    CryptoHelper::SecureZero(mask.data(), mask.size());
}

// ---- the decryption ----

// The lanes form groups of equal width (a power of two): a group decrypts one block, a step of
// width x 64 bytes at a time. While blocks are waiting every lane is a group of its own; when none
// is left and fewer blocks run, they are spread over wider groups, so the triple DES batch stays
// full and each block takes longer steps.
struct StepwiseDecryption::State {
    struct Slot {
        const byte* block = nullptr;
        int id = -1;
        size_t done = 0;
    };

    size_t textLength = 0;
    bool bitsliced = true;
    int width = 1;      // lanes per group
    Slot slots[Lanes];  // by group
    std::vector<byte> plain;  // group g's text so far at g * textLength (its block's id's text)
    alignas(64) byte work[Lanes * Step];
    alignas(64) byte mask[Lanes * Step];
    FastDes::Batch batch;
    // The chains of both cascades: [0] with the IvBlock (decrypted first), [1] with the key's IVs.
    std::vector<uint64_t> desBits[2];  // bitsliced, [pass][bit]: group g's at its first lane's bit
    std::vector<byte> desBytes[2];     // by Crypto++: [pass][group][8]
    std::vector<byte> aes[2], twofish[2], blowfish[2];  // [pass][group][block]
    std::vector<const FastDes::TripleKey*> desKeys;     // in pass order

    int Groups() const { return Lanes / width; }
    size_t Span() const { return static_cast<size_t>(width) * Step; }
    bool Running(int g) const { return slots[g].block != nullptr; }
    byte* Text(int g) { return &plain[static_cast<size_t>(g) * textLength]; }

    void Wipe()
    {
        CryptoHelper::SecureZero(plain.data(), plain.size());
        CryptoHelper::SecureZero(work, sizeof work);
        CryptoHelper::SecureZero(mask, sizeof mask);
        CryptoHelper::SecureZero(batch.w, sizeof batch.w);
        for (int c = 0; c < 2; ++c) {
            CryptoHelper::SecureZero(desBits[c].data(), desBits[c].size() * sizeof(uint64_t));
            for (std::vector<byte>* chains : {&desBytes[c], &aes[c], &twofish[c], &blowfish[c]})
                CryptoHelper::SecureZero(chains->data(), chains->size());
        }
    }
};

StepwiseDecryption::StepwiseDecryption(const CascadeStepKeys& owner, size_t blockLength)
    : keys(owner), state(new State())
{
    const CascadeStepKeys::Impl& k = *keys.impl;
    State& s = *state;
    s.textLength = blockLength > static_cast<size_t>(IvBlockLength) ? blockLength - IvBlockLength : 0;
    s.textLength -= s.textLength % Step;
    s.plain.assign(static_cast<size_t>(Lanes) * s.textLength, 0);
    for (int c = 0; c < 2; ++c) {
        s.desBits[c].assign(static_cast<size_t>(k.des.slices) * 64, 0);
        s.desBytes[c].assign(static_cast<size_t>(k.des.slices) * Lanes * 8, 0);
        s.aes[c].assign(static_cast<size_t>(k.aes.slices) * Lanes * 16, 0);
        s.twofish[c].assign(static_cast<size_t>(k.twofish.slices) * Lanes * 16, 0);
        s.blowfish[c].assign(static_cast<size_t>(k.blowfish.slices) * Lanes * 8, 0);
    }
    for (int q = 0; q < k.des.slices; ++q)
        s.desKeys.push_back(k.bitsliced[static_cast<size_t>(k.des.SliceOfPass(q))].get());
}

StepwiseDecryption::~StepwiseDecryption()
{
    state->Wipe();
}

void StepwiseDecryption::SetBitslicedDes(bool enabled)
{
    bitslicedDes = enabled;
}

namespace {

// Copies one cipher block (8 or 16 bytes) with fixed-size copies the compiler inlines.
inline void CopyBlock(byte* to, const byte* from, size_t v)
{
    if (v == 16)
        std::memcpy(to, from, 16);
    else
        std::memcpy(to, from, 8);
}

// Lane `lane`'s bits of a bitsliced chain (64 words) as an 8-byte block.
void LaneChainBlock(const uint64_t* chain, int lane, byte* block)
{
    uint64_t value = 0;
    for (int b = 0; b < 64; ++b)
        value |= ((chain[b] >> (63 - lane)) & 1) << (63 - b);
    for (int i = 7; i >= 0; --i, value >>= 8)
        block[i] = static_cast<byte>(value);
}

}  // namespace

void StepwiseDecryption::Run(const Next& next, const Check& check)
{
    const CascadeStepKeys::Impl& k = *keys.impl;
    if (!k.usable || state->textLength == 0)
        return;
    State& s = *state;
    s.bitsliced = bitslicedDes;
    s.width = 1;
    const DecryptionStage& des = s.bitsliced ? k.des : const_cast<CascadeStepKeys::Impl&>(k).DesByCryptopp();
    // The stages run by Crypto++ calls, each with its chains per cascade: [pass][group][block].
    struct ByteStage {
        const DecryptionStage* stage;
        std::vector<byte>* chains;
    };
    std::vector<ByteStage> byteStages;
    if (!s.bitsliced)
        byteStages.push_back({&des, s.desBytes});
    byteStages.push_back({&k.aes, s.aes});
    byteStages.push_back({&k.twofish, s.twofish});
    byteStages.push_back({&k.blowfish, s.blowfish});
    auto chainOf = [](const ByteStage& b, int c, int q, int g) {
        const size_t v = static_cast<size_t>(b.stage->blockLength);
        return &b.chains[c][(static_cast<size_t>(q) * Lanes + static_cast<size_t>(g)) * v];
    };
    bool waiting = true;  // next may still give blocks

    // Group g takes the next block: its chains start at the IvBlock (first cascade) and at the
    // slices' IVs from the key (second cascade).
    auto refill = [&](int g) {
        State::Slot& slot = s.slots[g];
        slot = State::Slot();
        if (!waiting)
            return;
        int id = -1;
        const byte* block = next(id);
        if (block == nullptr) {
            waiting = false;
            return;
        }
        slot.block = block;
        slot.id = id;
        const int lane = g * s.width;
        uint64_t masks[64];
        FastDes::BlockMasks(block, masks);
        for (int q = 0; q < des.slices; ++q) {
            FastDes::SetLaneChain(&s.desBits[0][static_cast<size_t>(q) * 64], lane, masks);
            FastDes::SetLaneChain(&s.desBits[1][static_cast<size_t>(q) * 64], lane, &k.sliceIvMasks[static_cast<size_t>(q) * 64]);
        }
        for (const ByteStage& b : byteStages) {
            const size_t v = static_cast<size_t>(b.stage->blockLength);
            for (int q = 0; q < b.stage->slices; ++q) {
                std::memcpy(chainOf(b, 0, q, g), block, v);
                std::memcpy(chainOf(b, 1, q, g), b.stage->SliceIv(b.stage->SliceOfPass(q)), v);
            }
        }
    };

    // No block is waiting: the running ones move to the first groups of the widest grouping that
    // holds them all, taking their chains along.
    auto regroup = [&](int running) {
        int width = s.width;
        while (width < Lanes && running * width * 2 <= Lanes)
            width *= 2;
        if (width == s.width)
            return;
        std::vector<int> from;
        for (int g = 0; g < s.Groups(); ++g)
            if (s.Running(g))
                from.push_back(g);
        std::vector<byte> desChains(from.size() * 2 * static_cast<size_t>(des.slices) * 8);
        for (size_t i = 0; i < from.size(); ++i)
            for (int c = 0; c < 2; ++c)
                for (int q = 0; q < des.slices; ++q)
                    LaneChainBlock(&s.desBits[c][static_cast<size_t>(q) * 64], from[i] * s.width,
                                   &desChains[((i * 2 + static_cast<size_t>(c)) * static_cast<size_t>(des.slices) + static_cast<size_t>(q)) * 8]);
        for (size_t i = 0; i < from.size(); ++i) {
            const int g = static_cast<int>(i);
            if (g != from[i]) {
                s.slots[g] = s.slots[from[i]];
                s.slots[from[i]] = State::Slot();
                std::memcpy(s.Text(g), s.Text(from[i]), s.slots[g].done);
                CryptoHelper::SecureZero(s.Text(from[i]), s.slots[g].done);
                for (const ByteStage& b : byteStages)
                    for (int c = 0; c < 2; ++c)
                        for (int q = 0; q < b.stage->slices; ++q)
                            std::memcpy(chainOf(b, c, q, g), chainOf(b, c, q, from[i]), static_cast<size_t>(b.stage->blockLength));
            }
        }
        s.width = width;
        uint64_t masks[64];
        for (size_t i = 0; i < from.size(); ++i)
            for (int c = 0; c < 2; ++c)
                for (int q = 0; q < des.slices; ++q) {
                    FastDes::BlockMasks(&desChains[((i * 2 + static_cast<size_t>(c)) * static_cast<size_t>(des.slices) + static_cast<size_t>(q)) * 8], masks);
                    FastDes::SetLaneChain(&s.desBits[c][static_cast<size_t>(q) * 64], static_cast<int>(i) * width, masks);
                }
        CryptoHelper::SecureZero(masks, sizeof masks);
        CryptoHelper::SecureZero(desChains.data(), desChains.size());
    };

    for (int g = 0; g < Lanes; ++g)
        refill(g);
    for (;;) {
        int running = 0;
        for (int g = 0; g < s.Groups(); ++g)
            running += s.Running(g) ? 1 : 0;
        if (running == 0)
            break;
        if (!waiting)
            regroup(running);

        // This step's bytes of every running block: a whole span, or what is left of the block.
        const int groups = s.Groups();
        const size_t span = s.Span();
        size_t length[Lanes];
        for (int g = 0; g < groups; ++g) {
            const State::Slot& slot = s.slots[g];
            length[g] = slot.block != nullptr ? std::min(span, s.textLength - slot.done) : 0;
            std::memcpy(s.work + g * span, slot.block != nullptr ? slot.block + IvBlockLength + slot.done : s.work, length[g]);
            std::memset(s.work + g * span + length[g], 0, span - length[g]);
        }
        for (int c = 0; c < 2; ++c) {
            if (s.bitsliced) {
                FastDes::Bitslice(s.work, s.batch);
                FastDes::LanePasses(s.desKeys.data(), reinterpret_cast<uint64_t(*)[64]>(s.desBits[c].data()),
                                    des.slices, s.batch, s.width);
                FastDes::Unbitslice(s.batch, s.work);
            }
            for (const ByteStage& b : byteStages) {
                const DecryptionStage& stage = *b.stage;
                const size_t v = static_cast<size_t>(stage.blockLength);
                for (int q = 0; q < stage.slices; ++q) {
                    const FastCiphers::Decryptor& cipher = *stage.decryption[static_cast<size_t>(stage.SliceOfPass(q))];
                    // One call for each run of groups whose step is a whole span (the last may be
                    // shorter). A block's mask is the block before it, a group's first block's its chain.
                    for (int g = 0; g < groups;) {
                        if (length[g] == 0) {
                            ++g;
                            continue;
                        }
                        int end = g + 1;
                        while (end < groups && length[end - 1] == span && length[end] > 0)
                            ++end;
                        const size_t bytes = (end - g - 1) * span + length[end - 1];
                        std::memcpy(s.mask + g * span + v, s.work + g * span, bytes - v);
                        for (int h = g; h < end; ++h) {
                            byte* chain = chainOf(b, c, q, h);
                            CopyBlock(s.mask + h * span, chain, v);
                            CopyBlock(chain, s.work + h * span + length[h] - v, v);
                        }
                        cipher.DecryptXor(s.work + g * span, s.mask + g * span, s.work + g * span, bytes);
                        g = end;
                    }
                }
            }
        }
        for (int g = 0; g < groups; ++g) {
            State::Slot& slot = s.slots[g];
            if (slot.block == nullptr)
                continue;
            byte* text = s.Text(g);
            std::memcpy(text + slot.done, s.work + g * span, length[g]);
            // The check sees the text at every 64-byte boundary of a wider step in turn, so where a
            // text counts as ended never depends on how wide the steps were.
            const size_t end = slot.done + length[g];
            bool done = false;
            for (size_t at = slot.done + Step; at <= end && !done; at += Step) {
                const bool whole = at == s.textLength;
                if (text[at - 1] == 0 || whole)
                    done = check(slot.id, text, at, whole) || whole;
            }
            slot.done = end;
            if (done) {
                CryptoHelper::SecureZero(text, end);
                refill(g);
            }
        }
    }
    s.Wipe();
}
