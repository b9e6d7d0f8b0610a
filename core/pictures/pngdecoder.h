#ifndef BRIMLOCK_CORE_PICTURES_PNGDECODER_H
#define BRIMLOCK_CORE_PICTURES_PNGDECODER_H

#include <cstddef>
#include <string>

#include "core/pictures/decodebudget.h"
#include "core/pictures/rawpicture.h"

// Decodes a PNG with the system's libpng one row at a time, spending from a budget as it goes (the
// row's pixels), and stops at once when it is spent or a stop is asked for. Only the rows are
// inflated: compressed data beyond them, and compressed text and colour profile chunks, are never
// inflated. Every colour type and depth comes out as 8-bit colour, with alpha when the picture
// has transparency.
class PngDecoder {
public:
    PngDecoder() = delete;
    // False, with the output empty, for anything but whole rows decoded within the budget.
    static bool Decode(const unsigned char* data, size_t length, DecodeBudget& budget, RawPicture& picture);
    // A PNG of 8-bit colour (with alpha when the picture has any) made with filter-free rows: the
    // form pictures are stored in.
    static std::string Encode(const RawPicture& picture);
};

#endif
