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
    for (const char* good : {"example.com", "example.com:8080", "my-site_1.example", "b\xC3\xBC" "cher.de",
                             "192.168.1.1", "[::1]:8080"})
        EXPECT_TRUE(Web::IsCacheableDomain(wxString::FromUTF8(good))) << good;
    // A provider's name without a full stop names no site: it is never turned into a request.
    for (const char* bad : {"", "./../x", "..", "a/b", "a\\b", "user@example.com", "Example Bank", ".example.com",
                            "example.com.", "example.com:", "example.com:8o", "example.com:-1", "a..b", "exa*mple.com",
                            "example.com?x", "example.com#x", "x\ty", "Chase", "Example", "localhost",
                            "localhost:8080"})
        EXPECT_FALSE(Web::IsCacheableDomain(wxString::FromUTF8(bad))) << bad;
    EXPECT_TRUE(Web::IsContactId("000012"));
    for (const char* bad : {"", "*", "../x", "12a", " 12", "-1", "1.2"})
        EXPECT_FALSE(Web::IsContactId(bad)) << bad;
}

// The host as written, and the registrable domain its site's icons are cached under by the public
// suffix rules: a multi-label suffix keeps the owner's name (GetDomain's two labels would give the
// suffix alone, shared by every site under it).
TEST(WebDomain, SitesAreRegistrableDomainsByThePublicSuffixRules)
{
    const struct {
        const char* address;
        const char* host;
        const char* site;
    } cases[] = {
        {"http://mail.example.co.uk/path?q=1", "mail.example.co.uk", "example.co.uk"},
        {"www.example.com/login", "www.example.com", "example.com"},
        // One site whatever the case and a fully qualified name's trailing dot: its icons are stored
        // under one name.
        {"https://www.Example.com", "www.Example.com", "example.com"},
        {"https://EXAMPLE.COM./", "EXAMPLE.COM.", "example.com"},
        {"B0.BOMB", "B0.BOMB", "b0.bomb"},
        {"http://Mail.Example.CO.UK.:8080/", "Mail.Example.CO.UK.:8080", "example.co.uk:8080"},
        {"https://user.github.io/page", "user.github.io", "user.github.io"},
        {"https://a.b.example.com:8443/", "a.b.example.com:8443", "example.com:8443"},
        {"https://ann:secret@mybank.com/login", "mybank.com", "mybank.com"},
        {"https://mybank.com?next=/home", "mybank.com", "mybank.com"},
        {"http://192.168.1.1/apply.cgi", "192.168.1.1", "192.168.1.1"},
        {"co.uk", "co.uk", "co.uk"},
        {"Example Bank", "Example Bank", "Example Bank"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Web::GetHost(wxString::FromUTF8(c.address)), wxString::FromUTF8(c.host)) << c.address;
        EXPECT_EQ(Web::GetSiteDomain(wxString::FromUTF8(c.address)), wxString::FromUTF8(c.site)) << c.address;
    }
}

TEST(WebDomain, PhotoAddressesNameTheirPictureInTheirPath)
{
    const struct {
        const char* url;
        const char* extension;
    } cases[] = {
        {"http://example.com/people/Portrait.JPG", "jpg"},
        {"https://example.com/photo.png?v=2", "png"},
        {"https://example.com/photo.jpeg#x", "jpeg"},
        {"https://example.com/a.gif?size=2&fmt=.bmp", "gif"},
        {"http://example.com/portrait.bmp", ""},
        {"http://example.com/photo?id=3.png", ""},  // the query is no part of the name
        {"http://www.example.com", ""},             // the last full stop lies in the host
        {"http://www.example.com/", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Web::PhotoExtension(wxString::FromUTF8(c.url)), wxString::FromUTF8(c.extension)) << c.url;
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
        const wxBitmap small = Shown(Web::LoadSmallIcon("http://www." + domain + "/login"));
        EXPECT_EQ(small.GetSize(), wxSize(24, 24)) << c.size;
        EXPECT_EQ(OpaqueArea(small), c.smallArea) << c.size;
        EXPECT_EQ(OpaqueArea(Shown(Web::LoadLargeIcon(domain))), wxRect(0, 0, 32, 32)) << c.size;
        EXPECT_EQ(OpaqueArea(Shown(Web::LoadTouchIcon(domain))), wxRect(0, 0, 64, 64)) << c.size;
    }
    EXPECT_TRUE(Transparent(Shown(Web::LoadSmallIcon("nothing.test")), 24, 24));
    EXPECT_TRUE(Transparent(Shown(Web::LoadLargeIcon("nothing.test")), 32, 32));
    EXPECT_TRUE(Transparent(Shown(Web::LoadTouchIcon("")), 64, 64));
}

