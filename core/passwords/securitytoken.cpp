// Security tokens: a time stamp with the password, or with an RSA signature of the time stamp,
// encrypted under the account's certificate.
#include "core/passwords/common.h"

#include <cryptopp/rsa.h>

#include <wx/datetime.h>

#include <memory>

#include "core/crypto/crypto.h"
#include "core/crypto/cryptorsa.h"
#include "core/store/database.h"

// ---- security tokens ----

const char* const Common::SecurityTokenErrors[6] = {
    "Certificate not defined",
    "Signature not defined",
    "Certificate not defined correctly",
    "Signature Key not defined correctly",
    "Private Key not defined correctly",
    "Security Token settings not defined correctly",
};

namespace {

enum TokenError {
    CertificateMissing = 0,
    SignatureMissing,
    CertificateMalformed,
    SignatureKeyMalformed,
    PrivateKeyMalformed,
    SettingsMalformed
};

wxString Error(TokenError e)
{
    return wxString::FromUTF8(Common::SecurityTokenErrors[e]);
}

// The token's encryption key: the certificate's hexadecimal digits with every "-" removed. Null when
// it gives fewer than 32 bytes: no cipher of the cascade could run and the plain text would come out
// unencrypted.
ByteArray* CertificateKey(const wxString& certificate)
{
    // Built character by character into room made up front: replacing in a copy would leave the
    // certificate behind in freed memory.
    wxString digits;
    digits.reserve(certificate.length());
    for (wxString::const_iterator c = certificate.begin(); c != certificate.end(); ++c) {
        if (*c != wxT('-'))
            digits += *c;
    }
    ByteArray* key = ByteArray::ConvertHexStringToByteArray(digits);
    CryptoHelper::ShredString(digits);
    if (key->length < 32) {
        delete key;
        return nullptr;
    }
    return key;
}

// The RSA signature of the time stamp as upper-case hexadecimal; "" when the key is no RSA key or
// too short to sign with.
wxString SignTimeStamp(const wxString& timeStamp, wxString modulusHex, wxString privateHex, wxString publicHex)
{
    std::unique_ptr<ByteArray> modulus(ByteArray::ConvertHexStringToByteArray(modulusHex));
    std::unique_ptr<ByteArray> privateExponent(ByteArray::ConvertHexStringToByteArray(privateHex));
    std::unique_ptr<ByteArray> publicExponent(ByteArray::ConvertHexStringToByteArray(publicHex));
    CryptoHelper::ShredString(modulusHex);
    CryptoHelper::ShredString(privateHex);
    CryptoHelper::ShredString(publicHex);
    try {
        CryptoPP::InvertibleRSAFunction key =
            CryptoRSA::LoadPrivateKey(modulus.get(), privateExponent.get(), publicExponent.get(), true);
        std::unique_ptr<ByteArray> message(ByteArray::ConvertStringToByteArray(timeStamp));
        ByteArray signature;
        CryptoRSA::GenerateSignature(message.get(), &signature, key);
        return ByteArray::ConvertByteArrayToHexString(&signature);
    } catch (...) {
        return wxString();
    }
}

// The token's plain text "<time stamp>;<value>", appended into room made up front: joining with +
// would leave copies of the value (a password) in freed temporaries.
void AppendTokenText(wxString& plain, const wxString& timeStamp, const wxString& value)
{
    plain.reserve(timeStamp.length() + 1 + value.length());
    plain << timeStamp << wxT(';') << value;
}

}  // namespace

bool Common::IsSecurityTokenError(const wxString& result)
{
    for (const char* error : SecurityTokenErrors)
        if (result == wxString::FromUTF8(error))
            return true;
    return false;
}

wxString Common::GenerateSecurityToken(const wxString& value, const wxString& certificate,
                                       const wxString& privateKey, const wxString& tokenType)
{
    if (certificate.empty())
        return Error(CertificateMissing);

    const wxString timeStamp = wxDateTime::Now().Format(wxT("%Y-%m-%dT%H:%M:%S"), wxDateTime::UTC);
    wxString plain;
    std::unique_ptr<ByteArray> key;
    if (tokenType == wxT("1")) {
        key.reset(CertificateKey(certificate));
        if (key == nullptr)
            return Error(CertificateMalformed);
        AppendTokenText(plain, timeStamp, value);
    } else if (tokenType == wxT("2")) {
        if (privateKey.empty())
            return Error(SignatureMissing);
        const int certificateDash = certificate.Find(wxT('-'));
        if (certificateDash <= 0)
            return Error(CertificateMalformed);
        key.reset(CertificateKey(certificate));
        if (key == nullptr)
            return Error(CertificateMalformed);
        const int keyDash = privateKey.Find(wxT('-'));
        if (keyDash <= 0)
            return Error(SignatureKeyMalformed);
        if (static_cast<size_t>(keyDash) + 1 == privateKey.length())
            return Error(PrivateKeyMalformed);
        const wxString signature = SignTimeStamp(timeStamp, certificate.Left(certificateDash),
                                                 privateKey.Left(keyDash), privateKey.Mid(keyDash + 1));
        if (signature.empty())
            return Error(PrivateKeyMalformed);
        AppendTokenText(plain, timeStamp, signature);
    } else {
        return Error(SettingsMalformed);
    }

    // UTF-8, padded with zeros to a whole number of 32-byte blocks.
    std::unique_ptr<ByteArray> text(ByteArray::ConvertStringToByteArray(plain));
    CryptoHelper::ShredString(plain);
    const int padded = (text->length + 31) / 32 * 32;
    ByteArray block(padded, 0);
    ByteArray::Copy(text.get(), &block, 0, 0, text->length);
    text.reset();

    ByteArray encrypted;
    Database::EncryptData(key.get(), &block, &encrypted);
    CryptoHelper::ShredByteArray(&block);
    return ByteArray::ConvertByteArrayToHexString(&encrypted);
}
