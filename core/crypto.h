#ifndef BRIMLOCK_CORE_CRYPTO_H
#define BRIMLOCK_CORE_CRYPTO_H

#include <cstddef>
#include <memory>

#include "core/bytearray.h"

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
    // dst must be empty; it receives the 64-byte SHA-512 digest of src.
    static void GenerateHash(ByteArray* src, ByteArray* dst);
};

class CryptoFactory {
public:
    enum Operation { OperationEncrypt = 0, OperationDecrypt = 1 };
    // Runs Cipher once for every slice of key; ivBlock may be null (then the IV comes from the key).
    template <class Cipher>
    static void Run(Operation operation, ByteArray* key, ByteArray* ivBlock, ByteArray* in, ByteArray* out);
};

// The four-cipher cascade keyed once for every slice of one key and reused for many calls: only the
// IV changes between calls, so no key schedule is rebuilt and nothing is allocated per pass.
// Produces exactly the bytes of the per-call form (CryptoFactory::Run in cascade order).
// One instance is used by one thread at a time; make one per thread for parallel work.
// The key schedules are wiped when the instance is destroyed.
class KeyedCascade {
public:
    static const int IvBlockLength = 64;

    // key: at least 32 bytes (the system's keys are 512).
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
    void DecryptData(const unsigned char* in, size_t n, unsigned char* out);
    // Decrypts only the first prefix bytes of the plain text (prefix a multiple of 16, at most n - 64):
    // in CBC the front of the plain text depends only on the front of the cipher text, through every
    // pass. out receives prefix bytes.
    void DecryptDataPrefix(const unsigned char* in, size_t n, size_t prefix, unsigned char* out);

    // ByteArray forms with the semantics of Database::SimpleEncrypt / EncryptData / DecryptData.
    void SimpleEncrypt(ByteArray* in, ByteArray* out);
    void EncryptData(ByteArray* in, ByteArray* out);
    void DecryptData(ByteArray* in, ByteArray* out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

#endif