TEST_F(WebLoaders, SmallIconPrefersTheShortcutIconTheOthersTheTouchIcon)
{
    MakeFolder(IconFolder());
    Write(IconFolder() + "/example.com.ico", Picture(16, 16, wxBITMAP_TYPE_ICO, 100));
    Write(IconFolder() + "/example.com.png", Picture(64, 64, wxBITMAP_TYPE_PNG, 200));
    EXPECT_NEAR(CentreRed(Shown(Web::LoadSmallIcon("example.com"))), 100, 8);
    EXPECT_NEAR(CentreRed(Shown(Web::LoadLargeIcon("example.com"))), 200, 8);
    EXPECT_NEAR(CentreRed(Shown(Web::LoadTouchIcon("example.com"))), 200, 8);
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
        EXPECT_TRUE(Transparent(Shown(Web::LoadSmallIcon("example.com")), 24, 24)) << content.size();
        Write(IconFolder() + "/example.com.png", Picture(20, 20, wxBITMAP_TYPE_PNG, 150));
        EXPECT_NEAR(CentreRed(Shown(Web::LoadSmallIcon("example.com"))), 150, 8) << content.size();
    }
}

// A record shows the icon of its own host, else of its registrable domain: never the icon of a site
// whose name merely holds the same letters (a look-alike's would otherwise stand in for the bank's).
TEST_F(WebLoaders, ARecordShowsItsOwnHostsIconNeverALookAlikes)
{
    MakeFolder(IconFolder());
    MakeFolder(IconFolder() + "/" + CacheFile::TemporaryFolderName);
    Write(IconFolder() + "/" + CacheFile::TemporaryFolderName + "/mybank.com.ico", Picture(16, 16, wxBITMAP_TYPE_ICO, 30));
    Write(IconFolder() + "/evil-mybank.com.ico", Picture(16, 16, wxBITMAP_TYPE_ICO, 50));
    Write(IconFolder() + "/mybank.com.evil.test.ico", Picture(16, 16, wxBITMAP_TYPE_ICO, 70));
    const auto red = [this](const char* address) {
        const wxBitmap icon = Shown(Web::LoadSmallIcon(address));
        return Transparent(icon, 24, 24) ? 0 : CentreRed(icon);
    };
    const char* const addresses[] = {"https://mybank.com/login", "www.mybank.com", "login.www.mybank.com",
                                     "bank.com", "https://evil-mybank.com/", "mybank.com.evil.test", "evil.test"};
    const struct {
        const char* writes;  // the file written before the step, none for the first
        int red;
        int expected[7];     // red of each address's icon, 0 for none
    } steps[] = {
        {nullptr, 0, {0, 0, 0, 0, 50, 70, 0}},
        {"mybank.com.ico", 120, {120, 120, 120, 0, 50, 70, 0}},
        {"www.mybank.com.png", 200, {120, 200, 120, 0, 50, 70, 0}},
    };
    for (const auto& step : steps) {
        if (step.writes != nullptr)
            Write(IconFolder() + "/" + step.writes, Picture(16, 16, wxBITMAP_TYPE_PNG, static_cast<unsigned char>(step.red)));
        for (size_t i = 0; i < 7; ++i)
            EXPECT_NEAR(red(addresses[i]), step.expected[i], 8) << addresses[i] << " after " << (step.writes ? step.writes : "-");
    }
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
        EXPECT_FALSE(ShownPhoto(id, photo)) << id;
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
    const wxBitmap first = Shown(Web::LoadSmallIcon("example.com"));
    EXPECT_FALSE(PictureCache::Decoding());
    EXPECT_TRUE(Web::LoadSmallIcon("example.com").IsSameAs(first));  // nothing decoded again
    EXPECT_FALSE(PictureCache::Decoding());

    // Another program rewrites the file: its new content shows.
    Write(path, Picture(20, 20, wxBITMAP_TYPE_ICO, 200));
    EXPECT_NEAR(CentreRed(Shown(Web::LoadSmallIcon("example.com"))), 200, 8);

    // Another file written by this process changes nothing for this one.
    const wxBitmap before = Web::LoadSmallIcon("example.com");
    const std::string other = Picture(16, 16);
    ASSERT_EQ(CacheFile::Publish(IconFolder(), "other.test.png", other.data(), other.size()), CacheFile::Written);
    EXPECT_TRUE(Web::LoadSmallIcon("example.com").IsSameAs(before));
}

