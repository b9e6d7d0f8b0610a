#ifndef BRIMLOCK_CORE_CRYPTORSA_H
#define BRIMLOCK_CORE_CRYPTORSA_H

#include <cryptopp/integer.h>
#include <cryptopp/rsa.h>

#include "core/crypto/bytearray.h"

// RSA for the type-2 security token. Numbers travel as ByteArrays holding the integer's bytes least
// significant first, as few as the value needs.
class CryptoRSA {
public:
    CryptoRSA() = delete;

    // A new key of keySize bits with public exponent 17 from the library's system-seeded generator;
    // each non-null buffer receives one of the five numbers (what it held is released).
    static void GenerateKeys(ByteArray* modulus, ByteArray* prime1, ByteArray* prime2, ByteArray* privateExponent,
                             ByteArray* publicExponent, int keySize);
    // The private key from its three numbers (the library derives the primes). Throws when the numbers
    // do not form an RSA key. With wipe, the three buffers' bytes are zeroed afterwards.
    static CryptoPP::InvertibleRSAFunction LoadPrivateKey(ByteArray* modulus, ByteArray* privateExponent,
                                                          ByteArray* publicExponent, bool wipe);
    static CryptoPP::InvertibleRSAFunction LoadPrivateKey(ByteArray* modulus, ByteArray* privateExponent,
                                                          ByteArray* publicExponent);
    // RSASSA PKCS #1 v1.5 with SHA-1 of the message: the standard's octet string (most significant byte
    // first, as long as the modulus) replaces what signature held. Throws when the key is too short.
    static void GenerateSignature(ByteArray* message, ByteArray* signature, CryptoPP::InvertibleRSAFunction key);
    static void ConvertIntegerToByteArray(const CryptoPP::Integer& value, ByteArray* bytes);
    static void ConvertByteArrayToInteger(ByteArray* bytes, CryptoPP::Integer& value);
};

#endif
