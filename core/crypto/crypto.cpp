/*
 * Provides the four ciphers in CBC mode over ByteArrays, a SHA-512 hash, and two forms of one
 * cascade: Blowfish, Twofish, AES, then triple DES when encrypting, the reverse when decrypting,
 * each cipher run once per key-sized slice of the key. The per-call form (CryptoFactory::Run,
 * PerCallCascade) keys a new cipher and allocates a buffer for every pass. KeyedCascade copies the
 * key, keys each slice's CBC object once per direction and only resets its IV between passes. Data
 * made by EncryptData is a 64-byte IvBlock followed by the text run through the cascade twice:
 * first with each slice's IV taken from the key, then with the IvBlock's IVs. Decryption undoes
 * the IvBlock run first. Long decryptions go to a lazily built CascadeStepKeys instead of the
 * per-slice objects.
 */
#include "core/crypto/crypto.h"

#include <cryptopp/aes.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/des.h>
#include <cryptopp/modes.h>
#include <cryptopp/secblock.h>
#include <cryptopp/sha.h>
#include <cryptopp/twofish.h>

#include <cstring>
#include <vector>

#include "core/crypto/cascadesteps.h"
#include "core/crypto/fastciphers.h"
#include "core/crypto/fastdes.h"
#include "core/app/global.h"

namespace {

using CryptoPP::byte;

// One CBC pass over n bytes (out may equal in). Whole blocks only: a tail shorter than a block cannot
// be enciphered without padding, so it is zeroed rather than carried in clear.
template <class Mode>
void CbcPass(Mode& mode, byte* out, const byte* in, size_t n)
{
    // Example: n = 20 with an 8-byte cipher gives whole = 16; the last 4 output bytes are zeroed
    // instead of being enciphered.
    const size_t block = mode.MandatoryBlockSize();
    const size_t whole = n - n % block;
    if (whole > 0)
        mode.ProcessData(out, in, whole);
    if (whole < n)
        std::memset(out + whole, 0, n - whole);
}

// The wrappers' per-call form: key a new cipher object, write into a new array, then replace out's
// bytes (so out may be in itself).
template <class Mode>
void WrapperPass(ByteArray* in, ByteArray* out, const unsigned char* key, int keyLength, const unsigned char* iv)
{
    // The cipher is keyed and its chain started from iv anew on every call, so no state carries
    // over between calls.
    Mode mode(key, keyLength, iv);
    ByteArray* result = new ByteArray(in->length);
    if (in->length > 0)
        CbcPass(mode, result->data, in->data, static_cast<size_t>(in->length));
    // out is replaced only after the pass has read all of in, which is why in and out may be the
    // same object.
    out->ReleaseResources();
    out->data = result->data;
    out->length = result->length;
    result->data = nullptr;
    result->length = 0;
    delete result;
}

// Moves the bytes of from into to (to's previous bytes are released); from ends empty.
void TakeBytes(ByteArray* from, ByteArray* to)
{
    to->ReleaseResources();
    to->data = from->data;
    to->length = from->length;
    from->data = nullptr;
    from->length = 0;
}

}  // namespace

// ---- wrappers ----

#define BRIMLOCK_CBC_WRAPPER(Wrapper, Cipher)                                                            \
    void Wrapper::Encrypt(ByteArray* in, ByteArray* out, unsigned char* key, unsigned char* iv)           \
    {                                                                                                     \
        WrapperPass<CryptoPP::CBC_Mode<Cipher>::Encryption>(in, out, key, KeyLength, iv);                 \
    }                                                                                                     \
    void Wrapper::Decrypt(ByteArray* in, ByteArray* out, unsigned char* key, unsigned char* iv)           \
    {                                                                                                     \
        WrapperPass<CryptoPP::CBC_Mode<Cipher>::Decryption>(in, out, key, KeyLength, iv);                 \
    }

