#ifndef BRIMLOCK_TESTS_SUPPORT_HEAP_SCAN_H
#define BRIMLOCK_TESTS_SUPPORT_HEAP_SCAN_H

// Finds copies of a secret left in this process's heap: the main heap, the threads' arenas, large
// allocations and the stacks of ended threads (every private, writable, anonymous mapping but the
// calling thread's own stack). A freed block keeps what it held until it is reused, so a secret
// found there once everything that held it has been released is one that nothing wiped.
//
// The secret is made at run time into the caller's stack (never into the program's own bytes or the
// heap), and the scan looks for it as UTF-8 and as wchar_t text, whole and by halves: the allocator
// writes its own bookkeeping over the first bytes of a freed block, so a copy may survive only in
// part.

#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <wx/string.h>

namespace HeapScan {

constexpr size_t SecretLength = 32;

// A distinctive text, kept where the scan does not look (the caller's stack).
struct Secret {
    static constexpr const char* Letters = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    static constexpr const char* HexDigits = "0123456789ABCDEF";

    size_t length = SecretLength;
    char utf8[SecretLength + 1] = {};
    wchar_t wide[SecretLength + 1] = {};

    // SecretLength characters of the alphabet at random.
    explicit Secret(const char* alphabet = Letters)
    {
        const size_t n = std::strlen(alphabet);
        unsigned char random[SecretLength];
        size_t done = 0;
        while (done < SecretLength) {
            const ssize_t got = getrandom(random + done, SecretLength - done, 0);
            if (got > 0)
                done += static_cast<size_t>(got);
        }
        for (size_t i = 0; i < SecretLength; ++i) {
            utf8[i] = alphabet[random[i] % n];
            wide[i] = static_cast<wchar_t>(utf8[i]);
        }
    }
    // The first SecretLength characters (ASCII) of a text the program made, such as a generated
    // password; the caller shreds its own copy of the text.
    static Secret Of(const wxString& text)
    {
        Secret secret;
        secret.length = text.length() < SecretLength ? text.length() : SecretLength;
        for (size_t i = 0; i <= SecretLength; ++i) {
            secret.wide[i] = i < secret.length ? static_cast<wchar_t>(text[i].GetValue()) : 0;
            secret.utf8[i] = static_cast<char>(secret.wide[i]);
        }
        return secret;
    }
    // The secret as a new wxString (its one heap copy; shred it when done).
    wxString Text() const { return wxString(wide, length); }
    // Makes the secret a text's value without a temporary copy (an assignment from Text() would free
    // one unwiped); the text's old value is dropped.
    void Into(wxString& text) const
    {
        wxString made(wide, length);
        text.swap(made);
    }
};

// False where the scan cannot run: under AddressSanitizer, whose shadow and allocator reserve
// terabytes of anonymous mappings and keep freed blocks in quarantine on purpose.
inline bool Available()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

// While one lives, every block the program frees is kept aside, neither handed back to the allocator
// nor overwritten by its bookkeeping, and all are released when it ends. A scan inside its lifetime
// finds every copy that was freed without a wipe, however soon the allocator would have reused the
// block (a long run of windows and drawing reuses most blocks within moments, and which ones depends
// on timing). Only in the programs that link tests/support/kept_freed_blocks.cpp (the GUI tests);
// one at a time.
class KeptFreedBlocks {
public:
    KeptFreedBlocks();
    ~KeptFreedBlocks();
    KeptFreedBlocks(const KeptFreedBlocks&) = delete;
    KeptFreedBlocks& operator=(const KeptFreedBlocks&) = delete;
    // The blocks kept so far.
    size_t Count() const;
};

struct Region {
    uintptr_t begin, end;
};

// The mappings to scan, read before scanning so that the reading allocates nothing during it.
inline std::vector<Region> Regions()
{
    std::vector<Region> regions;
    regions.reserve(4096);
    const uintptr_t here = reinterpret_cast<uintptr_t>(&regions);
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr)
        return regions;
    char line[512];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long begin = 0, end = 0, offset = 0, inode = 0;
        char perms[8] = {}, device[16] = {};
        int consumed = 0;
        if (std::sscanf(line, "%lx-%lx %7s %lx %15s %lu %n", &begin, &end, perms, &offset, device, &inode,
                        &consumed) < 6)
            continue;
        const char* name = line + consumed;
        const bool anonymous = name[0] == '\n' || name[0] == '\0' || std::strncmp(name, "[heap]", 6) == 0;
        const bool ownStack = here >= begin && here < end;
        if (std::strcmp(perms, "rw-p") == 0 && inode == 0 && anonymous && !ownStack)
            regions.push_back({begin, end});
    }
    std::fclose(maps);
    return regions;
}

