// The main window's web-page commands, the progress gauge, and "Download Icons and Photos" end to end
// against a local server: the question, the lock given back while the pictures are fetched, the gauge,
// the pictures in the pages, and a sign-out that ends it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/gauge.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>

#include <memory>
#include <string>
#include <vector>

#include "core/desktop/picturedecoder.h"
#include "core/records/account.h"
#include "core/records/financial.h"
#include "core/records/product.h"
#include "shell/mainframe.h"
#include "shell/launcher/touchscreen.h"
#include "tests/shell/account_rows.h"
#include "tests/support/default_handlers.h"
#include "tests/support/font_scale.h"
#include "tests/support/hostile_pictures.h"
#include "tests/support/icon_site.h"
#include "tests/support/page_database.h"
#include "tests/support/picture_arrivals.h"
#include "tests/support/status_text.h"

namespace {

// Answers every dialog with Yes and keeps the message boxes' texts.
class AnswerYes : public wxModalDialogHook {
public:
    std::vector<wxString> messages;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
            messages.push_back(box->GetMessage());
        return wxID_YES;
    }
    void Exit(wxDialog*) override {}
};

class WebCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Global::CreateFontsAndColours();
        Global::LoadBuiltInImages();
        char pattern[] = "/tmp/brimlock-webcommands.XXXXXX";
        folder = mkdtemp(pattern);
        Global::AppDataPath = wxString::FromUTF8(folder.c_str());
        hook.Register();
    }

    void TearDown() override
    {
        if (frame != nullptr)
            frame->Destroy();
        ServeEvents(20);
        Global::MainFrame = nullptr;
        delete Global::DatabaseInstance;
        Global::DatabaseInstance = nullptr;
        hook.Unregister();
        wxFileName::Rmdir(wxString::FromUTF8(folder.c_str()), wxPATH_RMDIR_RECURSIVE);
    }

    // A database with the given records, opened and signed in, and the main window with its pages
    // filled as at the first sign-in.
    void Open(int accounts, int financials, int products)
    {
        const std::string path = folder + "/brimlock.edb";
        {
            std::unique_ptr<Database> database = CreatePageDatabase(path);
            for (int i = 0; i < accounts; ++i) {
                Account account;
                account.provider = wxString::Format("site%d.example", i);
                account.signInId = "ann";
                database->AddAccount(&account);
            }
            for (int i = 0; i < financials; ++i) {
                Financial financial;
                financial.title = wxString::Format("Bank %d", i);
                financial.accountType = "0";
                financial.webSite = wxString::Format("http://bank%d.example/", i);
                database->AddFinancial(&financial);
            }
            for (int i = 0; i < products; ++i) {
                Product product;
                product.productName = wxString::Format("Tool %d", i);
                product.webSite = wxString::Format("http://tool%d.example/", i);
                database->AddProduct(&product);
            }
            ASSERT_TRUE(database->Save(true, false));
        }
        frame = OpenSignedInMainFrame(path);
        ASSERT_NE(frame, nullptr);
        Global::MainFrame = frame;
    }

    void Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    wxGauge* Gauge() { return dynamic_cast<wxGauge*>(wxWindow::FindWindowByName("gauge", frame)); }
    wxString Status() { return frame->GetStatusBar()->GetStatusText(1); }

    std::string folder;
    AnswerYes hook;
    IconSite site;
    MainFrame* frame = nullptr;
};

TEST_F(WebCommandsTest, WebPagesOpenInTheBrowser)
{
    DefaultHandlers handlers;
    handlers.AddProgram("browser");
    handlers.Register("browser", {"http", "https"});
    Open(0, 0, 0);
    const struct {
        int id;
        wxString address;
    } pages[] = {
        {10013, Global::UrlTipsAndTricks},
        {10011, Global::UrlDownload + "?CurrentVersion=" + Global::Version},
        {10012, Global::UrlHome},
        {10014, Global::UrlAppStoreiOS},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.id);
        handlers.Forget();
        Command(page.id);
        ASSERT_TRUE(handlers.WaitForCalls("browser", 1));
        const auto calls = handlers.Calls("browser");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0][0], std::string(page.address.utf8_str()));
    }
}

