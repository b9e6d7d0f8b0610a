#ifndef BRIMLOCK_CORE_GIFDECODER_H
#define BRIMLOCK_CORE_GIFDECODER_H

#include <cstddef>
#include <vector>

#include "core/pictures/decodebudget.h"

// Decodes the first picture of a GIF file into RGB and alpha. The toolkit's own GIF decoder loses
// memory, or crashes, on some damaged files (web icons may be anything), so the program decodes GIF
// itself. Size limits are checked by ImageProbe first.
class GifDecoder {
public:
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;    // 3 bytes per pixel, rows top to bottom
    std::vector<unsigned char> alpha;  // 0 transparent (or not drawn), 255 opaque

    // False for anything that is not a complete, sound first picture (pixel data that ends before
    // every pixel has its colour is a file cut short): the output is then empty. The pixels decoded
    // are spent from the budget, when one is given: a spent budget or a stop request ends the decode.
    bool Decode(const unsigned char* data, size_t length, DecodeBudget* budget = nullptr);
};

#endif
