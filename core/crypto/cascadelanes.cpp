#include "core/crypto/cascadelanes.h"

#include <cryptopp/secblock.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/crypto/bytearray.h"
#include "core/crypto/crypto.h"
#include "core/crypto/fastciphers.h"
#include "core/crypto/fastdes.h"

namespace {

using CryptoPP::byte;
using FastCiphers::Cipher;

const size_t IvLength = KeyedCascade::IvBlockLength;
const size_t StepBytes = LaneEncryption::StepLength;
const size_t LaneCount = LaneEncryption::MaxLanes;

// The passes of one cipher: its encryption keyed once per slice of the key, the slices in ascending
// order as the cascade encrypts.
struct EncryptionStage {
    Cipher cipher = Cipher::Aes;
    size_t keyLength = 0, blockLength = 0;
    int slices = 0;
    size_t usable = 0;
    const byte* key = nullptr;
    std::vector<std::unique_ptr<FastCiphers::Encryptor>> encryption;  // by slice
    size_t wholeBlocks = 1;  // the blocks its form takes at once (a rest goes slower)

    void Make(Cipher which, const byte* bytes, int length, int s, int v, bool keyed = true)
    {
        cipher = which;
        key = bytes;
        keyLength = static_cast<size_t>(s);
        blockLength = static_cast<size_t>(v);
        slices = length / s;
        usable = static_cast<size_t>(slices) * keyLength;
        if (keyed)
            Key();
    }
    void Key()
    {
        for (int i = 0; i < slices; ++i)
            encryption.push_back(FastCiphers::MakeEncryptor(cipher, key + static_cast<size_t>(i) * keyLength));
        if (cipher == Cipher::Blowfish && !encryption.empty() && std::strcmp(encryption[0]->Name(), "VBMI") == 0)
            wholeBlocks = 64;
    }
    // The IV of a slice when no IvBlock is given: from the key, as the per-call cascade takes it.
    const byte* SliceIv(int slice) const { return key + usable - static_cast<size_t>(slice) * keyLength - blockLength; }
};

}  // namespace

struct CascadeLaneKeys::Impl {
    CryptoPP::SecByteBlock key;
    bool usable = false;
    EncryptionStage blowfish, twofish, aes, des;
    std::vector<std::unique_ptr<FastDes::TripleKey>> bitsliced;  // triple DES encryption by slice
    std::vector<const FastDes::TripleKey*> desKeys;              // the same as a list
    std::once_flag desByCryptopp;

    Impl(const byte* bytes, int length)
    {
        if (bytes == nullptr || length < 32)
            return;
        key.Assign(bytes, static_cast<size_t>(length));
        blowfish.Make(Cipher::Blowfish, key.data(), length, CryptoBlowFish::KeyLength, CryptoBlowFish::BlockLength);
        twofish.Make(Cipher::Twofish, key.data(), length, CryptoTwoFish::KeyLength, CryptoTwoFish::BlockLength);
        aes.Make(Cipher::Aes, key.data(), length, CryptoAES::KeyLength, CryptoAES::BlockLength);
        des.Make(Cipher::TripleDes, key.data(), length, CryptoDES::KeyLength, CryptoDES::BlockLength, false);
        for (int i = 0; i < des.slices; ++i) {
            bitsliced.emplace_back(new FastDes::TripleKey());
            FastDes::PrepareEncryption(key.data() + static_cast<size_t>(i) * des.keyLength, *bitsliced.back());
            desKeys.push_back(bitsliced.back().get());
        }
        usable = true;
    }
    // Triple DES by Crypto++ serves few lanes (and measurements): keyed when first asked for.
    const EncryptionStage& DesByCryptopp()
    {
        std::call_once(desByCryptopp, [this] { des.Key(); });
        return des;
    }
};

CascadeLaneKeys::CascadeLaneKeys(const unsigned char* key, int length) : impl(new Impl(key, length)) {}

CascadeLaneKeys::~CascadeLaneKeys() = default;

bool CascadeLaneKeys::IsUsable() const
{
    return impl->usable;
}

// The buffers of one thread's lanes. A step of every lane is held in rows: row k holds block k of
// the step of every lane, lane after lane (blocks of 8 bytes for Blowfish and triple DES, of 16 for
// Twofish and AES), so one call of a cipher encrypts a row, and the row before it is its mask.
struct LaneEncryption::State {
    std::vector<byte> rows8, rows16;  // the step in rows of 8-byte and of 16-byte blocks
    // The chains of the passes, [cascade][pass] with the lanes side by side: [0] with the key's IVs,
    // [1] with the IvBlock's. Byte stages: lanes x block bytes; triple DES bitsliced.
    std::vector<byte> blowfish[2], twofish[2], aes[2], desRows[2];
    std::vector<FastDes::Batch> desBits[2];
    FastDes::Batch batch;