BRIMLOCK_CBC_WRAPPER(CryptoAES, CryptoPP::AES)
BRIMLOCK_CBC_WRAPPER(CryptoTwoFish, CryptoPP::Twofish)
BRIMLOCK_CBC_WRAPPER(CryptoBlowFish, CryptoPP::Blowfish)
BRIMLOCK_CBC_WRAPPER(CryptoDES, CryptoPP::DES_EDE3)
#undef BRIMLOCK_CBC_WRAPPER

void CryptoSHA::GenerateHash(ByteArray* src, ByteArray* dst)
{
    ByteArray* digest = new ByteArray(CryptoPP::SHA512::DIGESTSIZE);
    CryptoPP::SHA512 sha;
    // A non-positive length hashes nothing, so dst gets the digest of empty input.
    sha.CalculateDigest(digest->data, src->data, src->length > 0 ? static_cast<size_t>(src->length) : 0);
    TakeBytes(digest, dst);
    delete digest;
}

// ---- the per-call cascade ----

template <class Cipher>
void CryptoFactory::Run(Operation operation, ByteArray* key, ByteArray* ivBlock, ByteArray* in, ByteArray* out)
{
    // s is the key length of one slice and v the cipher's block length, which is also the length
    // of the IV that each pass takes.
    const int s = Cipher::KeyLength, v = Cipher::BlockLength;
    out->ReleaseResources();
    // Example: a 512-byte key gives 16 AES or Twofish slices and 21 triple DES slices (504 usable
    // bytes, the last 8 unused). A key shorter than s leaves out empty after the release above.
    const int slices = key->length / s;
    if (slices == 0 || (ivBlock != nullptr && ivBlock->length < v))
        return;
    const int usable = slices * s;
    ByteArray* current = in;
    for (int k = 0; k < slices; ++k) {
        // Decryption walks the slices from last to first, so every slice undoes the encryption
        // pass that ran with the same key bytes and IV.
        const int g = (operation == OperationEncrypt ? k : slices - 1 - k) * s;
        // Without an IvBlock, the slice at offset g takes the v bytes that end g bytes before the
        // usable end. Example for AES: slice 0 takes bytes 496..511, slice 1 takes 464..479. With
        // an IvBlock, every slice takes its first v bytes.
        unsigned char* iv = ivBlock != nullptr ? ivBlock->data : key->data + usable - g - v;
        ByteArray* next = new ByteArray();
        if (operation == OperationEncrypt)
            Cipher::Encrypt(current, next, key->data + g, iv);
        else
            Cipher::Decrypt(current, next, key->data + g, iv);
        // Each intermediate buffer is freed as soon as the next pass has consumed it; the caller's
        // in is never freed.
        if (current != in)
            delete current;
        current = next;
    }
    TakeBytes(current, out);
    delete current;
}

template void CryptoFactory::Run<CryptoAES>(Operation, ByteArray*, ByteArray*, ByteArray*, ByteArray*);
template void CryptoFactory::Run<CryptoTwoFish>(Operation, ByteArray*, ByteArray*, ByteArray*, ByteArray*);
template void CryptoFactory::Run<CryptoBlowFish>(Operation, ByteArray*, ByteArray*, ByteArray*, ByteArray*);
template void CryptoFactory::Run<CryptoDES>(Operation, ByteArray*, ByteArray*, ByteArray*, ByteArray*);

void PerCallCascade::Encrypt(ByteArray* key, ByteArray* ivBlock, ByteArray* in, ByteArray* out)
{
    const CryptoFactory::Operation op = CryptoFactory::OperationEncrypt;
    ByteArray a, b;
    CryptoFactory::Run<CryptoBlowFish>(op, key, ivBlock, in, &a);
    CryptoFactory::Run<CryptoTwoFish>(op, key, ivBlock, &a, &b);
    // a can be reused as the output here because Run releases out first and a was already consumed
    // by the Twofish pass.
    CryptoFactory::Run<CryptoAES>(op, key, ivBlock, &b, &a);
    CryptoFactory::Run<CryptoDES>(op, key, ivBlock, &a, out);
}

