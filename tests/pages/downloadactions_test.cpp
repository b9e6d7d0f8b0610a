// Every record's pictures fetched at once ("Download Icons and Photos") against a local server, on
// the products and the contacts page: one progress step per position, the pictures in the rows and
// the form, the records shredded afterwards, and a window that keeps repainting while the server
// stalls.
#include "tests/pages/financials_products_fixture.h"

#include <filesystem>
#include <fstream>

#include <wx/statbmp.h>

#include "pages/panelcontacts.h"
#include "pages/panelproducts.h"
#include "tests/support/icon_site.h"
#include "tests/support/serve_events.h"

namespace {

bool Opaque(const wxBitmap& bitmap)
{
    if (!bitmap.IsOk())
        return false;
    const wxImage image = bitmap.ConvertToImage();
    return !image.IsTransparent(image.GetWidth() / 2, image.GetHeight() / 2);
}

class DownloadTest : public RecordPageFixture<PanelProducts, Product> {
protected:
    void Open()
    {
        Product shown;
        shown.productName = wxT("Editor");
        shown.webSite = wxT("http://vendor.example/");
        shown.url2 = wxT("social.example/vendor");
        Product other;
        other.productName = wxT("Viewer");
        other.webSite = wxT("http://viewer.example/");
        Product bare;
        bare.productName = wxT("Bare");
        for (Product* record : {&shown, &other, &bare})
            ASSERT_GE(Global::DatabaseInstance->AddProduct(record), 0);
        page = Make(10104, wxT("PageProducts"));
        Select(wxT("Editor"));
    }

    ItemDescriptor* Row(const wxString& title)
    {
        for (ItemDescriptor* row : *page->GetRecords())
            if (row->title == title)
                return row;
        return nullptr;
    }

    IconSite site;
};

TEST_F(DownloadTest, PicturesArriveInRowsAndFormAndTheRecordsStayShredded)
{
    Open();
    EXPECT_FALSE(Opaque(Row(wxT("Editor"))->icon));
    int steps = 0, finished = 0;
    Global::SynchronizationLock->Lock();
    ASSERT_TRUE(page->DownloadAllImages([&] { ++steps; }, [&] { ++finished; }));
    Global::SynchronizationLock->Unlock();
    // A second download while one runs is refused.
    EXPECT_FALSE(page->StartImageDownload([] {}, [] {}));
    ASSERT_TRUE(ServeEventsUntil([&] { return finished == 1; }));
    EXPECT_EQ(steps, 3);  // one per position of the record list
    EXPECT_FALSE(page->IsDownloadingImages());
    // The pictures are decoded on workers and take their places as they arrive.
    ASSERT_TRUE(WaitForPictures());

    // The sites of every address were asked, the pictures show in the rows and in the shown form.
    for (const char* host : {"vendor.example", "social.example", "viewer.example"})
        EXPECT_GE(site.server.Requests(host, "/"), 1) << host;
    EXPECT_TRUE(Opaque(Row(wxT("Editor"))->icon));
    EXPECT_TRUE(Opaque(Row(wxT("Viewer"))->icon));
    EXPECT_FALSE(Opaque(Row(wxT("Bare"))->icon));
    EXPECT_TRUE(Opaque(Find<wxStaticBitmap>("BitmapIcon")->GetBitmap()));
    EXPECT_TRUE(Opaque(page->rowIcon));
    wxButton* second = nullptr;
    for (wxWindow* child : Find("PageOnlineInfo")->GetChildren())
        if (child->GetId() == 11757 && dynamic_cast<wxButton*>(child) != nullptr)
            second = static_cast<wxButton*>(child);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(Opaque(second->GetBitmap()));

    // Every record of the list is shredded again.
    for (auto node = page->GetProductList()->GetFirst(); node != nullptr; node = node->GetNext())
        EXPECT_TRUE(node->GetData()->productName.empty() && node->GetData()->webSite.empty());
}

TEST_F(DownloadTest, AStalledServerLeavesTheWindowWorkingAndAReloadStopsTheDownload)
{
    site.Stall();
    Open();
    int steps = 0, finished = 0;
    Global::SynchronizationLock->Lock();
    ASSERT_TRUE(page->DownloadAllImages([&] { ++steps; }, [&] { ++finished; }));
    Global::SynchronizationLock->Unlock();
    ASSERT_TRUE(ServeEventsUntil([&] { return site.server.TotalRequests() >= 2; }));

    // The page paints while the fetches wait for the server.
    int paints = 0;
    page->tableView->GetScrolledWindow()->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    });
    page->tableView->GetScrolledWindow()->Refresh();
    EXPECT_TRUE(ServeEventsUntil([&] { return paints > 0; }));
    EXPECT_TRUE(page->IsDownloadingImages());
    EXPECT_EQ(finished, 0);

    // A reload of the rows (an import, the database released) ends the download at once: before any
    // fetch of the stalled pages ended, by an answer (20 s on) or by the download giving the site up
    // (a site's 15 s), after which the download would ask for the next page. Nothing fetched for the
    // old rows is shown on the new ones.
    const int asked = site.server.TotalRequests();
    page->UnloadData();
    Global::SynchronizationLock->Lock();
    page->LoadData();
    Global::SynchronizationLock->Unlock();
    EXPECT_EQ(site.server.Answered(), 0);
    EXPECT_EQ(site.server.TotalRequests(), asked);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(page->IsDownloadingImages());
    // The download's workers had ended when the reload stopped it: what they handed over is queued.
    ServeQueuedEvents(page);
    EXPECT_LE(steps, 1);
    EXPECT_EQ(finished, 1);
}

