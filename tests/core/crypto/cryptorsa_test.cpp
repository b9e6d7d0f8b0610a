/*
 * Checks CryptoRSA's conversions between Crypto++ integers and little-endian byte arrays. It then
 * generates a small key, converts every part back and shows the parts fit together, and finally
 * loads a private key from n, d and e.
 */
#include <gtest/gtest.h>

#include <cryptopp/nbtheory.h>
#include <cryptopp/rsa.h>

#include "core/crypto/cryptorsa.h"

namespace {

TEST(CryptoRSA, LittleEndianNumbersRoundTrip)
{
    ByteArray bytes;
    // 0x010203 comes out lowest byte first, so the three bytes read 03 02 01.
    CryptoRSA::ConvertIntegerToByteArray(CryptoPP::Integer(0x010203L), &bytes);
    ASSERT_EQ(bytes.length, 3);
    EXPECT_EQ(ByteArray::ConvertByteArrayToHexString(&bytes), "030201");
    CryptoPP::Integer back;
    CryptoRSA::ConvertByteArrayToInteger(&bytes, back);
    EXPECT_EQ(back, CryptoPP::Integer(0x010203L));

    // Zero has no significant bytes, so the array is left empty, and an empty array reads back as
    // zero.
    CryptoRSA::ConvertIntegerToByteArray(CryptoPP::Integer::Zero(), &bytes);
    EXPECT_EQ(bytes.length, 0);
    CryptoRSA::ConvertByteArrayToInteger(&bytes, back);
    EXPECT_EQ(back, CryptoPP::Integer::Zero());
    CryptoRSA::ConvertIntegerToByteArray(CryptoPP::Integer(5L), nullptr);  // nothing happens
}

TEST(CryptoRSA, GeneratedKeysFormAWorkingKey)
{
    ByteArray n, p, q, d, e;
    // 384 bits give a 48-byte modulus; the public exponent comes out as 17, the single byte 0x11.
    CryptoRSA::GenerateKeys(&n, &p, &q, &d, &e, 384);
    EXPECT_EQ(n.length, 48);
    EXPECT_EQ(ByteArray::ConvertByteArrayToHexString(&e), "11");

    CryptoPP::Integer modulus, prime1, prime2, privateExponent, publicExponent;
    CryptoRSA::ConvertByteArrayToInteger(&n, modulus);
    CryptoRSA::ConvertByteArrayToInteger(&p, prime1);
    CryptoRSA::ConvertByteArrayToInteger(&q, prime2);
    CryptoRSA::ConvertByteArrayToInteger(&d, privateExponent);
    CryptoRSA::ConvertByteArrayToInteger(&e, publicExponent);
    EXPECT_EQ(prime1 * prime2, modulus);
    // m^e^d = m: a byte-order slip in any number breaks this.
    const CryptoPP::Integer m("0x1234567890abcdef1122334455667788");
    EXPECT_EQ(a_exp_b_mod_c(a_exp_b_mod_c(m, publicExponent, modulus), privateExponent, modulus), m);

    // With the last argument true, the loader zeroes the n, d and e arrays it was given, which the
    // loop below checks. The primes it reports must be rebuilt from n, d and e alone.
    CryptoPP::InvertibleRSAFunction key = CryptoRSA::LoadPrivateKey(&n, &d, &e, true);
    EXPECT_EQ(key.GetModulus(), modulus);
    EXPECT_EQ(key.GetPrime1() * key.GetPrime2(), modulus);
    for (ByteArray* wiped : {&n, &d, &e})
        for (int i = 0; i < wiped->length; ++i)
            ASSERT_EQ(wiped->data[i], 0);

    // 0x55 bytes for n and 0x33 bytes for d do not form a key with e = 17, so loading must throw.
    ByteArray bad = ByteArray(48, 0x55), badD(48, 0x33), badE(1, 17);
    EXPECT_ANY_THROW(CryptoRSA::LoadPrivateKey(&bad, &badD, &badE));
}

}  // namespace
