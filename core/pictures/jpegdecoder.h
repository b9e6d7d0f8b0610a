#ifndef BRIMLOCK_CORE_PICTURES_JPEGDECODER_H
#define BRIMLOCK_CORE_PICTURES_JPEGDECODER_H

#include <cstddef>

#include "core/pictures/decodebudget.h"
#include "core/pictures/rawpicture.h"

// Decodes a JPEG with the system's libjpeg, spending from a budget as it goes: every row of a scan it
// reads and every row it gives counts, and a spent budget or a stop request ends the decode at once.
// Data that the library finds missing or damaged (a scan that ends before its last block, a
// file that ends early, a bad code) fails the decode instead of being filled in grey, as does a
// progressive picture whose last scans never came.
class JpegDecoder {
public:
    JpegDecoder() = delete;
    // False, with the output empty, for anything but a whole picture decoded within the budget.
    static bool Decode(const unsigned char* data, size_t length, DecodeBudget& budget, RawPicture& picture);
};

#endif
