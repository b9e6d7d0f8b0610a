// The faster decryption behind listing: the bitsliced triple DES, Blowfish and Twofish over many
// blocks, and stepwise decryption of many slots. Each must give exactly Crypto++'s bytes: on
// published vectors, and on random keys, data, lengths and chains, for every implementation this
// processor runs.
#include "core/crypto/cascadesteps.h"
#include "core/crypto/crypto.h"
#include "core/crypto/fastciphers.h"
#include "core/crypto/fastdes.h"
#include "tests/core/crypto/random_bytes.h"

#include <cryptopp/aes.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/des.h>
#include <cryptopp/modes.h>
#include <cryptopp/twofish.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Hex(const std::string& hex)
{
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Runs a test body once with each triple DES implementation this processor has, then restores the
// fastest.
template <class Body>
void ForEachDes(Body body)
{
    const std::vector<std::string> names = FastDes::Available();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(FastDes::Use(name));
        body();
    }
    FastDes::Use(names.front());
}

Bytes CryptoppCbcDecrypt(const Bytes& key, const Bytes& iv, Bytes data)
{
    CryptoPP::CBC_Mode<CryptoPP::DES_EDE3>::Decryption mode(key.data(), key.size(), iv.data());
    mode.ProcessData(data.data(), data.data(), data.size());
    return data;
}

// ECB decryption of up to 8 blocks put in lane 0 of a batch.
Bytes BitslicedEcbDecrypt(const Bytes& key, const Bytes& cipher)
{
    FastDes::TripleKey prepared;
    FastDes::PrepareDecryption(key.data(), prepared);
    Bytes lanes(FastDes::BatchBytes, 0);
    std::copy(cipher.begin(), cipher.end(), lanes.begin());
    FastDes::Batch batch;
    FastDes::Bitslice(lanes.data(), batch);
    FastDes::DecryptBatch(prepared, batch);
    FastDes::Unbitslice(batch, lanes.data());
    return Bytes(lanes.begin(), lanes.begin() + static_cast<long>(cipher.size()));
}

// ECB encryption of up to 512 blocks side by side, block i of the batch being blocks[i].
Bytes BitslicedEcbEncrypt(const Bytes& key, const Bytes& plain)
{
    FastDes::TripleKey prepared;
    FastDes::PrepareEncryption(key.data(), prepared);
    FastDes::Batch batch;
    FastDes::BitsliceBlocks(plain.data(), plain.size() / 8, batch);
    FastDes::EncryptBatch(prepared, batch);
    Bytes out(plain.size());
    FastDes::UnbitsliceBlocks(batch, plain.size() / 8, out.data());
    return out;
}

TEST(FastDes, PublishedVectors)
{
    // Single DES as triple DES with three equal keys, and the three-key example of the standard.
    const struct {
        const char* key;
        Bytes plain;
        const char* cipher;
    } vectors[] = {
        {"133457799BBCDFF1133457799BBCDFF1133457799BBCDFF1", Hex("0123456789ABCDEF"), "85E813540F0AB405"},
        {"0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF", Bytes{'N', 'o', 'w', ' ', 'i', 's', ' ', 't'},
         "3FA40E8A984D4815"},
        {"0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123",
         Bytes{'T', 'h', 'e', ' ', 'q', 'u', 'f', 'c', 'k', ' ', 'b', 'r', 'o', 'w', 'n', ' ', 'f', 'o', 'x', ' ', 'j', 'u', 'm', 'p'},
         "A826FD8CE53B855FCCE21C8112256FE668D5C05DD9B6B900"},
    };
    ForEachDes([&] {
        for (const auto& v : vectors) {
            SCOPED_TRACE(v.cipher);
            EXPECT_EQ(v.plain, BitslicedEcbDecrypt(Hex(v.key), Hex(v.cipher)));
            EXPECT_EQ(Hex(v.cipher), BitslicedEcbEncrypt(Hex(v.key), v.plain));
            // The reference agrees (ECB: each block on its own).
            Bytes reference = Hex(v.cipher);
            CryptoPP::ECB_Mode<CryptoPP::DES_EDE3>::Decryption(Hex(v.key).data(), 24).ProcessData(
                reference.data(), reference.data(), reference.size());
            EXPECT_EQ(v.plain, reference);
        }
    });
}