TEST_F(WebCommandsTest, TheGaugeCountsUpToItsRange)
{
    Open(0, 0, 0);
    EXPECT_FALSE(Gauge()->IsShown());
    frame->ProgressBarInit("Downloading images: %d of %d", 10);
    EXPECT_TRUE(Gauge()->IsShown());
    const struct {
        int step;
        int value;
        const char* status;
    } steps[] = {{1, 1, "Downloading images: 1 of 10"}, {3, 4, "Downloading images: 4 of 10"},
                 {100, 10, "Downloading images: 10 of 10"}};
    for (const auto& s : steps) {
        wxCommandEvent event(EVT_PROGRESSBAR, 0);
        event.SetInt(s.step);
        frame->GetEventHandler()->ProcessEvent(event);
        EXPECT_EQ(Gauge()->GetValue(), s.value);
        EXPECT_EQ(Status(), s.status);
    }
    frame->ProgressBarHide();
    EXPECT_FALSE(Gauge()->IsShown());
    EXPECT_EQ(Status(), "");
}

// The question promises no time it did not measure: before any download of the run it says where
// the time left will show and how to stop; after one, the time at that download's speed.
TEST_F(WebCommandsTest, TheQuestionPromisesOnlyATimeMeasured)
{
    for (int records : {1, 12, 120}) {
        const wxString question = MainFrame::DownloadQuestion(records);
        EXPECT_FALSE(question.Contains("approximately")) << records;
        EXPECT_FALSE(question.Contains("minute")) << records;
        EXPECT_TRUE(question.Contains("\"Stop Download\" in the Tools menu")) << records;
        EXPECT_TRUE(question.EndsWith("\n\nStart download now?")) << records;
    }
    const struct {
        int records;
        double perSecond;
        const char* time;
    } measured[] = {{30, 1, "about 30 seconds"}, {120, 2, "about 1 minute"}, {61, 1.2, "about 51 seconds"},
                    {500, 0.5, "about 17 minutes"}, {4, 5, "about 1 second"}};
    for (const auto& m : measured)
        EXPECT_TRUE(MainFrame::DownloadQuestion(m.records, m.perSecond)
                        .Contains(wxString("At the speed of the last download this will take ") + m.time + "."))
            << m.records;
}

TEST_F(WebCommandsTest, DownloadFillsThePagesWhileTheWindowWorks)
{
    Open(2, 1, 1);
    Command(10006);
    ASSERT_EQ(hook.messages.size(), 1u);
    EXPECT_EQ(hook.messages[0], MainFrame::DownloadQuestion(4));
    ASSERT_TRUE(frame->IsDownloadingImages());
    // The addresses were read under the lock; the fetching leaves it free for the pages.
    ASSERT_EQ(Global::SynchronizationLock->TryLock(), wxMUTEX_NO_ERROR);
    Global::SynchronizationLock->Unlock();
    EXPECT_TRUE(Gauge()->IsShown());

    ASSERT_TRUE(ServeEventsUntil([&] { return !frame->IsDownloadingImages(); }));
    ServeQueuedEvents();
    ASSERT_TRUE(WaitForPictures());
    EXPECT_FALSE(Gauge()->IsShown());
    EXPECT_EQ(Status(), "4 of 4 records downloaded");
    for (const char* host : {"site0.example", "site1.example", "bank0.example", "tool0.example"})
        EXPECT_GE(site.server.Requests(host, "/"), 1) << host;
    // The accounts' rows show their site icons, and so do the menu and the launcher.
    for (size_t i = 1; i < frame->GetRecordPage(0)->GetRecords()->size(); ++i) {
        const wxImage icon = frame->GetRecordPage(0)->GetRecords()->at(i)->icon.ConvertToImage();
        EXPECT_FALSE(icon.IsTransparent(icon.GetWidth() / 2, icon.GetHeight() / 2)) << i;
    }
    ASSERT_NE(TouchScreenFrame::Instance, nullptr);
    EXPECT_EQ(TouchScreenFrame::Instance->GetButtonCount(), 3);
}

