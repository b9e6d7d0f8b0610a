/*
 * Checks the picture helpers: fitting an image between a smallest and a largest box, centred on a
 * transparent bitmap of the largest size, and the fully transparent fallback bitmap. It also
 * covers loading from memory or from a file by content rather than name, where any bad input gives
 * false and the transparent picture. The remaining tests cover icons from ICO files and the
 * built-in bitmaps, fonts and colours made at start-up. Small helpers make red images, encode them
 * in memory and measure a bitmap's opaque bounding box, which is how each placement is checked.
 */
#include <gtest/gtest.h>

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <string>
#include <vector>

#include "core/desktop/builtinimages.h"
#include "core/app/global.h"

namespace {

// An opaque red picture of the given size.
wxImage Red(int w, int h)
{
    // Setting RGB over the whole rectangle adds no alpha channel, so every pixel is opaque.
    wxImage image(w, h);
    image.SetRGB(wxRect(0, 0, w, h), 255, 0, 0);
    return image;
}

std::vector<unsigned char> Encode(const wxImage& image, wxBitmapType type)
{
    wxMemoryOutputStream out;
    EXPECT_TRUE(image.SaveFile(out, type));
    // The stream's size is known only after saving; CopyTo is skipped for empty output.
    std::vector<unsigned char> bytes(out.GetSize());
    if (!bytes.empty())
        out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

bool Transparent(const wxImage& image, int x, int y) { return image.IsTransparent(x, y); }

// The opaque area of a picture: its bounding box.
wxRect OpaqueArea(const wxBitmap& bitmap)
{
    const wxImage image = bitmap.ConvertToImage();
    // Starting left and top past the far edge, and right and bottom at -1, lets the first opaque
    // pixel set all four. If no pixel is opaque, right stays -1.
    int left = image.GetWidth(), top = image.GetHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (!Transparent(image, x, y)) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    // No opaque pixel gives the empty default rectangle, which FullyTransparent tests for.
    return right < 0 ? wxRect() : wxRect(left, top, right - left + 1, bottom - top + 1);
}

bool FullyTransparent(const wxBitmap& bitmap) { return bitmap.IsOk() && OpaqueArea(bitmap).IsEmpty(); }

TEST(Fitting, PicturesAreScaledAndCentredInTheLargestBox)
{
    const struct {
        int w, h, maxW, maxH, minW, minH;
        wxRect placed;
    } cases[] = {
        {100, 50, 64, 64, 16, 16, wxRect(0, 16, 64, 31)},  // shrunk; 0.64f x 50 truncates to 31
        {50, 100, 64, 64, 16, 16, wxRect(16, 0, 31, 64)},
        {10, 10, 24, 24, 16, 16, wxRect(4, 4, 16, 16)},    // enlarged to the smallest box, centred
        {64, 64, 64, 64, 16, 16, wxRect(0, 0, 64, 64)},    // already the largest size: unchanged
        {20, 20, 24, 24, 16, 16, wxRect(2, 2, 20, 20)},    // between the boxes: only centred
        {20, 10, 24, 24, 16, 16, wxRect(4, 8, 16, 8)},     // lower than the smallest box: fitted into it
        {2000, 1, 64, 64, 16, 16, wxRect(0, 31, 64, 1)},   // never thinner than one pixel
        {330, 50, 330, 50, 330, 50, wxRect(0, 0, 330, 50)},
    };
    // Whatever the source size, the bitmap has the largest box's size and only the opaque area
    // moves and scales. In the first case the 31-pixel height is centred at (64 - 31) / 2 = 16.
    for (const auto& c : cases) {
        wxBitmap bitmap;
        ASSERT_TRUE(Global::LoadBitmapFromImage(Red(c.w, c.h), c.maxW, c.maxH, c.minW, c.minH, bitmap));
        EXPECT_EQ(bitmap.GetSize(), wxSize(c.maxW, c.maxH)) << c.w << "x" << c.h;
        EXPECT_EQ(OpaqueArea(bitmap), c.placed) << c.w << "x" << c.h;
    }
}

TEST(Fitting, InvalidImageLeavesTheOutputAlone)
{
    // The output starts as a 5x5 bitmap, so an untouched output can be told apart from a replaced
    // one.
    wxBitmap bitmap = Global::GetTransparentBitmap(5, 5);
    EXPECT_FALSE(Global::LoadBitmapFromImage(wxImage(), 16, 16, 16, 16, bitmap));
    EXPECT_EQ(bitmap.GetSize(), wxSize(5, 5));
}

TEST(TransparentBitmap, HasTheSizeAndNoVisiblePixel)
{
    EXPECT_TRUE(FullyTransparent(Global::GetTransparentBitmap(24, 24)));
    EXPECT_EQ(Global::GetTransparentBitmap(240, 180).GetSize(), wxSize(240, 180));
    // A zero or negative side gives an invalid bitmap rather than an empty one.
    EXPECT_FALSE(Global::GetTransparentBitmap(0, 10).IsOk());
    EXPECT_FALSE(Global::GetTransparentBitmap(10, -1).IsOk());
}

// Bytes that must never give a picture, each with why.
std::vector<std::pair<std::string, std::vector<unsigned char>>> BadPictures()
{
    std::vector<unsigned char> png = Encode(Red(8, 8), wxBITMAP_TYPE_PNG);
    // Keeps the valid start of the PNG and cuts off the rest.
    std::vector<unsigned char> truncated(png.begin(), png.begin() + png.size() / 2);
    std::vector<unsigned char> hugeDeclared = png;
    // IHDR width 0x7FFFFFFF: a decoder would try to allocate for it.
    hugeDeclared[16] = 0x7F;
    hugeDeclared[17] = hugeDeclared[18] = hugeDeclared[19] = 0xFF;
    // 4000 bytes from a fixed formula, the same on every run.
    std::vector<unsigned char> garbage(4000);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<unsigned char>(i * 7919 % 251);
    std::vector<unsigned char> xpm{'/', '*', ' ', 'X', 'P', 'M', ' ', '*', '/', '\n'};
    // Each entry carries its reason, so a failure names the case.
    return {{"empty", {}}, {"truncated png", truncated}, {"huge declared size", hugeDeclared},
            {"garbage", garbage}, {"xpm text", xpm}};
}

TEST(LoadBitmap, BadDataGivesFalseAndTheTransparentPicture)
{
    for (const auto& bad : BadPictures()) {
        wxBitmap bitmap;
        EXPECT_FALSE(Global::LoadBitmap(bad.second.data(), static_cast<int>(bad.second.size()), 24, 24, 16, 16,
                                        bitmap))
            << bad.first;
        // Unlike LoadBitmapFromImage on an invalid image, a failed load replaces the output with a
        // transparent picture of the largest box.
        EXPECT_EQ(bitmap.GetSize(), wxSize(24, 24)) << bad.first;
        EXPECT_TRUE(FullyTransparent(bitmap)) << bad.first;
        wxImage image;
        // The plain image loader rejects the same bytes.
        EXPECT_FALSE(Global::LoadImageW(bad.second.data(), static_cast<int>(bad.second.size()), image)) << bad.first;
    }
}

TEST(LoadBitmap, EveryDecodedFormatLoadsAndFits)
{
    // One red pixel as a GIF (the toolkit has no GIF encoder for true-colour pictures).
    const std::vector<unsigned char> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 255, 0, 0, 0, 0, 0,
                                            0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        wxRect placed;
    } cases[] = {
        {"png", Encode(Red(32, 16), wxBITMAP_TYPE_PNG), wxRect(0, 16, 64, 32)},
        {"jpeg", Encode(Red(32, 16), wxBITMAP_TYPE_JPEG), wxRect(0, 16, 64, 32)},
        {"bmp", Encode(Red(32, 16), wxBITMAP_TYPE_BMP), wxRect(0, 16, 64, 32)},
        {"ico", Encode(Red(32, 16), wxBITMAP_TYPE_ICO), wxRect(0, 16, 64, 32)},
        {"gif", gif, wxRect(0, 0, 64, 64)},
    };
    for (const auto& c : cases) {
        wxBitmap bitmap;
        // The 32x16 pictures are doubled to 64x32 and centred at y = (64 - 32) / 2 = 16; the
        // single GIF pixel is enlarged to the 64x64 smallest box.
        EXPECT_TRUE(Global::LoadBitmap(c.bytes.data(), static_cast<int>(c.bytes.size()), 64, 64, 64, 64, bitmap))
            << c.name;
        EXPECT_EQ(bitmap.GetSize(), wxSize(64, 64)) << c.name;
        EXPECT_EQ(OpaqueArea(bitmap), c.placed) << c.name;
    }
}

class PictureFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A unique temporary file name is made, removed and reused as a private directory for this
        // test's files.
        folder = wxFileName::CreateTempFileName(wxT("brimlock-pictures"));
        wxRemoveFile(folder);
        wxFileName::Mkdir(folder, 0700);
    }
    void TearDown() override { wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE); }
    wxString Write(const wxString& name, const std::vector<unsigned char>& bytes)
    {
        const wxString path = folder + wxT("/") + name;
        wxFFile file(path, wxT("wb"));
        // Bytes are written unchanged, so the loaders see exactly the encoded data.
        file.Write(bytes.data(), bytes.size());
        return path;
    }
    wxString folder;
};

