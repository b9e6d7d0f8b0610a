// Pictures: decoding built-in data and files, fitting into a box, and the transparent stand-in.
#include <wx/bitmap.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/app/global.h"
#include "core/desktop/picturedecoder.h"
#include "core/pictures/imageprobe.h"

namespace {

// Reads a whole picture file, refusing files larger than any picture the program would decode.
bool ReadPictureFile(const wxString& path, std::vector<unsigned char>& bytes)
{
    wxLogNull quiet;
    if (!wxFileName::FileExists(path))
        return false;
    wxFFile file(path, wxT("rb"));
    if (!file.IsOpened())
        return false;
    const wxFileOffset length = file.Length();
    if (length <= 0 || length > ImageProbe::MaxFileSize)
        return false;
    bytes.resize(static_cast<size_t>(length));
    return file.Read(bytes.data(), bytes.size()) == bytes.size();
}

// Scales the image, keeping its proportions, to the largest size that fits the box. The factors are
// single-precision numbers whose product with the other side is taken in double precision and then
// truncated (0.64f x 50 gives 31, not the 32 a single-precision product would round to); no side drops
// below 1.
void ScaleIntoBox(wxImage& image, int boxWidth, int boxHeight)
{
    const int w = image.GetWidth(), h = image.GetHeight();
    const float fx = static_cast<float>(boxWidth) / static_cast<float>(w);
    const float fy = static_cast<float>(boxHeight) / static_cast<float>(h);
    int newWidth, newHeight;
    if (fx > fy) {
        const double scaled = static_cast<double>(fy) * w;
        newWidth = static_cast<int>(scaled);
        newHeight = boxHeight;
    } else {
        const double scaled = static_cast<double>(fx) * h;
        newWidth = boxWidth;
        newHeight = static_cast<int>(scaled);
    }
    image.Rescale(std::max(newWidth, 1), std::max(newHeight, 1), wxIMAGE_QUALITY_HIGH);
}

// Places the image at (x, y) on a fully transparent canvas of the given size (parts outside are cut).
wxImage OnTransparentCanvas(wxImage image, int width, int height, int x, int y)
{
    if (!image.HasAlpha())
        image.InitAlpha();  // a mask colour becomes transparency
    wxImage canvas(width, height, true);
    canvas.SetAlpha();
    std::memset(canvas.GetAlpha(), 0, static_cast<size_t>(width) * height);

    const int w = image.GetWidth(), h = image.GetHeight();
    const int fromX = std::max(0, -x), toX = std::min(w, width - x);
    if (toX <= fromX)
        return canvas;
    for (int row = std::max(0, -y); row < h && row + y < height; ++row) {
        const size_t src = static_cast<size_t>(row) * w + fromX;
        const size_t dst = static_cast<size_t>(row + y) * width + x + fromX;
        const size_t count = static_cast<size_t>(toX - fromX);
        std::memcpy(canvas.GetData() + 3 * dst, image.GetData() + 3 * src, 3 * count);
        std::memcpy(canvas.GetAlpha() + dst, image.GetAlpha() + src, count);
    }
    return canvas;
}

bool DecodeFile(const wxString& path, wxImage& image, ImageProbe::Format required = ImageProbe::Unknown)
{
    std::vector<unsigned char> bytes;
    if (!ReadPictureFile(path, bytes))
        return false;
    if (required != ImageProbe::Unknown) {
        ImageProbe probe;
        if (!probe.Probe(bytes.data(), bytes.size()) || probe.format != required)
            return false;
    }
    return Global::LoadImageW(bytes.data(), static_cast<int>(bytes.size()), image);
}

bool IconFromImage(const wxImage& image, wxIcon& icon)
{
    wxBitmap bitmap(image);
    icon = wxIcon();
    if (bitmap.IsOk())
        icon.CopyFromBitmap(bitmap);
    if (!icon.IsOk()) {
        icon = wxIcon();
        return false;
    }
    return true;
}

}  // namespace

bool Global::LoadImageW(unsigned char const* data, int length, wxImage& image)
{
    // Only pictures whose format, size, wholeness and cost were checked reach a decoder, and the
    // decoders count their work: a damaged or hostile file fails like any picture that does not decode.
    if (data == nullptr || length <= 0)
        return false;
    wxImage decoded;
    if (PictureDecoder::Decode(data, static_cast<size_t>(length), decoded) != PictureDecoder::Decoded)
        return false;
    image = decoded;
    return true;
}

bool Global::LoadIcon(unsigned char const* data, int length, wxIcon& icon)
{
    wxImage image;
    if (!LoadImageW(data, length, image)) {
        icon = wxIcon();
        return false;
    }
    return IconFromImage(image, icon);
}

bool Global::LoadIcon(wxString path, wxIcon& icon)
{
    wxImage image;
    if (!DecodeFile(path, image, ImageProbe::Ico)) {
        icon = wxIcon();
        return false;
    }
    return IconFromImage(image, icon);
}

bool Global::FitImage(wxImage& image, int maxWidth, int maxHeight, int minWidth, int minHeight)
{
    if (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0 || maxWidth <= 0 || maxHeight <= 0)
        return false;
    if (image.GetWidth() > maxWidth || image.GetHeight() > maxHeight)
        ScaleIntoBox(image, maxWidth, maxHeight);
    else if (image.GetWidth() < minWidth || image.GetHeight() < minHeight)
        ScaleIntoBox(image, minWidth, minHeight);
    const int w = image.GetWidth(), h = image.GetHeight();
    if (w < maxWidth || h < maxHeight)
        image = OnTransparentCanvas(image, maxWidth, maxHeight, (maxWidth - w) / 2, (maxHeight - h) / 2);
    return image.IsOk();
}

bool Global::LoadBitmapFromImage(wxImage image, int maxWidth, int maxHeight, int minWidth, int minHeight,
                                 wxBitmap& bitmap)
{
    if (!FitImage(image, maxWidth, maxHeight, minWidth, minHeight))
        return false;
    bitmap = wxBitmap(image);
    return bitmap.IsOk();
}

wxBitmap Global::GetTransparentBitmap(int width, int height)
{
    if (width <= 0 || height <= 0)
        return wxBitmap();
    wxImage image(width, height, true);
    image.SetMaskColour(0, 0, 0);
    wxBitmap bitmap;
    LoadBitmapFromImage(image, width, height, width, height, bitmap);
    return bitmap;
}

bool Global::LoadBitmap(unsigned char const* data, int length, int maxWidth, int maxHeight, int minWidth,
                        int minHeight, wxBitmap& bitmap)
{
    wxImage image;
    if (LoadImageW(data, length, image) &&
        LoadBitmapFromImage(image, maxWidth, maxHeight, minWidth, minHeight, bitmap))
        return true;
    bitmap = GetTransparentBitmap(maxWidth, maxHeight);
    return false;
}

bool Global::LoadBitmap(wxString path, int maxWidth, int maxHeight, int minWidth, int minHeight, wxBitmap& bitmap)
{
    wxImage image;
    if (DecodeFile(path, image) && LoadBitmapFromImage(image, maxWidth, maxHeight, minWidth, minHeight, bitmap))
        return true;
    bitmap = GetTransparentBitmap(maxWidth, maxHeight);
    return false;
}
