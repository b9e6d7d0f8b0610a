/*
 * Checks the cipher wrappers, SHA-512, CryptoFactory::Run's slicing of long keys and KeyedCascade
 * against references that don't use the code under test: published vectors, and CBC passes built
 * directly on Crypto++ by DirectCbc. Buffer and Vec move bytes between std::vector and ByteArray,
 * and Pattern supplies repeatable data so that every expected value can be rebuilt. The per-call
 * cascade is the reference for KeyedCascade, which must give the same bytes on every call while
 * one instance is reused.
 */
#include "core/crypto/crypto.h"

#include <cryptopp/aes.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/des.h>
#include <cryptopp/modes.h>
#include <cryptopp/twofish.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Wrapper = void (*)(ByteArray*, ByteArray*, unsigned char*, unsigned char*);
using RunFn = void (*)(CryptoFactory::Operation, ByteArray*, ByteArray*, ByteArray*, ByteArray*);
using DirectFn = Bytes (*)(const unsigned char*, size_t, const unsigned char*, const Bytes&);

// Reads two hex digits at a time, so an odd last digit is dropped and a pair that isn't hex makes
// std::stoi throw.
Bytes Hex(const std::string& hex)
{
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Zero-pads to size, or cuts the text if it is longer; "7654321 Now is the time for " is 28 bytes,
// so the 32-byte result ends in four zero bytes.
Bytes Text(const std::string& text, size_t size)
{
    Bytes out(text.begin(), text.end());
    out.resize(size, 0);
    return out;
}

std::unique_ptr<ByteArray> Buffer(const Bytes& v)
{
    auto b = std::make_unique<ByteArray>(static_cast<int>(v.size()));
    // An empty vector skips the copy, so b->data is never written for a zero-length buffer.
    if (!v.empty())
        std::copy(v.begin(), v.end(), b->data);
    return b;
}

Bytes Vec(const ByteArray& b)
{
    // A non-positive length gives an empty vector without reading data.
    return b.length > 0 ? Bytes(b.data, b.data + b.length) : Bytes();
}

// Deterministic filler, distinct per seed.
Bytes Pattern(size_t n, unsigned seed)
{
    Bytes v(n);
    // The seed is mixed in by multiplication, so seed 0 starts the state at 1 and nearby seeds
    // start far apart; unsigned arithmetic wraps instead of overflowing.
    unsigned x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        // Each byte takes bits 16 to 23 of the state, because the low bits of this generator
        // repeat with short periods.
        b = static_cast<unsigned char>(x >> 16);
    }
    return v;
}

// One CBC pass built directly on Crypto++, independent of the code under test.
template <class Mode>
Bytes DirectCbc(const unsigned char* key, size_t keyLength, const unsigned char* iv, const Bytes& data)
{
    // A new mode object per call, so the chain always starts from iv and no state carries over
    // between passes.
    Mode mode(key, keyLength, iv);
    Bytes out(data.size());
    mode.ProcessData(out.data(), data.data(), data.size());
    return out;
}

// ---- known answers ----

struct CbcVector {
    const char* name;
    Wrapper encrypt, decrypt;
    Bytes key, iv, plain, cipher;
};