    void Wipe()
    {
        CryptoHelper::SecureZero(rows8.data(), rows8.size());
        CryptoHelper::SecureZero(rows16.data(), rows16.size());
        for (int c = 0; c < 2; ++c) {
            for (std::vector<byte>* chains : {&blowfish[c], &twofish[c], &aes[c], &desRows[c]})
                CryptoHelper::SecureZero(chains->data(), chains->size());
            CryptoHelper::SecureZero(desBits[c].data(), desBits[c].size() * sizeof(FastDes::Batch));
        }
        CryptoHelper::SecureZero(batch.w, sizeof batch.w);
    }
};

LaneEncryption::LaneEncryption(const CascadeLaneKeys& owner) : keys(owner), state(new State())
{
    const CascadeLaneKeys::Impl& k = *keys.impl;
    State& s = *state;
    s.rows8.assign(LaneCount * StepBytes, 0);
    s.rows16.assign(LaneCount * StepBytes, 0);
    for (int c = 0; c < 2; ++c) {
        s.blowfish[c].assign(static_cast<size_t>(k.blowfish.slices) * LaneCount * k.blowfish.blockLength, 0);
        s.twofish[c].assign(static_cast<size_t>(k.twofish.slices) * LaneCount * k.twofish.blockLength, 0);
        s.aes[c].assign(static_cast<size_t>(k.aes.slices) * LaneCount * k.aes.blockLength, 0);
    }
}

LaneEncryption::~LaneEncryption()
{
    state->Wipe();
}

namespace {

// A group of lanes under way: the texts, where each lane's IvBlock is (null: none), and how the
// triple DES passes run.
struct Group {
    unsigned char* const* texts;
    const unsigned char* const* ivBlocks;
    size_t lanes;
    // The lanes the rows hold: with bitsliced triple DES, lanes rounded up to the blocks Blowfish's
    // fastest form takes at once (64 with VBMI), so no rest of a row goes through a slower form;
    // the lanes past `lanes` carry zeros through the passes and are never written back.
    size_t width;
    bool bitslicedDes;
    bool halfDes;  // bitsliced over the first half of each row
};

// Every chain of a byte stage's passes starts at its IV: the slice's from the key, or the lane's
// IvBlock's first block.
void StartChains(const EncryptionStage& stage, const Group& group, bool withIvBlock, std::vector<byte>& chains)
{
    const size_t v = stage.blockLength;
    for (int q = 0; q < stage.slices; ++q) {
        byte* chain = &chains[static_cast<size_t>(q) * group.width * v];
        for (size_t l = 0; l < group.lanes; ++l)
            std::memcpy(chain + l * v, withIvBlock ? group.ivBlocks[l] : stage.SliceIv(q), v);
        std::memset(chain + group.lanes * v, 0, (group.width - group.lanes) * v);
    }
}

// The passes of a byte stage over a step held in `count` rows of blocks: each pass encrypts row
// after row, each block xored with the block before it in its lane (the row before, or for the
// first row the lane's chain), and keeps its last row as the chains for the next step.
void ByteStage(const EncryptionStage& stage, size_t lanes, byte* rows, size_t count, std::vector<byte>& chains)
{
    const size_t row = lanes * stage.blockLength;
    for (int q = 0; q < stage.slices; ++q) {
        const FastCiphers::Encryptor& cipher = *stage.encryption[static_cast<size_t>(q)];
        byte* chain = &chains[static_cast<size_t>(q) * row];
        cipher.EncryptXor(rows, chain, rows, row);
        for (size_t k = 1; k < count; ++k)
            cipher.EncryptXor(rows + k * row, rows + (k - 1) * row, rows + k * row, row);
        std::memcpy(chain, rows + (count - 1) * row, row);
    }
}

}  // namespace

bool LaneEncryption::EncryptData(unsigned char* const* blocks, size_t count, size_t n, const LaneWatch& watch)
{
    return Run(blocks, count, n, true, watch);
}

bool LaneEncryption::SimpleEncrypt(unsigned char* const* texts, size_t count, size_t n, const LaneWatch& watch)
{
    return Run(texts, count, n, false, watch);
}

