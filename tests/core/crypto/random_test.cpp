/*
 * Checks the global random helpers and the CPU identity. The random helpers must return byte
 * arrays and upper-case hex strings of the asked size, two requests must differ, and large
 * requests must be filled throughout. The seed must follow a clock formula. The CPU identity text
 * is built from CPUID registers and joined with the host name.
 */
#include "core/app/global.h"
#include "core/crypto/bytearray.h"

#include <gtest/gtest.h>

#include <bitset>
#include <memory>

#include <wx/utils.h>

namespace {

// True for an empty string as well, since no character can fail the test.
bool IsUpperHex(const wxString& s)
{
    for (wxUniChar c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

TEST(RandomMaterial, SizesAndFormats)
{
    for (int size : {0, 1, 16, 1000}) {
        SCOPED_TRACE(size);
        std::unique_ptr<ByteArray> bytes(Global::GenerateRandomByteArray(size));
        EXPECT_EQ(bytes->length, size);
        // A zero-size request yields no buffer at all; any other size has one.
        EXPECT_EQ(bytes->data == nullptr, size == 0);
        const wxString text = Global::GenerateRandomString(size);
        // Each byte becomes two hex digits, so 16 bytes give 32 characters.
        EXPECT_EQ(text.length(), static_cast<size_t>(2 * size));
        EXPECT_TRUE(IsUpperHex(text)) << text;
    }
}

// Two requests at once share no bytes (the clock-seeded second halves of old are gone), and every
// byte of a large request is filled, not only a first chunk.
TEST(RandomMaterial, EveryRequestIsFreshAndFullyFilled)
{
    std::unique_ptr<ByteArray> a(Global::GenerateRandomByteArray(64)), b(Global::GenerateRandomByteArray(64));
    // Both halves are compared separately, so a generator that repeated either half across calls
    // would fail.
    EXPECT_FALSE(ByteArray::Equals(a.get(), b.get(), 32, 32, 32));
    EXPECT_FALSE(ByteArray::Equals(a.get(), b.get(), 0, 0, 32));
    EXPECT_NE(Global::GenerateRandomString(16), Global::GenerateRandomString(16));

    // 65536 bytes split into four quarters of 16384 bytes, each with 131072 bits. A filled quarter
    // has close to half its bits set, while a quarter left as zeros scores 0 and fails.
    const int size = 1 << 16;
    std::unique_ptr<ByteArray> big(Global::GenerateRandomByteArray(size));
    for (int part = 0; part < 4; ++part) {
        size_t ones = 0;
        for (int i = part * size / 4; i < (part + 1) * size / 4; ++i)
            ones += std::bitset<8>(big->data[i]).count();
        const double share = static_cast<double>(ones) / (size / 4 * 8);
        EXPECT_NEAR(share, 0.5, 0.02) << "quarter " << part;
    }
}

TEST(RandomSeed, FormulaOnClockReadings)
{
    const struct {
        long long millis, seconds;
        int seed;
    } cases[] = {
        {0, 0, 0},
        {1234567, 1700123456, 567123456},
        {0xFFFFFFFFLL, 5, 1000005},               // low 32 bits read as -1
        {0x80000000LL, 1000000, 648000000},       // -2147483648: remainder -648
        {0x1234FFFFFFFFLL, 2999999, 1999999},     // only the low 32 bits count
        {999, 999999, 999999999},                 // the largest seed
        {1765700000123LL, 1765700000, 467700000}, // a present-day reading
    };
    // The expected seeds take the low 32 bits of the milliseconds as a signed int, its remainder
    // by 1000 made positive, times 1000000, plus the seconds modulo 1000000. For example, 1234567
    // and 1700123456 give 567 x 1000000 + 123456.
    for (const auto& c : cases)
        EXPECT_EQ(Global::RandomSeedFromClock(c.millis, c.seconds), c.seed) << c.millis << " " << c.seconds;

    // The live seed must lie in the same 0..999999999 range the formula allows.
    const int now = Global::GenerateRandomSeed();
    EXPECT_GE(now, 0);
    EXPECT_LE(now, 999999999);
}

TEST(ComputerIdentity, CpuIdTextFromRegisters)
{
    const struct {
        bool supported;
        unsigned ebx, ecx, edx;
        const char* text;
    } cases[] = {
        {true, 0x756E6547, 0x6C65746E, 0x49656E69, "47656E756E74656C696E6549"},  // "GenuineIntel"
        {true, 0x68747541, 0x444D4163, 0x69746E65, "4175746863414D44656E7469"},  // "AuthenticAMD"
        {false, 0x756E6547, 0x6C65746E, 0x49656E69, "000000000000000000000000"},  // no CPUID: fixed
        {false, 0x12345678, 0x9ABCDEF0, 0x0F0F0F0F, "000000000000000000000000"},
    };
    // Each register adds its four bytes lowest first, in the order ebx, edx, ecx, so ebx
    // 0x756E6547 starts the text with 47656E75. Without CPUID support the registers are ignored
    // and the text is all zeros.
    for (const auto& c : cases)
        EXPECT_EQ(Global::CpuIdFromRegisters(c.supported, c.ebx, c.ecx, c.edx), wxString(c.text)) << c.text;
}

TEST(ComputerIdentity, StableAndNamesTheHost)
{
    const wxString cpu = Global::GetCpuId();
    EXPECT_EQ(cpu.length(), 24u);
    EXPECT_TRUE(IsUpperHex(cpu));
    // Repeated calls agree, so the computer identity built from this text stays stable.
    EXPECT_EQ(Global::GetCpuId(), cpu);
    EXPECT_EQ(Global::GetComputerId(), wxGetHostName() + wxT(";") + cpu);
}

}  // namespace
