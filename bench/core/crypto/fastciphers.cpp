// Each cipher's CBC decryption rate over 4096 bytes, Crypto++ beside the faster forms the listing
// uses: the bitsliced triple DES (each instruction set this processor has; 21 passes over one
// buffer, as a cascade stage runs them) and Blowfish and Twofish over many blocks. One thread.
#include <benchmark/benchmark.h>

#include <cryptopp/des.h>
#include <cryptopp/modes.h>

#include <string>
#include <vector>

#include "core/crypto/fastciphers.h"
#include "core/crypto/fastdes.h"

namespace {

// Every benchmark here processes one buffer of this size, a 4096-byte record.
const size_t kBytes = 4096;
// Each triple DES iteration runs this many passes, so it counts 21 × 4096 = 86,016 bytes, while
// the other ciphers count one pass of 4096.
const int kPasses = 21;

// Gives the same bytes on every run, and each seed gives different contents: byte i is (i·131 +
// seed·17 + i/128) mod 256, so seed 1 gives 17 at i = 0 and 148 at i = 1.
std::vector<unsigned char> Filler(size_t n, unsigned seed)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>((i * 131 + seed * 17 + (i >> 7)) & 0xFF);
    return v;
}

void BM_TripleDesCryptopp(benchmark::State& state)
{
    const std::vector<unsigned char> key = Filler(24, 1), iv = Filler(8, 2);
    std::vector<unsigned char> data = Filler(kBytes, 3);
    // The Crypto++ mode is keyed once here, outside the timed loop, so keying is not part of the
    // rate.
    CryptoPP::CBC_Mode<CryptoPP::DES_EDE3>::Decryption mode(key.data(), key.size(), iv.data());
    for (auto _ : state)
        for (int p = 0; p < kPasses; ++p) {
            // Each pass is reset to the same IV, so it starts as a separate stage would rather
            // than chaining on from the last block of the previous pass.
            mode.Resynchronize(iv.data(), 8);
            // Decrypts in place, so every pass works on the previous pass's output; the contents
            // do not matter for timing.
            mode.ProcessData(data.data(), data.data(), kBytes);
        }
    state.SetBytesProcessed(state.iterations() * kPasses * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_TripleDesCryptopp)->Unit(benchmark::kMicrosecond);

void BM_TripleDesBitsliced(benchmark::State& state, const std::string& name)
{
    // Use picks the named bitsliced form and returns false when this processor lacks it; the
    // benchmark is then skipped.
    if (!FastDes::Use(name)) {
        state.SkipWithError("not available on this processor");
        return;
    }
    const std::vector<unsigned char> key = Filler(24, 1), iv = Filler(8, 2);
    std::vector<unsigned char> data = Filler(kBytes, 3);
    FastDes::TripleKey prepared;
    // The 24-byte key is expanded once into a TripleKey that every pass shares.
    FastDes::PrepareDecryption(key.data(), prepared);
    // CbcDecrypt takes one key and one IV per pass, so both arrays hold kPasses copies of the same
    // pointer.
    std::vector<const FastDes::TripleKey*> keys(kPasses, &prepared);
    std::vector<const unsigned char*> ivs(kPasses, iv.data());
    for (auto _ : state)
        FastDes::CbcDecrypt(keys.data(), ivs.data(), kPasses, data.data(), kBytes);
    state.SetBytesProcessed(state.iterations() * kPasses * static_cast<int64_t>(kBytes));
    // Puts the selection back to the first form in Available(), so later benchmarks do not run
    // with this one's choice.
    FastDes::Use(FastDes::Available().front());
}
// Registers one benchmark per instruction set; a set the processor lacks is skipped at the Use
// check.
BENCHMARK_CAPTURE(BM_TripleDesBitsliced, avx512, std::string("AVX-512"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TripleDesBitsliced, avx2, std::string("AVX2"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TripleDesBitsliced, portable, std::string("portable"))->Unit(benchmark::kMicrosecond);

// Blowfish, Twofish and AES: decryption with the previous blocks as the mask, as CBC needs.
void BM_BlockCipher(benchmark::State& state, FastCiphers::Cipher cipher, const std::string& name)
{
    // The mask is a separate 4096-byte buffer that is XORed in after decryption, the part the
    // previous cipher blocks play in CBC.
    const std::vector<unsigned char> key = Filler(32, 4), mask = Filler(kBytes, 5);
    std::vector<unsigned char> data = Filler(kBytes, 6);
    // MakeDecryptor returns null when the named form cannot run here.
    auto decryptor = FastCiphers::MakeDecryptor(cipher, key.data(), key.size(), name);
    if (decryptor == nullptr) {
        state.SkipWithError("not available on this processor");
        return;
    }
    for (auto _ : state)
        decryptor->DecryptXor(data.data(), mask.data(), data.data(), kBytes);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBytes));
}
using FastCiphers::Cipher;
// Blowfish and Twofish are measured in Crypto++, interleaved and AVX-512 forms; AES is measured
// only in Crypto++.
BENCHMARK_CAPTURE(BM_BlockCipher, blowfish_cryptopp, Cipher::Blowfish, std::string("Crypto++"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BlockCipher, blowfish_interleaved, Cipher::Blowfish, std::string("interleaved"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BlockCipher, blowfish_avx512, Cipher::Blowfish, std::string("AVX-512"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BlockCipher, twofish_cryptopp, Cipher::Twofish, std::string("Crypto++"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BlockCipher, twofish_interleaved, Cipher::Twofish, std::string("interleaved"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BlockCipher, twofish_avx512, Cipher::Twofish, std::string("AVX-512"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BlockCipher, aes_cryptopp, Cipher::Aes, std::string("Crypto++"))->Unit(benchmark::kMicrosecond);

// Encryption of 4096 bytes of separate blocks (out = E(in xor mask)), as the encrypting lanes run it.
void BM_BlockCipherEncryption(benchmark::State& state, FastCiphers::Cipher cipher, const std::string& name)
{
    // Triple DES takes a 24-byte key and the other ciphers a 32-byte one.
    const std::vector<unsigned char> key = Filler(cipher == Cipher::TripleDes ? 24 : 32, 4), mask = Filler(kBytes, 5);
    std::vector<unsigned char> data = Filler(kBytes, 6);
    auto encryptor = FastCiphers::MakeEncryptor(cipher, key.data(), key.size(), name);
    if (encryptor == nullptr) {
        state.SkipWithError("not available on this processor");
        return;
    }
    for (auto _ : state)
        encryptor->EncryptXor(data.data(), mask.data(), data.data(), kBytes);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBytes));
}
BENCHMARK_CAPTURE(BM_BlockCipherEncryption, blowfish_cryptopp, Cipher::Blowfish, std::string("Crypto++"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BlockCipherEncryption, blowfish_interleaved, Cipher::Blowfish, std::string("interleaved"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BlockCipherEncryption, blowfish_avx512, Cipher::Blowfish, std::string("AVX-512"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BlockCipherEncryption, twofish_cryptopp, Cipher::Twofish, std::string("Crypto++"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BlockCipherEncryption, twofish_interleaved, Cipher::Twofish, std::string("interleaved"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BlockCipherEncryption, twofish_avx512, Cipher::Twofish, std::string("AVX-512"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BlockCipherEncryption, aes_cryptopp, Cipher::Aes, std::string("Crypto++"))->Unit(benchmark::kMicrosecond);
// Triple DES appears only in its Crypto++ form here; the bitsliced encryption is measured by
// BM_TripleDesEncryptPasses.
BENCHMARK_CAPTURE(BM_BlockCipherEncryption, tripledes_cryptopp, Cipher::TripleDes, std::string("Crypto++"))->Unit(benchmark::kMicrosecond);

// Triple DES encryption of 512 separate texts side by side, bitsliced: one block of each through
// 21 passes, as a cascade stage runs them. Bytes: the 512 blocks through every pass.
void BM_TripleDesEncryptPasses(benchmark::State& state, const std::string& name)
{
    if (!FastDes::Use(name)) {
        state.SkipWithError("not available on this processor");
        return;
    }
    // The 4096-byte row is 512 blocks of 8 bytes, one block per text.
    const std::vector<unsigned char> key = Filler(24, 1), row = Filler(kBytes, 3);
    FastDes::TripleKey prepared;
    FastDes::PrepareEncryption(key.data(), prepared);
    std::vector<const FastDes::TripleKey*> keys(kPasses, &prepared);
    // Each pass gets its own Batch, all filled from the same 512 blocks.
    std::vector<FastDes::Batch> chains(kPasses);
    for (auto& chain : chains)
        FastDes::BitsliceBlocks(row.data(), 512, chain);
    FastDes::Batch batch;
    // The batch that is carried through the passes and changed in place on every iteration.
    FastDes::BitsliceBlocks(row.data(), 512, batch);
    for (auto _ : state)
        FastDes::EncryptPasses(keys.data(), chains.data(), kPasses, batch);
    // 512 blocks × 8 bytes × 21 passes = 86,016 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * kPasses * static_cast<int64_t>(kBytes));
    FastDes::Use(FastDes::Available().front());
}
BENCHMARK_CAPTURE(BM_TripleDesEncryptPasses, avx512, std::string("AVX-512"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TripleDesEncryptPasses, avx2, std::string("AVX2"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TripleDesEncryptPasses, portable, std::string("portable"))->Unit(benchmark::kMicrosecond);

}  // namespace
