// Domains, names from outside, and the loaders of cached icons and photos.
#include "tests/web/cache/web_fixture.h"

#include <utime.h>

#include <thread>

#include "web/cache/cachefile.h"

namespace {

using WebLoaders = WebFixture;

TEST(WebDomain, HostReducedToItsLastTwoLabels)
{
    const struct {
        const char* address;
        const char* domain;
    } cases[] = {
        {"http://mail.example.co.uk/path?q=1", "co.uk"},
        {"www.example.com/login", "example.com"},
        {"https://www.Example.com", "Example.com"},  // spelled as the record spells it
        {"http://localhost:8080/x", "localhost:8080"},
        {"Example Bank", "Example Bank"},
        {"", ""},
        {"/../../x", "./../x"},  // given back as it is; refused as a file name later
    };
    for (const auto& c : cases)
        EXPECT_EQ(Web::GetDomain(wxString::FromUTF8(c.address)), wxString::FromUTF8(c.domain)) << c.address;
}

TEST(WebDomain, OnlyHostNamesAndDigitIdsNameCacheFiles)
{
    for (const char* good : {"example.com", "localhost:8080", "Example", "my-site_1.example", "b\xC3\xBC" "cher.de"})
        EXPECT_TRUE(Web::IsCacheableDomain(wxString::FromUTF8(good))) << good;
    for (const char* bad : {"", "./../x", "..", "a/b", "a\\b", "user@example.com", "Example Bank", ".example.com",
                            "example.com.", "example.com:", "example.com:8o", "example.com:-1", "a..b", "exa*mple.com",
                            "example.com?x", "example.com#x", "x\ty"})
        EXPECT_FALSE(Web::IsCacheableDomain(wxString::FromUTF8(bad))) << bad;
    EXPECT_TRUE(Web::IsContactId("000012"));
    for (const char* bad : {"", "*", "../x", "12a", " 12", "-1", "1.2"})
        EXPECT_FALSE(Web::IsContactId(bad)) << bad;
}

TEST_F(WebLoaders, IconsAreFittedIntoTheirBoxes)
{
    MakeFolder(IconFolder());
    const struct {
        int size;
        wxRect smallArea;  // where the icon lies on the 24x24 small icon
    } cases[] = {
        {16, wxRect(4, 4, 16, 16)},
        {48, wxRect(0, 0, 24, 24)},
        {10, wxRect(4, 4, 16, 16)},
    };
    for (const auto& c : cases) {
        const std::string domain = "size" + std::to_string(c.size) + ".test";
        Write(IconFolder() + "/" + domain + ".ico", Picture(c.size, c.size, wxBITMAP_TYPE_ICO));
        const wxBitmap small = Web::LoadSmallIcon("http://www." + domain + "/login");
        EXPECT_EQ(small.GetSize(), wxSize(24, 24)) << c.size;
        EXPECT_EQ(OpaqueArea(small), c.smallArea) << c.size;
        EXPECT_EQ(OpaqueArea(Web::LoadLargeIcon(domain)), wxRect(0, 0, 32, 32)) << c.size;
        EXPECT_EQ(OpaqueArea(Web::LoadTouchIcon(domain)), wxRect(0, 0, 64, 64)) << c.size;
    }
    EXPECT_TRUE(Transparent(Web::LoadSmallIcon("nothing.test"), 24, 24));
    EXPECT_TRUE(Transparent(Web::LoadLargeIcon("nothing.test"), 32, 32));
    EXPECT_TRUE(Transparent(Web::LoadTouchIcon(""), 64, 64));
}

TEST_F(WebLoaders, SmallIconPrefersTheShortcutIconTheOthersTheTouchIcon)
{
    MakeFolder(IconFolder());
    Write(IconFolder() + "/example.com.ico", Picture(16, 16, wxBITMAP_TYPE_ICO, 100));
    Write(IconFolder() + "/example.com.png", Picture(64, 64, wxBITMAP_TYPE_PNG, 200));
    EXPECT_NEAR(CentreRed(Web::LoadSmallIcon("example.com")), 100, 8);
    EXPECT_NEAR(CentreRed(Web::LoadLargeIcon("example.com")), 200, 8);
    EXPECT_NEAR(CentreRed(Web::LoadTouchIcon("example.com")), 200, 8);
}

TEST_F(WebLoaders, AFileWithoutAPictureGivesWayToTheOtherFile)
{
    MakeFolder(IconFolder());
    std::string hugePng = Picture(4, 4);
    // The header declares 60000 x 60000.
    for (int at : {16, 20}) {
        hugePng[at] = 0;
        hugePng[at + 1] = 0;
        hugePng[at + 2] = static_cast<char>(0xEA);
        hugePng[at + 3] = 0x60;
    }
    const std::string bad[] = {"", "<html><body>Not found</body></html>", Picture(16, 16, wxBITMAP_TYPE_ICO).substr(0, 30),
                               hugePng};
    for (const std::string& content : bad) {
        PictureCache::Clear();
        Write(IconFolder() + "/example.com.ico", content);
        std::remove((IconFolder() + "/example.com.png").c_str());
        EXPECT_TRUE(Transparent(Web::LoadSmallIcon("example.com"), 24, 24)) << content.size();
        Write(IconFolder() + "/example.com.png", Picture(20, 20, wxBITMAP_TYPE_PNG, 150));
        EXPECT_NEAR(CentreRed(Web::LoadSmallIcon("example.com")), 150, 8) << content.size();
    }
}

TEST_F(WebLoaders, AnyCachedIconWhoseNameHoldsTheDomainStandsIn)
{
    MakeFolder(IconFolder());
    MakeFolder(IconFolder() + "/" + CacheFile::TemporaryFolderName);
    Write(IconFolder() + "/" + CacheFile::TemporaryFolderName + "/example.com.ico", Picture(16, 16, wxBITMAP_TYPE_ICO, 50));
    EXPECT_TRUE(Transparent(Web::LoadSmallIcon("example.com"), 24, 24));  // sub-folders are not searched
    Write(IconFolder() + "/myexample.com.ico", Picture(16, 16, wxBITMAP_TYPE_ICO, 120));
    // The folder changed after the miss: it is listed again.
    EXPECT_NEAR(CentreRed(Web::LoadSmallIcon("example.com")), 120, 8);
    EXPECT_NEAR(CentreRed(Web::LoadSmallIcon("example.com")), 120, 8);
}

TEST_F(WebLoaders, NamesThatLeaveTheFolderGiveNothing)
{
    MakeFolder(IconFolder());
    MakeFolder(PhotoFolder());
    Write(dataFolder + "/x.ico", Picture(16, 16, wxBITMAP_TYPE_ICO));     // "/../../x" -> "./../x"
    Write(PhotoFolder() + "/000012.png", Picture(240, 180));
    EXPECT_TRUE(Transparent(Web::LoadSmallIcon("/../../x"), 24, 24));
    wxBitmap photo;
    for (const char* id : {"*", "../photos/000012", "0000"}) {
        EXPECT_FALSE(Web::LoadPhoto(id, photo)) << id;
        EXPECT_TRUE(Transparent(photo, 240, 180)) << id;
        EXPECT_FALSE(Web::RemovePhoto(id)) << id;
    }
    EXPECT_TRUE(Exists(PhotoFolder() + "/000012.png"));
}

TEST_F(WebLoaders, RepeatedLoadsReuseTheDecodedPictureUntilTheFileChanges)
{
    MakeFolder(IconFolder());
    const std::string path = IconFolder() + "/example.com.ico";
    Write(path, Picture(16, 16, wxBITMAP_TYPE_ICO, 100));
    const wxBitmap first = Web::LoadSmallIcon("example.com");
    EXPECT_TRUE(Web::LoadSmallIcon("example.com").IsSameAs(first));  // nothing decoded again

    // Another program rewrites the file: its new content shows.
    Write(path, Picture(20, 20, wxBITMAP_TYPE_ICO, 200));
    EXPECT_NEAR(CentreRed(Web::LoadSmallIcon("example.com")), 200, 8);

    // This process writes a cache file: everything kept is dropped.
    const wxBitmap before = Web::LoadSmallIcon("example.com");
    const std::string other = Picture(16, 16);
    ASSERT_EQ(CacheFile::Publish(IconFolder(), "other.test.png", other.data(), other.size()), CacheFile::Written);
    EXPECT_FALSE(Web::LoadSmallIcon("example.com").IsSameAs(before));
}

TEST_F(WebLoaders, PhotosLoadAndGoOneFileAtATime)
{
    MakeFolder(PhotoFolder());
    wxBitmap photo;
    EXPECT_FALSE(Web::LoadPhoto("000012", photo));
    EXPECT_TRUE(Transparent(photo, 240, 180));
    EXPECT_FALSE(Web::RemovePhoto("000012"));

    Write(PhotoFolder() + "/000012.png", Picture(480, 360));
    Write(PhotoFolder() + "/000012.jpg", Picture(480, 360, wxBITMAP_TYPE_JPEG));
    Write(PhotoFolder() + "/000013.png", Picture(10, 10));
    ASSERT_TRUE(Web::LoadPhoto("000012", photo));
    EXPECT_EQ(OpaqueArea(photo), wxRect(0, 0, 240, 180));

    const wxBitmap thumbnail = Web::GetPhotoThumbnail(photo);
    EXPECT_EQ(thumbnail.GetSize(), wxSize(66, 50));
    EXPECT_EQ(OpaqueArea(thumbnail), wxRect(0, 0, 66, 49));
    EXPECT_FALSE(Web::GetPhotoThumbnail(wxBitmap()).IsOk());
    // The same thumbnail as an image, made on a thread that may not touch bitmaps.
    wxImage image;
    std::thread([&] { Web::LoadPhotoThumbnail("000012", image); }).join();
    EXPECT_EQ(OpaqueArea(wxBitmap(image)), wxRect(0, 0, 66, 49));
    EXPECT_FALSE(Web::LoadPhotoThumbnail("000014", image));
    EXPECT_FALSE(image.IsOk());

    EXPECT_TRUE(Web::RemovePhoto("000012"));
    EXPECT_NE(Exists(PhotoFolder() + "/000012.png"), Exists(PhotoFolder() + "/000012.jpg"));  // only one went
    EXPECT_TRUE(Web::LoadPhoto("000012", photo));
    EXPECT_TRUE(Web::RemovePhoto("000012"));
    EXPECT_FALSE(Web::LoadPhoto("000012", photo));
    EXPECT_TRUE(Exists(PhotoFolder() + "/000013.png"));
}

}  // namespace
