#ifndef BRIMLOCK_CORE_FASTCIPHERS_H
#define BRIMLOCK_CORE_FASTCIPHERS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Block decryption (and encryption, below) of many blocks at once for the cascade's passes. CBC decryption is
// parallel across blocks, so Blowfish and Twofish run several blocks side by side: interleaved on
// every processor, 16 at a time with AVX-512 gathers where the processor has them (one block at a
// time, their rounds wait on each table read), and Twofish with no table read from memory at all where
// the processor has AVX-512 VBMI and GFNI (its S-boxes held in registers, its MDS matrix as field
// products: several times the speed of the others). AES runs four blocks to a register with the vector AES
// instructions where the processor has them (VAES), Crypto++'s AES-NI elsewhere; triple DES keeps
// Crypto++ (the cascade runs it bitsliced, see FastDes). Every result is the same
// as Crypto++'s, which the tests compare with.
//
// Blowfish and Twofish look up key-dependent tables by data, as every implementation of them
// does (the cascade's format fixes these ciphers).
namespace FastCiphers {

enum class Cipher { Aes, Twofish, Blowfish, TripleDes };

class Decryptor {
public:
    virtual ~Decryptor() = default;
    virtual int BlockLength() const = 0;
    // out = D(in) xor mask, block by block, over n bytes (a whole number of blocks). out may be in;
    // mask may not be out.
    virtual void DecryptXor(const uint8_t* in, const uint8_t* mask, uint8_t* out, size_t n) const = 0;
    // Which implementation this is ("Crypto++", "interleaved", "AVX-512", "GFNI", "VBMI", "VAES").
    virtual const char* Name() const = 0;
};

// A decryptor keyed with the cipher's key as the cascade uses it (32 bytes, 24 for triple DES):
// the form that runs fastest on this processor, timed once at the first call.
std::unique_ptr<Decryptor> MakeDecryptor(Cipher cipher, const uint8_t* key);
// The named implementation with a key of any length the cipher takes (null when the
// implementation does not exist here).
std::unique_ptr<Decryptor> MakeDecryptor(Cipher cipher, const uint8_t* key, size_t keyLength,
                                         const std::string& implementation);
// The implementations of a cipher this processor runs, the widest first.
std::vector<std::string> Implementations(Cipher cipher);

// Block encryption of many separate blocks at once, for the cascade's encrypting passes over many
// texts side by side: CBC encryption is a chain within a text (each block needs the one before it
// encrypted), so the blocks encrypted together belong to different texts. Blowfish, Twofish and AES
// have the same forms as their decryption; triple DES runs Crypto++'s here (the cascade encrypts it
// bitsliced, see FastDes). Every result is the same as Crypto++'s.
class Encryptor {
public:
    virtual ~Encryptor() = default;
    virtual int BlockLength() const = 0;
    // out = E(in xor mask), block by block, over n bytes (a whole number of blocks). out may be in;
    // mask may not be out.
    virtual void EncryptXor(const uint8_t* in, const uint8_t* mask, uint8_t* out, size_t n) const = 0;
    virtual const char* Name() const = 0;
};

// An encryptor keyed as the cascade keys the cipher (32 bytes, 24 for triple DES): likewise the
// fastest form here.
std::unique_ptr<Encryptor> MakeEncryptor(Cipher cipher, const uint8_t* key);
// The named implementation (as MakeDecryptor).
std::unique_ptr<Encryptor> MakeEncryptor(Cipher cipher, const uint8_t* key, size_t keyLength,
                                         const std::string& implementation);

// For measurements: every decryptor and encryptor made afterwards is Crypto++'s (true) or the fastest (false),
// and the keyed cascade decrypts (and the lanes encrypt) with Crypto++ alone.
void UseCryptoppOnly(bool only);
bool CryptoppOnly();

}  // namespace FastCiphers

#endif
