// RSA keys and PKCS #1 v1.5 signatures for the type-2 security token.
#include "core/crypto/cryptorsa.h"

#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>

#include <utility>

#include "core/crypto/crypto.h"

// Writes the magnitude least significant byte first: array byte i is GetByte(i), so
// ConvertByteArrayToInteger reads it back with LITTLE_ENDIAN_ORDER. Zero has a ByteCount of 0 and
// leaves bytes released and empty.
void CryptoRSA::ConvertIntegerToByteArray(const CryptoPP::Integer& value, ByteArray* bytes)
{
    if (bytes == nullptr)
        return;
    bytes->ReleaseResources();
    const size_t n = value.ByteCount();
    if (n == 0)
        return;
    ByteArray filled(static_cast<int>(n));
    for (size_t i = 0; i < n; ++i)
        filled.data[i] = value.GetByte(i);
    // The swap moves the new bytes into bytes; filled takes bytes' released fields in exchange.
    std::swap(bytes->data, filled.data);
    std::swap(bytes->length, filled.length);
}

void CryptoRSA::ConvertByteArrayToInteger(ByteArray* bytes, CryptoPP::Integer& value)
{
    if (bytes == nullptr)
        return;
    // Null data or a non-positive length gives zero; a null bytes leaves value unchanged.
    if (bytes->data == nullptr || bytes->length <= 0)
        value = CryptoPP::Integer::Zero();
    else
        value = CryptoPP::Integer(bytes->data, static_cast<size_t>(bytes->length), CryptoPP::Integer::UNSIGNED,
                                  CryptoPP::LITTLE_ENDIAN_ORDER);
}

void CryptoRSA::GenerateKeys(ByteArray* modulus, ByteArray* prime1, ByteArray* prime2, ByteArray* privateExponent,
                             ByteArray* publicExponent, int keySize)
{
    CryptoPP::AutoSeededRandomPool rng;
    CryptoPP::InvertibleRSAFunction key;
    // The public exponent is fixed at 17.
    key.Initialize(rng, static_cast<unsigned>(keySize), CryptoPP::Integer(17));
    ConvertIntegerToByteArray(key.GetModulus(), modulus);
    ConvertIntegerToByteArray(key.GetPrime1(), prime1);
    ConvertIntegerToByteArray(key.GetPrime2(), prime2);
    ConvertIntegerToByteArray(key.GetPrivateExponent(), privateExponent);
    ConvertIntegerToByteArray(key.GetPublicExponent(), publicExponent);
}

CryptoPP::InvertibleRSAFunction CryptoRSA::LoadPrivateKey(ByteArray* modulus, ByteArray* privateExponent,
                                                          ByteArray* publicExponent, bool wipe)
{
    // The destructor runs on return and also while an exception from Initialize unwinds, so with
    // wipe true the three inputs are shredded on every path; with wipe false they are left as they
    // were.
    struct Wipe {
        bool wipe;
        ByteArray* buffers[3];
        ~Wipe()
        {
            for (ByteArray* b : buffers)
                if (wipe)
                    CryptoHelper::ShredByteArray(b);
        }
    } wiper{wipe, {modulus, privateExponent, publicExponent}};

    CryptoPP::Integer n, d, e;
    ConvertByteArrayToInteger(modulus, n);
    ConvertByteArrayToInteger(privateExponent, d);
    ConvertByteArrayToInteger(publicExponent, e);
    CryptoPP::InvertibleRSAFunction key;
    key.Initialize(n, e, d);  // factors n; throws when the numbers are no RSA key
    return key;
}

CryptoPP::InvertibleRSAFunction CryptoRSA::LoadPrivateKey(ByteArray* modulus, ByteArray* privateExponent,
                                                          ByteArray* publicExponent)
{
    // Leaves the caller's buffers intact.
    return LoadPrivateKey(modulus, privateExponent, publicExponent, false);
}

void CryptoRSA::GenerateSignature(ByteArray* message, ByteArray* signature, CryptoPP::InvertibleRSAFunction key)
{
    CryptoPP::AutoSeededRandomPool rng;
    // PKCS #1 v1.5 signature over a SHA-1 hash of the message; key is taken by value.
    CryptoPP::RSASS<CryptoPP::PKCS1v15, CryptoPP::SHA1>::Signer signer(key);
    // The buffer is sized for the longest possible signature; the actual length comes back from
    // SignMessage.
    ByteArray result(static_cast<int>(signer.MaxSignatureLength()));
    const size_t length = signer.SignMessage(rng, message->data, static_cast<size_t>(message->length), result.data);
    signature->ReleaseResources();
    signature->data = result.data;
    signature->length = static_cast<int>(length);
    // Clearing result hands its buffer to signature, so result's destructor does not free the
    // signature bytes.
    result.data = nullptr;
    result.length = 0;
}
