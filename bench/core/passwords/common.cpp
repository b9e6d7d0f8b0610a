// Generated passwords for a signed-in database, two ways:
//   SignedIn    Common::GeneratePassword: the database's SimpleEncrypt reuses the master key's keyed
//               cascade for the whole session;
//   FromScratch the same derivation with a cascade keyed anew for the call (static SimpleEncrypt).
// And security tokens of both types, for their cost beside a password.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/passwords/common.h"
#include "core/crypto/crypto.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "core/crypto/cryptorsa.h"

namespace {

Database& SignedInDatabase()
{
    // The database is built once, with a random 512-byte key, on the first call; both password
    // benchmarks share it.
    static std::unique_ptr<Database> database = [] {
        std::unique_ptr<ByteArray> keyArray(Global::GenerateRandomByteArray(512));
        return std::unique_ptr<Database>(
            Database::CreateDatabase(wxT("/nonexistent/bench.edb"), keyArray.get(), wxT("alice"), wxT("secret")));
    }();
    return *database;
}

// The generator's steps with a cascade keyed for this call only.
wxString PasswordFromScratch(ByteArray* masterKey, const wxString& provider, const wxString& signInId,
                             const wxString& variation)
{
    // Interlaces the provider with the sign-in id, and then that result with the variation.
    const wxString text = CryptoHelper::InterlaceStrings(CryptoHelper::InterlaceStrings(provider, signInId), variation);
    std::unique_ptr<ByteArray> bytes(ByteArray::ConvertStringToByteArray(text));
    ByteArray h1, h2;
    CryptoSHA::GenerateHash(bytes.get(), &h1);
    // h2 is the hash of h1, not of the text.
    CryptoSHA::GenerateHash(&h1, &h2);
    // A 512-byte zeroed block; h1 and h2 fill its first 128 bytes and the rest stays zero.
    auto* block = new ByteArray(512, 0);
    ByteArray::Copy(&h1, block, 0, 0, 64);
    ByteArray::Copy(&h2, block, 0, 64, 64);
    ByteArray out;
    Database::SimpleEncrypt(masterKey, block, &out, true);
    return Global::ConvertByteArrayIntoValidPassword(&out, true);
}

void BM_GeneratePasswordSignedIn(benchmark::State& state)
{
    // GeneratePassword works on the global database instance, which is cleared again after the
    // loop.
    Global::DatabaseInstance = &SignedInDatabase();
    Common::GeneratePassword(wxT("warm"), wxT("up"), wxT(""), true, 0);  // the session's cascade exists
    for (auto _ : state)
        benchmark::DoNotOptimize(Common::GeneratePassword(wxT("example.com"), wxT("alice@example.com"), wxT("v2"), true, 20));
    Global::DatabaseInstance = nullptr;
}
BENCHMARK(BM_GeneratePasswordSignedIn)->Unit(benchmark::kMicrosecond);

void BM_GeneratePasswordFromScratch(benchmark::State& state)
{
    // Uses the same master key as the signed-in benchmark, so the two differ only in how the
    // cascade is keyed.
    ByteArray* masterKey = SignedInDatabase().GetEncryptionKey();
    for (auto _ : state)
        benchmark::DoNotOptimize(PasswordFromScratch(masterKey, wxT("example.com"), wxT("alice@example.com"), wxT("v2")));
}
BENCHMARK(BM_GeneratePasswordFromScratch)->Unit(benchmark::kMicrosecond);

wxString Hex(ByteArray* bytes) { return ByteArray::ConvertByteArrayToHexString(bytes); }

void BM_SecurityTokenType1(benchmark::State& state)
{
    std::unique_ptr<ByteArray> certificate(Global::GenerateRandomByteArray(512));
    // The certificate text is 512 random bytes as hex, 1024 characters.
    const wxString text = Hex(certificate.get());
    for (auto _ : state)
        benchmark::DoNotOptimize(Common::GenerateSecurityToken(wxT("a 20 character pass"), text, wxT(""), wxT("1")));
}
BENCHMARK(BM_SecurityTokenType1)->Unit(benchmark::kMicrosecond);

void BM_SecurityTokenType2(benchmark::State& state)
{
    ByteArray n, d, e;
    // Fills the modulus n, the private exponent d and the public exponent e.
    CryptoRSA::GenerateKeys(&n, nullptr, nullptr, &d, &e, 384);
    wxString certificate = Hex(&n) + wxT("-") + Hex(&e) + wxT("-");
    std::unique_ptr<ByteArray> filling(
        Global::GenerateRandomByteArray(512 - (static_cast<int>(certificate.length()) - 2) / 2));
    certificate += Hex(filling.get());
    // The private key text is d and e in hex, joined by a dash.
    const wxString privateKey = Hex(&d) + wxT("-") + Hex(&e);
    for (auto _ : state)
        benchmark::DoNotOptimize(Common::GenerateSecurityToken(wxT(""), certificate, privateKey, wxT("2")));
}
BENCHMARK(BM_SecurityTokenType2)->Unit(benchmark::kMicrosecond);

}  // namespace