void PerCallCascade::Decrypt(ByteArray* key, ByteArray* ivBlock, ByteArray* in, ByteArray* out)
{
    const CryptoFactory::Operation op = CryptoFactory::OperationDecrypt;
    ByteArray a, b;
    CryptoFactory::Run<CryptoDES>(op, key, ivBlock, in, &a);
    CryptoFactory::Run<CryptoAES>(op, key, ivBlock, &a, &b);
    CryptoFactory::Run<CryptoTwoFish>(op, key, ivBlock, &b, &a);
    CryptoFactory::Run<CryptoBlowFish>(op, key, ivBlock, &a, out);
}

void PerCallCascade::EncryptData(ByteArray* key, ByteArray* ivBlock, ByteArray* in, ByteArray* out)
{
    ByteArray c1, c2;
    // The key-IV run comes first and the IvBlock run second, so DecryptData has to undo them in
    // the opposite order.
    Encrypt(key, nullptr, in, &c1);
    Encrypt(key, ivBlock, &c1, &c2);
    // ivBlock must hold at least 64 bytes, because that many are copied to the front of the
    // result.
    ByteArray* result = new ByteArray(KeyedCascade::IvBlockLength + c2.length);
    ByteArray::Copy(ivBlock->data, result->data, 0, 0, KeyedCascade::IvBlockLength);
    ByteArray::Copy(c2.data, result->data, 0, KeyedCascade::IvBlockLength, c2.length);
    TakeBytes(result, out);
    delete result;
}

void PerCallCascade::DecryptData(ByteArray* key, ByteArray* in, ByteArray* out)
{
    // Input of 64 bytes or fewer leaves out exactly as it was.
    if (in->length <= KeyedCascade::IvBlockLength)
        return;
    ByteArray ivBlock(KeyedCascade::IvBlockLength);
    ByteArray body(in->length - KeyedCascade::IvBlockLength);
    ByteArray::Copy(in->data, ivBlock.data, 0, 0, ivBlock.length);
    ByteArray::Copy(in->data, body.data, ivBlock.length, 0, body.length);
    ByteArray c1;
    // The IvBlock run is undone first, then the run whose IVs come from the key.
    Decrypt(key, &ivBlock, &body, &c1);
    Decrypt(key, nullptr, &c1, out);
}

// ---- the keyed cascade ----

namespace {

// The passes of one cipher: one keyed CBC object per slice and direction, each keyed once and
// resynchronised to its IV before every pass.
template <class Cipher, int S, int V>
class KeyedStage {
public:
    using Encryption = typename CryptoPP::CBC_Mode<Cipher>::Encryption;
    using Decryption = typename CryptoPP::CBC_Mode<Cipher>::Decryption;

    // key points into storage owned by the caller, which must outlive the stage
    // (KeyedCascade::Impl's SecByteBlock). A key shorter than S gives zero slices, and then every
    // pass does nothing.
    void Attach(const byte* key, int keyLength)
    {
        this->key = key;
        slices = keyLength / S;
        usable = slices * S;
    }
    int Slices() const { return slices; }

    // ivBlock null: each slice takes its IV from the key, as the per-call form does.
    void Encrypt(byte* data, size_t n, const byte* ivBlock)
    {
        // Each direction is keyed on its first use, so a cascade that only encrypts never builds
        // decryption objects.
        Key(encryption);
        for (int i = 0; i < slices; ++i)
            Pass(*encryption[i], i, data, n, ivBlock);
    }
    void Decrypt(byte* data, size_t n, const byte* ivBlock)
    {
        Key(decryption);
        for (int i = slices - 1; i >= 0; --i)
            Pass(*decryption[i], i, data, n, ivBlock);
    }

private:
    template <class Mode>
    void Key(std::vector<std::unique_ptr<Mode>>& modes)
    {
        // Keyed once and never rebuilt: later calls only resynchronise these objects.
        if (!modes.empty() || slices == 0)
            return;
        modes.reserve(slices);
        for (int i = 0; i < slices; ++i)
            modes.emplace_back(new Mode(key + i * S, S, SliceIv(i)));
    }
    // Equals Run's key-derived IV: the slice at index i starts at g = i * S, so its IV ends g
    // bytes before the usable end.
    const byte* SliceIv(int i) const { return key + usable - i * S - V; }

