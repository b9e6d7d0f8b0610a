/*
 * Checks, decodes and shrinks downloaded pictures into small PNGs. Decode probes the headers
 * against the role's limits. It then holds a share of a process-wide memory budget (BudgetShare
 * over the globals below) while PictureDecoder runs. Prepare chains Decode with StoredForm, which
 * fits the image into the role's box with Shrink and encodes it. IsStoredForm reads a PNG's header
 * fields directly and inspects the file against the stored box.
 */
#include "web/cache/webpicture.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "core/app/mainloopwatch.h"
#include "core/pictures/picturecheck.h"
#include "core/pictures/pngdecoder.h"

namespace {

// Reads four bytes as a big-endian number, the byte order of PNG header fields.
unsigned long Be32(const unsigned char* p)
{
    return (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16) |
           (static_cast<unsigned long>(p[2]) << 8) | p[3];
}

int MaxSide(WebPicture::Role role) { return role == WebPicture::Icon ? WebPicture::IconMaxSide : WebPicture::PhotoMaxSide; }
long long MaxPixels(WebPicture::Role role)
{
    return role == WebPicture::Icon ? WebPicture::IconMaxPixels : WebPicture::PhotoMaxPixels;
}
wxSize StoredBox(WebPicture::Role role)
{
    return role == WebPicture::Icon ? wxSize(WebPicture::IconStoredSide, WebPicture::IconStoredSide)
                                    : wxSize(WebPicture::PhotoStoredWidth, WebPicture::PhotoStoredHeight);
}

// Shared by every BudgetShare and guarded by budgetMutex: the bytes counted as held by decodes in
// flight, and the most held at once since the last reset.
std::mutex budgetMutex;
std::condition_variable budgetFreed;
long long budgetInUse = 0;
long long budgetPeak = 0;

// A share of the memory budget, held while one picture is decoded. Waiting for it ends with a stop.
class BudgetShare {
public:
    explicit BudgetShare(long long bytes_) : bytes(bytes_)
    {
        const std::atomic<bool>* stop = DecodeBudget::CurrentStop();
        std::unique_lock<std::mutex> lock(budgetMutex);
        for (;;) {
            // An empty budget admits any size, so even a share above DecodeBudgetBytes runs alone.
            // At 12 bytes per pixel a 4096 x 4096 photo counts 192 MiB, so a second one waits
            // while the first is held.
            if (budgetInUse == 0 || budgetInUse + bytes <= WebPicture::DecodeBudgetBytes)
                break;
            // A stop ends the wait with nothing taken, and the destructor then gives nothing back.
            if (stop != nullptr && stop->load()) {
                taken = false;
                return;
            }
            // A timed wait, because a stop does not notify the condition variable; the flag is
            // looked at every 20 ms.
            budgetFreed.wait_for(lock, std::chrono::milliseconds(20));
        }
        budgetInUse += bytes;
        budgetPeak = std::max(budgetPeak, budgetInUse);
    }
    ~BudgetShare()
    {
        if (!taken)
            return;
        {
            std::lock_guard<std::mutex> lock(budgetMutex);
            budgetInUse -= bytes;
        }
        budgetFreed.notify_all();
    }
    bool Taken() const { return taken; }
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;

private:
    const long long bytes;
    bool taken = true;
};

// The image shrunk to width x height, each pixel the average of the source pixels it covers (what the
// toolkit's high-quality shrinking does), looking at the thread's stop flag every row: shrinking the
// largest photo takes longer than any stop may wait. False when stopped.
bool Shrink(const wxImage& image, int width, int height, RawPicture& out)
{
    const int w = image.GetWidth(), h = image.GetHeight();
    const unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
    out.width = width;
    out.height = height;
    out.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    if (alpha != nullptr)
        out.alpha.assign(static_cast<size_t>(width) * height, 0);
    DecodeBudget budget;
    for (int oy = 0; oy < height; ++oy) {
        // Each output row covers source rows [y0, y1), at least one. With h = 1000 and height =
        // 64, row 0 takes source rows 0 to 14 and row 1 takes rows 15 to 30.
        const int y0 = static_cast<int>(static_cast<long long>(oy) * h / height);
        const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(oy + 1) * h / height));
        // Work is charged per output row as the source pixels it reads; a false from Spend ends
        // the shrink.
        if (!budget.Spend(static_cast<long long>(y1 - y0) * w))
            return false;
        for (int ox = 0; ox < width; ++ox) {
            const int x0 = static_cast<int>(static_cast<long long>(ox) * w / width);
            const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(ox + 1) * w / width));
            unsigned long long sum[4] = {0, 0, 0, 0};
            for (int y = y0; y < y1; ++y) {
                const size_t row = static_cast<size_t>(y) * w;
                for (int x = x0; x < x1; ++x) {
                    const unsigned char* p = rgb + 3 * (row + x);
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                    if (alpha != nullptr)
                        sum[3] += alpha[row + x];
                }
            }
            const unsigned long long count = static_cast<unsigned long long>(y1 - y0) * (x1 - x0);
            const size_t at = static_cast<size_t>(oy) * width + ox;
            for (int c = 0; c < 3; ++c)
                out.rgb[3 * at + c] = static_cast<unsigned char>((sum[c] + count / 2) / count);
            if (alpha != nullptr)
                out.alpha[at] = static_cast<unsigned char>((sum[3] + count / 2) / count);
        }
    }
    return true;
}