// The main thread asks, a worker decodes: the first answer is a promise, a transparent picture of the
// box that the decoded picture replaces (Current) when it arrives, and the pages are told.
TEST_F(WebLoaders, TheMainThreadGetsAPromiseAndThePictureArrivesLater)
{
    MakeFolder(IconFolder());
    Write(IconFolder() + "/example.com.png", Picture(48, 48, wxBITMAP_TYPE_PNG, 180));
    int arrivals = 0;
    const int handler = PictureCache::AddArrivalHandler([&arrivals] { ++arrivals; });
    const wxBitmap promise = Web::LoadSmallIcon("example.com");
    EXPECT_TRUE(Transparent(promise, 24, 24));
    EXPECT_TRUE(PictureCache::IsPending(promise));
    EXPECT_TRUE(Web::LoadSmallIcon("example.com").IsSameAs(promise));  // asked once
    const wxBitmap shown = Shown(promise);
    EXPECT_NEAR(CentreRed(shown), 180, 8);
    EXPECT_FALSE(PictureCache::IsPending(promise));
    EXPECT_TRUE(PictureCache::Current(promise).IsSameAs(Web::LoadSmallIcon("example.com")));
    EXPECT_GE(arrivals, 1);
    // Forgotten (a sign-out): nothing kept, the promise stays what it is.
    PictureCache::Forget();
    EXPECT_TRUE(PictureCache::Current(promise).IsSameAs(promise));
    PictureCache::RemoveArrivalHandler(handler);
}

TEST_F(WebLoaders, PhotosLoadAndGoOneFileAtATime)
{
    MakeFolder(PhotoFolder());
    wxBitmap photo;
    EXPECT_FALSE(ShownPhoto("000012", photo));
    EXPECT_TRUE(Transparent(photo, 240, 180));
    EXPECT_FALSE(Web::RemovePhoto("000012"));

    Write(PhotoFolder() + "/000012.png", Picture(480, 360));
    Write(PhotoFolder() + "/000012.jpg", Picture(480, 360, wxBITMAP_TYPE_JPEG));
    Write(PhotoFolder() + "/000013.png", Picture(10, 10));
    ASSERT_TRUE(ShownPhoto("000012", photo));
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
    EXPECT_TRUE(ShownPhoto("000012", photo));
    EXPECT_TRUE(Web::RemovePhoto("000012"));
    EXPECT_FALSE(ShownPhoto("000012", photo));
    EXPECT_TRUE(Exists(PhotoFolder() + "/000013.png"));
}

}  // namespace