// The end of the download says what was stored and what failed: one site does not answer at all,
// one answers without a usable icon.
TEST_F(WebCommandsTest, TheEndSaysWhatWasStoredAndWhatFailed)
{
    HttpClient::Settings settings = HttpClient::GetSettings();
    settings.connectTo.insert(settings.connectTo.begin(),
                              {"site1.example::127.0.0.1:1", "www.site1.example::127.0.0.1:1"});
    HttpClient::SetSettings(settings);
    for (const char* host : {"tool0.example", "www.tool0.example"})
        site.server.Answer(host, "/", {200, "<p>no icons here</p>"});
    Open(2, 1, 1);
    Command(10006);
    ASSERT_TRUE(frame->IsDownloadingImages());
    ASSERT_TRUE(ServeEventsUntil([&] { return !frame->IsDownloadingImages(); }));
    ServeQueuedEvents();
    EXPECT_EQ(Status(), "2 of 4 records downloaded; 1 site did not answer; 1 site sent no usable picture");
}

TEST_F(WebCommandsTest, NothingWithoutARecordOrAUser)
{
    Open(0, 0, 0);
    Command(10006);
    EXPECT_TRUE(hook.messages.empty());  // no records: no question
    EXPECT_FALSE(frame->IsDownloadingImages());
    frame->Destroy();
    frame = nullptr;
    delete Global::DatabaseInstance;
    Global::DatabaseInstance = nullptr;

    Open(3, 0, 0);
    Global::DatabaseInstance->SignOut();
    Command(10006);
    EXPECT_TRUE(hook.messages.empty());  // nobody signed in
}

// While a download runs, the item that started it reads "Stop Download" and stops it, and the status
// line says so; a sign-out stops it too, and says so, and nothing is stored for the user who left.
TEST_F(WebCommandsTest, TheMenuItemStopsARunningDownloadAndASignOutStopsIt)
{
    site.Stall();
    Open(3, 0, 0);
    wxMenuBar* menus = frame->GetMenuBar();
    EXPECT_EQ(menus->GetLabel(10006), MainFrame::DownloadImagesLabel);
    Command(10006);
    ASSERT_TRUE(frame->IsDownloadingImages());
    EXPECT_EQ(hook.messages.size(), 1u);
    EXPECT_EQ(menus->GetLabel(10006), MainFrame::StopDownloadLabel);
    ASSERT_TRUE(ServeEventsUntil([&] { return site.server.TotalRequests() > 0; }));
    Command(10006);  // once more while it runs: it stops, without a question
    EXPECT_EQ(hook.messages.size(), 1u);
    EXPECT_FALSE(frame->IsDownloadingImages());
    EXPECT_FALSE(frame->GetRecordPage(0)->IsDownloadingImages());
    EXPECT_FALSE(Gauge()->IsShown());
    EXPECT_TRUE(Status().StartsWith("Download stopped: ")) << Status();
    EXPECT_EQ(menus->GetLabel(10006), MainFrame::DownloadImagesLabel);

    // Started again, then the user signs out: stopped, said, and nothing written afterwards.
    Command(10006);
    ASSERT_TRUE(frame->IsDownloadingImages());
    ASSERT_TRUE(ServeEventsUntil([&] { return site.server.TotalRequests() > 3; }));
    frame->SignOut();
    EXPECT_FALSE(frame->IsDownloadingImages());
    EXPECT_FALSE(Gauge()->IsShown());
    EXPECT_FALSE(frame->GetRecordPage(0)->IsDownloadingImages());
    EXPECT_EQ(Status(), "Download of icons and photos stopped.");
    EXPECT_EQ(menus->GetLabel(10006), MainFrame::DownloadImagesLabel);
    // The stop waited for the fetches; what they handed on is done with too.
    ASSERT_TRUE(ServeEventsUntil([] { return PictureWorkers::Idle(); }));
    ServeQueuedEvents();
    EXPECT_FALSE(wxDirExists(wxString::FromUTF8(folder.c_str()) + "/icons") &&
                 wxDir(wxString::FromUTF8(folder.c_str()) + "/icons").HasFiles());
}