bool LaneEncryption::Run(unsigned char* const* blocks, size_t count, size_t n, bool withIvBlock, const LaneWatch& watch)
{
    CascadeLaneKeys::Impl& k = *keys.impl;
    State& s = *state;
    const size_t textOffset = withIvBlock ? IvLength : 0;
    auto wipeAll = [&]() {
        for (size_t i = 0; i < count; ++i)
            CryptoHelper::SecureZero(blocks[i], textOffset + n);
        s.Wipe();
    };
    if (!k.usable || n % 16 != 0) {
        wipeAll();
        return false;
    }
    const int cascades = withIvBlock ? 2 : 1;
    std::vector<unsigned char*> texts(std::min(count, LaneCount));
    std::vector<const unsigned char*> ivBlocks(texts.size());
    for (size_t first = 0; first < count; first += LaneCount) {
        Group group;
        group.lanes = std::min(LaneCount, count - first);
        group.bitslicedDes = !FastCiphers::CryptoppOnly() && FastDes::WorthwhileForTexts(group.lanes);
        const size_t whole = group.bitslicedDes ? k.blowfish.wholeBlocks : 1;
        group.width = std::min(LaneCount, (group.lanes + whole - 1) / whole * whole);
        group.halfDes = group.lanes <= static_cast<size_t>(FastDes::HalfTexts);
        for (size_t l = 0; l < group.lanes; ++l) {
            texts[l] = blocks[first + l] + textOffset;
            ivBlocks[l] = blocks[first + l];
        }
        group.texts = texts.data();
        group.ivBlocks = ivBlocks.data();
        const size_t lanes = group.lanes, width = group.width;
        const EncryptionStage& des = group.bitslicedDes ? k.des : k.DesByCryptopp();

        for (int c = 0; c < cascades; ++c) {
            const bool iv = c == 1;
            StartChains(k.blowfish, group, iv, s.blowfish[c]);
            StartChains(k.twofish, group, iv, s.twofish[c]);
            StartChains(k.aes, group, iv, s.aes[c]);
            s.desRows[c].resize(static_cast<size_t>(des.slices) * width * 8);
            StartChains(des, group, iv, s.desRows[c]);
            if (group.bitslicedDes) {
                s.desBits[c].resize(static_cast<size_t>(des.slices));
                for (int q = 0; q < des.slices; ++q) {
                    const byte* chains = &s.desRows[c][static_cast<size_t>(q) * width * 8];
                    FastDes::Batch& bits = s.desBits[c][static_cast<size_t>(q)];
                    if (group.halfDes)
                        FastDes::BitsliceHalfBlocks(chains, lanes, bits);
                    else
                        FastDes::BitsliceBlocks(chains, lanes, bits);
                }
            }
        }

        for (size_t at = 0; at < n; at += StepBytes) {
            if (watch.stop != nullptr && *watch.stop) {
                wipeAll();
                return false;
            }
            const size_t length = std::min(StepBytes, n - at);
            const size_t rows8 = length / 8, rows16 = length / 16;
            // The step of every lane into rows of 8-byte blocks.
            for (size_t r = 0; r < rows8; ++r) {
                for (size_t l = 0; l < lanes; ++l)
                    std::memcpy(&s.rows8[(r * width + l) * 8], texts[l] + at + 8 * r, 8);
                std::memset(&s.rows8[(r * width + lanes) * 8], 0, (width - lanes) * 8);
            }
            for (int c = 0; c < cascades; ++c) {
                ByteStage(k.blowfish, width, s.rows8.data(), rows8, s.blowfish[c]);
                for (size_t r = 0; r < rows16; ++r)
                    for (size_t l = 0; l < width; ++l) {
                        std::memcpy(&s.rows16[(r * width + l) * 16], &s.rows8[(2 * r * width + l) * 8], 8);
                        std::memcpy(&s.rows16[(r * width + l) * 16 + 8], &s.rows8[((2 * r + 1) * width + l) * 8], 8);
                    }
                ByteStage(k.twofish, width, s.rows16.data(), rows16, s.twofish[c]);
                ByteStage(k.aes, width, s.rows16.data(), rows16, s.aes[c]);
                for (size_t r = 0; r < rows16; ++r)
                    for (size_t l = 0; l < width; ++l) {
                        std::memcpy(&s.rows8[(2 * r * width + l) * 8], &s.rows16[(r * width + l) * 16], 8);
                        std::memcpy(&s.rows8[((2 * r + 1) * width + l) * 8], &s.rows16[(r * width + l) * 16 + 8], 8);
                    }
                if (group.bitslicedDes) {
                    for (size_t r = 0; r < rows8; ++r) {
                        byte* row = &s.rows8[r * width * 8];
                        if (group.halfDes) {
                            FastDes::BitsliceHalfBlocks(row, lanes, s.batch);
                            FastDes::EncryptHalfPasses(k.desKeys.data(), s.desBits[c].data(), des.slices, s.batch);
                            FastDes::UnbitsliceHalfBlocks(s.batch, lanes, row);
                        } else {
                            FastDes::BitsliceBlocks(row, lanes, s.batch);
                            FastDes::EncryptPasses(k.desKeys.data(), s.desBits[c].data(), des.slices, s.batch);
                            FastDes::UnbitsliceBlocks(s.batch, lanes, row);
                        }
                    }
                } else {
                    ByteStage(des, width, s.rows8.data(), rows8, s.desRows[c]);
                }
            }
            for (size_t r = 0; r < rows8; ++r)
                for (size_t l = 0; l < lanes; ++l)
                    std::memcpy(texts[l] + at + 8 * r, &s.rows8[(r * width + l) * 8], 8);
            if (watch.bytes != nullptr)
                *watch.bytes += lanes * length;
        }
    }
    s.Wipe();
    return true;
}
