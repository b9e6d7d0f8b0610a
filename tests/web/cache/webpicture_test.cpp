// Pictures from the web that cannot exhaust memory, and files cut short that are never kept.
#include "tests/web/cache/web_fixture.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/hostile_pictures.h"
#include "web/cache/downloadsession.h"
#include "web/cache/webbatch.h"
#include "web/cache/webpicture.h"

namespace {

using Bytes = std::string;

void Be32(Bytes& b, unsigned long v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b += static_cast<char>((v >> shift) & 0xFF);
}
void Le16(Bytes& b, unsigned v)
{
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}

unsigned long Crc32(const Bytes& data)
{
    unsigned long crc = 0xFFFFFFFFul;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320ul & (0ul - (crc & 1)));
    }
    return crc ^ 0xFFFFFFFFul;
}

void Chunk(Bytes& png, const char* type, const Bytes& data)
{
    Be32(png, data.size());
    const Bytes typed = std::string(type, 4) + data;
    png += typed;
    Be32(png, Crc32(typed));
}

// Headers declaring width x height, and a little pixel data: a few hundred bytes, each format whole
// in its structure (end marks in place) so that only the declared size can refuse it.
Bytes HugePng(unsigned long width, unsigned long height)
{
    Bytes png("\x89PNG\r\n\x1a\n", 8), header;
    Be32(header, width);
    Be32(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);
    Chunk(png, "IHDR", header);
    // A zlib stream of stored blocks: 200 zero bytes, then no end (the rest of the rows is missing).
    Bytes data("\x78\x01", 2);
    data += std::string("\x00\xC8\x00\x37\xFF", 5) + std::string(200, '\0');
    Chunk(png, "IDAT", data);
    Chunk(png, "IEND", Bytes());
    return png;
}

Bytes HugeGif(unsigned width, unsigned height)
{
    Bytes gif("GIF89a");
    Le16(gif, width);
    Le16(gif, height);
    gif += std::string("\x80\x00\x00", 3) + std::string("\x00\x00\x00\xFF\xFF\xFF", 6);
    gif += '\x2C';
    Le16(gif, 0);
    Le16(gif, 0);
    Le16(gif, width);
    Le16(gif, height);
    gif += '\x00';
    gif += '\x02';  // LZW minimum code size
    for (int block = 0; block < 2; ++block)
        gif += '\xC8' + std::string(200, '\0');
    gif += '\x00';
    gif += '\x3B';
    return gif;
}

Bytes HugeJpeg(unsigned width, unsigned height)
{
    Bytes jpeg("\xFF\xD8", 2);
    jpeg += std::string("\xFF\xC0\x00\x0B\x08", 5);
    jpeg += static_cast<char>(height >> 8);
    jpeg += static_cast<char>(height & 0xFF);
    jpeg += static_cast<char>(width >> 8);
    jpeg += static_cast<char>(width & 0xFF);
    jpeg += std::string("\x01\x01\x11\x00", 4);
    jpeg += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    jpeg += std::string(300, '\0');
    jpeg += std::string("\xFF\xD9", 2);
    return jpeg;
}

// A whole GIF of one colour (the toolkit writes GIF only from a palette picture): a clear code before
// every two pixels keeps the codes three bits wide.
Bytes WholeGif(unsigned width, unsigned height)
{
    Bytes gif("GIF89a");
    Le16(gif, width);
    Le16(gif, height);
    gif += std::string("\x81\x00\x00", 3) + std::string("\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 12);
    gif += '\x2C';
    Le16(gif, 0);
    Le16(gif, 0);
    Le16(gif, width);
    Le16(gif, height);
    gif += '\x00';
    gif += '\x02';
    Bytes data;
    unsigned long buffer = 0;
    int bits = 0;
    const auto put = [&](unsigned code) {
        buffer |= static_cast<unsigned long>(code) << bits;
        for (bits += 3; bits >= 8; bits -= 8, buffer >>= 8)
            data += static_cast<char>(buffer & 0xFF);
    };
    for (unsigned long pixel = 0; pixel < static_cast<unsigned long>(width) * height; pixel += 2) {
        put(4);
        put(1);
        if (pixel + 1 < static_cast<unsigned long>(width) * height)
            put(1);
    }
    put(5);
    if (bits > 0)
        data += static_cast<char>(buffer & 0xFF);
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        gif += static_cast<char>(n);
        gif += data.substr(at, n);
    }
    gif += '\x00';
    gif += '\x3B';
    return gif;
}