// AES: SP 800-38A F.2.5. Twofish: the designers' 256-bit vectors (zero key, and the iterated-table
// key) with a zero IV; the second block feeds C1 back in, so CBC chaining must give C1 again.
// Blowfish: the classic CBC vector; a 16-byte key repeated twice has the same key schedule as the
// 16-byte key, which gives a published answer for the wrapper's 32-byte key. Triple DES: the FIPS 81
// CBC example with three equal keys (EDE3 then reduces to DES), and the classic three-key CBC vector.
const std::vector<CbcVector>& CbcVectors()
{
    static const std::string bfKey = "0123456789ABCDEFF0E1D2C3B4A59687";
    // Encrypting a zero block under the zero key gives C1. With a zero IV the second plaintext
    // block C1 is xored with C1 back to zero, so the second cipher block is C1 again.
    static const std::string tfC1 = "57FF739D4DC92C1BD7FC01700CC8216F";
    // The same repetition under the other key: the second plaintext block equals the first cipher
    // block, so both cipher blocks are tfC2.
    static const std::string tfC2 = "37527BE0052334B89F0CFCCAE87CFA20";
    static const std::vector<CbcVector> v = {
        {"AES-256", CryptoAES::Encrypt, CryptoAES::Decrypt,
         Hex("603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4"),
         Hex("000102030405060708090A0B0C0D0E0F"),
         Hex("6BC1BEE22E409F96E93D7E117393172AAE2D8A571E03AC9C9EB76FAC45AF8E51"
             "30C81C46A35CE411E5FBC1191A0A52EFF69F2445DF4F9B17AD2B417BE66C3710"),
         Hex("F58C4C04D6E5F1BA779EABFB5F7BFBD69CFC4E967EDB808D679F777BC6702C7D"
             "39F23369A9D9BACFA530E26304231461B2EB05E2C39BE9FCDA6C19078C6A9D1B")},
        {"Twofish zero key", CryptoTwoFish::Encrypt, CryptoTwoFish::Decrypt, Bytes(32, 0), Bytes(16, 0),
         Hex(std::string(32, '0') + tfC1), Hex(tfC1 + tfC1)},
        {"Twofish", CryptoTwoFish::Encrypt, CryptoTwoFish::Decrypt,
         Hex("0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF"), Bytes(16, 0),
         Hex(std::string(32, '0') + tfC2), Hex(tfC2 + tfC2)},
        {"Blowfish", CryptoBlowFish::Encrypt, CryptoBlowFish::Decrypt, Hex(bfKey + bfKey), Hex("FEDCBA9876543210"),
         Text("7654321 Now is the time for ", 32),
         Hex("6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC")},
        {"DES-EDE3 equal keys", CryptoDES::Encrypt, CryptoDES::Decrypt,
         Hex("0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"), Hex("1234567890ABCDEF"),
         Text("Now is the time for all ", 24), Hex("E5C7CDDE872BF27C43E934008C389C0F683788499A7C05F6")},
        {"DES-EDE3", CryptoDES::Encrypt, CryptoDES::Decrypt,
         Hex("0123456789ABCDEFF1E0D3C2B5A49786FEDCBA9876543210"), Hex("FEDCBA9876543210"),
         Text("7654321 Now is the time for ", 32),
         Hex("3FE301C962AC01D02213763C1CBD4CDC799657C064ECF5D41C673812CFDE9675")},
    };
    return v;
}

TEST(CryptoWrappers, MatchPublishedCbcVectorsBothWays)
{
    for (const CbcVector& t : CbcVectors()) {
        SCOPED_TRACE(t.name);
        Bytes key = t.key, iv = t.iv;
        auto plain = Buffer(t.plain);
        // The three 0xEE bytes must disappear: the ciphertext has exactly the plaintext's length.
        auto cipher = std::make_unique<ByteArray>(3, 0xEE);  // previous bytes are replaced
        t.encrypt(plain.get(), cipher.get(), key.data(), iv.data());
        EXPECT_EQ(Vec(*cipher), t.cipher);
        // Encrypting must leave the input buffer as it was.
        EXPECT_EQ(Vec(*plain), t.plain);

        ByteArray back;
        t.decrypt(cipher.get(), &back, key.data(), iv.data());
        EXPECT_EQ(Vec(back), t.plain);
    }
}

TEST(CryptoWrappers, BlowfishUsesExactlyThe32KeyBytes)
{
    // The cipher itself on a published vector with a 16-byte key (no published one has 32 bytes).
    const Bytes shortKey = Hex("0123456789ABCDEFF0E1D2C3B4A59687"), iv = Hex("FEDCBA9876543210");
    EXPECT_EQ(DirectCbc<CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Encryption>(shortKey.data(), 16, iv.data(),
                                                                            Text("7654321 Now is the time for ", 32)),
              Hex("6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC"));

    // The wrapper keys Blowfish with all 32 bytes: the same as a direct 32-byte key, and byte 31 counts.
    Bytes key = Pattern(40, 7), ivb = Pattern(8, 8);
    const Bytes plain = Pattern(64, 9);
    auto in = Buffer(plain);
    ByteArray out;
    CryptoBlowFish::Encrypt(in.get(), &out, key.data(), ivb.data());
    EXPECT_EQ(Vec(out), (DirectCbc<CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Encryption>(key.data(), 32, ivb.data(), plain)));
    // A 16-byte prefix of the same key gives other bytes, so the wrapper doesn't shorten the key
    // to 16 bytes.
    EXPECT_NE(Vec(out), (DirectCbc<CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Encryption>(key.data(), 16, ivb.data(), plain)));
    key[31] ^= 1;
    ByteArray changed;
    CryptoBlowFish::Encrypt(in.get(), &changed, key.data(), ivb.data());
    EXPECT_NE(Vec(changed), Vec(out));
    // Pattern(40, 7) has 40 bytes, so byte 32 exists but lies past the 32 the wrapper reads.
    key[32] ^= 1;  // beyond the cipher key: not read
    ByteArray same;
    CryptoBlowFish::Encrypt(in.get(), &same, key.data(), ivb.data());
    EXPECT_EQ(Vec(same), Vec(changed));
}

