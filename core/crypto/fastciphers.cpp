#include "core/crypto/fastciphers.h"

#include <cryptopp/aes.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/des.h>
#include <cryptopp/twofish.h>

#include <atomic>
#include <cstring>

#include "core/crypto/bytearray.h"
#include "core/crypto/fastciphers_impl.h"

namespace FastCiphers {
namespace {

using Detail::BlowfishTables;
using Detail::TwofishTables;

#include "core/crypto/blowfish_pi.inc"

std::atomic<bool> cryptoppOnly{false};

const char* const CryptoppName = "Crypto++";
const char* const InterleavedName = "interleaved";
const char* const Avx512Name = "AVX-512";

bool HasAvx512()
{
#if defined(BRIMLOCK_FASTCIPHERS_X86)
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
#else
    return false;
#endif
}

uint32_t LoadBig(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void StoreBig(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

uint32_t LoadLittle(const uint8_t* p)
{
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

void StoreLittle(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t Rotl(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

uint32_t Rotr(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

// ---- Crypto++ ----

template <class C>
class CryptoppDecryptor : public Decryptor {
public:
    CryptoppDecryptor(const uint8_t* key, size_t length) : cipher(key, length) {}
    int BlockLength() const override { return C::BLOCKSIZE; }
    void DecryptXor(const uint8_t* in, const uint8_t* mask, uint8_t* out, size_t n) const override
    {
        cipher.AdvancedProcessBlocks(in, mask, out, n, 0);
    }
    const char* Name() const override { return CryptoppName; }

private:
    typename C::Decryption cipher;
};

// ---- Blowfish ----

uint32_t BlowfishF(const BlowfishTables& t, uint32_t x)
{
    return ((t.s[0][x >> 24] + t.s[1][(x >> 16) & 255]) ^ t.s[2][(x >> 8) & 255]) + t.s[3][x & 255];
}

void BlowfishEncrypt(const BlowfishTables& t, uint32_t& left, uint32_t& right)
{
    uint32_t l = left, r = right;
    for (int i = 0; i < 16; i += 2) {
        l ^= t.p[i];
        r ^= BlowfishF(t, l);
        r ^= t.p[i + 1];
        l ^= BlowfishF(t, r);
    }
    left = r ^ t.p[17];
    right = l ^ t.p[16];
}

void KeyBlowfish(const uint8_t* key, size_t length, BlowfishTables& t)
{
    std::memcpy(t.p, BlowfishPi, sizeof t.p);
    std::memcpy(t.s, BlowfishPi + 18, sizeof t.s);
    for (size_t i = 0, j = 0; i < 18; ++i) {
        uint32_t word = 0;
        for (int k = 0; k < 4; ++k, j = (j + 1) % length)
            word = (word << 8) | key[j];
        t.p[i] ^= word;
    }
    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        BlowfishEncrypt(t, l, r);
        t.p[i] = l;
        t.p[i + 1] = r;
    }
    for (auto& box : t.s) {
        for (int i = 0; i < 256; i += 2) {
            BlowfishEncrypt(t, l, r);
            box[i] = l;
            box[i + 1] = r;
        }
    }
}

// N blocks side by side, so the rounds of one wait on its table reads while the others run.
template <int N>
void BlowfishDecryptN(const BlowfishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out)
{
    uint32_t l[N], r[N];
    for (int n = 0; n < N; ++n) {
        l[n] = LoadBig(in + 8 * n);
        r[n] = LoadBig(in + 8 * n + 4);
    }
    for (int i = 17; i > 1; i -= 2) {
        for (int n = 0; n < N; ++n) {
            l[n] ^= t.p[i];
            r[n] ^= BlowfishF(t, l[n]);
        }
        for (int n = 0; n < N; ++n) {
            r[n] ^= t.p[i - 1];
            l[n] ^= BlowfishF(t, r[n]);
        }
    }
    for (int n = 0; n < N; ++n) {
        StoreBig(out + 8 * n, r[n] ^ t.p[0] ^ LoadBig(mask + 8 * n));
        StoreBig(out + 8 * n + 4, l[n] ^ t.p[1] ^ LoadBig(mask + 8 * n + 4));
    }
}

// A cipher's keyed tables and its decryption of 4 blocks and of 1, with the AVX-512 form (16 blocks
// and more at a time) where the processor has it.
template <class Tables, int Block, void (*Four)(const Tables&, const uint8_t*, const uint8_t*, uint8_t*),
          void (*One)(const Tables&, const uint8_t*, const uint8_t*, uint8_t*)>
class ManyBlocks : public Decryptor {
public:
    using Wide = void (*)(const Tables&, const uint8_t*, const uint8_t*, uint8_t*, size_t);
    explicit ManyBlocks(Wide wideForm) : wide(wideForm) {}
    ~ManyBlocks() override { CryptoHelper::SecureZero(&t, sizeof t); }
    int BlockLength() const override { return Block; }
    void DecryptXor(const uint8_t* in, const uint8_t* mask, uint8_t* out, size_t n) const override
    {
        const size_t blocks = n / Block;
        size_t done = 0;
        if (wide != nullptr) {
            wide(t, in, mask, out, blocks);
            done = blocks - blocks % 16;
        }
        for (; done + 4 <= blocks; done += 4)
            Four(t, in + Block * done, mask + Block * done, out + Block * done);
        for (; done < blocks; ++done)
            One(t, in + Block * done, mask + Block * done, out + Block * done);
    }
    const char* Name() const override { return wide != nullptr ? Avx512Name : InterleavedName; }

protected:
    Tables t;
    Wide wide;
};

template <class Tables>
using WideForm = void (*)(const Tables&, const uint8_t*, const uint8_t*, uint8_t*, size_t);

// The AVX-512 forms, where they are built.
WideForm<BlowfishTables> BlowfishWide()
{
#if defined(BRIMLOCK_FASTCIPHERS_X86)
    return &Detail::BlowfishDecryptAvx512;
#else
    return nullptr;
#endif
}

WideForm<TwofishTables> TwofishWide();

class BlowfishDecryptor
    : public ManyBlocks<BlowfishTables, 8, &BlowfishDecryptN<4>, &BlowfishDecryptN<1>> {
public:
    BlowfishDecryptor(const uint8_t* key, size_t length, WideForm<BlowfishTables> wideForm) : ManyBlocks(wideForm)
    {
        KeyBlowfish(key, length, t);
    }
};

// ---- Twofish ----

uint32_t TwofishG1(const TwofishTables& t, uint32_t x)
{
    return t.s[0][x & 255] ^ t.s[1][(x >> 8) & 255] ^ t.s[2][(x >> 16) & 255] ^ t.s[3][x >> 24];
}

uint32_t TwofishG2(const TwofishTables& t, uint32_t x)
{
    return t.s[0][x >> 24] ^ t.s[1][x & 255] ^ t.s[2][(x >> 8) & 255] ^ t.s[3][(x >> 16) & 255];
}

template <int N>
void TwofishDecryptN(const TwofishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out)
{
    uint32_t a[N], b[N], c[N], d[N];
    for (int n = 0; n < N; ++n) {
        c[n] = LoadLittle(in + 16 * n) ^ t.k[4];
        d[n] = LoadLittle(in + 16 * n + 4) ^ t.k[5];
        a[n] = LoadLittle(in + 16 * n + 8) ^ t.k[6];
        b[n] = LoadLittle(in + 16 * n + 12) ^ t.k[7];
    }
    const uint32_t* k = t.k + 8;
    for (int r = 15; r >= 0; r -= 2) {
        // Round r on (c, d) into (a, b), then round r - 1 on (a, b) into (c, d).
        for (int n = 0; n < N; ++n) {
            uint32_t x = TwofishG1(t, c[n]), y = TwofishG2(t, d[n]);
            x += y;
            y += x;
            b[n] = Rotr(b[n] ^ (y + k[2 * r + 1]), 1);
            a[n] = Rotl(a[n], 1) ^ (x + k[2 * r]);
        }
        for (int n = 0; n < N; ++n) {
            uint32_t x = TwofishG1(t, a[n]), y = TwofishG2(t, b[n]);
            x += y;
            y += x;
            d[n] = Rotr(d[n] ^ (y + k[2 * r - 1]), 1);
            c[n] = Rotl(c[n], 1) ^ (x + k[2 * r - 2]);
        }
    }
    for (int n = 0; n < N; ++n) {
        StoreLittle(out + 16 * n, a[n] ^ t.k[0] ^ LoadLittle(mask + 16 * n));
        StoreLittle(out + 16 * n + 4, b[n] ^ t.k[1] ^ LoadLittle(mask + 16 * n + 4));
        StoreLittle(out + 16 * n + 8, c[n] ^ t.k[2] ^ LoadLittle(mask + 16 * n + 8));
        StoreLittle(out + 16 * n + 12, d[n] ^ t.k[3] ^ LoadLittle(mask + 16 * n + 12));
    }
}

WideForm<TwofishTables> TwofishWide()
{
#if defined(BRIMLOCK_FASTCIPHERS_X86)
    return &Detail::TwofishDecryptAvx512;
#else
    return nullptr;
#endif
}

// Crypto++ keys Twofish (the tables are what its key schedule makes); this reads them.
class TwofishKeying : public CryptoPP::Twofish::Decryption {
public:
    TwofishKeying(const uint8_t* key, size_t length) : CryptoPP::Twofish::Decryption(key, length) {}
    void Export(TwofishTables& t) const
    {
        std::memcpy(t.k, m_k.data(), sizeof t.k);
        std::memcpy(t.s, m_s.data(), sizeof t.s);
    }
};

class TwofishDecryptor : public ManyBlocks<TwofishTables, 16, &TwofishDecryptN<4>, &TwofishDecryptN<1>> {
public:
    TwofishDecryptor(const TwofishKeying& keying, WideForm<TwofishTables> wideForm) : ManyBlocks(wideForm)
    {
        keying.Export(t);
    }
};

// The tables are read from Crypto++'s keyed object: a quick comparison with its own decryption
// keeps a changed internal layout from ever giving wrong plain text (Crypto++ then decrypts).
std::unique_ptr<Decryptor> MakeTwofish(const uint8_t* key, size_t length, WideForm<TwofishTables> wide)
{
    TwofishKeying keying(key, length);
    std::unique_ptr<Decryptor> fast(new TwofishDecryptor(keying, wide));
    uint8_t probe[64], zero[64] = {}, mine[64], theirs[64];
    for (int i = 0; i < 64; ++i)
        probe[i] = static_cast<uint8_t>(key[i % length] * 7 + i);
    fast->DecryptXor(probe, zero, mine, sizeof probe);
    keying.AdvancedProcessBlocks(probe, nullptr, theirs, sizeof probe, 0);
    const bool same = std::memcmp(mine, theirs, sizeof mine) == 0;
    CryptoHelper::SecureZero(mine, sizeof mine);
    CryptoHelper::SecureZero(theirs, sizeof theirs);
    if (!same)
        return std::unique_ptr<Decryptor>(new CryptoppDecryptor<CryptoPP::Twofish>(key, length));
    return fast;
}

}  // namespace

std::vector<std::string> Implementations(Cipher cipher)
{
    std::vector<std::string> names;
    if (cipher == Cipher::Blowfish || cipher == Cipher::Twofish) {
        if (HasAvx512())
            names.push_back(Avx512Name);
        names.push_back(InterleavedName);
    }
    names.push_back(CryptoppName);
    return names;
}

std::unique_ptr<Decryptor> MakeDecryptor(Cipher cipher, const uint8_t* key, size_t length,
                                         const std::string& implementation)
{
    const bool cryptopp = implementation == CryptoppName;
    const bool wide = implementation == Avx512Name;
    if (!cryptopp && implementation != InterleavedName && !(wide && HasAvx512()))
        return nullptr;
    switch (cipher) {
    case Cipher::Aes:
        return cryptopp ? std::unique_ptr<Decryptor>(new CryptoppDecryptor<CryptoPP::AES>(key, length)) : nullptr;
    case Cipher::TripleDes:
        return cryptopp ? std::unique_ptr<Decryptor>(new CryptoppDecryptor<CryptoPP::DES_EDE3>(key, length)) : nullptr;
    case Cipher::Blowfish:
        if (cryptopp)
            return std::unique_ptr<Decryptor>(new CryptoppDecryptor<CryptoPP::Blowfish>(key, length));
        return std::unique_ptr<Decryptor>(new BlowfishDecryptor(key, length, wide ? BlowfishWide() : nullptr));
    case Cipher::Twofish:
        if (cryptopp)
            return std::unique_ptr<Decryptor>(new CryptoppDecryptor<CryptoPP::Twofish>(key, length));
        return MakeTwofish(key, length, wide ? TwofishWide() : nullptr);
    }
    return nullptr;
}

std::unique_ptr<Decryptor> MakeDecryptor(Cipher cipher, const uint8_t* key)
{
    return MakeDecryptor(cipher, key, cipher == Cipher::TripleDes ? 24 : 32,
                         cryptoppOnly ? CryptoppName : Implementations(cipher).front());
}

void UseCryptoppOnly(bool only)
{
    cryptoppOnly = only;
}

bool CryptoppOnly()
{
    return cryptoppOnly;
}

}  // namespace FastCiphers
