// Random material and the identity of the computer the program runs on.

#include <cryptopp/osrng.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include <sys/random.h>

#include <wx/time.h>
#include <wx/utils.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define BRIMLOCK_HAVE_CPUID 1
#endif

#include "core/app/global.h"
#include "core/crypto/bytearray.h"

void Global::FillRandomBytes(unsigned char* out, size_t n)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t got = getrandom(out + done, n - done, 0);
        if (got > 0) {
            done += static_cast<size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            break;
        }
    }
    if (done == n)
        return;
    // A kernel without getrandom: the library reads the system's device instead.
    try {
        CryptoPP::OS_GenerateRandomBlock(false, out + done, n - done);
        return;
    } catch (const std::exception&) {
    }
    // Keys and IvBlocks made from anything but real randomness would be worthless and would look fine;
    // stopping is the only safe answer when the system has no random source at all.
    std::fputs("Brim Lock: the operating system's random generator is not available\n", stderr);
    std::abort();
}

int Global::RandomSeedFromClock(long long localMillis, long long seconds)
{
    const int m = static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long long>(localMillis)));
    const int r = m % 1000;
    const int scaled = r * 1000000;
    return (scaled < 0 ? -scaled : scaled) + static_cast<int>(seconds % 1000000);
}

int Global::GenerateRandomSeed()
{
    return RandomSeedFromClock(wxGetLocalTimeMillis().GetValue(), static_cast<long long>(std::time(nullptr)));
}

ByteArray* Global::GenerateRandomByteArray(int size)
{
    if (size <= 0)
        return new ByteArray();
    ByteArray* bytes = new ByteArray(size);
    FillRandomBytes(bytes->data, static_cast<size_t>(size));
    return bytes;
}

wxString Global::GenerateRandomString(int size)
{
    std::unique_ptr<ByteArray> bytes(GenerateRandomByteArray(size));
    return ByteArray::ConvertByteArrayToHexString(bytes.get());
}

wxString Global::CpuIdFromRegisters(bool supported, unsigned int ebx, unsigned int ecx, unsigned int edx)
{
    // Without the instruction there is nothing to read: twelve zero bytes, which no vendor text is.
    if (!supported)
        ebx = ecx = edx = 0;
    ByteArray bytes(12);
    const unsigned int registers[3] = {ebx, ecx, edx};
    for (int r = 0; r < 3; ++r)
        for (int b = 0; b < 4; ++b)
            bytes.data[r * 4 + b] = static_cast<unsigned char>(registers[r] >> (8 * b));
    return ByteArray::ConvertByteArrayToHexString(&bytes);
}

wxString Global::GetCpuId()
{
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    bool supported = false;
#ifdef BRIMLOCK_HAVE_CPUID
    supported = __get_cpuid(0, &eax, &ebx, &ecx, &edx) != 0;
#endif
    (void)eax;
    return CpuIdFromRegisters(supported, ebx, ecx, edx);
}

wxString Global::GetComputerId()
{
    return wxGetHostName() + wxT(";") + GetCpuId();
}
