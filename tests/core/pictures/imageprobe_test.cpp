#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/pictures/imageprobe.h"

namespace {

using Bytes = std::vector<unsigned char>;

void Append(Bytes& b, std::initializer_list<int> values)
{
    for (int v : values)
        b.push_back(static_cast<unsigned char>(v));
}
void Be32(Bytes& b, unsigned long v) { Append(b, {int(v >> 24 & 255), int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)}); }
void Le16(Bytes& b, unsigned v) { Append(b, {int(v & 255), int(v >> 8 & 255)}); }
void Le32(Bytes& b, unsigned long v) { Le16(b, v & 0xFFFF); Le16(b, v >> 16 & 0xFFFF); }

Bytes Png(unsigned long w, unsigned long h)
{
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Be32(b, 13);
    Append(b, {'I', 'H', 'D', 'R'});
    Be32(b, w);
    Be32(b, h);
    Append(b, {8, 6, 0, 0, 0});
    return b;
}

// A GIF with one image descriptor per frame size (each with a single empty data sub-block).
Bytes Gif(std::vector<std::pair<unsigned, unsigned>> frameSizes, unsigned screenW = 10, unsigned screenH = 10)
{
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    Le16(b, screenW);
    Le16(b, screenH);
    Append(b, {0x80, 0, 0});          // global colour table of 2 entries
    Append(b, {0, 0, 0, 255, 255, 255});
    Append(b, {0x21, 0xF9, 4, 0, 0, 0, 0, 0});  // graphic control extension
    for (auto size : frameSizes) {
        Append(b, {0x2C, 0, 0, 0, 0});
        Le16(b, size.first);
        Le16(b, size.second);
        Append(b, {0, 2, 1, 0x44, 0});
    }
    Append(b, {0x3B});
    return b;
}

Bytes Jpeg(unsigned w, unsigned h, bool scanFirst = false)
{
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F'};
    if (scanFirst)
        Append(b, {0xFF, 0xDA, 0, 2});
    Append(b, {0xFF, 0xC2, 0, 11, 8, int(h >> 8), int(h & 255), int(w >> 8), int(w & 255), 1, 1, 0x11, 0});
    return b;
}

Bytes Dib(long w, long h)
{
    Bytes b;
    Le32(b, 40);
    Le32(b, static_cast<unsigned long>(w));
    Le32(b, static_cast<unsigned long>(h));
    Append(b, {1, 0, 32, 0});
    b.resize(40, 0);
    return b;
}

Bytes Bmp(long w, long h)
{
    Bytes b = {'B', 'M'};
    b.resize(14, 0);
    Bytes dib = Dib(w, h);
    b.insert(b.end(), dib.begin(), dib.end());
    return b;
}

// An icon file holding the given entry images, entry offsets as given or computed.
Bytes Ico(std::vector<Bytes> entries, long offsetShift = 0)
{
    Bytes b = {0, 0, 1, 0};
    Le16(b, static_cast<unsigned>(entries.size()));
    size_t offset = 6 + 16 * entries.size();
    for (const Bytes& e : entries) {
        Append(b, {16, 16, 0, 0, 1, 0, 32, 0});
        Le32(b, e.size());
        Le32(b, offset + offsetShift);
        offset += e.size();
    }
    for (const Bytes& e : entries)
        b.insert(b.end(), e.begin(), e.end());
    return b;
}

Bytes Cut(Bytes b, size_t n)
{
    b.resize(n);
    return b;
}

struct ProbeCase {
    std::string name;
    Bytes data;
    bool accepted;
    ImageProbe::Format format;
    int width, height;
};

