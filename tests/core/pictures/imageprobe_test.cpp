#include <gtest/gtest.h>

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

TEST(ImageProbe, EveryTruncationOfAValidHeaderIsHandled)
{
    // Cutting a picture anywhere never reads past the end (the sanitizer build checks the reads).
    for (const Bytes& full : {Png(16, 16), Gif({{10, 10}, {5, 5}}), Jpeg(64, 48), Bmp(8, 8), Ico({Dib(16, 32)})}) {
        for (size_t n = 0; n < full.size(); ++n) {
            Bytes cut = Cut(full, n);
            ImageProbe probe;
            probe.Probe(cut.data(), cut.size());
        }
    }
}

}  // namespace