TEST(CryptoSHA, MatchesPublishedSha512Digests)
{
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "CF83E1357EEFB8BDF1542850D66D8007D620E4050B5715DC83F4A921D36CE9CE"
             "47D0D13C5D85F2B0FF8318D2877EEC2F63B931BD47417A81A538327AF927DA3E"},
        {"abc", "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A"
                "2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "8E959B75DAE313DA8CF4F72814FC143F8F7779C6EB9F7FA17299AEADB6889018"
         "501D289E4900F7E4331B99DEC4B5433AC7D329EEB6DD26545E96E55B874BE909"},
    };
    for (const auto& c : cases) {
        auto src = Buffer(Bytes(c.message.begin(), c.message.end()));
        // Five bytes of 0x11 must be replaced by the full 64-byte digest.
        ByteArray dst(5, 0x11);
        CryptoSHA::GenerateHash(src.get(), &dst);
        EXPECT_EQ(Vec(dst), Hex(c.digest)) << c.message;
    }
}

// ---- slices of a long key ----

template <class Cipher>
Bytes DirectEncrypt(const unsigned char* key, size_t n, const unsigned char* iv, const Bytes& d)
{
    return DirectCbc<typename CryptoPP::CBC_Mode<Cipher>::Encryption>(key, n, iv, d);
}
template <class Cipher>
Bytes DirectDecrypt(const unsigned char* key, size_t n, const unsigned char* iv, const Bytes& d)
{
    return DirectCbc<typename CryptoPP::CBC_Mode<Cipher>::Decryption>(key, n, iv, d);
}

struct CipherCase {
    const char* name;
    RunFn run;
    DirectFn encrypt, decrypt;
    // keyLength is the bytes of one slice; ivLength is the cipher's block length, which
    // NeverReturnsDataUnencrypted also uses as the block size.
    int keyLength, ivLength;
    int ivFromKeyOf40;     // where a 40-byte key's single pass takes its IV without an IvBlock
    int passesOf512;       // slices of a 512-byte key
};

// ivFromKeyOf40 equals keyLength minus ivLength (32-16=16, 32-8=24, 24-8=16), which is the formula
// usable-g-ivLength with a single slice. 21 slices of 24 bytes use 504 of 512 key bytes, and 16
// slices of 32 use all 512.
const CipherCase kCiphers[] = {
    {"AES", CryptoFactory::Run<CryptoAES>, DirectEncrypt<CryptoPP::AES>, DirectDecrypt<CryptoPP::AES>, 32, 16, 16, 16},
    {"Twofish", CryptoFactory::Run<CryptoTwoFish>, DirectEncrypt<CryptoPP::Twofish>, DirectDecrypt<CryptoPP::Twofish>,
     32, 16, 16, 16},
    {"Blowfish", CryptoFactory::Run<CryptoBlowFish>, DirectEncrypt<CryptoPP::Blowfish>,
     DirectDecrypt<CryptoPP::Blowfish>, 32, 8, 24, 16},
    {"DES-EDE3", CryptoFactory::Run<CryptoDES>, DirectEncrypt<CryptoPP::DES_EDE3>, DirectDecrypt<CryptoPP::DES_EDE3>,
     24, 8, 16, 21},
};

Bytes RunOnce(const CipherCase& c, CryptoFactory::Operation op, const Bytes& key, const Bytes* ivBlock,
              const Bytes& data)
{
    auto k = Buffer(key), in = Buffer(data);
    // No IvBlock passes nullptr, so Run has to take its IVs from the key.
    auto iv = ivBlock ? Buffer(*ivBlock) : nullptr;
    ByteArray out;
    c.run(op, k.get(), iv.get(), in.get(), &out);
    EXPECT_EQ(Vec(*in), data);  // the input is never changed
    return Vec(out);
}

