// Encryption of many texts side by side: every lane must give exactly the bytes of the cascade on
// its own (KeyedCascade, itself checked against the per-call cascade built on Crypto++), whatever
// the number of lanes, the length, the key's slices, and the kernels that run (each triple DES
// implementation, bitsliced or by Crypto++ for few lanes, Crypto++ alone).
#include "core/crypto/cascadelanes.h"
#include "core/crypto/crypto.h"
#include "core/crypto/fastciphers.h"
#include "core/crypto/fastdes.h"
#include "tests/core/crypto/random_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Runs body with every way the lanes can be encrypted here: each triple DES implementation with the
// fastest Blowfish and Twofish, then Crypto++ alone.
template <class Body>
void ForEachKernel(Body body)
{
    const std::vector<std::string> names = FastDes::Available();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(FastDes::Use(name));
        body();
    }
    FastDes::Use(names.front());
    SCOPED_TRACE("Crypto++ only");
    FastCiphers::UseCryptoppOnly(true);
    body();
    FastCiphers::UseCryptoppOnly(false);
}

std::vector<unsigned char*> Pointers(std::vector<Bytes>& blocks)
{
    std::vector<unsigned char*> pointers;
    for (Bytes& b : blocks)
        pointers.push_back(b.data());
    return pointers;
}

// Random slots (IvBlock and text) encrypted side by side against each encrypted on its own. The
// counts are odd, below and above the 512 lanes of one group and the lanes where bitsliced triple DES
// starts to pay; the lengths are a record slot's, a key's, one block and steps cut short; the keys
// have the system's length, one slice per cipher, and slices that do not fill the key.
TEST(LaneEncryption, EncryptDataMatchesTheCascadeOnItsOwn)
{
    const struct {
        int keyLength;
        size_t n, lanes;
    } cases[] = {
        {512, 4096, 40}, {512, 4096, 1}, {512, 512, 33}, {512, 512, 600}, {40, 4096, 37},
        {100, 80, 513},  {512, 16, 5},   {64, 48, 1100},
    };
    std::mt19937 random(11);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.keyLength << "-byte key, " << c.lanes << " slots of " << c.n);
        const Bytes key = RandomBytes(random, static_cast<size_t>(c.keyLength));
        std::vector<Bytes> plain, expected;
        KeyedCascade cascade(key.data(), c.keyLength);
        for (size_t l = 0; l < c.lanes; ++l) {
            plain.push_back(RandomBytes(random, KeyedCascade::IvBlockLength + c.n));
            Bytes sealed(plain.back().size());
            cascade.EncryptDataWithIv(plain.back().data() + KeyedCascade::IvBlockLength, c.n, plain.back().data(),
                                      sealed.data());
            expected.push_back(sealed);
        }
        ForEachKernel([&] {
            CascadeLaneKeys keys(key.data(), c.keyLength);
            ASSERT_TRUE(keys.IsUsable());
            std::vector<Bytes> blocks = plain;
            std::atomic<size_t> bytes{0};
            LaneWatch watch;
            watch.bytes = &bytes;
            EXPECT_TRUE(LaneEncryption(keys).EncryptData(Pointers(blocks).data(), blocks.size(), c.n, watch));
            EXPECT_EQ(c.lanes * c.n, bytes.load());
            for (size_t l = 0; l < c.lanes; ++l)
                ASSERT_EQ(expected[l], blocks[l]) << "slot " << l;
        });
    }
}

// The independent reference once more, for the record slot of the system's key: the per-call
// cascade (a new Crypto++ object for every pass, the path every slot took before the lanes), over
// random slots in batches of 1, of an odd count and of one more than a group, with every kernel.
TEST(LaneEncryption, RecordSlotsMatchThePerCallCascade)
{
    std::mt19937 random(12);
    const Bytes key = RandomBytes(random, 512);
    ByteArray keyBytes(512);
    std::copy(key.begin(), key.end(), keyBytes.data);
    for (size_t count : {1u, 67u, 513u}) {
        SCOPED_TRACE(::testing::Message() << count << " slots");
        std::vector<Bytes> plain, expected;
        for (size_t l = 0; l < count; ++l) {
            plain.push_back(RandomBytes(random, 4160));
            ByteArray iv(64), text(4096), sealed;
            std::copy(plain.back().begin(), plain.back().begin() + 64, iv.data);
            std::copy(plain.back().begin() + 64, plain.back().end(), text.data);
            PerCallCascade::EncryptData(&keyBytes, &iv, &text, &sealed);
            expected.emplace_back(sealed.data, sealed.data + sealed.length);
        }
        ForEachKernel([&] {
            CascadeLaneKeys keys(key.data(), 512);
            std::vector<Bytes> blocks = plain;
            ASSERT_TRUE(LaneEncryption(keys).EncryptData(Pointers(blocks).data(), blocks.size(), 4096));
            for (size_t l = 0; l < blocks.size(); ++l)
                ASSERT_EQ(expected[l], blocks[l]) << "slot " << l;
        });
    }
}

TEST(LaneEncryption, SimpleEncryptMatchesTheCascadeOnItsOwn)
{
    const struct {
        int keyLength;
        size_t n, lanes;
    } cases[] = {{512, 512, 1}, {512, 512, 31}, {512, 512, 515}, {40, 64, 100}, {77, 4096, 3}};
    std::mt19937 random(13);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.keyLength << "-byte key, " << c.lanes << " texts of " << c.n);
        const Bytes key = RandomBytes(random, static_cast<size_t>(c.keyLength));
        std::vector<Bytes> plain, expected;
        KeyedCascade cascade(key.data(), c.keyLength);
        for (size_t l = 0; l < c.lanes; ++l) {
            plain.push_back(RandomBytes(random, c.n));
            expected.push_back(plain.back());
            cascade.SimpleEncrypt(expected.back().data(), c.n);
        }
        ForEachKernel([&] {
            CascadeLaneKeys keys(key.data(), c.keyLength);
            std::vector<Bytes> texts = plain;
            EXPECT_TRUE(LaneEncryption(keys).SimpleEncrypt(Pointers(texts).data(), texts.size(), c.n));
            for (size_t l = 0; l < c.lanes; ++l)
                ASSERT_EQ(expected[l], texts[l]) << "text " << l;
        });
    }
}

// Stopped, or given what it cannot encrypt, it leaves no plain text behind: every text is wiped.
TEST(LaneEncryption, StoppedOrUnusableWipesEveryText)
{
    std::mt19937 random(14);
    const Bytes key = RandomBytes(random, 512);
    std::vector<Bytes> blocks;
    for (int l = 0; l < 70; ++l)
        blocks.push_back(RandomBytes(random, 64 + 512));
    auto allZero = [&] {
        return std::all_of(blocks.begin(), blocks.end(),
                           [](const Bytes& b) { return std::all_of(b.begin(), b.end(), [](unsigned char x) { return x == 0; }); });
    };
    CascadeLaneKeys keys(key.data(), 512);
    std::atomic<bool> stop{true};
    LaneWatch watch;
    watch.stop = &stop;
    EXPECT_FALSE(LaneEncryption(keys).EncryptData(Pointers(blocks).data(), blocks.size(), 512, watch));
    EXPECT_TRUE(allZero());

    for (Bytes& b : blocks)
        b = RandomBytes(random, b.size());
    CascadeLaneKeys shortKey(key.data(), 31);
    EXPECT_FALSE(shortKey.IsUsable());
    EXPECT_FALSE(LaneEncryption(shortKey).EncryptData(Pointers(blocks).data(), blocks.size(), 512));
    EXPECT_TRUE(allZero());
}

}  // namespace