// CBC decryption of one long text through several passes, 4096 bytes at a time, against Crypto++
// pass after pass: lengths below, at and across a batch, tails that are not whole blocks.
TEST(FastDes, CbcDecryptionMatchesCryptopp)
{
    std::mt19937 random(1);
    ForEachDes([&] {
        for (size_t n : {8u, 56u, 64u, 72u, 4088u, 4096u, 4104u, 8192u, 9000u, 12291u, 70003u}) {
            const int passes = 1 + static_cast<int>(random() % 3);
            Bytes keys = RandomBytes(random, 24 * passes), ivs = RandomBytes(random, 8 * passes), data = RandomBytes(random, n);
            Bytes expected(data.begin(), data.begin() + static_cast<long>(n - n % 8));
            std::vector<FastDes::TripleKey> prepared(static_cast<size_t>(passes));
            std::vector<const FastDes::TripleKey*> keyList;
            std::vector<const unsigned char*> ivList;
            for (int p = 0; p < passes; ++p) {
                FastDes::PrepareDecryption(&keys[24 * p], prepared[p]);
                keyList.push_back(&prepared[p]);
                ivList.push_back(&ivs[8 * p]);
                expected = CryptoppCbcDecrypt(Bytes(&keys[24 * p], &keys[24 * p + 24]), Bytes(&ivs[8 * p], &ivs[8 * p + 8]), expected);
            }
            expected.insert(expected.end(), data.end() - static_cast<long>(n % 8), data.end());  // the tail stays
            FastDes::CbcDecrypt(keyList.data(), ivList.data(), passes, data.data(), n);
            EXPECT_EQ(expected, data) << n << " bytes, " << passes << " passes";
        }
    });
}

// 64 texts side by side in groups of 1 to 64 lanes, continued from random chains: each group equals
// Crypto++'s CBC decryption of its bytes from its chain, and the chains move on to the last block.
TEST(FastDes, LanePassesMatchCryptopp)
{
    std::mt19937 random(2);
    ForEachDes([&] {
        for (int group : {1, 2, 8, 64}) {
            SCOPED_TRACE(group);
            const int passes = 2;
            const int groups = FastDes::Lanes / group;
            const size_t span = static_cast<size_t>(group) * 64;
            Bytes keys = RandomBytes(random, 24 * passes), data = RandomBytes(random, FastDes::BatchBytes);
            std::vector<Bytes> chains(static_cast<size_t>(passes * groups));
            std::vector<FastDes::TripleKey> prepared(passes);
            std::vector<const FastDes::TripleKey*> keyList;
            std::vector<uint64_t> bits(static_cast<size_t>(passes) * 64, 0);
            for (int p = 0; p < passes; ++p) {
                FastDes::PrepareDecryption(&keys[24 * p], prepared[p]);
                keyList.push_back(&prepared[p]);
                for (int g = 0; g < groups; ++g) {
                    chains[p * groups + g] = RandomBytes(random, 8);
                    uint64_t masks[64];
                    FastDes::BlockMasks(chains[p * groups + g].data(), masks);
                    FastDes::SetLaneChain(&bits[static_cast<size_t>(p) * 64], g * group, masks);
                }
            }
            Bytes expected = data;
            for (int g = 0; g < groups; ++g) {
                Bytes text(expected.begin() + static_cast<long>(g * span), expected.begin() + static_cast<long>((g + 1) * span));
                for (int p = 0; p < passes; ++p) {
                    const Bytes before = text;
                    text = CryptoppCbcDecrypt(Bytes(&keys[24 * p], &keys[24 * p + 24]), chains[p * groups + g], text);
                    chains[p * groups + g] = Bytes(before.end() - 8, before.end());
                }
                std::copy(text.begin(), text.end(), expected.begin() + static_cast<long>(g * span));
            }
            FastDes::Batch batch;
            FastDes::Bitslice(data.data(), batch);
            FastDes::LanePasses(keyList.data(), reinterpret_cast<uint64_t(*)[64]>(bits.data()), passes, batch, group);
            FastDes::Unbitslice(batch, data.data());
            EXPECT_EQ(expected, data);
            for (int p = 0; p < passes; ++p)
                for (int g = 0; g < groups; ++g) {
                    uint64_t masks[64];
                    FastDes::BlockMasks(chains[p * groups + g].data(), masks);
                    for (int b = 0; b < 64; ++b)
                        EXPECT_EQ(masks[b] & FastDes::LaneBit(g * group), bits[static_cast<size_t>(p) * 64 + b] & FastDes::LaneBit(g * group))
                            << "pass " << p << " group " << g << " bit " << b;
                }
        }
    });
}

