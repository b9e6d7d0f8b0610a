#ifndef BRIMLOCK_WEB_WEBPICTURE_H
#define BRIMLOCK_WEB_WEBPICTURE_H

#include <cstddef>

#include <wx/image.h>

// What a picture of the cache must be before it is stored or decoded, and the decoding itself.
//
// A file of a few hundred bytes may declare a picture of thousands of millions of pixels, and a
// decoder allocates what the header declares before it reads any pixel data; sixteen downloads decode
// at once. So a picture is first measured from its headers against the limits of its role (no real
// icon or photo comes near them), then checked to be whole (every byte its format needs is there, up
// to the format's end mark, so that a transfer cut short is not kept as a picture with a grey or
// empty half), and only then decoded, under a budget of memory that all threads share.
class WebPicture {
public:
    WebPicture() = delete;

    enum Role { Icon, Photo };

    // Longest side and pixels (summed over the entries of an icon file) of each role.
    static constexpr int IconMaxSide = 1024;
    static constexpr long long IconMaxPixels = 4LL * 1024 * 1024;
    static constexpr int PhotoMaxSide = 4096;
    static constexpr long long PhotoMaxPixels = 4096LL * 4096;

    // Memory that the decodes in flight may hold together, counted from the declared sizes; a decode
    // waits until its share fits (one alone always may run).
    static constexpr long long DecodeBudgetBytes = 256LL * 1024 * 1024;
    // What a decode is counted to hold per declared pixel: the decoder's buffers and the image.
    static constexpr long long BytesPerPixel = 12;

    // True when the bytes are a picture within the role's limits whose encoded data is whole: a PNG
    // whose chunks run to IEND and whose compressed rows are all there, a JPEG whose scans run to its
    // end-of-image marker, a GIF whose blocks run to its trailer, an icon or bitmap whose entries and
    // rows lie inside the file.
    static bool IsAcceptable(const unsigned char* data, size_t length, Role role);

    // Decodes an acceptable picture within the shared budget; false (and an empty image) otherwise.
    static bool Decode(const unsigned char* data, size_t length, Role role, wxImage& image);

    // For tests and the benchmark: the most bytes the decodes in flight were counted to hold at once
    // since the last reset.
    static long long PeakBudgetInUse();
    static void ResetPeakBudget();
};

#endif
