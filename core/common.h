#ifndef BRIMLOCK_CORE_COMMON_H
#define BRIMLOCK_CORE_COMMON_H

#include <cryptopp/integer.h>
#include <cryptopp/rsa.h>

#include <wx/string.h>

#include "core/crypto/bytearray.h"

class Account;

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

// Generated passwords and security tokens.
class Common {
public:
    Common() = delete;

    // The account's password derived from provider, sign-in id and variation under the signed-in
    // database's master key: 512 characters, or the first length of them when 0 < length < 512.
    // "" when no database is open or nobody is signed in.
    static wxString GeneratePassword(const wxString& provider, const wxString& signInId, const wxString& variation,
                                     bool punctuation, int length);

    // The stored number texts of an account (PasswordLength, BrowserDelay, SignInSequence) come from
    // the accounts page, imports and the cloud. These readers are the one reading of each, shared by the
    // accounts page (which shows them and the password) and the automatic sign-in (which waits and types
    // by them), so both act alike on any stored text.
    // A whole decimal number, blanks around it allowed; false for anything else ("", "abc", "12abc").
    // Very long numbers saturate.
    static bool ReadWholeNumber(const wxString& stored, long& value);
    // The decimal value at the start of a text, after blanks and an optional sign; 0 when the text does
    // not begin with one ("", "x"); "12abc" is 12. Very long numbers saturate. The automatic sign-in
    // reads its numbers so.
    static int ReadDecimalValue(const wxString& stored);
    // The lengths an automatic password may have, and the one a new account starts with.
    static const int PasswordLengthMin = 4;
    static const int PasswordLengthMax = 100;
    static const int PasswordLengthDefault = 12;
    // A number is brought into the range ("500" gives 100, "0" and "-3" give 4); anything else is not a
    // length and gives the default.
    static int ReadPasswordLength(const wxString& stored);
    // Seconds to wait for the browser (1 to 60; a new account starts with 5): the decimal value, at
    // most a minute (a larger one would hold the sign-in, and the exit waiting for it, for days); 10
    // when it is 0 or less, empty or no number.
    static const int BrowserDelayMin = 1;
    static const int BrowserDelayMax = 60;
    static const int BrowserDelayDefault = 5;
    static const int BrowserDelayUnset = 10;
    static int ReadBrowserDelay(const wxString& stored);
    // The sign-in sequence 0 to 11 that a stored text types: its decimal value (0 when empty or no
    // number). Any other value (12 or more, negative) types the id, TAB and the password, which is
    // what sequence 8 types: it reads as 8, so the page's list shows what the sign-in does.
    static const int SignInSequenceCount = 12;
    static const int SignInSequenceBeyondList = 8;
    static int ReadSignInSequence(const wxString& stored);
    // The password the account signs in with: its custom Password when that is not empty, otherwise the
    // automatic password derived from Provider, Id and Variation as stored (untrimmed), with the
    // alphabet of Punctuation (anything but "0" is on) and the length of ReadPasswordLength. "" for an
    // automatic password while no database is open or nobody is signed in, and for an account without
    // a password (HasNoPassword). The caller shreds it.
    static wxString AccountPassword(const Account& account);
    // An account without any password (one imported from an entry that had none) stores an empty
    // Password and the password length NoPasswordLength: nothing is derived for it, so it shows, copies
    // and types no password. No form, and no import before this one (they cut the length to three
    // characters), could store that text, so no stored automatic password changes meaning. Other copies
    // of the program read it as an automatic password of the default length.
    static constexpr const wxChar* NoPasswordLength = wxT("none");
    static bool HasNoPassword(const Account& account);

    // The security token for value (the account's password) under the account's certificate: token type
    // "1" carries the time and the password, "2" the time and an RSA signature of it. On failure one of
    // the error texts of SecurityTokenErrors comes back in place of the token: callers that would use
    // the result as a password must test it with IsSecurityTokenError first.
    static wxString GenerateSecurityToken(const wxString& value, const wxString& certificate,
                                          const wxString& privateKey, const wxString& tokenType);
    // True when GenerateSecurityToken's result is an error text (a token is hexadecimal digits only).
    static bool IsSecurityTokenError(const wxString& result);

    static const char* const SecurityTokenErrors[6];
};

#endif