    template <class Mode>
    void Pass(Mode& mode, int i, byte* data, size_t n, const byte* ivBlock)
    {
        // Resetting the IV before every pass keeps each call independent. Without it, CBC would
        // chain on from the last block of the previous pass and the bytes would no longer match
        // the per-call form.
        mode.Resynchronize(ivBlock != nullptr ? ivBlock : SliceIv(i), V);
        CbcPass(mode, data, data, n);
    }

    const byte* key = nullptr;
    int slices = 0, usable = 0;
    std::vector<std::unique_ptr<Encryption>> encryption;
    std::vector<std::unique_ptr<Decryption>> decryption;
};

}  // namespace

struct KeyedCascade::Impl {
    CryptoPP::SecByteBlock key;
    KeyedStage<CryptoPP::Blowfish, CryptoBlowFish::KeyLength, CryptoBlowFish::BlockLength> blowfish;
    KeyedStage<CryptoPP::Twofish, CryptoTwoFish::KeyLength, CryptoTwoFish::BlockLength> twofish;
    KeyedStage<CryptoPP::AES, CryptoAES::KeyLength, CryptoAES::BlockLength> aes;
    KeyedStage<CryptoPP::DES_EDE3, CryptoDES::KeyLength, CryptoDES::BlockLength> des;
    bool usable = false;

    Impl(const unsigned char* bytes, int length)
    {
        // Short or null keys leave usable false and the stages unattached; the public methods then
        // write zeros or leave out empty instead of running the passes.
        if (bytes == nullptr || length < 32)
            return;
        // The stages keep pointers into this copy, so the caller's key buffer may go away after
        // construction.
        key.Assign(bytes, static_cast<size_t>(length));
        blowfish.Attach(key.data(), length);
        twofish.Attach(key.data(), length);
        aes.Attach(key.data(), length);
        des.Attach(key.data(), length);
        usable = true;
    }
    void Encrypt(byte* data, size_t n, const byte* ivBlock)
    {
        blowfish.Encrypt(data, n, ivBlock);
        twofish.Encrypt(data, n, ivBlock);
        aes.Encrypt(data, n, ivBlock);
        des.Encrypt(data, n, ivBlock);
    }
    void Decrypt(byte* data, size_t n, const byte* ivBlock)
    {
        // Decryption is parallel across blocks: the faster kernels, where they pay for this length.
        if (n > 0 && n % 16 == 0 && !FastCiphers::CryptoppOnly() && FastDes::Worthwhile(n)) {
            if (fast == nullptr)
                fast.reset(new CascadeStepKeys(key.data(), static_cast<int>(key.size())));
            fast->Decrypt(data, n, ivBlock);
            return;
        }
        // Reverse of Encrypt's order: the last cipher applied is undone first.
        des.Decrypt(data, n, ivBlock);
        aes.Decrypt(data, n, ivBlock);
        twofish.Decrypt(data, n, ivBlock);
        blowfish.Decrypt(data, n, ivBlock);
    }
    std::unique_ptr<CascadeStepKeys> fast;  // keyed on the first decryption that uses it
};

KeyedCascade::KeyedCascade(const unsigned char* key, int keyLength) : impl(new Impl(key, keyLength)) {}

KeyedCascade::KeyedCascade(ByteArray* key)
    : impl(new Impl(key != nullptr ? key->data : nullptr, key != nullptr ? key->length : 0))
{
}

KeyedCascade::~KeyedCascade() = default;

bool KeyedCascade::IsUsable() const
{
    return impl->usable;
}

void KeyedCascade::SimpleEncrypt(unsigned char* data, size_t n)
{
    if (!impl->usable) {
        // An unusable key writes zeros over the data, so the plain text never comes back
        // unencrypted.
        std::memset(data, 0, n);
        return;
    }
    impl->Encrypt(data, n, nullptr);
}

