#ifndef BRIMLOCK_CORE_PICTURES_PICTURECHECK_H
#define BRIMLOCK_CORE_PICTURES_PICTURECHECK_H

#include <cstddef>

#include "core/pictures/decodebudget.h"
#include "core/pictures/imageprobe.h"

// What an encoded picture must be before anything decodes it, read from its bytes without decoding:
// - a picture (PNG, JPEG, GIF, BMP, ICO or CUR) whose declared size lies within the caller's limits;
// - whole: every byte its format needs is there, so that a transfer cut short is not kept as a
//   picture with a grey or empty part, whatever end mark was put after it. A PNG's chunks run to IEND
//   and its compressed rows inflate to exactly the rows it declares; a JPEG's segments run to its
//   end-of-image marker, each scan's data ends in a marker, and its scans give every component (a
//   progressive one: every coefficient down to its last bit); a GIF's blocks run to its trailer; a
//   BMP's rows, or its run-length data up to its end mark past the last row, lie inside the file; an
//   icon's entries, their rows and masks lie inside the file;
// - affordable: the work its decoding costs, estimated from its headers (every scan of a JPEG walks
//   the blocks of its components, a PNG's rows are inflated), within the decode budget.
class PictureCheck {
public:
    PictureCheck() = delete;

    enum Verdict {
        Sound,
        NotAPicture,  // no format the program decodes, or headers that cannot be read
        TooLarge,     // beyond the size limits
        TooCostly,    // its decoding would cost more than the budget
        CutShort,     // data missing (or damaged) before its end
    };

    // The most scans a JPEG may have: real ones have a few dozen at most.
    static constexpr int MaxJpegScans = 1000;

    // Checks the bytes within the limits (a side, and pixels summed over every frame or entry);
    // probe gets the format and size, work the estimated cost (0 unless Sound). A stop request
    // (the budget's) ends the check, as CutShort. The check inflates a PNG's rows once, to count them.
    static Verdict Inspect(const unsigned char* data, size_t length, int maxSide, long long maxPixels,
                           ImageProbe& probe, long long& work, long long maxWork = DecodeBudget::MaxWork);
};

#endif