// Contacts: the photo too, which shows in the form and as the row's thumbnail; a contact without a
// photo shows its site icon in its row.
class ContactsDownloadTest : public RecordPageFixture<PanelContacts, Contact> {
protected:
    IconSite site;
};

TEST_F(ContactsDownloadTest, PhotosAndIconsArrive)
{
    site.server.Answer("photos.example", "/ann.png", {200, PngSquare(120)});
    Contact ann;
    ann.contactId = wxT("000001");
    ann.group = wxT("Friend");
    ann.firstName = wxT("Ann");
    ann.photoUrl = wxT("http://photos.example/ann.png");
    ann.webSite = wxT("http://ann.example/");
    ann.url3 = wxT("http://social.example/ann");
    Contact bob;
    bob.contactId = wxT("000002");
    bob.group = wxT("Friend");
    bob.firstName = wxT("Bob");
    bob.webSite = wxT("http://bob.example/");
    for (Contact* record : {&ann, &bob})
        ASSERT_GE(Global::DatabaseInstance->AddContact(record), 0);
    page = Make(10103, wxT("PageContacts"));
    Select(wxT("Ann"));
    EXPECT_FALSE(page->IsPhotoLoaded());

    int steps = 0, finished = 0;
    Global::SynchronizationLock->Lock();
    ASSERT_TRUE(page->DownloadAllImages([&] { ++steps; }, [&] { ++finished; }));
    Global::SynchronizationLock->Unlock();
    ASSERT_TRUE(ServeEventsUntil([&] { return finished == 1; }));
    ASSERT_TRUE(ServeEventsUntil([&] { return !page->BusyWithPhotos(); }));
    ASSERT_TRUE(WaitForPictures());
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(site.server.Requests("photos.example", "/ann.png"), 1);
    for (const char* host : {"ann.example", "social.example", "bob.example"})
        EXPECT_GE(site.server.Requests(host, "/"), 1) << host;

    EXPECT_TRUE(page->IsPhotoLoaded());
    EXPECT_TRUE(Opaque(page->GetPhoto()));
    EXPECT_TRUE(Opaque(page->GetGotoButton(3)->GetBitmap()));
    // Ann's row gets her photo's thumbnail (made on a worker), Bob's his site icon.
    ItemDescriptor* annRow = nullptr;
    ItemDescriptor* bobRow = nullptr;
    for (ItemDescriptor* row : *page->GetRecords()) {
        if (row->title == wxT("Ann"))
            annRow = row;
        else if (row->title == wxT("Bob"))
            bobRow = row;
    }
    ASSERT_NE(annRow, nullptr);
    ASSERT_NE(bobRow, nullptr);
    EXPECT_TRUE(ServeEventsUntil([&] { return annRow->image.IsOk() && annRow->image.GetHeight() == 50; }));
    EXPECT_TRUE(Opaque(bobRow->image));
    EXPECT_TRUE(Opaque(bobRow->icon));
    for (auto node = page->GetContactList()->GetFirst(); node != nullptr; node = node->GetNext())
        EXPECT_TRUE(node->GetData()->firstName.empty() && node->GetData()->photoUrl.empty());
}