void KeyedCascade::EncryptDataWithIv(const unsigned char* in, size_t n, const unsigned char* ivBlock,
                                     unsigned char* out)
{
    // Copy the IvBlock first: it may lie inside in or out.
    byte iv[IvBlockLength];
    // The IvBlock is saved before anything is written, because moving the text or writing the
    // header could overwrite it when it lies inside in or out.
    std::memcpy(iv, ivBlock, IvBlockLength);
    // memmove handles overlap. When in already sits right after out's 64-byte header (in-place
    // use), the move is skipped.
    if (n > 0 && out + IvBlockLength != in)
        std::memmove(out + IvBlockLength, in, n);
    // The header is written only after the text has been moved, since the header region may
    // overlap in.
    std::memcpy(out, iv, IvBlockLength);
    if (!impl->usable) {
        std::memset(out + IvBlockLength, 0, n);
        return;
    }
    impl->Encrypt(out + IvBlockLength, n, nullptr);
    impl->Encrypt(out + IvBlockLength, n, iv);
}

void KeyedCascade::EncryptData(const unsigned char* in, size_t n, unsigned char* out)
{
    byte iv[IvBlockLength];
    // Each call draws a fresh IvBlock, so encrypting the same text twice gives different cipher
    // text.
    Global::FillRandomBytes(iv, IvBlockLength);
    EncryptDataWithIv(in, n, iv, out);
}

void KeyedCascade::DecryptDataPrefix(const unsigned char* in, size_t n, size_t prefix, unsigned char* out)
{
    if (n <= static_cast<size_t>(IvBlockLength))
        return;
    // Example: n = 4160 with prefix 8192 is cut to 4096, the whole text after the 64-byte IvBlock.
    if (prefix > n - IvBlockLength)
        prefix = n - IvBlockLength;
    byte iv[IvBlockLength];
    // Copied before the memmove, which writes the front of out and may overwrite in's IvBlock when
    // out is in.
    std::memcpy(iv, in, IvBlockLength);
    if (prefix > 0)
        std::memmove(out, in + IvBlockLength, prefix);
    if (!impl->usable) {
        std::memset(out, 0, prefix);
        return;
    }
    // As in DecryptData, the IvBlock run is undone first, then the run with IVs from the key.
    impl->Decrypt(out, prefix, iv);
    impl->Decrypt(out, prefix, nullptr);
}

void KeyedCascade::DecryptData(const unsigned char* in, size_t n, unsigned char* out)
{
    DecryptDataPrefix(in, n, n > static_cast<size_t>(IvBlockLength) ? n - IvBlockLength : 0, out);
}

void KeyedCascade::SimpleEncrypt(ByteArray* in, ByteArray* out)
{
    // A clone is worked on so that in stays intact until TakeBytes. An unusable key releases the
    // clone, which leaves out empty.
    ByteArray* result = in->Clone();
    if (impl->usable)
        SimpleEncrypt(result->data, static_cast<size_t>(result->length));
    else
        result->ReleaseResources();
    TakeBytes(result, out);
    delete result;
}

void KeyedCascade::EncryptData(ByteArray* in, ByteArray* out)
{
    // An unusable key allocates nothing and leaves out empty; a usable one gives out 64 + n bytes.
    ByteArray* result = impl->usable ? new ByteArray(IvBlockLength + in->length) : new ByteArray();
    if (impl->usable)
        EncryptData(in->data, static_cast<size_t>(in->length), result->data);
    TakeBytes(result, out);
    delete result;
}

void KeyedCascade::DecryptData(ByteArray* in, ByteArray* out)
{
    // Unlike an unusable key, which empties out, input of 64 bytes or fewer leaves out as it was.
    if (in->length <= IvBlockLength)
        return;
    ByteArray* result = impl->usable ? new ByteArray(in->length - IvBlockLength) : new ByteArray();
    if (impl->usable)
        DecryptData(in->data, static_cast<size_t>(in->length), result->data);
    TakeBytes(result, out);
    delete result;
}
