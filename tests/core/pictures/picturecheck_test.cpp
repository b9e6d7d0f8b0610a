// Pictures that cost a decoder as much as possible within every size limit are refused within the
// decode bound, and pictures cut short are refused whatever end mark follows them; ordinary pictures
// at the limits decode, and their decoders spend no more than the check estimated.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/pictures/decodebudget.h"
#include "core/pictures/jpegdecoder.h"
#include "core/pictures/picturecheck.h"
#include "core/pictures/pngdecoder.h"
#include "tests/support/hostile_pictures.h"

namespace {

const unsigned char* BytesOf(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

PictureCheck::Verdict Inspect(const std::string& picture, long long* work = nullptr)
{
    ImageProbe probe;
    long long estimate = 0;
    const PictureCheck::Verdict verdict =
        PictureCheck::Inspect(BytesOf(picture), picture.size(), 4096, 4096LL * 4096, probe, estimate);
    if (work != nullptr)
        *work = estimate;
    return verdict;
}

// Decodes with the check's format, within the budget.
bool Decode(const std::string& picture, DecodeBudget& budget, RawPicture& raw)
{
    if (picture.compare(0, 4, "\x89PNG") == 0)
        return PngDecoder::Decode(BytesOf(picture), picture.size(), budget, raw);
    return JpegDecoder::Decode(BytesOf(picture), picture.size(), budget, raw);
}

TEST(PictureCheck, HostilePicturesAreRefusedBeforeTheyAreDecoded)
{
    using V = PictureCheck::Verdict;
    const struct {
        const char* name;
        std::string bytes;
        V verdict;
    } cases[] = {
        // 883 scans, each walking all 262,144 blocks, in about 60 KB.
        {"progressive 4096 x 4096, 883 scans", hostile::ManyScanJpeg(4096, 4096, 13), V::TooCostly},
        {"progressive 1024 x 1024, 883 scans", hostile::ManyScanJpeg(1024, 1024, 13), V::TooCostly},
        {"progressive 4096 x 4096, 127 scans", hostile::ManyScanJpeg(4096, 4096, 1), V::TooCostly},
        // A progression no encoder writes: the same scan again and again.
        {"one scan again and again", hostile::RepeatedScanJpeg(1024, 1024, 2000), V::CutShort},
        // A 1 x 1 PNG whose data inflates to a gigabyte: refused after its one row, not inflated on.
        {"1 x 1 PNG inflating to 1 GB", hostile::InflatingPng(1, 1, 1ULL << 30), V::CutShort},
        {"progressive JPEG cut at 70 % with its end marker", hostile::CutWithEnd(hostile::OrdinaryJpeg(256, 256, true), 0.7),
         V::CutShort},
        {"RLE8 BMP stopping early, no file size", hostile::ShortRle8Bmp(64, 64), V::CutShort},
        {"RLE8 BMP ending before its last row", hostile::ShortRle8Bmp(64, 64, true), V::CutShort},
        {"4096 x 4096 PNG of 16-bit colour and alpha", hostile::ZeroPng(4096, 4096, 16, true), V::Sound},
        {"progressive JPEG 4096 x 4096", hostile::OrdinaryJpeg(4096, 4096, true), V::Sound},
        {"baseline JPEG 4096 x 4096", hostile::OrdinaryJpeg(4096, 4096), V::Sound},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Inspect(c.bytes), c.verdict) << c.name << " (" << c.bytes.size() << " bytes)";
}

// A scan costs the blocks it walks, however few bytes it takes: 883 scans of one block are cheap,
// the same scans over 4096 x 4096 are not.
TEST(PictureCheck, ScansCostTheBlocksTheyWalk)
{
    long long small = 0, large = 0;
    EXPECT_EQ(Inspect(hostile::ManyScanJpeg(8, 8, 13), &small), PictureCheck::Sound);
    EXPECT_LT(small, DecodeBudget::MaxWork / 10);
    const std::string big = hostile::ManyScanJpeg(4096, 4096, 13);
    EXPECT_LT(big.size(), 100000u);
    EXPECT_EQ(Inspect(big, &large), PictureCheck::TooCostly);
    // Accepted with a budget that holds it, it decodes, spending what was estimated at most.
    ImageProbe probe;
    ASSERT_EQ(PictureCheck::Inspect(BytesOf(big), big.size(), 4096, 4096LL * 4096, probe, large, 1LL << 40),
              PictureCheck::Sound);
    DecodeBudget budget(DecodeBudget::MaxWork);
    RawPicture raw;
    EXPECT_FALSE(JpegDecoder::Decode(BytesOf(big), big.size(), budget, raw));
    EXPECT_EQ(budget.Result(), DecodeBudget::OverBound);  // given up at the bound, not decoded to its end
}

// Whatever marker is put after it, a picture whose data ends before its last scan or row is refused:
// by the check where the structure shows it, by the decoder where only the data does (the library
// would fill the rest in grey).
TEST(PictureCheck, APictureCutShortIsRefusedWhateverEndFollowsIt)
{
    for (bool progressive : {false, true}) {
        const std::string whole = hostile::OrdinaryJpeg(256, 192, progressive);
        DecodeBudget budget;
        RawPicture raw;
        ASSERT_EQ(Inspect(whole), PictureCheck::Sound) << progressive;
        ASSERT_TRUE(Decode(whole, budget, raw)) << progressive;
        EXPECT_EQ(raw.width, 256);
        for (double part : {0.3, 0.5, 0.7, 0.9, 0.99}) {
            const std::string cut = hostile::CutWithEnd(whole, part);
            DecodeBudget again;
            RawPicture none;
            EXPECT_FALSE(Inspect(cut) == PictureCheck::Sound && Decode(cut, again, none))
                << (progressive ? "progressive" : "baseline") << " cut at " << part;
        }
    }
}

// The decoders count what they do against the budget, and an ordinary picture costs them no more than
// the check estimated: a picture the check accepts always decodes within the budget.
TEST(DecodeBudget, DecodersSpendNoMoreThanTheCheckEstimated)
{
    const std::string pictures[] = {hostile::OrdinaryJpeg(640, 480), hostile::OrdinaryJpeg(640, 480, true),
                                    hostile::ZeroPng(300, 200, 8, false), hostile::ZeroPng(300, 200, 16, true)};
    for (const std::string& picture : pictures) {
        long long work = 0;
        ASSERT_EQ(Inspect(picture, &work), PictureCheck::Sound);
        DecodeBudget budget;
        RawPicture raw;
        ASSERT_TRUE(Decode(picture, budget, raw));
        EXPECT_GT(budget.Spent(), 0);
        EXPECT_LE(budget.Spent(), work);
        // With less than it needs, the decoder gives up, and says why.
        DecodeBudget tight(budget.Spent() / 2);
        EXPECT_FALSE(Decode(picture, tight, raw));
        EXPECT_EQ(tight.Result(), DecodeBudget::OverBound);
        EXPECT_EQ(raw.width, 0);
    }
}

// A stop request (a sign-out, the exit) ends a running decode: the decoders look at it whenever they
// spend.
TEST(DecodeBudget, AStopEndsARunningDecode)
{
    const std::string pictures[] = {hostile::ZeroPng(4096, 4096, 16, true), hostile::OrdinaryJpeg(4096, 4096, true)};
    for (const std::string& picture : pictures) {
        std::atomic<bool> stop{false};
        std::atomic<bool> started{false};
        DecodeBudget::Outcome outcome = DecodeBudget::Within;
        bool decoded = true;
        std::thread decoder([&] {
            DecodeBudget::StopScope scope(&stop);
            DecodeBudget budget;
            RawPicture raw;
            started = true;
            decoded = Decode(picture, budget, raw);
            outcome = budget.Result();
        });
        while (!started)
            std::this_thread::yield();
        stop = true;
        decoder.join();
        EXPECT_FALSE(decoded);
        EXPECT_EQ(outcome, DecodeBudget::Stopped);
    }
}

}  // namespace
