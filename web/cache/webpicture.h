#ifndef BRIMLOCK_WEB_WEBPICTURE_H
#define BRIMLOCK_WEB_WEBPICTURE_H

#include <cstddef>
#include <string>

#include <wx/image.h>

#include "core/desktop/picturedecoder.h"

// What a picture of the cache must be before it is stored or decoded, the decoding itself, and the
// form pictures are stored in.
//
// A file of a few hundred bytes may declare a picture of thousands of millions of pixels, or cost a
// decoder minutes within every size limit; sixteen downloads decode at once. So a picture is first
// measured from its headers against the limits of its role (no real icon or photo comes near them),
// checked to be whole (so that a transfer cut short is not kept as a picture with a grey or empty
// part) and affordable (PictureCheck), and only then decoded, by decoders that count their work and
// stop, under a budget of memory that all threads share.
//
// What is stored is not what the site sent: the picture decoded, shrunk into the largest box it is
// ever shown in and written as a plain PNG. A stored picture therefore costs microseconds to show,
// whatever the file it came from cost to decode once.
class WebPicture {
public:
    WebPicture() = delete;

    enum Role { Icon, Photo };

    // Longest side and pixels (summed over the entries of an icon file) of each role.
    static constexpr int IconMaxSide = 1024;
    static constexpr long long IconMaxPixels = 4LL * 1024 * 1024;
    static constexpr int PhotoMaxSide = 4096;
    static constexpr long long PhotoMaxPixels = 4096LL * 4096;

    // The largest box each role is shown in (the launcher's touch icons, the contact form's photo):
    // pictures are stored fitted into it.
    static constexpr int IconStoredSide = 64;
    static constexpr int PhotoStoredWidth = 240;
    static constexpr int PhotoStoredHeight = 180;

    // Memory that the decodes in flight may hold together, counted from the declared sizes; a decode
    // waits until its share fits (one alone always may run), or until a stop is asked for.
    static constexpr long long DecodeBudgetBytes = 256LL * 1024 * 1024;
    // What a decode is counted to hold per declared pixel: the decoder's buffers and the image.
    static constexpr long long BytesPerPixel = 12;

    // True when the bytes are a picture within the role's limits that is whole and affordable (checked
    // without decoding).
    static bool IsAcceptable(const unsigned char* data, size_t length, Role role);

    // Decodes a picture within the role's limits, the decode budget and the shared memory budget;
    // anything but Decoded leaves the image empty. The thread's stop flag ends it.
    static PictureDecoder::Result Decode(const unsigned char* data, size_t length, Role role, wxImage& image);

    // The stored form of a picture: decoded as above, shrunk (keeping its proportions) into the
    // role's stored box when larger, and written as a PNG of 8-bit colour. Empty unless Decoded.
    static PictureDecoder::Result Prepare(const unsigned char* data, size_t length, Role role, std::string& stored);
    // The same for a decoded image; empty when a stop came while it was shrunk.
    static std::string StoredForm(wxImage image, Role role);
    // True for bytes in the stored form: a whole PNG of 8-bit colour, not interlaced, within the role's
    // stored box.
    static bool IsStoredForm(const unsigned char* data, size_t length, Role role);

    // For tests and the benchmark: the most bytes the decodes in flight were counted to hold at once
    // since the last reset.
    static long long PeakBudgetInUse();
    static void ResetPeakBudget();
};

#endif
