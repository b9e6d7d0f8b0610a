#ifndef BRIMLOCK_WEB_WIPINGSTORAGE_H
#define BRIMLOCK_WEB_WIPINGSTORAGE_H

// Containers for text that may hold secrets (file contents, exported passwords): their memory is
// wiped whenever it is given back, also when a vector grows and moves its elements, so no copy of the
// text is left behind in freed memory.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "core/crypto/bytearray.h"

template <class T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&)
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
    void deallocate(T* p, size_t n)
    {
        CryptoHelper::SecureZero(p, n * sizeof(T));
        ::operator delete(p);
    }
    template <class U>
    bool operator==(const WipingAllocator<U>&) const
    {
        return true;
    }
    template <class U>
    bool operator!=(const WipingAllocator<U>&) const
    {
        return false;
    }
};

// Bytes of a file read or about to be written.
using WipingBytes = std::vector<unsigned char, WipingAllocator<unsigned char>>;
// Decoded text, one code point per element (wchar_t is 32 bits here, as in wxString).
using WipingText = std::vector<wchar_t, WipingAllocator<wchar_t>>;
// Narrow text (a path or a host name made from a record's field), wiped when its storage goes. A text
// short enough to sit inside the object itself is wiped by WipeAndClear only.
using WipingString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

// Asks the system for the memory pages from begin on (bytes long) in one call, before they are first
// written: a page that is first met by a write costs a fault of its own, several microseconds on a
// virtual machine. Only the whole pages inside the range are asked for; where the system cannot, the
// pages come one fault at a time, as without it.
inline void PreparePages(void* begin, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(page - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)bytes;
#endif
}

// A buffer of bytes or characters that may hold secrets, for the loops that read a file piece by
// piece. Unlike a vector it leaves the room it makes unset (the caller writes it, so nothing is zeroed
// twice), and it wipes what it ever held up to the furthest element used, when it moves to larger
// memory and when it goes: a large reserve costs no page until it is used, and no element is wiped
// twice while the buffer is reused. Elements beyond size() may still hold old text until then.
template <class T>
class WipingBuffer {
    static_assert(std::is_trivially_copyable<T>::value, "the buffer copies and wipes its elements as bytes");

public:
    WipingBuffer() = default;
    ~WipingBuffer() { Release(); }
    WipingBuffer(const WipingBuffer&) = delete;
    WipingBuffer& operator=(const WipingBuffer&) = delete;

    T* data() { return elements; }
    const T* data() const { return elements; }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    T& operator[](size_t i) { return elements[i]; }
    const T& operator[](size_t i) const { return elements[i]; }

    // Room for n elements: data() may be written up to there before resize takes them in.
    void reserve(size_t n)
    {
        if (n > capacity)
            MoveTo(n);
    }
    // Makes the size n; elements beyond the old size are not set.
    void resize(size_t n)
    {
        if (n > capacity)
            MoveTo(std::max(n, 2 * capacity));
        count = n;
        used = std::max(used, n);
    }
    // Drops the first n elements, moving the rest to the front.
    void DropFront(size_t n)
    {
        if (n == 0)
            return;
        std::memmove(elements, elements + n, (count - n) * sizeof(T));
        count -= n;
    }
    // Wipes every element ever used and frees the memory.
    void Release()
    {
        if (elements != nullptr) {
            CryptoHelper::SecureZero(elements, used * sizeof(T));
            ::operator delete(elements);
        }
        elements = nullptr;
        capacity = count = used = 0;
    }

private:
    void MoveTo(size_t newCapacity)
    {
        T* moved = static_cast<T*>(::operator new(newCapacity * sizeof(T)));
        if (count > 0)
            std::memcpy(moved, elements, count * sizeof(T));
        const size_t keep = count;
        Release();
        elements = moved;
        capacity = newCapacity;
        count = used = keep;
    }

    T* elements = nullptr;
    size_t capacity = 0;
    size_t count = 0;
    size_t used = 0;  // the furthest element ever within size()
};

// Wipes a container's elements and empties it (its memory is wiped again when freed).
template <class C>
void WipeAndClear(C& container)
{
    if (!container.empty())
        CryptoHelper::SecureZero(container.data(), container.size() * sizeof(container[0]));
    container.clear();
}

#endif