TEST_F(PictureFiles, FilesLoadByTheirContentNotTheirName)
{
    wxBitmap bitmap;
    // A JPEG photo saved under a .png name still loads.
    EXPECT_TRUE(Global::LoadBitmap(Write(wxT("photo.png"), Encode(Red(480, 360), wxBITMAP_TYPE_JPEG)), 240, 180, 240,
                                   180, bitmap));
    // The 480x360 photo halves exactly to 240x180 and fills the box.
    EXPECT_EQ(OpaqueArea(bitmap), wxRect(0, 0, 240, 180));

    const wxString missing = folder + wxT("/missing.jpg");
    // A missing file and the folder itself count as unreadable too, alongside each bad picture
    // saved under its reason as the file name.
    std::vector<wxString> unreadable = {missing, folder};
    for (const auto& bad : BadPictures())
        unreadable.push_back(Write(wxString::FromUTF8(bad.first), bad.second));
    for (const wxString& path : unreadable) {
        EXPECT_FALSE(Global::LoadBitmap(path, 240, 180, 240, 180, bitmap)) << path;
        EXPECT_EQ(bitmap.GetSize(), wxSize(240, 180));
        EXPECT_TRUE(FullyTransparent(bitmap)) << path;
    }
}

TEST_F(PictureFiles, IconsLoadFromIcoFilesOnly)
{
    wxIcon icon;
    // The icon keeps its own 32-pixel size; nothing is fitted.
    EXPECT_TRUE(Global::LoadIcon(Write(wxT("a.ico"), Encode(Red(32, 32), wxBITMAP_TYPE_ICO)), icon));
    EXPECT_EQ(icon.GetWidth(), 32);
    EXPECT_FALSE(Global::LoadIcon(Write(wxT("b.ico"), Encode(Red(32, 32), wxBITMAP_TYPE_PNG)), icon));
    // The failed load also invalidates the icon loaded just before.
    EXPECT_FALSE(icon.IsOk());
    EXPECT_FALSE(Global::LoadIcon(folder + wxT("/missing.ico"), icon));
}

