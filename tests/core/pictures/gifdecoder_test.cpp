#include <gtest/gtest.h>

#include <vector>

#include "core/pictures/gifdecoder.h"

namespace {

// 12 x 10, interlaced, transparent background (colour 3 through a graphic control extension), a red
// rectangle (0,0)-(5,4), a blue one (6,5)-(11,9) and one green pixel at (3,7).
const std::vector<unsigned char> Interlaced = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x0c, 0x00, 0x0a, 0x00, 0xf1, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00,
    0xff, 0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x03, 0x00, 0x2c,
    0x00, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x0a, 0x00, 0x40, 0x02, 0x17, 0x84, 0x3f, 0xa9, 0x9b, 0xe2, 0x7f,
    0x10, 0x8b, 0x86, 0xd9, 0xf1, 0x20, 0xb5, 0x14, 0x5c, 0x96, 0x39, 0x4a, 0xd0, 0x84, 0x56, 0x28, 0x14,
    0x00, 0x3b};

struct Pixel {
    int x, y;
    unsigned char r, g, b, a;
};

TEST(GifDecoder, DecodesInterlacedRowsPaletteAndTransparency)
{
    GifDecoder gif;
    ASSERT_TRUE(gif.Decode(Interlaced.data(), Interlaced.size()));
    ASSERT_EQ(gif.width, 12);
    ASSERT_EQ(gif.height, 10);
    const Pixel expected[] = {{0, 0, 255, 0, 0, 255},  {5, 4, 255, 0, 0, 255},  {6, 5, 0, 0, 255, 255},
                              {11, 9, 0, 0, 255, 255}, {3, 7, 0, 255, 0, 255},  {11, 0, 0, 0, 0, 0},
                              {0, 9, 0, 0, 0, 0},      {6, 4, 0, 0, 0, 0},      {5, 5, 0, 0, 0, 0}};
    for (const Pixel& p : expected) {
        const size_t i = static_cast<size_t>(p.y) * 12 + p.x;
        EXPECT_EQ(gif.alpha[i], p.a) << p.x << "," << p.y;
        if (p.a != 0) {
            EXPECT_EQ(gif.rgb[3 * i], p.r) << p.x << "," << p.y;
            EXPECT_EQ(gif.rgb[3 * i + 1], p.g) << p.x << "," << p.y;
            EXPECT_EQ(gif.rgb[3 * i + 2], p.b) << p.x << "," << p.y;
        }
    }
}

TEST(GifDecoder, RefusesDamagedData)
{
    std::vector<unsigned char> badCodeSize = Interlaced;
    badCodeSize[43] = 12;  // LZW minimum code size
    std::vector<unsigned char> impossibleCode = Interlaced;
    impossibleCode[45] = 0xFF;  // first codes beyond anything defined
    impossibleCode[46] = 0xFF;
    std::vector<unsigned char> noPicture(Interlaced.begin(), Interlaced.begin() + 33);
    noPicture.push_back(0x3B);
    for (const auto& bad : {badCodeSize, impossibleCode, noPicture}) {
        GifDecoder gif;
        EXPECT_FALSE(gif.Decode(bad.data(), bad.size()));
        EXPECT_TRUE(gif.rgb.empty());
    }
    // Cut anywhere: never a read past the end (the sanitizer build checks), never a crash.
    for (size_t n = 0; n < Interlaced.size(); ++n) {
        GifDecoder gif;
        gif.Decode(Interlaced.data(), n);
    }
}

}  // namespace