std::vector<ProbeCase> Cases()
{
    const int side = ImageProbe::MaxSide;
    return {
        {"PngSmall", Png(100, 50), true, ImageProbe::Png, 100, 50},
        {"PngLongestSide", Png(side, 16), true, ImageProbe::Png, side, 16},
        {"PngTooWide", Png(side + 1, 16), false, ImageProbe::Unknown, 0, 0},
        {"PngTooManyPixels", Png(8000, 8000), false, ImageProbe::Unknown, 0, 0},
        {"PngZeroHeight", Png(16, 0), false, ImageProbe::Unknown, 0, 0},
        {"PngHugeDeclared", Png(0xFFFFFFFFul, 0xFFFFFFFFul), false, ImageProbe::Unknown, 0, 0},
        {"PngTruncated", Cut(Png(16, 16), 20), false, ImageProbe::Unknown, 0, 0},
        {"GifOneFrame", Gif({{10, 10}}), true, ImageProbe::Gif, 10, 10},
        {"GifFramesAddUp", Gif({{4000, 4000}, {4000, 4000}, {4000, 4000}}), false, ImageProbe::Unknown, 0, 0},
        {"GifHugeScreen", Gif({{10, 10}}, 60000, 60000), false, ImageProbe::Unknown, 0, 0},
        {"GifNoFrame", Gif({}), false, ImageProbe::Unknown, 0, 0},
        {"JpegProgressive", Jpeg(640, 480), true, ImageProbe::Jpeg, 640, 480},
        {"JpegTooLarge", Jpeg(65000, 65000), false, ImageProbe::Unknown, 0, 0},
        {"JpegScanBeforeFrame", Jpeg(64, 64, true), false, ImageProbe::Unknown, 0, 0},
        {"BmpTopDown", Bmp(30, -20), true, ImageProbe::Bmp, 30, 20},
        {"BmpNegativeWidth", Bmp(-30, 20), false, ImageProbe::Unknown, 0, 0},
        {"IcoDibEntryHalvesHeight", Ico({Dib(16, 32)}), true, ImageProbe::Ico, 16, 16},
        {"IcoPngEntryIsChecked", Ico({Dib(16, 32), Png(30000, 30000)}), false, ImageProbe::Unknown, 0, 0},
        {"IcoEntryOutsideFile", Ico({Dib(16, 32)}, 1000), false, ImageProbe::Unknown, 0, 0},
        {"XpmIsNotDecoded", Bytes{'/', '*', ' ', 'X', 'P', 'M', ' ', '*', '/'}, false, ImageProbe::Unknown, 0, 0},
        {"Empty", Bytes{}, false, ImageProbe::Unknown, 0, 0},
    };
}

class ImageProbeCases : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ImageProbeCases, RefusesWhatTheDecoderCouldNotAfford)
{
    const ProbeCase& c = GetParam();
    ImageProbe probe;
    EXPECT_EQ(probe.Probe(c.data.data(), c.data.size()), c.accepted);
    EXPECT_EQ(probe.format, c.format);
    EXPECT_EQ(probe.width, c.width);
    EXPECT_EQ(probe.height, c.height);
}

void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Headers, ImageProbeCases, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// Lengths from first to last, both included.
std::vector<size_t> Lengths(size_t first, size_t last)
{
    std::vector<size_t> lengths;
    for (size_t n = first; n <= last; ++n)
        lengths.push_back(n);
    return lengths;
}

TEST(ImageProbe, EveryTruncationOfAValidHeaderIsHandled)
{
    // A picture cut anywhere is refused, with nothing reported, until the bytes that declare its size
    // are in; from there on it reads as the whole picture. A GIF is read frame by frame: cut between
    // two frames it is the frames before the cut, cut inside one it is refused. An icon's entries must
    // lie whole in the file. (The sanitizer build checks that no cut is read past its end.)
    const struct {
        const char* name;
        Bytes full;
        std::vector<size_t> accepted;  // the lengths of the cuts that are read
    } pictures[] = {
        // Signature (8), IHDR's length and type (8), width and height (8).
        {"png", Png(16, 16), Lengths(24, 29)},
        // Screen (13) and colour table (6), a control extension (8); each frame is 14 bytes, the
        // trailer 1: the first frame ends at 41, the second at 55.
        {"gif", Gif({{10, 10}, {5, 5}}), {41, 55, 56}},
        // Start of image and a 4-byte APP0 (8), then the frame header's marker, length, precision,
        // height and width (9).
        {"jpeg", Jpeg(64, 48), Lengths(17, 21)},
        // File header (14), then the DIB header's size, width and height (12).
        {"bmp", Bmp(8, 8), Lengths(26, 54)},
        {"ico", Ico({Dib(16, 32)}), {62}},
    };
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.name);
        ImageProbe whole;
        ASSERT_TRUE(whole.Probe(picture.full.data(), picture.full.size()));
        ASSERT_EQ(picture.accepted.back(), picture.full.size());
        for (size_t n = 0; n < picture.full.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "cut to " << n << " bytes");
            const Bytes cut = Cut(picture.full, n);
            ImageProbe probe;
            const bool read = std::find(picture.accepted.begin(), picture.accepted.end(), n) != picture.accepted.end();
            EXPECT_EQ(probe.Probe(cut.data(), cut.size()), read);
            EXPECT_EQ(probe.format, read ? whole.format : ImageProbe::Unknown);
            EXPECT_EQ(probe.width, read ? whole.width : 0);
            EXPECT_EQ(probe.height, read ? whole.height : 0);
            EXPECT_LE(probe.pixels, whole.pixels);
        }
    }
}

}  // namespace