// The process's peak resident memory, in bytes, since the last reset (0 when the system gives none).
void ResetPeakMemory()
{
    malloc_trim(0);  // what earlier tests freed goes back to the system first
    std::ofstream("/proc/self/clear_refs") << "5";
}
long long PeakMemory()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 7, "VmHWM:\t") == 0 || line.compare(0, 6, "VmHWM:") == 0)
            return std::stoll(line.substr(6)) * 1024;
    return 0;
}

class WebPictureTest : public WebFixture {};

// Files of a few hundred bytes declaring sixteen thousand pixels a side (the largest a picture may
// declare at all) and a narrower 16384 x 2048 that the decoders used to allocate in full.
struct Huge {
    const char* name;
    Bytes bytes;
    const char* extension;
};
std::vector<Huge> HugeFiles()
{
    return {
        {"png16384", HugePng(16384, 16384), "png"}, {"gif16384", HugeGif(16384, 16384), "gif"},
        {"jpg16384", HugeJpeg(16384, 16384), "jpg"}, {"png16384x2048", HugePng(16384, 2048), "png"},
        {"gif16384x2048", HugeGif(16384, 2048), "gif"}, {"jpg16384x2048", HugeJpeg(16384, 2048), "jpg"},
    };
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST_F(WebPictureTest, HugeDeclaredPicturesAreRefusedWithoutBeingDecoded)
{
    const std::vector<Huge> files = HugeFiles();
    for (const Huge& file : files)
        ASSERT_LT(file.bytes.size(), 1000u) << file.name;
    // Sixteen downloads at once, icons and photos, each answered with one of the files.
    std::vector<WebBatch::Task> tasks;
    for (int i = 0; i < 16; ++i) {
        const Huge& file = files[i % files.size()];
        const std::string site = "site" + std::to_string(i) + ".test";
        server.Answer(site, "/", {200, "<link rel=\"shortcut icon\" href=\"/i\"><link rel=\"apple-touch-icon\" "
                                       "href=\"/i\">"});
        server.Answer(site, "/i", {200, file.bytes});
        server.Answer(site, std::string("/p.") + file.extension, {200, file.bytes});
        tasks.push_back(i % 2 == 0 ? WebBatch::Icons(wxString::FromUTF8(site), "")
                                   : WebBatch::Photo(wxString::FromUTF8("http://" + site + "/p." + file.extension),
                                                     wxString::Format("%06d", i)));
    }
    ResetPeakMemory();
    const long long before = PeakMemory();
    std::atomic<int> stored{0};
    {
        WebBatch batch(16);
        batch.Start(tasks, [&stored](size_t, bool ok) { stored += ok; });
        batch.Wait();
    }
    const long long peak = PeakMemory();
    EXPECT_EQ(stored, 0);
    EXPECT_GE(server.TotalRequests(), 16);
    // Any one of these decoded would take 96 MB or more. The process itself stays under 100 MB, except
    // under the address sanitizer, whose shadow memory alone starts it above that.
    EXPECT_LT(peak - before, 64LL << 20) << "resident before the downloads: " << (before >> 20) << " MB";
    if (!kSanitized) {
        EXPECT_LT(peak, 100LL << 20) << "resident before the downloads: " << (before >> 20) << " MB";
    }
    for (int i = 0; i < 16; ++i) {
        const std::string site = "site" + std::to_string(i) + ".test";
        EXPECT_FALSE(Exists(IconFolder() + "/" + site + ".ico")) << site;
        EXPECT_FALSE(Exists(PhotoFolder() + "/" + wxString::Format("%06d", i).ToStdString() + "." +
                            files[i % files.size()].extension))
            << site;
    }

    // The same files put in the cache by hand (an older version kept them) are never decoded: the
    // loaders show nothing, and a download replaces them.
    MakeFolder(IconFolder());
    MakeFolder(PhotoFolder());
    for (size_t i = 0; i < files.size(); ++i) {
        const Huge& file = files[i];
        Write(IconFolder() + "/" + file.name + ".test.ico", file.bytes);
        Write(PhotoFolder() + "/00009" + std::to_string(i) + "." + file.extension, file.bytes);
    }
    ResetPeakMemory();
    const long long beforeLoading = PeakMemory();
    for (size_t i = 0; i < files.size(); ++i) {
        wxBitmap photo;
        EXPECT_TRUE(Transparent(Shown(Web::LoadSmallIcon(wxString::FromUTF8(files[i].name) + ".test")), 24, 24));
        EXPECT_FALSE(ShownPhoto(wxString::Format("00009%d", static_cast<int>(i)), photo));
        wxImage thumbnail;
        EXPECT_FALSE(Web::LoadPhotoThumbnail(wxString::Format("00009%d", static_cast<int>(i)), thumbnail));
    }
    EXPECT_LT(PeakMemory() - beforeLoading, 64LL << 20);
    if (!kSanitized) {
        EXPECT_LT(PeakMemory(), 100LL << 20);
    }
    server.Answer("png16384.test", "/", {200, "<link rel=\"shortcut icon\" href=\"/f.ico\">"});
    const Bytes icon = Picture(16, 16, wxBITMAP_TYPE_ICO);  // encoded once: its padding bytes vary
    server.Answer("png16384.test", "/f.ico", {200, icon});
    EXPECT_TRUE(Web::DownloadIcons("png16384.test", ""));
    EXPECT_EQ(Read(IconFolder() + "/png16384.test.ico"), StoredForm(icon));
}

TEST_F(WebPictureTest, PhotosWithinTheLimitsDecodeWithinTheSharedBudget)
{
    // A large real photo and an icon at each role's limits are kept; one pixel more is not.
    const Bytes photo = Picture(WebPicture::PhotoMaxSide, 1024, wxBITMAP_TYPE_PNG);
    const Bytes tooWide = Picture(WebPicture::PhotoMaxSide + 1, 16, wxBITMAP_TYPE_PNG);
    const Bytes icon = Picture(WebPicture::IconMaxSide, 16, wxBITMAP_TYPE_PNG);
    const Bytes wideIcon = Picture(WebPicture::IconMaxSide + 1, 16, wxBITMAP_TYPE_PNG);
    const auto acceptable = [](const Bytes& b, WebPicture::Role role) {
        return WebPicture::IsAcceptable(reinterpret_cast<const unsigned char*>(b.data()), b.size(), role);
    };
    EXPECT_TRUE(acceptable(photo, WebPicture::Photo));
    EXPECT_FALSE(acceptable(tooWide, WebPicture::Photo));
    EXPECT_TRUE(acceptable(icon, WebPicture::Icon));
    EXPECT_FALSE(acceptable(wideIcon, WebPicture::Icon));
    EXPECT_TRUE(acceptable(wideIcon, WebPicture::Photo));

    // Sixteen threads decoding 4096 x 1024 photos at once: the budget holds at most five of them.
    WebPicture::ResetPeakBudget();
    std::atomic<int> decoded{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i)
        threads.emplace_back([&] {
            wxImage image;
            decoded += WebPicture::Decode(reinterpret_cast<const unsigned char*>(photo.data()), photo.size(),
                                          WebPicture::Photo, image) == PictureDecoder::Decoded &&
                       image.GetWidth() == WebPicture::PhotoMaxSide;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(decoded, 16);
    EXPECT_GT(WebPicture::PeakBudgetInUse(), 0);
    EXPECT_LE(WebPicture::PeakBudgetInUse(), WebPicture::DecodeBudgetBytes);
}

// A file of each format cut where a transfer may end; none is stored, while the whole file is.
TEST_F(WebPictureTest, PicturesCutShortAreNotStored)
{
    const Bytes png = Picture(64, 48, wxBITMAP_TYPE_PNG);
    const Bytes jpeg = Picture(64, 48, wxBITMAP_TYPE_JPEG);
    const Bytes gif = WholeGif(64, 48);
    const Bytes bmp = Picture(64, 48, wxBITMAP_TYPE_BMP);
    const Bytes ico = Picture(32, 32, wxBITMAP_TYPE_ICO);
    const auto cut = [](const Bytes& b, double part) { return b.substr(0, static_cast<size_t>(b.size() * part)); };
    // A GIF whose picture has headers and no pixel data: the descriptor, code size, terminator, trailer.
    const Bytes gifHeaders = HugeGif(64, 48).substr(0, 13 + 6 + 10 + 1) + std::string("\x00\x3B", 2);
    // The end marks in place but the compressed rows stopping early.
    Bytes pngRowsMissing = HugePng(64, 48);
    const struct {
        const char* name;
        Bytes bytes;
        const char* extension;
        bool stored;
    } cases[] = {
        {"png whole", png, "png", true},
        {"jpeg whole", jpeg, "jpg", true},
        {"gif whole", gif, "gif", true},
        {"bmp whole", bmp, "png", true},
        {"png cut at 70 %", cut(png, 0.7), "png", false},
        {"png without IEND", png.substr(0, png.size() - 12), "png", false},
        {"png rows missing", pngRowsMissing, "png", false},
        {"jpeg cut at 70 %", cut(jpeg, 0.7), "jpg", false},
        {"jpeg without its end marker", jpeg.substr(0, jpeg.size() - 2), "jpg", false},
        {"gif cut at 70 %", cut(gif, 0.7), "gif", false},
        {"gif without pixel data", gifHeaders, "gif", false},
        {"gif without trailer", gif.substr(0, gif.size() - 1), "gif", false},
        {"bmp cut at 70 %", cut(bmp, 0.7), "png", false},
        {"ico cut at 70 %", cut(ico, 0.7), "png", false},
        // The end marks put after the data cut short: the decoders would fill the rest in grey.
        {"jpeg cut at 70 % with its end marker", hostile::CutWithEnd(jpeg, 0.7), "jpg", false},
        {"progressive jpeg cut at 70 % with its end marker",
         hostile::CutWithEnd(hostile::OrdinaryJpeg(64, 48, true), 0.7), "jpg", false},
        {"rle8 bmp without a file size, stopping early", hostile::ShortRle8Bmp(64, 48), "png", false},
    };
    int number = 100;
    for (const auto& c : cases) {
        const std::string id = "000" + std::to_string(++number);
        const std::string site = "cut" + std::to_string(number) + ".test";
        server.Answer(site, std::string("/p.") + c.extension, {200, c.bytes});
        server.Answer(site, "/", {200, "<link rel=\"shortcut icon\" href=\"/p.png\">"});
        server.Answer(site, "/p.png", {200, c.bytes});
        EXPECT_EQ(Web::FetchPhoto(wxString::FromUTF8("http://" + site + "/p." + c.extension), id), c.stored)
            << c.name;
        EXPECT_EQ(Exists(PhotoFolder() + "/" + id + "." + c.extension), c.stored) << c.name;
        EXPECT_EQ(Web::DownloadIcons(wxString::FromUTF8(site), ""), c.stored) << c.name;
        EXPECT_EQ(Exists(IconFolder() + "/" + site + ".ico"), c.stored) << c.name;
    }
}

// Pictures within every size limit that would cost a decoder seconds to minutes: each is refused
// within the decode bound, nothing is stored, and the end of the download names the reason.
TEST_F(WebPictureTest, CostlyPicturesAreRefusedWithTheReason)
{
    const struct {
        const char* site;
        std::string picture;
        Web::Fetched reason;
    } cases[] = {
        {"scans.test", hostile::ManyScanJpeg(1024, 1024, 13), Web::TooCostly},
        {"repeats.test", hostile::RepeatedScanJpeg(1024, 1024, 5000), Web::CutShort},
        {"inflating.test", hostile::InflatingPng(1, 1, 1ULL << 28), Web::CutShort},  // 256 MB from 256 KB
        {"huge.test", HugePng(16384, 16384), Web::TooLarge},
    };
    auto session = std::make_shared<DownloadSession>();
    for (const auto& c : cases) {
        server.Answer(c.site, "/", {200, "<link rel=\"shortcut icon\" href=\"/i\">"});
        server.Answer(c.site, "/i", {200, c.picture});
        EXPECT_EQ(Web::FetchIcons(c.site, "", session.get()), c.reason) << c.site;
        EXPECT_FALSE(Exists(IconFolder() + "/" + c.site + ".ico")) << c.site;
    }
    // A photo of 4096 x 4096 in some 60 KB whose 883 scans each walk every block.
    server.Answer("photos.test", "/p.jpg", {200, hostile::ManyScanJpeg(4096, 4096, 13)});
    EXPECT_EQ(Web::FetchPhoto("http://photos.test/p.jpg", "000007", Web::PhotoMark("000007"), session.get()),
              Web::TooCostly);
    EXPECT_FALSE(Exists(PhotoFolder() + "/000007.jpg"));
    const DownloadSession::Tally tally = session->GetTally();
    EXPECT_EQ(tally.sites[Web::TooCostly], 2);
    EXPECT_EQ(tally.sites[Web::CutShort], 2);
    EXPECT_EQ(tally.sites[Web::TooLarge], 1);
    EXPECT_TRUE(DownloadSession::Describe(tally).Contains(wxT("2 sites sent pictures too costly to decode")));

    // The largest ordinary pictures are kept, in the form that shows cheaply.
    server.Answer("large.test", "/", {200, "<link rel=\"shortcut icon\" href=\"/i\">"});
    server.Answer("large.test", "/i", {200, hostile::ZeroPng(1024, 1024, 16, true)});
    server.Answer("photos.test", "/large.png", {200, hostile::ZeroPng(4096, 4096, 16, true)});
    EXPECT_EQ(Web::FetchIcons("large.test", ""), Web::Stored);
    EXPECT_TRUE(Web::FetchPhoto("http://photos.test/large.png", "000008"));
    for (const auto& stored : {std::make_pair(IconFolder() + "/large.test.ico", WebPicture::Icon),
                               std::make_pair(PhotoFolder() + "/000008.png", WebPicture::Photo)}) {
        const std::string bytes = Read(stored.first);
        EXPECT_TRUE(WebPicture::IsStoredForm(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                             stored.second))
            << stored.first;
    }
}

// Files an older version kept as they came: a costly one is refused once and remembered while it
// stays the same; one within its bound is rewritten in the stored form when first shown.
TEST_F(WebPictureTest, FilesKeptByAnOlderVersionCostTheirBoundOnceAtMost)
{
    MakeFolder(IconFolder());
    Write(IconFolder() + "/scans.test.ico", hostile::ManyScanJpeg(1024, 1024, 13));
    Write(IconFolder() + "/large.test.png", hostile::ZeroPng(1024, 1024, 16, true));
    Write(IconFolder() + "/jpeg.test.png", Picture(300, 200, wxBITMAP_TYPE_JPEG, 220));
    wxImage image;
    EXPECT_EQ(PictureCache::DecodeFile(IconFolder() + "/scans.test.ico", PictureCache::Icon, image),
              PictureDecoder::TooCostly);
    EXPECT_EQ(PictureCache::DecodeFile(IconFolder() + "/scans.test.ico", PictureCache::Icon, image),
              PictureDecoder::TooCostly);
    EXPECT_TRUE(Transparent(Shown(Web::LoadSmallIcon("scans.test")), 24, 24));
    EXPECT_NE(Read(IconFolder() + "/scans.test.ico").find("\xFF\xC2"), std::string::npos);  // left as it was

    EXPECT_TRUE(Transparent(Shown(Web::LoadTouchIcon("large.test")), 64, 64));  // transparent black, shown
    EXPECT_NEAR(CentreRed(Shown(Web::LoadTouchIcon("jpeg.test"))), 220, 8);
    for (const char* name : {"/large.test.png", "/jpeg.test.png"}) {
        const std::string bytes = Read(IconFolder() + name);
        EXPECT_TRUE(WebPicture::IsStoredForm(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                             WebPicture::Icon))
            << name;
    }
    // No file of the rewrite is left beside them.
    for (const auto& entry : std::filesystem::directory_iterator(IconFolder()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    // Shown again: nothing to decode but the stored form, which is what now shows.
    EXPECT_NEAR(CentreRed(Shown(Web::LoadTouchIcon("jpeg.test"))), 220, 8);
}

}  // namespace
