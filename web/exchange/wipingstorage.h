#ifndef BRIMLOCK_WEB_WIPINGSTORAGE_H
#define BRIMLOCK_WEB_WIPINGSTORAGE_H

// Containers for text that may hold secrets (file contents, exported passwords): their memory is
// wiped whenever it is given back, also when a vector grows and moves its elements, so no copy of the
// text is left behind in freed memory.

#include <cstddef>
#include <new>
#include <string>
#include <vector>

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

// Wipes a container's elements and empties it (its memory is wiped again when freed).
template <class C>
void WipeAndClear(C& container)
{
    if (!container.empty())
        CryptoHelper::SecureZero(container.data(), container.size() * sizeof(container[0]));
    container.clear();
}

#endif