struct Pattern {
    const char* form;
    const void* bytes;
    size_t length;
};

// Every place in [base, base + size) where a pattern starts: memchr for its first byte, then a
// comparison (much faster than memmem on memory that is mostly zeros).
template <size_t N>
void FindIn(const char* base, size_t size, const Pattern (&patterns)[N], std::vector<std::string>& hits)
{
    for (const Pattern& pattern : patterns) {
        const char first = *static_cast<const char*>(pattern.bytes);
        const char* end = base + size;
        for (const char* p = base; p + pattern.length <= end;) {
            p = static_cast<const char*>(std::memchr(p, first, static_cast<size_t>(end - p)));
            if (p == nullptr || p + pattern.length > end)
                break;
            if (std::memcmp(p, pattern.bytes, pattern.length) == 0) {
                char where[96];
                std::snprintf(where, sizeof where, "%s at %p", pattern.form, static_cast<const void*>(p));
                hits.push_back(where);
            }
            ++p;
        }
    }
}

// Where the secret was found, as "form at address"; empty when nowhere.
inline std::vector<std::string> Find(const Secret& secret)
{
    const size_t half = secret.length / 2;
    const size_t rest = secret.length - half;
    const Pattern patterns[] = {
        {"UTF-8 first half", secret.utf8, half},
        {"UTF-8 second half", secret.utf8 + half, rest},
        {"wchar_t first half", secret.wide, half * sizeof(wchar_t)},
        {"wchar_t second half", secret.wide + half, rest * sizeof(wchar_t)},
    };
    if (half < 8)
        return {"a secret too short to look for"};
    const std::vector<Region> regions = Regions();
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident;
    std::vector<std::string> hits;
    for (const Region& region : regions) {
        // Pages never touched hold nothing (and reading them would only cost time): only resident
        // runs of pages are read. A match across the end of a run is not possible: the next page
        // holds zeros.
        const size_t pages = (region.end - region.begin) / page;
        resident.assign(pages, 0);
        if (mincore(reinterpret_cast<void*>(region.begin), pages * page, resident.data()) != 0)
            resident.assign(pages, 1);
        for (size_t first = 0; first < pages;) {
            if (!(resident[first] & 1)) {
                ++first;
                continue;
            }
            size_t last = first;
            while (last < pages && (resident[last] & 1))
                ++last;
            FindIn(reinterpret_cast<const char*>(region.begin + first * page), (last - first) * page, patterns,
                   hits);
            first = last;
        }
    }
    return hits;
}

// Where the secret was found as wchar_t text only. The toolkit's native side (GTK, Pango) holds text as
// UTF-8 alone, so a wide copy is always one made by the program or by wxWidgets: this is what can be
// asserted of a text that an input showed in clear, whose drawing copies lie beyond reach.
inline std::vector<std::string> FindWide(const Secret& secret)
{
    std::vector<std::string> wide;
    for (std::string& hit : Find(secret)) {
        if (hit.compare(0, 7, "wchar_t") == 0)
            wide.push_back(std::move(hit));
    }
    return wide;
}

// The places found, one a line; empty when there are none.
inline std::string Describe(const std::vector<std::string>& hits)
{
    std::string text;
    for (const std::string& hit : hits)
        text += "\n  " + hit;
    return text;
}

}  // namespace HeapScan

#endif