RawPicture RawOf(const wxImage& image)
{
    RawPicture raw;
    raw.width = image.GetWidth();
    raw.height = image.GetHeight();
    const size_t pixels = static_cast<size_t>(raw.width) * raw.height;
    raw.rgb.assign(image.GetData(), image.GetData() + 3 * pixels);
    if (image.HasAlpha())
        raw.alpha.assign(image.GetAlpha(), image.GetAlpha() + pixels);
    return raw;
}

}  // namespace

bool WebPicture::IsAcceptable(const unsigned char* data, size_t length, Role role)
{
    ImageProbe probe;
    long long work = 0;
    return PictureCheck::Inspect(data, length, MaxSide(role), MaxPixels(role), probe, work) == PictureCheck::Sound;
}

PictureDecoder::Result WebPicture::Decode(const unsigned char* data, size_t length, Role role, wxImage& image)
{
    // A picture from outside may cost its decoder up to its whole budget: never on the main thread.
    MainLoopWatch::NoteOffMainThreadWork("decode of a picture from outside");
    image = wxImage();
    ImageProbe probe;
    if (data == nullptr || !probe.Probe(data, length, MaxSide(role), MaxPixels(role)))
        return probe.oversize ? PictureDecoder::TooLarge : PictureDecoder::NotAPicture;
    // The share is counted from the declared pixels and held until the decode returns, when its
    // destructor gives it back.
    BudgetShare share(probe.pixels * BytesPerPixel);
    if (!share.Taken())
        return PictureDecoder::Stopped;
    return PictureDecoder::Decode(data, length, MaxSide(role), MaxPixels(role), image);
}

std::string WebPicture::StoredForm(wxImage image, Role role)
{
    if (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return std::string();
    // A mask colour (a bitmap icon's) becomes transparency.
    if (image.HasMask() && !image.HasAlpha())
        image.InitAlpha();
    const wxSize box = StoredBox(role);
    if (image.GetWidth() <= box.x && image.GetHeight() <= box.y)
        return PngDecoder::Encode(RawOf(image));
    // The proportions kept as the loaders keep them (Global::FitImage), no side below 1.
    const float fx = static_cast<float>(box.x) / static_cast<float>(image.GetWidth());
    const float fy = static_cast<float>(box.y) / static_cast<float>(image.GetHeight());
    int width = box.x, height = box.y;
    // The tighter factor decides both sides. A 1000 x 500 photo in the 240 x 180 box gives fx 0.24
    // and fy 0.36, so height becomes 0.24 x 500 = 120 and width stays 240.
    if (fx > fy)
        width = static_cast<int>(static_cast<double>(fy) * image.GetWidth());
    else
        height = static_cast<int>(static_cast<double>(fx) * image.GetHeight());
    RawPicture shrunk;
    // A very thin picture can round one side to 0, hence the floor of one.
    if (!Shrink(image, std::max(width, 1), std::max(height, 1), shrunk))
        return std::string();
    return PngDecoder::Encode(shrunk);
}

PictureDecoder::Result WebPicture::Prepare(const unsigned char* data, size_t length, Role role, std::string& stored)
{
    stored.clear();
    wxImage image;
    const PictureDecoder::Result result = Decode(data, length, role, image);
    if (result != PictureDecoder::Decoded)
        return result;
    stored = StoredForm(image, role);
    // An empty form after a good decode means the shrink or the encoding produced nothing;
    // DecodeBudget's check then picks CutShort when true and Stopped when false.
    if (stored.empty())
        return DecodeBudget(0).Check() ? PictureDecoder::CutShort : PictureDecoder::Stopped;
    return PictureDecoder::Decoded;
}

bool WebPicture::IsStoredForm(const unsigned char* data, size_t length, Role role)
{
    // 33 bytes is the smallest PNG holding a whole header chunk: 8 signature bytes, then IHDR's
    // 4-byte length, 4-byte type, 13 data bytes and 4-byte CRC.
    if (data == nullptr || length < 33 || std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) != 0 ||
        std::memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    const wxSize box = StoredBox(role);
    const unsigned long width = Be32(data + 16), height = Be32(data + 20);
    // IHDR fields: width at 16, height at 20, bit depth at 24 (must be 8), colour type at 25 (2
    // for RGB, 6 for RGBA) and interlace at 28 (0 for none).
    if (width > static_cast<unsigned long>(box.x) || height > static_cast<unsigned long>(box.y) || data[24] != 8 ||
        (data[25] != 2 && data[25] != 6) || data[28] != 0)
        return false;
    ImageProbe probe;
    long long work = 0;
    // The limits are the stored box's: longest side 240 and 43,200 pixels for a photo, 64 and
    // 4,096 for an icon.
    return PictureCheck::Inspect(data, length, box.x > box.y ? box.x : box.y, static_cast<long long>(box.x) * box.y,
                                 probe, work) == PictureCheck::Sound;
}

long long WebPicture::PeakBudgetInUse()
{
    std::lock_guard<std::mutex> lock(budgetMutex);
    return budgetPeak;
}

void WebPicture::ResetPeakBudget()
{
    std::lock_guard<std::mutex> lock(budgetMutex);
    // Reset to what is held now rather than to zero, so decodes still in flight stay counted.
    budgetPeak = budgetInUse;
}
