// The freed-block keeper of tests/support/heap_scan.h. It stands in for the C library's free and
// realloc in the GUI test programs (never in the sanitizer builds, whose allocator has its own): while
// a KeptFreedBlocks lives, a freed block is set aside instead of being handed back, so neither the
// allocator's bookkeeping nor a later allocation overwrites what it held.
#include "tests/support/heap_scan.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define HEAP_SCAN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_SCAN_SANITIZED 1
#endif
#endif
#ifndef HEAP_SCAN_SANITIZED
#define HEAP_SCAN_SANITIZED 0
#endif

namespace {

// A fixed table: keeping a block must not allocate. A full table lets further blocks go as usual (a
// scan may then miss a copy, never find one that is not there).
constexpr size_t Capacity = size_t(1) << 21;
void* kept[Capacity];
size_t keptCount = 0;
std::atomic<bool> keeping{false};
std::atomic_flag busy = ATOMIC_FLAG_INIT;

class Lock {
public:
    Lock()
    {
        while (busy.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~Lock() { busy.clear(std::memory_order_release); }
};

[[maybe_unused]] bool Keep(void* block)
{
    Lock lock;
    if (!keeping.load(std::memory_order_relaxed) || keptCount == Capacity)
        return false;
    kept[keptCount++] = block;
    return true;
}

}  // namespace

// A sanitizer build keeps its own freed blocks aside: the keeper then only counts nothing.
#if !HEAP_SCAN_SANITIZED
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
}

extern "C" void free(void* block) noexcept
{
    if (block == nullptr)
        return;
    if (keeping.load(std::memory_order_relaxed) && Keep(block))
        return;
    __libc_free(block);
}

extern "C" void* realloc(void* block, size_t size) noexcept
{
    if (block == nullptr || !keeping.load(std::memory_order_relaxed))
        return __libc_realloc(block, size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    // A new block, so that the old one (with its contents) is kept like any other freed block.
    void* moved = __libc_malloc(size);
    if (moved == nullptr)
        return nullptr;
    const size_t old = malloc_usable_size(block);
    std::memcpy(moved, block, old < size ? old : size);
    free(block);
    return moved;
}

#endif

namespace HeapScan {

KeptFreedBlocks::KeptFreedBlocks()
{
    Lock lock;
    keeping.store(true, std::memory_order_relaxed);
}

KeptFreedBlocks::~KeptFreedBlocks()
{
    Lock lock;
    keeping.store(false, std::memory_order_relaxed);
#if !HEAP_SCAN_SANITIZED
    for (size_t i = 0; i < keptCount; ++i)
        __libc_free(kept[i]);
#endif
    keptCount = 0;
}

size_t KeptFreedBlocks::Count() const
{
    Lock lock;
    return keptCount;
}

}  // namespace HeapScan