TEST(BuiltInImages, PicturesIconFontsAndColoursAreMadeAtStartUp)
{
    // Before start-up nothing is valid.
    EXPECT_FALSE(Global::ApplicationThumbnail.IsOk());
    EXPECT_FALSE(Global::FontTab.IsOk());
    EXPECT_FALSE(Global::ColourDialogBackground.IsOk());

    // The fonts and colours are created by a separate call after the images.
    EXPECT_TRUE(Global::LoadBuiltInImages());
    Global::CreateFontsAndColours();

    EXPECT_TRUE(Global::ApplicationIcon.IsOk());
    EXPECT_EQ(Global::ApplicationIcon.GetWidth(), 64);
    const struct {
        const wxBitmap& bitmap;
        int size;
    } squares[] = {{Global::ApplicationBitmap, 24}, {Global::ApplicationThumbnail, 64}, {Global::BitmapAdd, 16},
                   {Global::BitmapCancel, 16},      {Global::BitmapCopy, 16},           {Global::BitmapEdit, 16},
                   {Global::BitmapEnvelope, 16},    {Global::BitmapGear, 16},           {Global::BitmapGlobe, 16},
                   {Global::BitmapSave, 16},        {Global::BitmapSkype, 16},          {Global::BitmapSwitch, 16},
                   {Global::BitmapAccounts, 32},    {Global::BitmapFinancials, 32},     {Global::BitmapContacts, 32},
                   {Global::BitmapProducts, 32}};
    // Each square must have its size and at least one visible pixel.
    for (const auto& s : squares) {
        EXPECT_EQ(s.bitmap.GetSize(), wxSize(s.size, s.size));
        EXPECT_FALSE(OpaqueArea(s.bitmap).IsEmpty());
    }
    for (const wxBitmap* row : {&Global::BitmapRowAccounts, &Global::BitmapRowFinancials, &Global::BitmapRowContacts,
                                &Global::BitmapRowProducts, &Global::BitmapRowAccountsSelected,
                                &Global::BitmapRowFinancialsSelected, &Global::BitmapRowContactsSelected,
                                &Global::BitmapRowProductsSelected}) {
        // The row backgrounds are 330x50 and opaque to every edge.
        EXPECT_EQ(row->GetSize(), wxSize(330, 50));
        EXPECT_EQ(OpaqueArea(*row), wxRect(0, 0, 330, 50));
    }
    // The welcome pictures are built-in data that must decode into a 32x32 box.
    for (const BuiltInImage* welcome : {&giPadIcon, &giCloudIcon}) {
        wxBitmap bitmap;
        EXPECT_TRUE(Global::LoadBitmap(welcome->data, welcome->length, 32, 32, 32, 32, bitmap));
    }

    EXPECT_EQ(Global::FontTab.GetPointSize(), 15);
    EXPECT_EQ(Global::FontTab.GetStyle(), wxFONTSTYLE_ITALIC);
    EXPECT_EQ(Global::FontTab.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(Global::FontDetailTitle.GetPointSize(), 14);
    EXPECT_EQ(Global::FontRecordTableTitle.GetFamily(), wxFONTFAMILY_ROMAN);
    EXPECT_EQ(Global::ColourDialogBackground, wxColour(192, 192, 192));
    EXPECT_EQ(Global::ColourRecordTableSubtitle, wxColour(255, 255, 0));
    EXPECT_EQ(Global::ColourDetailText, wxColour(0, 0, 255));
    EXPECT_EQ(Global::ColourInputBackgroundEdit, wxColour(255, 254, 154));
    EXPECT_EQ(Global::ColourInputBackgroundError, wxColour(255, 128, 128));
}

}  // namespace