// "Download Icons and Photos" gives the lock back while it fetches: a contact deleted meanwhile gets
// no photo file when its fetch ends, and the next contact, which is given the freed number, starts
// without a photo; so does a new contact whose number has a file left in the folder.
TEST_F(ContactsDownloadTest, ADeletedContactsPhotoNeverReachesTheNextContact)
{
    LocalHttpServer::Reply slow(200, PngSquare(120));
    slow.delay = std::chrono::milliseconds(1500);
    site.server.Answer("photos.example", "/ann.png", slow);
    Contact bob;
    bob.contactId = wxT("000001");
    bob.group = wxT("Friend");
    bob.firstName = wxT("Bob");
    Contact ann;
    ann.contactId = wxT("000002");
    ann.group = wxT("Friend");
    ann.firstName = wxT("Ann");
    ann.photoUrl = wxT("http://photos.example/ann.png");
    for (Contact* record : {&bob, &ann})
        ASSERT_GE(Global::DatabaseInstance->AddContact(record), 0);
    page = Make(10103, wxT("PageContacts"));

    int finished = 0;
    Global::SynchronizationLock->Lock();
    ASSERT_TRUE(page->DownloadAllImages([] {}, [&] { ++finished; }));
    Global::SynchronizationLock->Unlock();
    ASSERT_TRUE(ServeEventsUntil([&] { return site.server.Requests("photos.example", "/ann.png") > 0; }));
    Select(wxT("Ann"));
    shell.answer = wxYES;
    wxCommandEvent remove(wxEVT_MENU, 11303);
    page->OnDeleteRecord(remove);
    ASSERT_EQ(Global::DatabaseInstance->GetNumberOfContacts(), 1);
    ASSERT_TRUE(ServeEventsUntil([&] { return finished == 1; }));
    const std::string photos = folder + "/photos";
    for (const char* name : {"000002.png", "000002.jpg"})
        EXPECT_FALSE(std::filesystem::exists(photos + "/" + name)) << name;

    const auto add = [&](const wxString& name) {
        Press(PanelContacts::Facts.addId);
        Choose(Find<wxComboBox>("ContactGroup"), wxT("Friend"));
        Type("FirstName", name);
        Press(PanelContacts::Facts.saveId);
    };
    add(wxT("Cleo"));
    EXPECT_EQ(page->GetCurrentContactId(), wxT("000002"));
    EXPECT_FALSE(page->IsPhotoLoaded());
    EXPECT_FALSE(std::filesystem::exists(photos + "/000002.png"));

    // A file left under the next number (by another copy of the program, or an older version).
    std::filesystem::create_directories(photos);
    {
        const std::string stale = PngSquare(80);
        std::ofstream(photos + "/000003.png", std::ios::binary).write(stale.data(), stale.size());
    }
    add(wxT("Dan"));
    EXPECT_EQ(page->GetCurrentContactId(), wxT("000003"));
    EXPECT_FALSE(page->IsPhotoLoaded());
    EXPECT_FALSE(std::filesystem::exists(photos + "/000003.png"));
}

// What a download came to, in the words the main window shows: records counted as records, sites as
// sites (a site named by several records once); nothing counts as downloaded unless its pictures are
// stored.
TEST_F(DownloadTest, TheTallyCountsRecordsAsRecordsAndSitesAsSites)
{
    // Viewer's site does not answer at all; Editor's two sites answer without a usable icon, and so
    // does Editor 2's, which is one of them; Bare has no address and is not counted.
    HttpClient::Settings settings = HttpClient::GetSettings();
    settings.connectTo.insert(settings.connectTo.begin(),
                              {"viewer.example::127.0.0.1:1", "www.viewer.example::127.0.0.1:1"});
    HttpClient::SetSettings(settings);
    for (const char* host : {"vendor.example", "www.vendor.example", "social.example", "www.social.example"})
        site.server.Answer(host, "/", {200, "<p>no icons here</p>"});
    Product second;
    second.productName = wxT("Editor 2");
    second.webSite = wxT("https://shop.vendor.example/editor2");
    ASSERT_GE(Global::DatabaseInstance->AddProduct(&second), 0);
    Open();
    int finished = 0;
    Global::SynchronizationLock->Lock();
    ASSERT_TRUE(page->DownloadAllImages([] {}, [&] { ++finished; }));
    Global::SynchronizationLock->Unlock();
    ASSERT_TRUE(ServeEventsUntil([&] { return finished == 1; }));
    const RecordPage::ImageTally tally = page->GetImageTally();
    EXPECT_EQ(tally.records, 3);
    EXPECT_EQ(tally.recordsStored, 0);
    EXPECT_EQ(tally.sites[Web::NoAnswer], 1);
    EXPECT_EQ(tally.sites[Web::NoPicture], 2);
    EXPECT_EQ(RecordPage::DescribeImageTally(tally),
              wxT("0 of 3 records downloaded; 1 site did not answer; 2 sites sent no usable picture"));

    const struct {
        Web::Fetched reason;
        int sites;
        const wxChar* words;
    } reasons[] = {
        {Web::NoAnswer, 4, wxT("3 of 7 records downloaded; 4 sites did not answer")},
        {Web::IntoLocalNetwork, 1,
         wxT("3 of 7 records downloaded; 1 site linked its pictures into the local network (not followed)")},
        {Web::CutShort, 2, wxT("3 of 7 records downloaded; 2 sites sent pictures cut short or damaged")},
        {Web::TooLarge, 1, wxT("3 of 7 records downloaded; 1 site sent a picture too large to show")},
        {Web::TooCostly, 1, wxT("3 of 7 records downloaded; 1 site sent a picture too costly to decode")},
    };
    for (const auto& r : reasons) {
        RecordPage::ImageTally some;
        some.records = 7;
        some.recordsStored = 3;
        some.sites[r.reason] = r.sites;
        EXPECT_EQ(RecordPage::DescribeImageTally(some), r.words);
    }
}

}  // namespace
