#ifndef BRIMLOCK_CORE_PICTURES_RAWPICTURE_H
#define BRIMLOCK_CORE_PICTURES_RAWPICTURE_H

#include <vector>

// A decoded picture as its decoder gives it, before the toolkit makes an image of it.
struct RawPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;    // 3 bytes per pixel, rows top to bottom
    std::vector<unsigned char> alpha;  // 1 byte per pixel (0 transparent); empty when wholly opaque

    void Clear()
    {
        width = height = 0;
        rgb.clear();
        alpha.clear();
    }
};

#endif
