#ifndef BRIMLOCK_CORE_GIFBLOCKS_H
#define BRIMLOCK_CORE_GIFBLOCKS_H

#include <cstddef>

namespace gifblocks {

// Skips a run of GIF data sub-blocks (each a length byte and that many bytes, ended by a zero length)
// starting at pos; false when they run past the end of the n bytes at d.
inline bool SkipSubBlocks(const unsigned char* d, size_t n, size_t& pos)
{
    while (pos < n) {
        const size_t size = d[pos++];
        if (size == 0)
            return true;
        pos += size;
    }
    return false;
}

}  // namespace gifblocks

#endif
