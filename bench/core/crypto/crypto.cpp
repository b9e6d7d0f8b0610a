// The cipher cascade with a 512-byte key: a 4096-byte record through EncryptData and DecryptData
// (138 CBC passes each) and SimpleEncrypt of 512 bytes (69 passes), each in three forms:
//   Keyed   KeyedCascade, what the database uses: cipher objects keyed once per key;
//   Rebuild the per-call form (CryptoFactory::Run): every pass keys a new cipher and allocates;
//   Raw     the cipher limit: the same passes on pre-keyed Crypto++ CBC objects over one buffer.
#include <benchmark/benchmark.h>

#include <cryptopp/aes.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/des.h>
#include <cryptopp/modes.h>
#include <cryptopp/twofish.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/crypto/cascadelanes.h"
#include "core/crypto/crypto.h"
#include "core/crypto/fastciphers.h"
#include "core/app/global.h"

namespace {

using CryptoPP::byte;

const int kKeyLength = 512, kRecord = 4096, kSimple = 512, kIv = KeyedCascade::IvBlockLength;

std::vector<byte> Filler(size_t n, unsigned seed)
{
    std::vector<byte> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<byte>((i * 131 + seed * 17 + (i >> 7)) & 0xFF);
    return v;
}

const std::vector<byte>& Key()
{
    static const std::vector<byte> key = Filler(kKeyLength, 1);
    return key;
}

std::unique_ptr<ByteArray> Buffer(const std::vector<byte>& v)
{
    auto b = std::make_unique<ByteArray>(static_cast<int>(v.size()));
    std::memcpy(b->data, v.data(), v.size());
    return b;
}

// The raw limit: every pass of the cascade as a flat list of pre-keyed CBC objects.
class RawCascade {
public:
    RawCascade()
    {
        const byte* key = Key().data();
        Add<CryptoPP::Blowfish>(key, 32, 8);
        Add<CryptoPP::Twofish>(key, 32, 16);
        Add<CryptoPP::AES>(key, 32, 16);
        Add<CryptoPP::DES_EDE3>(key, 24, 8);
    }
    void Encrypt(byte* data, size_t n, const byte* ivBlock) { Run(encryption, data, n, ivBlock, false); }
    void Decrypt(byte* data, size_t n, const byte* ivBlock) { Run(decryption, data, n, ivBlock, true); }

private:
    struct Pass {
        std::unique_ptr<CryptoPP::SymmetricCipher> mode;
        const byte* keyIv;
        int ivLength;
    };
    template <class Cipher>
    void Add(const byte* key, int s, int v)
    {
        const int usable = kKeyLength / s * s;
        for (int g = 0; g < usable; g += s) {
            const byte* keyIv = key + usable - g - v;
            encryption.push_back({std::make_unique<typename CryptoPP::CBC_Mode<Cipher>::Encryption>(key + g, s, keyIv),
                                  keyIv, v});
            decryption.push_back({std::make_unique<typename CryptoPP::CBC_Mode<Cipher>::Decryption>(key + g, s, keyIv),
                                  keyIv, v});
        }
    }
    static void Run(std::vector<Pass>& passes, byte* data, size_t n, const byte* ivBlock, bool reverse)
    {
        const size_t count = passes.size();
        for (size_t k = 0; k < count; ++k) {
            Pass& p = passes[reverse ? count - 1 - k : k];
            p.mode->Resynchronize(ivBlock != nullptr ? ivBlock : p.keyIv, p.ivLength);
            p.mode->ProcessData(data, data, n);
        }
    }
    std::vector<Pass> encryption, decryption;
};

// A sealed record (IvBlock + cipher text) made by the keyed cascade.
std::vector<byte> SealedRecord()
{
    KeyedCascade cascade(Key().data(), kKeyLength);
    const std::vector<byte> plain = Filler(kRecord, 2);
    std::vector<byte> sealed(kRecord + kIv);
    cascade.EncryptData(plain.data(), plain.size(), sealed.data());
    return sealed;
}

// ---- EncryptData, 4096 bytes ----

void BM_EncryptData4096_Keyed(benchmark::State& state)
{
    KeyedCascade cascade(Key().data(), kKeyLength);
    const std::vector<byte> plain = Filler(kRecord, 2);
    std::vector<byte> out(kRecord + kIv);
    for (auto _ : state) {
        cascade.EncryptData(plain.data(), plain.size(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_EncryptData4096_Rebuild(benchmark::State& state)
{
    auto key = Buffer(Key()), in = Buffer(Filler(kRecord, 2));
    for (auto _ : state) {
        std::unique_ptr<ByteArray> ivBlock(Global::GenerateRandomByteArray(kIv));
        ByteArray out;
        PerCallCascade::EncryptData(key.get(), ivBlock.get(), in.get(), &out);
        benchmark::DoNotOptimize(out.data);
    }
}

void BM_EncryptData4096_Raw(benchmark::State& state)
{
    RawCascade raw;
    const std::vector<byte> plain = Filler(kRecord, 2);
    std::vector<byte> buffer(kRecord + kIv);
    for (auto _ : state) {
        Global::FillRandomBytes(buffer.data(), kIv);
        std::memcpy(buffer.data() + kIv, plain.data(), kRecord);
        raw.Encrypt(buffer.data() + kIv, kRecord, nullptr);
        raw.Encrypt(buffer.data() + kIv, kRecord, buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
}

// Record slots encrypted side by side (LaneEncryption), as an import does on each worker: the time
// per slot for a group of Arg slots (the bitsliced triple DES costs the same for 1 or 512 lanes, and
// for 1 or 256 in half rows). The second argument 1 runs Crypto++ alone for every cipher. 512 and
// 226: the groups of a 10,000-row import on 8 cores (two full groups and a rest a worker).
void BM_EncryptData4096_Lanes(benchmark::State& state)
{
    const size_t lanes = static_cast<size_t>(state.range(0));
    FastCiphers::UseCryptoppOnly(state.range(1) != 0);
    CascadeLaneKeys keys(Key().data(), kKeyLength);
    LaneEncryption encryption(keys);
    const std::vector<byte> plain = Filler(kRecord, 2);
    std::vector<std::vector<byte>> slots(lanes, std::vector<byte>(kRecord + kIv));
    std::vector<unsigned char*> pointers;
    for (auto& slot : slots)
        pointers.push_back(slot.data());
    for (auto _ : state) {
        for (auto& slot : slots) {
            Global::FillRandomBytes(slot.data(), kIv);
            std::memcpy(slot.data() + kIv, plain.data(), kRecord);
        }
        encryption.EncryptData(pointers.data(), lanes, kRecord);
        benchmark::DoNotOptimize(pointers.data());
    }
    FastCiphers::UseCryptoppOnly(false);
    state.counters["per_slot_ms"] = benchmark::Counter(static_cast<double>(lanes) / 1000.0,
                                                       benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- DecryptData, 4160 bytes ----

void BM_DecryptData4096_Keyed(benchmark::State& state)
{
    KeyedCascade cascade(Key().data(), kKeyLength);
    const std::vector<byte> sealed = SealedRecord();
    std::vector<byte> out(kRecord);
    for (auto _ : state) {
        cascade.DecryptData(sealed.data(), sealed.size(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    if (out != Filler(kRecord, 2))
        state.SkipWithError("keyed cascade did not decrypt the record");
}

void BM_DecryptData4096_Rebuild(benchmark::State& state)
{
    auto key = Buffer(Key()), in = Buffer(SealedRecord());
    ByteArray out;
    for (auto _ : state) {
        PerCallCascade::DecryptData(key.get(), in.get(), &out);
        benchmark::DoNotOptimize(out.data);
    }
    if (std::vector<byte>(out.data, out.data + out.length) != Filler(kRecord, 2))
        state.SkipWithError("per-call cascade did not decrypt the record");
}

void BM_DecryptData4096_Raw(benchmark::State& state)
{
    RawCascade raw;
    const std::vector<byte> sealed = SealedRecord();
    std::vector<byte> buffer(kRecord);
    for (auto _ : state) {
        std::memcpy(buffer.data(), sealed.data() + kIv, kRecord);
        raw.Decrypt(buffer.data(), kRecord, sealed.data());
        raw.Decrypt(buffer.data(), kRecord, nullptr);
        benchmark::DoNotOptimize(buffer.data());
    }
    if (buffer != Filler(kRecord, 2))
        state.SkipWithError("raw cascade did not decrypt the record");
}

// ---- SimpleEncrypt, 512 bytes ----

void BM_SimpleEncrypt512_Keyed(benchmark::State& state)
{
    KeyedCascade cascade(Key().data(), kKeyLength);
    const std::vector<byte> plain = Filler(kSimple, 3);
    std::vector<byte> buffer(kSimple);
    for (auto _ : state) {
        std::memcpy(buffer.data(), plain.data(), kSimple);
        cascade.SimpleEncrypt(buffer.data(), kSimple);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void BM_SimpleEncrypt512_Rebuild(benchmark::State& state)
{
    auto key = Buffer(Key()), in = Buffer(Filler(kSimple, 3));
    for (auto _ : state) {
        ByteArray out;
        PerCallCascade::Encrypt(key.get(), nullptr, in.get(), &out);
        benchmark::DoNotOptimize(out.data);
    }
}

void BM_SimpleEncrypt512_Raw(benchmark::State& state)
{
    RawCascade raw;
    const std::vector<byte> plain = Filler(kSimple, 3);
    std::vector<byte> buffer(kSimple);
    for (auto _ : state) {
        std::memcpy(buffer.data(), plain.data(), kSimple);
        raw.Encrypt(buffer.data(), kSimple, nullptr);
        benchmark::DoNotOptimize(buffer.data());
    }
}

// The one-off price of a KeyedCascade: keying the 69 encryption objects of a 512-byte key.
void BM_KeyedCascadeFirstUse(benchmark::State& state)
{
    std::vector<byte> buffer(16);
    for (auto _ : state) {
        KeyedCascade cascade(Key().data(), kKeyLength);
        cascade.SimpleEncrypt(buffer.data(), buffer.size());
        benchmark::DoNotOptimize(buffer.data());
    }
}

BENCHMARK(BM_EncryptData4096_Keyed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncryptData4096_Rebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncryptData4096_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncryptData4096_Lanes)->Args({8, 0})->Args({32, 0})->Args({64, 0})->Args({128, 0})->Args({226, 0})->Args({256, 0})->Args({512, 0})->Args({64, 1})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_DecryptData4096_Keyed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecryptData4096_Rebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecryptData4096_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimpleEncrypt512_Keyed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimpleEncrypt512_Rebuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimpleEncrypt512_Raw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyedCascadeFirstUse)->Unit(benchmark::kMicrosecond);

}  // namespace
