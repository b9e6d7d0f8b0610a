// The integers of picture headers, read byte by byte whatever the machine's own byte order.
#pragma once

#include <cstdint>

namespace PictureBytes {

inline unsigned Be16(const unsigned char* p) { return (unsigned(p[0]) << 8) | p[1]; }
inline unsigned Le16(const unsigned char* p) { return unsigned(p[0]) | (unsigned(p[1]) << 8); }
inline unsigned long Be32(const unsigned char* p)
{
    return (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16) |
           (static_cast<unsigned long>(p[2]) << 8) | p[3];
}
inline unsigned long Le32(const unsigned char* p)
{
    return static_cast<unsigned long>(p[0]) | (static_cast<unsigned long>(p[1]) << 8) |
           (static_cast<unsigned long>(p[2]) << 16) | (static_cast<unsigned long>(p[3]) << 24);
}
// A field that is signed in the format (a BMP's height is negative for a picture stored top down).
inline long Le32Signed(const unsigned char* p) { return static_cast<long>(static_cast<int32_t>(Le32(p))); }

constexpr unsigned char PngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

}  // namespace PictureBytes
