// Every record's pictures fetched at once ("Download Icons and Photos") against a local server:
// one progress step per position, the pictures in the rows and the form, the records shredded
// afterwards, and a window that keeps repainting while the server stalls.
#include "tests/pages/financials_products_fixture.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/statbmp.h>
#include <wx/stopwatch.h>

#include "pages/panelproducts.h"
#include "tests/support/local_http_server.h"
#include "web/httpclient.h"
#include "web/picturecache.h"

namespace {

std::string Png(int size)
{
    wxImage image(size, size);
    image.SetRGB(wxRect(0, 0, size, size), 200, 0, 0);
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

bool Opaque(const wxBitmap& bitmap)
{
    if (!bitmap.IsOk())
        return false;
    const wxImage image = bitmap.ConvertToImage();
    return !image.IsTransparent(image.GetWidth() / 2, image.GetHeight() / 2);
}

template <class Done>
bool Serve(Done done, int milliseconds = 10000)
{
    wxStopWatch watch;
    while (!done()) {
        if (watch.Time() > milliseconds)
            return false;
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(2);
    }
    return true;
}

class DownloadTest : public RecordPageFixture<PanelProducts, Product> {
protected:
    void SetUp() override
    {
        RecordPageFixture::SetUp();
        wxInitAllImageHandlers();
        for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
            unsetenv(name);
        saved = HttpClient::GetSettings();
        HttpClient::Settings settings = saved;
        settings.connectTo = {server.ConnectTo()};
        HttpClient::SetSettings(settings);
        PictureCache::Clear();
        server.Answer(LocalHttpServer::AnyHost, "/",
                      {200, "<link rel=\"shortcut icon\" href=\"/fav.ico\"><link rel=\"apple-touch-icon\" "
                            "href=\"/touch.png\">"});
        server.Answer(LocalHttpServer::AnyHost, "/fav.ico", {200, Png(16)});
        server.Answer(LocalHttpServer::AnyHost, "/touch.png", {200, Png(64)});
    }
    void TearDown() override
    {
        HttpClient::SetSettings(saved);
        PictureCache::Clear();
        RecordPageFixture::TearDown();
    }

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

    LocalHttpServer server;
    HttpClient::Settings saved;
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
    ASSERT_TRUE(Serve([&] { return finished == 1; }));
    EXPECT_EQ(steps, 3);  // one per position of the record list
    EXPECT_FALSE(page->IsDownloadingImages());

    // The sites of every address were asked, the pictures show in the rows and in the shown form.
    for (const char* host : {"vendor.example", "social.example", "viewer.example"})
        EXPECT_GE(server.Requests(host, "/"), 1) << host;
    EXPECT_TRUE(Opaque(Row(wxT("Editor"))->icon));
    EXPECT_TRUE(Opaque(Row(wxT("Viewer"))->icon));
    EXPECT_FALSE(Opaque(Row(wxT("Bare"))->icon));
    EXPECT_TRUE(Opaque(Find<wxStaticBitmap>("BitmapIcon")->GetBitmap()));
    EXPECT_TRUE(Opaque(page->rowIcon));
    wxButton* second = nullptr;
    for (wxWindow* child : Find("PageOnlineInfo")->GetChildren())
        if (child->GetId() == 11757 && wxDynamicCast(child, wxButton) != nullptr)
            second = static_cast<wxButton*>(child);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(Opaque(second->GetBitmap()));

    // Every record of the list is shredded again.
    for (auto node = page->GetProductList()->GetFirst(); node != nullptr; node = node->GetNext())
        EXPECT_TRUE(node->GetData()->productName.empty() && node->GetData()->webSite.empty());
}

TEST_F(DownloadTest, AStalledServerLeavesTheWindowWorkingAndAReloadStopsTheDownload)
{
    LocalHttpServer::Reply stalled(200, "<html></html>");
    stalled.delay = std::chrono::milliseconds(20000);
    server.Answer(LocalHttpServer::AnyHost, "/", stalled);
    HttpClient::Settings settings = HttpClient::GetSettings();
    settings.transferTimeoutMs = settings.lowSpeedTimeMs = 60000;
    HttpClient::SetSettings(settings);
    Open();
    int steps = 0, finished = 0;
    Global::SynchronizationLock->Lock();
    ASSERT_TRUE(page->DownloadAllImages([&] { ++steps; }, [&] { ++finished; }));
    Global::SynchronizationLock->Unlock();
    ASSERT_TRUE(Serve([&] { return server.TotalRequests() >= 2; }));

    // The page paints while the fetches wait for the server.
    int paints = 0;
    page->tableView->GetScrolledWindow()->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    });
    page->tableView->GetScrolledWindow()->Refresh();
    EXPECT_TRUE(Serve([&] { return paints > 0; }, 5000));
    EXPECT_TRUE(page->IsDownloadingImages());
    EXPECT_EQ(finished, 0);

    // A reload of the rows (an import, the database released) ends the download at once: nothing
    // fetched for the old rows is shown on the new ones.
    wxStopWatch watch;
    page->UnloadData();
    Global::SynchronizationLock->Lock();
    page->LoadData();
    Global::SynchronizationLock->Unlock();
    EXPECT_LT(watch.Time(), 2000);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(page->IsDownloadingImages());
    Serve([] { return false; }, 100);
    EXPECT_LE(steps, 1);
    EXPECT_EQ(finished, 1);
}

}  // namespace