// A stopped download says how far it came of all it was to do: 5 of 12 records, not 5 of the 5 that
// ended (which reads as complete).
TEST_F(WebCommandsTest, AStoppedDownloadCountsAgainstAllItsRecords)
{
    site.Stall();
    for (int i = 0; i < 5; ++i)
        site.server.Answer(wxString::Format("site%d.example", i).ToStdString(), "/",
                           {200, "<link rel=\"shortcut icon\" href=\"/fav.ico\"><link rel=\"apple-touch-icon\" "
                                 "href=\"/touch.png\">"});
    Open(12, 0, 0);
    Command(10006);
    ASSERT_TRUE(frame->IsDownloadingImages());
    ASSERT_TRUE(ServeEventsUntil([&] { return Status().StartsWith("Downloading images: 5 of 12"); }))
        << Status();
    Command(10006);
    EXPECT_FALSE(frame->IsDownloadingImages());
    EXPECT_EQ(Status(), "Download stopped: 5 of 12 records downloaded");
}

// A download stopped after a site sent a picture too costly to decode says so whole in the status
// line, at the main window's width: the line gives its text the width it needs, where half the line
// once ended it in "..." (readable only by hovering).
TEST_F(WebCommandsTest, AStoppedDownloadsOutcomeShowsWholeInTheStatusLine)
{
    site.Stall();
    for (const char* host : {"site0.example", "www.site0.example"}) {
        site.server.Answer(host, "/", {200, "<link rel=\"shortcut icon\" href=\"/i\">"});
        site.server.Answer(host, "/i", {200, hostile::ManyScanJpeg(1024, 1024, 13)});
    }
    Open(40, 0, 0);
    frame->Show();
    ASSERT_TRUE(ServeEventsUntil([&] { return frame->GetStatusBar()->IsShownOnScreen(); }));
    Command(10006);
    ASSERT_TRUE(frame->IsDownloadingImages());
    ASSERT_TRUE(ServeEventsUntil([&] { return Status().StartsWith("Downloading images: 1 of 40"); }, 60000))
        << Status();
    EXPECT_THAT(StatusTextProblems(frame->GetStatusBar(), 1), ::testing::IsEmpty());
    Command(10006);
    ASSERT_FALSE(frame->IsDownloadingImages());
    // Its record was done, nothing of it stored.
    EXPECT_EQ(std::string(Status().utf8_str()),
              "Download stopped: 0 of 40 records downloaded; 1 site sent a picture too costly to decode");
    EXPECT_THAT(StatusTextProblems(frame->GetStatusBar(), 1), ::testing::IsEmpty());
    // Beside a note of the first field, the newer outcome still shows whole.
    frame->SetStatusText("Password copied; the clipboard is cleared in 2 minutes", 0);
    EXPECT_THAT(StatusTextProblems(frame->GetStatusBar(), 0), ::testing::IsEmpty());
}

// A download's end too long for the whole line (many kinds of failure) keeps its counts in the status
// line and says it all in a message, once, however often the end is shown again.
TEST_F(WebCommandsTest, AnOutcomeLongerThanTheLineIsToldInAMessage)
{
    Open(1, 0, 0);
    frame->Show();
    ASSERT_TRUE(ServeEventsUntil([&] { return frame->GetStatusBar()->IsShownOnScreen(); }));
    const wxString ended = "Download stopped: 3 of 90 records downloaded; 40 sites did not answer; 20 sites sent no "
                           "usable picture; 9 sites linked their pictures into the local network (not followed); 8 "
                           "sites sent pictures cut short or damaged; 6 sites sent pictures too large to show; 4 "
                           "sites sent pictures too costly to decode";
    hook.messages.clear();
    frame->ShowDownloadOutcome(ended);
    frame->ShowDownloadOutcome(ended);
    ServeQueuedEvents();
    EXPECT_EQ(std::string(Status().utf8_str()), "Download stopped: 3 of 90 records downloaded");
    EXPECT_THAT(StatusTextProblems(frame->GetStatusBar(), 1), ::testing::IsEmpty());
    ASSERT_EQ(hook.messages.size(), 1u);
    EXPECT_EQ(hook.messages[0], ended);
}

TEST(WebCommandsAtOneAndAQuarter, AStoppedDownloadsOutcomeShowsWholeInTheStatusLine)
{
    std::string output;
    EXPECT_TRUE(RunAtFontScale("WebCommandsTest.AStoppedDownloadsOutcomeShowsWholeInTheStatusLine", "1.25", output))
        << output;
}

}  // namespace