// Separate texts side by side (a lane each, 1 to 512 of them) through several CBC encryption passes,
// one block of each at a time, the chains carried from block to block: each lane equals Crypto++'s
// CBC encryption of its text through the same passes from its own IVs. Up to 256 texts also in the
// first half of each row.
TEST(FastDes, EncryptPassesMatchCryptopp)
{
    std::mt19937 random(6);
    ForEachDes([&] {
        for (const auto& [lanes, half] : std::vector<std::pair<size_t, bool>>{
                 {1, false}, {7, false}, {64, false}, {65, false}, {300, false}, {512, false},
                 {1, true}, {63, true}, {200, true}, {256, true}}) {
            SCOPED_TRACE(::testing::Message() << lanes << (half ? " in half rows" : ""));
            auto bitslice = half ? &FastDes::BitsliceHalfBlocks : &FastDes::BitsliceBlocks;
            auto unbitslice = half ? &FastDes::UnbitsliceHalfBlocks : &FastDes::UnbitsliceBlocks;
            const int passes = 3;
            const size_t blocks = 3;
            Bytes keys = RandomBytes(random, 24 * passes);
            std::vector<Bytes> texts, ivs;
            for (size_t l = 0; l < lanes; ++l) {
                texts.push_back(RandomBytes(random, 8 * blocks));
                ivs.push_back(RandomBytes(random, 8 * passes));
            }
            std::vector<FastDes::TripleKey> prepared(passes);
            std::vector<const FastDes::TripleKey*> keyList;
            std::vector<FastDes::Batch> chains(passes);
            for (int p = 0; p < passes; ++p) {
                FastDes::PrepareEncryption(&keys[24 * p], prepared[p]);
                keyList.push_back(&prepared[p]);
                Bytes row;
                for (size_t l = 0; l < lanes; ++l)
                    row.insert(row.end(), ivs[l].begin() + 8 * p, ivs[l].begin() + 8 * p + 8);
                bitslice(row.data(), lanes, chains[p]);
            }
            std::vector<Bytes> encrypted = texts;
            for (size_t b = 0; b < blocks; ++b) {
                Bytes row;
                for (size_t l = 0; l < lanes; ++l)
                    row.insert(row.end(), texts[l].begin() + static_cast<long>(8 * b), texts[l].begin() + static_cast<long>(8 * b + 8));
                FastDes::Batch batch;
                bitslice(row.data(), lanes, batch);
                (half ? FastDes::EncryptHalfPasses : FastDes::EncryptPasses)(keyList.data(), chains.data(), passes, batch);
                unbitslice(batch, lanes, row.data());
                for (size_t l = 0; l < lanes; ++l)
                    std::copy(row.begin() + static_cast<long>(8 * l), row.begin() + static_cast<long>(8 * l + 8), encrypted[l].begin() + static_cast<long>(8 * b));
            }
            for (size_t l = 0; l < lanes; ++l) {
                Bytes expected = texts[l];
                for (int p = 0; p < passes; ++p)
                    CryptoPP::CBC_Mode<CryptoPP::DES_EDE3>::Encryption(&keys[24 * p], 24, &ivs[l][8 * p])
                        .ProcessData(expected.data(), expected.data(), expected.size());
                ASSERT_EQ(expected, encrypted[l]) << "lane " << l;
            }
        }
    });
}

