#include "core/crypto/fastciphers.h"

#include <cryptopp/aes.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/des.h>
#include <cryptopp/twofish.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <type_traits>

#if defined(BRIMLOCK_FASTCIPHERS_X86)
#include <cpuid.h>
#endif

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
const char* const GfniName = "GFNI";
const char* const VbmiName = "VBMI";
const char* const VaesName = "VAES";

bool HasAvx512()
{
#if defined(BRIMLOCK_FASTCIPHERS_X86)
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
#else
    return false;
#endif
}

// AVX-512 with byte permutations and field arithmetic: the GFNI form of Twofish.
bool HasGfni()
{
#if defined(BRIMLOCK_FASTCIPHERS_X86)
    static const bool has = HasAvx512() && __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("gfni");
    return has;
#else
    return false;
#endif
}

// AVX-512 with byte permutations: the VBMI form of Blowfish.
bool HasVbmi()
{
#if defined(BRIMLOCK_FASTCIPHERS_X86)
    static const bool has = HasAvx512() && __builtin_cpu_supports("avx512vbmi");
    return has;
#else
    return false;
#endif
}

// AES-NI with the vector AES instructions over 512-bit registers: the VAES form of AES. (Read from
// the processor's identification: not every compiler's __builtin_cpu_supports knows "vaes".)
bool HasVaes()
{
#if defined(BRIMLOCK_FASTCIPHERS_X86)
    static const bool has = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        const bool vaes = __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (c & (1u << 9)) != 0;
        return vaes && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("aes");
    }();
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

template <class C>
class CryptoppEncryptor : public Encryptor {
public:
    CryptoppEncryptor(const uint8_t* key, size_t length) : cipher(key, length) {}
    int BlockLength() const override { return C::BLOCKSIZE; }
    void EncryptXor(const uint8_t* in, const uint8_t* mask, uint8_t* out, size_t n) const override
    {
        cipher.AdvancedProcessBlocks(in, mask, out, n, CryptoPP::BlockTransformation::BT_XorInput);
    }
    const char* Name() const override { return CryptoppName; }

private:
    typename C::Encryption cipher;
};

// Runs a cipher over n bytes of blocks: the wide form first (it does blocks / 16 * 16 blocks), then
// Width blocks at a time, then one.
template <class Tables, int Block, int Width = 4, class Wide, class Four, class One>
void InBlocks(const Tables& t, Wide wide, Four four, One one, const uint8_t* in, const uint8_t* mask, uint8_t* out,
              size_t n)
{
    const size_t blocks = n / Block;
    size_t done = 0;
    if (wide != nullptr) {
        wide(t, in, mask, out, blocks);
        done = blocks - blocks % 16;
    }
    for (; done + Width <= blocks; done += Width)
        four(t, in + Block * done, mask + Block * done, out + Block * done);
    for (; done < blocks; ++done)
        one(t, in + Block * done, mask + Block * done, out + Block * done);
}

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
    for (int i = 0; i < 4; ++i)
        for (int m = 0; m < 4; ++m)
            for (int x = 0; x < 256; ++x)
                t.bytes[i][m][x] = static_cast<uint8_t>(t.s[i][x] >> (8 * m));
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

// The encryption of N separate blocks side by side, each xored with its mask first.
template <int N>
void BlowfishEncryptN(const BlowfishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out)
{
    uint32_t l[N], r[N];
    for (int n = 0; n < N; ++n) {
        l[n] = LoadBig(in + 8 * n) ^ LoadBig(mask + 8 * n) ^ t.p[0];
        r[n] = LoadBig(in + 8 * n + 4) ^ LoadBig(mask + 8 * n + 4);
    }
    for (int i = 1; i < 17; i += 2) {
        for (int n = 0; n < N; ++n)
            r[n] ^= BlowfishF(t, l[n]) ^ t.p[i];
        for (int n = 0; n < N; ++n)
            l[n] ^= BlowfishF(t, r[n]) ^ t.p[i + 1];
    }
    for (int n = 0; n < N; ++n) {
        StoreBig(out + 8 * n, r[n] ^ t.p[17]);
        StoreBig(out + 8 * n + 4, l[n]);
    }
}

// A cipher's keyed tables and its encryption of Width blocks and of 1, with the AVX-512 form where
// the processor has it. The blocks side by side keep the table reads of several rounds under way at
// once: Blowfish runs fastest 8 wide (about 40 % faster than 4), Twofish, whose rounds need more
// registers, 4 wide.
template <class Tables, int Block, int Width, void (*Four)(const Tables&, const uint8_t*, const uint8_t*, uint8_t*),
          void (*One)(const Tables&, const uint8_t*, const uint8_t*, uint8_t*)>
