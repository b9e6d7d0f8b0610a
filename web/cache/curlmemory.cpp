#include "web/cache/curlmemory.h"

#include <curl/curl.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "core/crypto/bytearray.h"

namespace {

void CurlWipingFree(void* block)
{
    if (block == nullptr)
        return;
    CryptoHelper::SecureZero(block, malloc_usable_size(block));
    std::free(block);
}

void* CurlWipingMalloc(size_t size) { return std::malloc(size); }

void* CurlWipingCalloc(size_t count, size_t size) { return std::calloc(count, size); }

// A grown or shrunk block is a new one: the old is wiped, never left to the allocator as it was.
void* CurlWipingRealloc(void* block, size_t size)
{
    if (block == nullptr)
        return std::malloc(size);
    if (size == 0) {
        CurlWipingFree(block);
        return nullptr;
    }
    const size_t old = malloc_usable_size(block);
    void* moved = std::malloc(size);
    if (moved == nullptr)
        return nullptr;  // the old block stays the caller's
    std::memcpy(moved, block, old < size ? old : size);
    CurlWipingFree(block);
    return moved;
}

char* CurlWipingStrdup(const char* text)
{
    const size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(length));
    if (copy != nullptr)
        std::memcpy(copy, text, length);
    return copy;
}

}  // namespace

int CurlMemory::GlobalInit(long flags)
{
    return curl_global_init_mem(flags, CurlWipingMalloc, CurlWipingFree, CurlWipingRealloc, CurlWipingStrdup,
                                CurlWipingCalloc);
}