TEST(CryptoFactoryRun, FortyByteKeyIsOneDirectCbcPass)
{
    const Bytes key = Pattern(40, 1), ivBlock = Pattern(64, 2), data = Pattern(96, 3);
    for (const CipherCase& c : kCiphers) {
        SCOPED_TRACE(c.name);
        // Without an IvBlock the IV is the last ivLength bytes of the first slice; AES takes key
        // bytes 16 to 31.
        const unsigned char* keyIv = key.data() + c.ivFromKeyOf40;
        EXPECT_EQ(RunOnce(c, CryptoFactory::OperationEncrypt, key, nullptr, data),
                  c.encrypt(key.data(), c.keyLength, keyIv, data));
        EXPECT_EQ(RunOnce(c, CryptoFactory::OperationDecrypt, key, nullptr, data),
                  c.decrypt(key.data(), c.keyLength, keyIv, data));
        // With an IvBlock, the IV is that block's first ivLength bytes.
        EXPECT_EQ(RunOnce(c, CryptoFactory::OperationEncrypt, key, &ivBlock, data),
                  c.encrypt(key.data(), c.keyLength, ivBlock.data(), data));
    }
}

TEST(CryptoFactoryRun, LongKeyRunsOnePassPerSliceAndDecryptUndoesIt)
{
    const Bytes key = Pattern(512, 4), ivBlock = Pattern(64, 5), data = Pattern(128, 6);
    for (const CipherCase& c : kCiphers) {
        SCOPED_TRACE(c.name);
        // Slice g: key bytes [g, g + s); IV from the key's usable end moving towards its start.
        const int usable = c.passesOf512 * c.keyLength;
        Bytes expected = data;
        for (int g = 0; g < usable; g += c.keyLength)
            expected = c.encrypt(key.data() + g, c.keyLength, key.data() + usable - g - c.ivLength, expected);
        const Bytes encrypted = RunOnce(c, CryptoFactory::OperationEncrypt, key, nullptr, data);
        EXPECT_EQ(encrypted, expected);
        EXPECT_EQ(RunOnce(c, CryptoFactory::OperationDecrypt, key, nullptr, encrypted), data);

        const Bytes withIv = RunOnce(c, CryptoFactory::OperationEncrypt, key, &ivBlock, data);
        // With an IvBlock only the round trip is checked; there is no direct reference for that
        // path.
        EXPECT_EQ(RunOnce(c, CryptoFactory::OperationDecrypt, key, &ivBlock, withIv), data);

        // Triple DES never reads the key's last 8 bytes; the 32-byte ciphers do.
        Bytes tail = key;
        // Bytes 504 and 511 fall in the last 8 key bytes, past the 504 that triple DES uses but
        // inside the last slice of the 32-byte ciphers.
        tail[504] ^= 1;
        tail[511] ^= 1;
        EXPECT_EQ(RunOnce(c, CryptoFactory::OperationEncrypt, tail, nullptr, data) == encrypted, c.keyLength == 24);
    }
}

TEST(CryptoFactoryRun, NeverReturnsDataUnencrypted)
{
    const Bytes data = Pattern(40, 7);  // not a whole number of blocks
    for (const CipherCase& c : kCiphers) {
        SCOPED_TRACE(c.name);
        // A key shorter than one cipher key leaves the output empty.
        EXPECT_TRUE(RunOnce(c, CryptoFactory::OperationEncrypt, Pattern(c.keyLength - 1, 8), nullptr, data).empty());
        // A tail shorter than a block is zeroed, never copied through.
        const Bytes out = RunOnce(c, CryptoFactory::OperationEncrypt, Pattern(40, 9), nullptr, data);
        ASSERT_EQ(out.size(), data.size());
        // For 16-byte blocks 40 bytes leave an 8-byte tail at 32..39 that must be zero; for 8-byte
        // blocks whole is 40 and the tail is empty.
        const size_t whole = data.size() - data.size() % c.ivLength;
        EXPECT_EQ(Bytes(out.begin() + whole, out.end()), Bytes(data.size() - whole, 0));
    }
}

// ---- the cascade ----