class ManyBlocksEncryption : public Encryptor {
public:
    using Wide = void (*)(const Tables&, const uint8_t*, const uint8_t*, uint8_t*, size_t);
    explicit ManyBlocksEncryption(Wide wideForm, const char* wideName = Avx512Name) : wide(wideForm), name(wideName) {}
    ~ManyBlocksEncryption() override { CryptoHelper::SecureZero(&t, sizeof t); }
    int BlockLength() const override { return Block; }
    void EncryptXor(const uint8_t* in, const uint8_t* mask, uint8_t* out, size_t n) const override
    {
        InBlocks<Tables, Block, Width>(t, wide, Four, One, in, mask, out, n);
    }
    const char* Name() const override { return wide != nullptr ? name : InterleavedName; }

protected:
    Tables t;
    Wide wide;
    const char* name;
};

// A cipher's keyed tables and its decryption of 4 blocks and of 1, with the AVX-512 form (16 blocks
// and more at a time) where the processor has it.
template <class Tables, int Block, void (*Four)(const Tables&, const uint8_t*, const uint8_t*, uint8_t*),
          void (*One)(const Tables&, const uint8_t*, const uint8_t*, uint8_t*)>
class ManyBlocks : public Decryptor {
public:
    using Wide = void (*)(const Tables&, const uint8_t*, const uint8_t*, uint8_t*, size_t);
    explicit ManyBlocks(Wide wideForm, const char* wideName = Avx512Name) : wide(wideForm), name(wideName) {}
    ~ManyBlocks() override { CryptoHelper::SecureZero(&t, sizeof t); }
    int BlockLength() const override { return Block; }
    void DecryptXor(const uint8_t* in, const uint8_t* mask, uint8_t* out, size_t n) const override
    {
        InBlocks<Tables, Block>(t, wide, Four, One, in, mask, out, n);
    }
    const char* Name() const override { return wide != nullptr ? name : InterleavedName; }

protected:
    Tables t;
    Wide wide;
    const char* name;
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

WideForm<BlowfishTables> BlowfishEncryptionWide()
{
#if defined(BRIMLOCK_FASTCIPHERS_X86)
    return &Detail::BlowfishEncryptAvx512;
#else
    return nullptr;
#endif
}

WideForm<BlowfishTables> BlowfishVbmi()
{
#if defined(BRIMLOCK_FASTCIPHERS_X86)
    return &Detail::BlowfishDecryptVbmi;
#else
    return nullptr;
#endif
}

WideForm<BlowfishTables> BlowfishEncryptionVbmi()
{
#if defined(BRIMLOCK_FASTCIPHERS_X86)
    return &Detail::BlowfishEncryptVbmi;
#else
    return nullptr;
#endif
}

class BlowfishEncryptor
    : public ManyBlocksEncryption<BlowfishTables, 8, 8, &BlowfishEncryptN<8>, &BlowfishEncryptN<1>> {
public:
    BlowfishEncryptor(const uint8_t* key, size_t length, WideForm<BlowfishTables> wideForm, const char* wideName)
        : ManyBlocksEncryption(wideForm, wideName)
    {
        KeyBlowfish(key, length, t);
    }
};

class BlowfishDecryptor
    : public ManyBlocks<BlowfishTables, 8, &BlowfishDecryptN<4>, &BlowfishDecryptN<1>> {
public:
    BlowfishDecryptor(const uint8_t* key, size_t length, WideForm<BlowfishTables> wideForm, const char* wideName)
        : ManyBlocks(wideForm, wideName)
    {
        KeyBlowfish(key, length, t);
    }
};

// ---- AES ----

#if defined(BRIMLOCK_FASTCIPHERS_X86)
// AES-256 by VAES, both ways (the round keys of both kept, wiped when it goes).
class AesVaes : public Encryptor, public Decryptor {
public:
    explicit AesVaes(const uint8_t* key) { Detail::AesExpandKey(key, keys); }
    ~AesVaes() override { CryptoHelper::SecureZero(&keys, sizeof keys); }
    AesVaes(const AesVaes&) = delete;
    AesVaes& operator=(const AesVaes&) = delete;
    int BlockLength() const override { return 16; }
    void EncryptXor(const uint8_t* in, const uint8_t* mask, uint8_t* out, size_t n) const override
    {
        Detail::AesEncryptVaes(keys, in, mask, out, n / 16);
    }
    void DecryptXor(const uint8_t* in, const uint8_t* mask, uint8_t* out, size_t n) const override
    {
        Detail::AesDecryptVaes(keys, in, mask, out, n / 16);
    }
    const char* Name() const override { return VaesName; }

private:
    Detail::AesKeys keys;
};
#endif

// Made only for 32-byte keys (the cascade's); null for any other length or without the instructions.
template <class Interface>
std::unique_ptr<Interface> MakeAesVaes(const uint8_t* key, size_t length)
{
#if defined(BRIMLOCK_FASTCIPHERS_X86)
    if (length == 32 && HasVaes())
        return std::unique_ptr<Interface>(new AesVaes(key));
#else
    (void)key;
    (void)length;
#endif
    return nullptr;
}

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

template <int N>
void TwofishEncryptN(const TwofishTables& t, const uint8_t* in, const uint8_t* mask, uint8_t* out)
{
    uint32_t a[N], b[N], c[N], d[N];
    for (int n = 0; n < N; ++n) {
        a[n] = LoadLittle(in + 16 * n) ^ LoadLittle(mask + 16 * n) ^ t.k[0];
        b[n] = LoadLittle(in + 16 * n + 4) ^ LoadLittle(mask + 16 * n + 4) ^ t.k[1];
        c[n] = LoadLittle(in + 16 * n + 8) ^ LoadLittle(mask + 16 * n + 8) ^ t.k[2];
        d[n] = LoadLittle(in + 16 * n + 12) ^ LoadLittle(mask + 16 * n + 12) ^ t.k[3];
    }
    const uint32_t* k = t.k + 8;
    for (int r = 0; r < 16; r += 2) {
        // Round r on (a, b) into (c, d), then round r + 1 on (c, d) into (a, b).
        for (int n = 0; n < N; ++n) {
            uint32_t x = TwofishG1(t, a[n]), y = TwofishG2(t, b[n]);
            x += y;
            y += x + k[2 * r + 1];
            c[n] = Rotr(c[n] ^ (x + k[2 * r]), 1);
            d[n] = Rotl(d[n], 1) ^ y;
        }
        for (int n = 0; n < N; ++n) {
            uint32_t x = TwofishG1(t, c[n]), y = TwofishG2(t, d[n]);
            x += y;
            y += x + k[2 * r + 3];
            a[n] = Rotr(a[n] ^ (x + k[2 * r + 2]), 1);
            b[n] = Rotl(b[n], 1) ^ y;
        }
    }
    for (int n = 0; n < N; ++n) {
        StoreLittle(out + 16 * n, c[n] ^ t.k[4]);
        StoreLittle(out + 16 * n + 4, d[n] ^ t.k[5]);
        StoreLittle(out + 16 * n + 8, a[n] ^ t.k[6]);
        StoreLittle(out + 16 * n + 12, b[n] ^ t.k[7]);
    }
}

WideForm<TwofishTables> TwofishEncryptionWide()
{
#if defined(BRIMLOCK_FASTCIPHERS_X86)
    return &Detail::TwofishEncryptAvx512;
#else
    return nullptr;
#endif
}

WideForm<TwofishTables> TwofishWide()
{
#if defined(BRIMLOCK_FASTCIPHERS_X86)
    return &Detail::TwofishDecryptAvx512;
#else
    return nullptr;
#endif
}

WideForm<TwofishTables> TwofishEncryptionGfni()
{
#if defined(BRIMLOCK_FASTCIPHERS_X86)
    return &Detail::TwofishEncryptGfni;
#else
    return nullptr;
#endif
}

WideForm<TwofishTables> TwofishGfni()
{
#if defined(BRIMLOCK_FASTCIPHERS_X86)
    return &Detail::TwofishDecryptGfni;
#else
    return nullptr;
#endif
}

// A product in GF(2^8) with the given polynomial (its low 8 bits).
uint8_t FieldProduct(unsigned a, unsigned b, unsigned polynomial)
{
    unsigned product = 0;
    for (; b != 0; b >>= 1) {
        if (b & 1)
            product ^= a;
        a = (a & 0x80) ? ((a << 1) ^ polynomial) & 0xFF : (a << 1) & 0xFF;
    }
    return static_cast<uint8_t>(product);
}

// Twofish's MDS matrix, [row][column], in its field (polynomial 0x169).
const uint8_t Mds[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};

// The field isomorphism from Twofish's field to GFNI's (polynomial 0x11B) as a table, and the bit
// matrix of its inverse: x (Twofish's generator) goes to a root of 0x169 in GFNI's field.
struct FieldMap {
    uint8_t to[256], from[256];
    uint64_t back = 0;
    FieldMap()
    {
        unsigned root = 0;
        for (unsigned b = 2; b < 256 && root == 0; ++b) {
            unsigned power[9] = {1};
            for (int k = 1; k <= 8; ++k)
                power[k] = FieldProduct(power[k - 1], b, 0x1B);
            if ((power[8] ^ power[6] ^ power[5] ^ power[3] ^ 1) == 0)
                root = b;
        }
        unsigned basis[8] = {1};
        for (int k = 1; k < 8; ++k)
            basis[k] = FieldProduct(basis[k - 1], root, 0x1B);
        for (unsigned v = 0; v < 256; ++v) {
            unsigned image = 0;
            for (int k = 0; k < 8; ++k)
                if (v & (1u << k))
                    image ^= basis[k];
            to[v] = static_cast<uint8_t>(image);
            from[image] = static_cast<uint8_t>(v);
        }
        // gf2p8affineqb: bit i of a result is the parity of the matrix's byte 7 - i and the input.
        for (int i = 0; i < 8; ++i) {
            uint64_t row = 0;
            for (int k = 0; k < 8; ++k)
                if (from[1u << k] & (1u << i))
                    row |= uint64_t(1) << k;
            back |= row << (8 * (7 - i));
        }
    }
};

// Fills the tables' byte form from their combined S-boxes: column i of the MDS matrix has a 1 in
// some row, and that byte of s[i][x] is S-box i of x. False (the byte form unusable) when the
// combined tables are not that S-box times the column in every byte.
bool MakeByteForm(TwofishTables& t)
{
    static const FieldMap map;
    for (int i = 0; i < 4; ++i) {
        int one = 0;
        while (Mds[one][i] != 1)
            ++one;
        uint32_t column = 0;
        for (int j = 0; j < 4; ++j)
            column |= uint32_t(map.to[Mds[j][i]]) << (8 * j);
        t.column[i] = column;
        for (unsigned x = 0; x < 256; ++x) {
            const uint32_t word = t.s[i][x];
            const uint8_t sbox = static_cast<uint8_t>(word >> (8 * one));
            for (int j = 0; j < 4; ++j)
                if (static_cast<uint8_t>(word >> (8 * j)) != FieldProduct(Mds[j][i], sbox, 0x69))
                    return false;
            t.bytes[i][x] = map.to[sbox];
        }
    }
    t.back = map.back;
    return true;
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
    TwofishDecryptor(const TwofishKeying& keying, WideForm<TwofishTables> wideForm, const char* wideName)
        : ManyBlocks(wideForm, wideName)
    {
        keying.Export(t);
        if (wideName == GfniName && !MakeByteForm(t))
            wide = nullptr;
    }
};

class TwofishEncryptor
    : public ManyBlocksEncryption<TwofishTables, 16, 4, &TwofishEncryptN<4>, &TwofishEncryptN<1>> {
public:
    TwofishEncryptor(const TwofishKeying& keying, WideForm<TwofishTables> wideForm, const char* wideName)
        : ManyBlocksEncryption(wideForm, wideName)
    {
        keying.Export(t);
        if (wideName == GfniName && !MakeByteForm(t))
            wide = nullptr;
    }
};

// The tables are read from Crypto++'s keyed object: a quick comparison with its own decryption
// keeps a changed internal layout from ever giving wrong plain text (Crypto++ then decrypts).
std::unique_ptr<Decryptor> MakeTwofish(const uint8_t* key, size_t length, WideForm<TwofishTables> wide,
                                       const char* wideName)
{
    TwofishKeying keying(key, length);
    std::unique_ptr<Decryptor> fast(new TwofishDecryptor(keying, wide, wideName));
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

// As MakeTwofish, for encryption: compared with Crypto++'s encryption under the same key.
std::unique_ptr<Encryptor> MakeTwofishEncryptor(const uint8_t* key, size_t length, WideForm<TwofishTables> wide,
                                                const char* wideName)
{
    TwofishKeying keying(key, length);
    std::unique_ptr<Encryptor> fast(new TwofishEncryptor(keying, wide, wideName));
    CryptoPP::Twofish::Encryption reference(key, length);
    uint8_t probe[64], zero[64] = {}, mine[64], theirs[64];
    for (int i = 0; i < 64; ++i)
        probe[i] = static_cast<uint8_t>(key[i % length] * 7 + i);
    fast->EncryptXor(probe, zero, mine, sizeof probe);
    reference.AdvancedProcessBlocks(probe, nullptr, theirs, sizeof probe, 0);
    const bool same = std::memcmp(mine, theirs, sizeof mine) == 0;
    CryptoHelper::SecureZero(mine, sizeof mine);
    CryptoHelper::SecureZero(theirs, sizeof theirs);
    if (!same)
        return std::unique_ptr<Encryptor>(new CryptoppEncryptor<CryptoPP::Twofish>(key, length));
    return fast;
}

}  // namespace

namespace {

// Whether a named implementation of a cipher can be made here (the makers give null otherwise).
bool Offered(Cipher cipher, const std::string& implementation)
{
    return implementation == CryptoppName || implementation == InterleavedName ||
           (implementation == Avx512Name && HasAvx512()) ||
           (implementation == GfniName && cipher == Cipher::Twofish && HasGfni()) ||
           (implementation == VbmiName && cipher == Cipher::Blowfish && HasVbmi()) ||
           (implementation == VaesName && cipher == Cipher::Aes);
}

}  // namespace

std::vector<std::string> Implementations(Cipher cipher)
{
    std::vector<std::string> names;
    if (cipher == Cipher::Twofish && HasGfni())
        names.push_back(GfniName);
    if (cipher == Cipher::Blowfish && HasVbmi())
        names.push_back(VbmiName);
    if (cipher == Cipher::Aes && HasVaes())
        names.push_back(VaesName);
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
    const bool gfni = implementation == GfniName, vbmi = implementation == VbmiName;
    if (!Offered(cipher, implementation))
        return nullptr;
    switch (cipher) {
    case Cipher::Aes:
        if (implementation == VaesName)
            return MakeAesVaes<Decryptor>(key, length);
        return cryptopp ? std::unique_ptr<Decryptor>(new CryptoppDecryptor<CryptoPP::AES>(key, length)) : nullptr;
    case Cipher::TripleDes:
        return cryptopp ? std::unique_ptr<Decryptor>(new CryptoppDecryptor<CryptoPP::DES_EDE3>(key, length)) : nullptr;
    case Cipher::Blowfish:
        if (cryptopp)
            return std::unique_ptr<Decryptor>(new CryptoppDecryptor<CryptoPP::Blowfish>(key, length));
        if (vbmi)
            return std::unique_ptr<Decryptor>(new BlowfishDecryptor(key, length, BlowfishVbmi(), VbmiName));
        return std::unique_ptr<Decryptor>(new BlowfishDecryptor(key, length, wide ? BlowfishWide() : nullptr, Avx512Name));
    case Cipher::Twofish:
        if (cryptopp)
            return std::unique_ptr<Decryptor>(new CryptoppDecryptor<CryptoPP::Twofish>(key, length));
        if (gfni)
            return MakeTwofish(key, length, TwofishGfni(), GfniName);
        return MakeTwofish(key, length, wide ? TwofishWide() : nullptr, Avx512Name);
    }
    return nullptr;
}

std::unique_ptr<Encryptor> MakeEncryptor(Cipher cipher, const uint8_t* key, size_t length,
                                         const std::string& implementation)
{
    const bool cryptopp = implementation == CryptoppName;
    const bool wide = implementation == Avx512Name;
    const bool gfni = implementation == GfniName, vbmi = implementation == VbmiName;
    if (!Offered(cipher, implementation))
        return nullptr;
    switch (cipher) {
    case Cipher::Aes:
        if (implementation == VaesName)
            return MakeAesVaes<Encryptor>(key, length);
        return cryptopp ? std::unique_ptr<Encryptor>(new CryptoppEncryptor<CryptoPP::AES>(key, length)) : nullptr;
    case Cipher::TripleDes:
        return cryptopp ? std::unique_ptr<Encryptor>(new CryptoppEncryptor<CryptoPP::DES_EDE3>(key, length)) : nullptr;
    case Cipher::Blowfish:
        if (cryptopp)
            return std::unique_ptr<Encryptor>(new CryptoppEncryptor<CryptoPP::Blowfish>(key, length));
        if (vbmi)
            return std::unique_ptr<Encryptor>(new BlowfishEncryptor(key, length, BlowfishEncryptionVbmi(), VbmiName));
        return std::unique_ptr<Encryptor>(
            new BlowfishEncryptor(key, length, wide ? BlowfishEncryptionWide() : nullptr, Avx512Name));
    case Cipher::Twofish:
        if (cryptopp)
            return std::unique_ptr<Encryptor>(new CryptoppEncryptor<CryptoPP::Twofish>(key, length));
        if (gfni)
            return MakeTwofishEncryptor(key, length, TwofishEncryptionGfni(), GfniName);
        return MakeTwofishEncryptor(key, length, wide ? TwofishEncryptionWide() : nullptr, Avx512Name);
    }
    return nullptr;
}

namespace {

// The fastest form of a cipher on this processor, timed once on the first use (4096 bytes, the best
// of five runs of each form): whether the AVX-512 gathers beat the interleaved form's four loads a
// cycle depends on the processor. On the AMD EPYC of the figures in bench/, the interleaved forms
// run Blowfish and Twofish 1.3 to 1.5 times as fast as the gathers, both ways, and the forms that
// look up bytes in registers (VBMI, GFNI) 1.9 to 2.6 (Blowfish) and 3.2 (Twofish) times as fast as
// the interleaved ones. Every form gives the same bytes, so the choice only changes the speed.
template <class Made>
std::string Fastest(Cipher cipher, Made make)
{
    const std::vector<std::string> names = Implementations(cipher);
    if (names.size() == 1)
        return names.front();
    uint8_t key[32], data[4096], mask[4096] = {};
    for (size_t i = 0; i < sizeof key; ++i)
        key[i] = static_cast<uint8_t>(i * 37 + 1);
    for (size_t i = 0; i < sizeof data; ++i)
        data[i] = static_cast<uint8_t>(i * 13 + 5);
    std::string fastest = names.front();
    double best = 0;
    for (const std::string& name : names) {
        auto made = make(key, name);
        if (made == nullptr || std::strcmp(made->Name(), name.c_str()) != 0)
            continue;
        double shortest = 0;
        for (int run = 0; run < 5; ++run) {
            const auto start = std::chrono::steady_clock::now();
            made->Run(data, mask, sizeof data);
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (run == 0 || took < shortest)
                shortest = took;
        }
        if (best == 0 || shortest < best) {
            best = shortest;
            fastest = name;
        }
    }
    return fastest;
}

// The two directions seen alike by Fastest.
template <class Cipherer>
struct Timed {
    std::unique_ptr<Cipherer> cipher;
    const char* Name() const { return cipher->Name(); }
    void Run(uint8_t* data, const uint8_t* mask, size_t n);
};

template <>
void Timed<Decryptor>::Run(uint8_t* data, const uint8_t* mask, size_t n)
{
    cipher->DecryptXor(data, mask, data, n);
}

template <>
void Timed<Encryptor>::Run(uint8_t* data, const uint8_t* mask, size_t n)
{
    cipher->EncryptXor(data, mask, data, n);
}

template <class Cipherer>
std::string FastestOf(Cipher cipher)
{
    return Fastest(cipher, [cipher](const uint8_t* key, const std::string& name) -> std::unique_ptr<Timed<Cipherer>> {
        std::unique_ptr<Timed<Cipherer>> timed(new Timed<Cipherer>());
        if constexpr (std::is_same<Cipherer, Decryptor>::value)
            timed->cipher = MakeDecryptor(cipher, key, 32, name);
        else
            timed->cipher = MakeEncryptor(cipher, key, 32, name);
        return timed->cipher != nullptr ? std::move(timed) : nullptr;
    });
}

// The form MakeDecryptor and MakeEncryptor take for a cipher.
template <class Cipherer>
std::string Chosen(Cipher cipher)
{
    static const std::string blowfish = FastestOf<Cipherer>(Cipher::Blowfish);
    static const std::string twofish = FastestOf<Cipherer>(Cipher::Twofish);
    if (cryptoppOnly)
        return CryptoppName;
    if (cipher == Cipher::Blowfish)
        return blowfish;
    if (cipher == Cipher::Twofish)
        return twofish;
    return Implementations(cipher).front();
}

}  // namespace

std::unique_ptr<Decryptor> MakeDecryptor(Cipher cipher, const uint8_t* key)
{
    return MakeDecryptor(cipher, key, cipher == Cipher::TripleDes ? 24 : 32, Chosen<Decryptor>(cipher));
}

std::unique_ptr<Encryptor> MakeEncryptor(Cipher cipher, const uint8_t* key)
{
    return MakeEncryptor(cipher, key, cipher == Cipher::TripleDes ? 24 : 32, Chosen<Encryptor>(cipher));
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
