#ifndef BRIMLOCK_CORE_IMAGEPROBE_H
#define BRIMLOCK_CORE_IMAGEPROBE_H

#include <cstddef>

// Reads the format and the declared size of an encoded picture from its headers, before anything is
// decoded, so that a hostile or damaged picture (downloaded icon, dropped photo) can be refused
// instead of making the decoder allocate without bound.
class ImageProbe {
public:
    enum Format { Unknown, Png, Gif, Jpeg, Bmp, Ico, Cur };

    // Limits of what the program decodes: no side longer than MaxSide pixels and, summed over every
    // frame or icon entry the decoder may read, no more than MaxPixels pixels.
    static constexpr int MaxSide = 16384;
    static constexpr long long MaxPixels = 32LL * 1024 * 1024;
    // The largest picture file the program reads into memory.
    static constexpr long long MaxFileSize = 64LL * 1024 * 1024;

    Format format = Unknown;
    int width = 0;           // of the largest frame or entry
    int height = 0;
    long long pixels = 0;    // summed over every frame or entry
    bool oversize = false;   // refused for a size beyond the limits (not for unreadable headers)

    // Probes the bytes; true when the format is one of the above, the headers are readable and the
    // size is within the limits.
    bool Probe(const unsigned char* data, size_t length);
    // The same within tighter limits of a caller's own (a side and a pixel count, summed as above):
    // what pictures of one role (a site's icon, a contact's photo) never exceed.
    bool Probe(const unsigned char* data, size_t length, int maxSide, long long maxPixels);
};

#endif