Bytes PerCall(void (*fn)(ByteArray*, ByteArray*, ByteArray*, ByteArray*), const Bytes& key, const Bytes* ivBlock,
              const Bytes& data)
{
    auto k = Buffer(key), in = Buffer(data);
    auto iv = ivBlock ? Buffer(*ivBlock) : nullptr;
    ByteArray out;
    fn(k.get(), iv.get(), in.get(), &out);
    return Vec(out);
}

// No IvBlock parameter: it is read from the front of data, so n+64 bytes in give n bytes out.
Bytes PerCallDecryptData(const Bytes& key, const Bytes& data)
{
    auto k = Buffer(key), in = Buffer(data);
    ByteArray out;
    PerCallCascade::DecryptData(k.get(), in.get(), &out);
    return Vec(out);
}

// The keyed cascade gives the per-call cascade's bytes for every key shape, and keeps giving them when
// one instance is reused (its objects must be resynchronised before every pass).
TEST(KeyedCascade, MatchesThePerCallCascadeAcrossCalls)
{
    // Key lengths from one 32-byte slice, through a length that isn't a whole number of slices, up
    // to the full 512.
    for (int keyLength : {32, 40, 100, 512}) {
        SCOPED_TRACE(keyLength);
        const Bytes key = Pattern(keyLength, 10 + keyLength);
        KeyedCascade cascade(key.data(), keyLength);
        // Two rounds on the same instance, so any chain state left over from the first round would
        // show up in the second.
        for (unsigned round = 0; round < 2; ++round) {
            for (size_t n : {16u, 512u}) {
                // Data and IvBlock seeds depend on round and n, so no two passes see the same
                // input.
                const Bytes data = Pattern(n, round * 1000 + n), ivBlock = Pattern(64, round + 77);

                Bytes simple = data;
                cascade.SimpleEncrypt(simple.data(), simple.size());
                EXPECT_EQ(simple, PerCall(PerCallCascade::Encrypt, key, nullptr, data));

                Bytes sealed(n + 64);
                cascade.EncryptDataWithIv(data.data(), n, ivBlock.data(), sealed.data());
                EXPECT_EQ(sealed, PerCall(PerCallCascade::EncryptData, key, &ivBlock, data));

                // Decrypting arbitrary bytes matches too, not only what was encrypted here.
                const Bytes foreign = Pattern(n + 64, round + 99);
                Bytes opened(n);
                cascade.DecryptData(foreign.data(), foreign.size(), opened.data());
                EXPECT_EQ(opened, PerCallDecryptData(key, foreign));
                cascade.DecryptData(sealed.data(), sealed.size(), opened.data());
                EXPECT_EQ(opened, data);
            }
        }
    }
}

class KeyedCascadeRecords : public ::testing::Test {
protected:
    // key is declared before cascade, and members are initialised in declaration order, so key
    // exists before the cascade's constructor reads key.data().
    KeyedCascadeRecords() : key(Pattern(512, 42)), cascade(key.data(), 512) {}
    Bytes Encrypt(const Bytes& plain)
    {
        auto in = Buffer(plain);
        ByteArray out;
        cascade.EncryptData(in.get(), &out);
        return Vec(out);
    }
    Bytes Decrypt(const Bytes& sealed)
    {
        auto in = Buffer(sealed);
        ByteArray out;
        cascade.DecryptData(in.get(), &out);
        return Vec(out);
    }
    // Moving this below cascade would have the cascade read key before it is built.
    Bytes key;
    KeyedCascade cascade;
};

TEST_F(KeyedCascadeRecords, RoundTripsWithAFreshIvBlockEachTime)
{
    for (size_t n : {512u, 4096u}) {
        const Bytes plain = Pattern(n, 3);
        const Bytes a = Encrypt(plain), b = Encrypt(plain);
        ASSERT_EQ(a.size(), n + 64);
        // Each call draws a new 64-byte IvBlock, so equal plaintexts give different records.
        EXPECT_NE(Bytes(a.begin(), a.begin() + 64), Bytes(b.begin(), b.begin() + 64));
        EXPECT_NE(a, b);
        EXPECT_EQ(Decrypt(a), plain);
        EXPECT_EQ(Decrypt(b), plain);
    }
    // An empty plaintext still produces the 64-byte IvBlock.
    EXPECT_EQ(Encrypt(Bytes()).size(), 64u);  // the IvBlock alone
}