// KeyedCascade decrypts with the faster kernels where they pay for the length and with Crypto++
// elsewhere (which depends on the triple DES implementation): the same bytes as the per-call
// cascade either way.
TEST(FastDes, KeyedCascadeDecryptionMatchesThePerCallCascade)
{
    std::mt19937 random(5);
    const Bytes key = RandomBytes(random, 512), ivBlock = RandomBytes(random, 64);
    ForEachDes([&] {
        for (size_t n : {16u, 512u, 1024u, 4096u}) {
            const Bytes plain = RandomBytes(random, n);
            ByteArray in(static_cast<int>(n)), iv(64), sealed, opened, keyBytes(512);
            std::copy(plain.begin(), plain.end(), in.data);
            std::copy(ivBlock.begin(), ivBlock.end(), iv.data);
            std::copy(key.begin(), key.end(), keyBytes.data);
            PerCallCascade::EncryptData(&keyBytes, &iv, &in, &sealed);
            KeyedCascade(key.data(), 512).DecryptData(&sealed, &opened);
            EXPECT_EQ(plain, Bytes(opened.data, opened.data + opened.length)) << n << " bytes";
        }
    });
}

TEST(FastCiphers, PublishedVectors)
{
    using FastCiphers::Cipher;
    const struct {
        Cipher cipher;
        const char* key;
        const char* plain;
        const char* encrypted;
    } vectors[] = {
        {Cipher::Blowfish, "0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {Cipher::Blowfish, "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {Cipher::Blowfish, "3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {Cipher::Blowfish, "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210", "05044B62FA52D080"},
        {Cipher::Twofish, "0000000000000000000000000000000000000000000000000000000000000000",
         "00000000000000000000000000000000", "57FF739D4DC92C1BD7FC01700CC8216F"},
    };
    for (const auto& v : vectors) {
        const Bytes key = Hex(v.key), encrypted = Hex(v.encrypted), zero(encrypted.size(), 0);
        for (const std::string& name : FastCiphers::Implementations(v.cipher)) {
            SCOPED_TRACE(std::string(v.encrypted) + " " + name);
            auto decryptor = FastCiphers::MakeDecryptor(v.cipher, key.data(), key.size(), name);
            ASSERT_NE(nullptr, decryptor);
            EXPECT_EQ(name, decryptor->Name());
            Bytes plain(encrypted.size());
            decryptor->DecryptXor(encrypted.data(), zero.data(), plain.data(), plain.size());
            EXPECT_EQ(Hex(v.plain), plain);
            auto encryptor = FastCiphers::MakeEncryptor(v.cipher, key.data(), key.size(), name);
            ASSERT_NE(nullptr, encryptor);
            EXPECT_EQ(name, encryptor->Name());
            Bytes sealed(encrypted.size());
            encryptor->EncryptXor(Hex(v.plain).data(), zero.data(), sealed.data(), sealed.size());
            EXPECT_EQ(encrypted, sealed);
        }
    }
}

// Random keys, lengths (below, at and above the 16 and 32 blocks the wide forms take at once),
// masks, in place and not: every implementation equals Crypto++'s.
TEST(FastCiphers, ManyBlocksMatchCryptopp)
{
    using FastCiphers::Cipher;
    std::mt19937 random(3);
    for (Cipher cipher : {Cipher::Blowfish, Cipher::Twofish, Cipher::Aes}) {
        for (int round = 0; round < 6; ++round) {
            const Bytes key = RandomBytes(random, 32);
            auto reference = FastCiphers::MakeDecryptor(cipher, key.data(), key.size(), "Crypto++");
            const size_t v = static_cast<size_t>(reference->BlockLength());
            for (size_t blocks : {1u, 3u, 4u, 15u, 16u, 17u, 31u, 32u, 33u, 64u, 100u, 517u}) {
                const Bytes in = RandomBytes(random, blocks * v), mask = RandomBytes(random, blocks * v);
                Bytes expected(in.size());
                reference->DecryptXor(in.data(), mask.data(), expected.data(), in.size());
                for (const std::string& name : FastCiphers::Implementations(cipher)) {
                    auto decryptor = FastCiphers::MakeDecryptor(cipher, key.data(), key.size(), name);
                    Bytes out(in.size()), inPlace = in;
                    decryptor->DecryptXor(in.data(), mask.data(), out.data(), in.size());
                    decryptor->DecryptXor(inPlace.data(), mask.data(), inPlace.data(), in.size());
                    EXPECT_EQ(expected, out) << name << ", " << blocks << " blocks";
                    EXPECT_EQ(expected, inPlace) << name << ", " << blocks << " blocks in place";
                }
            }
        }
    }
}

void EcbEncrypt(FastCiphers::Cipher cipher, const Bytes& key, Bytes& data)
{
    using FastCiphers::Cipher;
    switch (cipher) {
    case Cipher::Blowfish:
        CryptoPP::ECB_Mode<CryptoPP::Blowfish>::Encryption(key.data(), key.size()).ProcessData(data.data(), data.data(), data.size());
        break;
    case Cipher::Twofish:
        CryptoPP::ECB_Mode<CryptoPP::Twofish>::Encryption(key.data(), key.size()).ProcessData(data.data(), data.data(), data.size());
        break;
    case Cipher::Aes:
        CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption(key.data(), key.size()).ProcessData(data.data(), data.data(), data.size());
        break;
    case Cipher::TripleDes:
        CryptoPP::ECB_Mode<CryptoPP::DES_EDE3>::Encryption(key.data(), key.size()).ProcessData(data.data(), data.data(), data.size());
        break;
    }
}

// The same for encryption (out = E(in xor mask)), with AES and triple DES too; 200 and 517 blocks
// also take the forms that run 64, 128 and 256 blocks side by side.
TEST(FastCiphers, ManyBlocksEncryptionMatchesCryptopp)
{
    using FastCiphers::Cipher;
    std::mt19937 random(7);
    const struct {
        Cipher cipher;
        size_t keyLength;
    } ciphers[] = {{Cipher::Blowfish, 32}, {Cipher::Twofish, 32}, {Cipher::Aes, 32}, {Cipher::TripleDes, 24}};
    for (const auto& c : ciphers) {
        for (int round = 0; round < 6; ++round) {
            const Bytes key = RandomBytes(random, c.keyLength);
            for (size_t blocks : {1u, 3u, 4u, 15u, 16u, 17u, 31u, 32u, 33u, 64u, 100u, 200u, 517u}) {
                const size_t v = c.cipher == Cipher::Blowfish || c.cipher == Cipher::TripleDes ? 8 : 16;
                const Bytes in = RandomBytes(random, blocks * v), mask = RandomBytes(random, blocks * v);
                // The reference: Crypto++'s ECB encryption after the xor.
                Bytes expected(in.size());
                for (size_t i = 0; i < in.size(); ++i)
                    expected[i] = in[i] ^ mask[i];
                EcbEncrypt(c.cipher, key, expected);
                for (const std::string& name : FastCiphers::Implementations(c.cipher)) {
                    auto encryptor = FastCiphers::MakeEncryptor(c.cipher, key.data(), key.size(), name);
                    ASSERT_NE(nullptr, encryptor) << name;
                    Bytes out(in.size()), inPlace = in;
                    encryptor->EncryptXor(in.data(), mask.data(), out.data(), in.size());
                    encryptor->EncryptXor(inPlace.data(), mask.data(), inPlace.data(), in.size());
                    EXPECT_EQ(expected, out) << name << ", " << blocks << " blocks";
                    EXPECT_EQ(expected, inPlace) << name << ", " << blocks << " blocks in place";
                }
            }
        }
    }
}

// Stepwise decryption of many blocks: every front the check sees is the front of the whole
// decryption, a block whose text never says it is whole is decrypted whole, and the texts end
// everywhere (inside a step, on its end, at the block's end). More blocks than lanes, so lanes take
// new blocks and the last ones run in wider groups; with the triple DES bitsliced and by Crypto++,
// under the system's key length and a short key (one slice per cipher).
TEST(StepwiseDecryption, FrontsAreTheFrontsOfWholeDecryption)
{
    std::mt19937 random(4);
    for (int keyLength : {512, 40}) {
        const Bytes key = RandomBytes(random, static_cast<size_t>(keyLength));
        KeyedCascade cascade(key.data(), keyLength);
        const size_t blockLength = 4160, textLength = 4096;
        std::vector<size_t> lengths = {0, 1, 63, 64, 65, 127, 128, 511, 512, 513, 4095, 4096};
        while (lengths.size() < 100)
            lengths.push_back(random() % 4 == 0 ? random() % 4097 : random() % 700);
        std::vector<Bytes> plain, sealed;
        for (size_t length : lengths) {
            Bytes text(textLength, 0);
            for (size_t i = 0; i < length; ++i)
                text[i] = static_cast<unsigned char>(1 + random() % 255);
            Bytes block(blockLength);
            cascade.EncryptData(text.data(), textLength, block.data());
            plain.push_back(text);
            sealed.push_back(block);
        }
        for (bool bitsliced : {true, false}) {
            SCOPED_TRACE(::testing::Message() << keyLength << "-byte key, bitsliced " << bitsliced);
            StepwiseDecryption::SetBitslicedDes(bitsliced);
            CascadeStepKeys keys(key.data(), keyLength);
            StepwiseDecryption steps(keys, blockLength);
            std::vector<size_t> seen(lengths.size(), 0);
            std::vector<int> wholeCalls(lengths.size(), 0);
            size_t next = 0;
            // Block 5 never says its text is whole: it is decrypted to the end.
            steps.Run(
                [&](int& id) -> const unsigned char* {
                    if (next == sealed.size())
                        return nullptr;
                    id = static_cast<int>(next);
                    return sealed[next++].data();
                },
                [&](int id, const unsigned char* front, size_t length, bool whole) {
                    EXPECT_TRUE(std::equal(front, front + length, plain[id].begin())) << "block " << id << " at " << length;
                    EXPECT_EQ(0u, length % StepwiseDecryption::StepLength) << "block " << id;
                    EXPECT_TRUE(front[length - 1] == 0 || whole) << "block " << id;
                    EXPECT_GT(length, seen[id]) << "block " << id;
                    seen[id] = length;
                    wholeCalls[id] += whole ? 1 : 0;
                    return id != 5 && length > lengths[id];
                });
            StepwiseDecryption::SetBitslicedDes(true);
            for (size_t id = 0; id < lengths.size(); ++id) {
                // Done at the first step boundary after the text (a zero byte ends it there).
                const size_t step = StepwiseDecryption::StepLength;
                const size_t expected = id == 5 ? textLength : std::min(textLength, (lengths[id] / step + 1) * step);
                EXPECT_EQ(expected, seen[id]) << "block " << id << " of " << lengths[id] << " bytes";
                EXPECT_EQ(seen[id] == textLength ? 1 : 0, wholeCalls[id]) << "block " << id;
            }
        }
    }
}

}  // namespace
