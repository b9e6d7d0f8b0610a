#ifndef BRIMLOCK_CORE_CRYPTO_H
#define BRIMLOCK_CORE_CRYPTO_H

#include <cstddef>
#include <memory>

#include "core/crypto/bytearray.h"

// One block cipher in CBC mode over a whole buffer, no padding: out becomes as long as in.
// Each call keys its own cipher object; hot paths use KeyedCascade instead.
class CryptoAES {
public:
    static const int KeyLength = 32, BlockLength = 16;
    static void Encrypt(ByteArray* in, ByteArray* out, unsigned char* key, unsigned char* iv);
    static void Decrypt(ByteArray* in, ByteArray* out, unsigned char* key, unsigned char* iv);
};
class CryptoTwoFish {
public:
    static const int KeyLength = 32, BlockLength = 16;
    static void Encrypt(ByteArray* in, ByteArray* out, unsigned char* key, unsigned char* iv);
    static void Decrypt(ByteArray* in, ByteArray* out, unsigned char* key, unsigned char* iv);
};
class CryptoBlowFish {
public:
    static const int KeyLength = 32, BlockLength = 8;
    static void Encrypt(ByteArray* in, ByteArray* out, unsigned char* key, unsigned char* iv);
    static void Decrypt(ByteArray* in, ByteArray* out, unsigned char* key, unsigned char* iv);
};
class CryptoDES {
public:
    static const int KeyLength = 24, BlockLength = 8;
    static void Encrypt(ByteArray* in, ByteArray* out, unsigned char* key, unsigned char* iv);
    static void Decrypt(ByteArray* in, ByteArray* out, unsigned char* key, unsigned char* iv);
};
class CryptoSHA {
public:
    // dst receives the 64-byte SHA-512 digest of src (whatever dst held before is released).
    static void GenerateHash(ByteArray* src, ByteArray* dst);
};

// Data that is not a whole number of cipher blocks is not produced by any caller; should it come, each
// pass processes the whole blocks and zeroes the rest of its output, so a tail never leaves in clear.

class CryptoFactory {
public:
    enum Operation { OperationEncrypt = 0, OperationDecrypt = 1 };
    // Runs Cipher once for every slice of key; ivBlock may be null (then the IV comes from the key).
    // Every pass keys a new cipher object and allocates its output. Instantiated for the four wrappers.
    // A key shorter than one cipher key, or an ivBlock shorter than one block, leaves out empty: the
    // data is never handed back unencrypted.
    template <class Cipher>
    static void Run(Operation operation, ByteArray* key, ByteArray* ivBlock, ByteArray* in, ByteArray* out);
};

// The four-cipher cascade in its per-call form, built from CryptoFactory::Run: every pass rebuilds its
// cipher. It is the reference that KeyedCascade matches byte for byte (used by tests and benchmarks).
class PerCallCascade {
public:
    PerCallCascade() = delete;
    // Blowfish, Twofish, AES, triple DES; ivBlock may be null.
    static void Encrypt(ByteArray* key, ByteArray* ivBlock, ByteArray* in, ByteArray* out);
    // Triple DES, AES, Twofish, Blowfish, each decrypting.
    static void Decrypt(ByteArray* key, ByteArray* ivBlock, ByteArray* in, ByteArray* out);
    // out = ivBlock (64 bytes, given) + the cascade without, then with, the IvBlock.
    static void EncryptData(ByteArray* key, ByteArray* ivBlock, ByteArray* in, ByteArray* out);
    // The inverse; nothing when in holds 64 bytes or fewer.
    static void DecryptData(ByteArray* key, ByteArray* in, ByteArray* out);
};

// The four-cipher cascade keyed once for every slice of one key and reused for many calls: only the
// IV changes between calls, so no key schedule is rebuilt and nothing is allocated per pass.
// Produces exactly the bytes of the per-call form (CryptoFactory::Run in cascade order).
// One instance is used by one thread at a time; make one per thread for parallel work.
// The key schedules are wiped when the instance is destroyed.
class KeyedCascade {
public:
    static const int IvBlockLength = 64;

    // key: at least 32 bytes (the system's keys are 512). The key bytes are copied. The cipher objects
    // of a direction are keyed on its first use, so a cascade that only encrypts never keys decryption.
    KeyedCascade(const unsigned char* key, int keyLength);
    explicit KeyedCascade(ByteArray* key);
    ~KeyedCascade();
    KeyedCascade(const KeyedCascade&) = delete;
    KeyedCascade& operator=(const KeyedCascade&) = delete;

    // The cascade without IvBlock, in place over n bytes (n a multiple of 16): SimpleEncrypt.
    void SimpleEncrypt(unsigned char* data, size_t n);
    // out (n + 64 bytes) receives a fresh random IvBlock followed by the cipher text of in (n bytes).
    void EncryptData(const unsigned char* in, size_t n, unsigned char* out);
    // As EncryptData with a given IvBlock (64 bytes): for tests and reference runs.
    void EncryptDataWithIv(const unsigned char* in, size_t n, const unsigned char* ivBlock, unsigned char* out);
    // in holds n > 64 bytes (IvBlock + cipher text); out (n - 64 bytes) receives the plain text.
    // Nothing happens when n is 64 or less. In these raw forms out may be in itself.
    void DecryptData(const unsigned char* in, size_t n, unsigned char* out);
    // Decrypts only the first prefix bytes of the plain text (prefix a multiple of 16, at most n - 64):
    // in CBC the front of the plain text depends only on the front of the cipher text, through every
    // pass. out receives prefix bytes (a prefix beyond n - 64 is cut to n - 64).
    void DecryptDataPrefix(const unsigned char* in, size_t n, size_t prefix, unsigned char* out);

    // False for key material shorter than 32 bytes (or null): then the raw forms fill out with zeros
    // and the ByteArray forms leave out empty, so data never passes through unencrypted.
    bool IsUsable() const;

    // ByteArray forms with the semantics of Database::SimpleEncrypt / EncryptData / DecryptData.
    // in and out may be the same object.
    void SimpleEncrypt(ByteArray* in, ByteArray* out);
    void EncryptData(ByteArray* in, ByteArray* out);
    void DecryptData(ByteArray* in, ByteArray* out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

#endif