TEST_F(KeyedCascadeRecords, OnlyTheFrontOfTheIvBlockIsRead)
{
    const Bytes plain = Pattern(512, 5);
    const Bytes sealed = Encrypt(plain);
    const struct {
        int byte;
        bool matters;
    } cases[] = {{0, true}, {7, true}, {8, true}, {15, true}, {16, false}, {40, false}, {63, false}};
    for (const auto& c : cases) {
        Bytes changed = sealed;
        changed[c.byte] ^= 0x5A;
        EXPECT_EQ(Decrypt(changed) != plain, c.matters) << "IvBlock byte " << c.byte;
    }
}

TEST_F(KeyedCascadeRecords, DecryptingTooLittleLeavesTheOutputAlone)
{
    // 64 bytes is an IvBlock with no text, and that also leaves out untouched.
    for (size_t n : {0u, 63u, 64u}) {
        auto in = Buffer(Pattern(n, 1));
        ByteArray out(4, 0x77);
        cascade.DecryptData(in.get(), &out);
        EXPECT_EQ(Vec(out), Bytes(4, 0x77)) << n;
    }
}

TEST_F(KeyedCascadeRecords, PrefixIsTheFrontOfTheFullDecryption)
{
    const Bytes plain = Pattern(4096, 6);
    const Bytes sealed = Encrypt(plain);
    for (size_t prefix : {0u, 16u, 48u, 512u, 4096u, 5000u}) {
        // Capped at the 4096-byte text, so a prefix of 5000 yields the whole text; the 0xCC filler
        // would show through in any byte that wasn't written.
        Bytes out(std::min<size_t>(prefix, 4096), 0xCC);
        cascade.DecryptDataPrefix(sealed.data(), sealed.size(), prefix, out.data());
        EXPECT_EQ(out, Bytes(plain.begin(), plain.begin() + out.size())) << prefix;
    }
}

TEST_F(KeyedCascadeRecords, SimpleEncryptIsDeterministicPerKey)
{
    const Bytes plain = Pattern(512, 8);
    auto in = Buffer(plain);
    ByteArray a, b, c;
    cascade.SimpleEncrypt(in.get(), &a);
    cascade.SimpleEncrypt(in.get(), &b);
    Bytes otherKey = key;
    otherKey[300] ^= 1;
    KeyedCascade(otherKey.data(), 512).SimpleEncrypt(in.get(), &c);
    EXPECT_EQ(Vec(a), Vec(b));
    // No IvBlock is added: the output is exactly the input's length.
    EXPECT_EQ(a.length, 512);
    EXPECT_NE(Vec(a), plain);
    // Flipping key byte 300 changes the output, so that middle part of the key is used.
    EXPECT_NE(Vec(a), Vec(c));
    EXPECT_EQ(Vec(*in), plain);

    // Input and output may be the same ByteArray.
    cascade.SimpleEncrypt(in.get(), in.get());  // in place
    EXPECT_EQ(Vec(*in), Vec(a));
}

TEST(KeyedCascade, ShortKeyNeverPassesDataThrough)
{
    const Bytes plain = Pattern(64, 1);
    // All three lengths are below 32 bytes, so no usable key is built.
    for (int keyLength : {0, 24, 31}) {
        const Bytes key = Pattern(keyLength, 2);
        // A zero-length key is passed as a null pointer rather than an empty vector's data.
        KeyedCascade cascade(keyLength ? key.data() : nullptr, keyLength);
        EXPECT_FALSE(cascade.IsUsable());
        auto in = Buffer(plain);
        ByteArray simple, sealed;
        cascade.SimpleEncrypt(in.get(), &simple);
        cascade.EncryptData(in.get(), &sealed);
        EXPECT_EQ(simple.length, 0);
        EXPECT_EQ(sealed.length, 0);
        Bytes raw = plain;
        cascade.SimpleEncrypt(raw.data(), raw.size());
        // The raw-pointer form wipes the text to zeros instead of leaving plaintext behind.
        EXPECT_EQ(raw, Bytes(64, 0));
    }
    // A null key ByteArray is unusable as well.
    EXPECT_FALSE(KeyedCascade(static_cast<ByteArray*>(nullptr)).IsUsable());
}

}  // namespace
