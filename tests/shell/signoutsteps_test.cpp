// The sign-out of a large database keeps the window answering: the page on show is emptied in the
// sign-out's own step, the hidden pages after it, a step of the main loop each, and no hidden page
// ever shows a record of the user who left, however soon it is brought forward.
#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/textctrl.h>

#include <time.h>

#include <string>

#include "controls/tableview.h"
#include "core/app/mainloopwatch.h"
#include "shell/mainframe.h"
#include "shell/launcher/touchscreen.h"
#include "tests/shell/account_rows.h"
#include "tests/support/page_database.h"
#include "tests/support/recording_shell_services.h"

namespace {

class SignOutSteps : public MainFrameFolderFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainFrameFolderFixture::SetUp());
        const std::string path = folder + "/brimlock.edb";
        ASSERT_TRUE(SaveAccountsDatabase(path, {"bank.example", "mail.example", "shop.example"}));
        frame = OpenSignedInMainFrame(path);
        ASSERT_NE(frame, nullptr);
        Global::MainFrame = frame;
        // The accounts page on show, the others behind it, as after the window's first showing.
        frame->SelectRibbonBarPage(frame->GetRibbonPage(0));
        ServeQueuedEvents();
    }

    // Every page holds count rows more, each with a picture (as a listed record has its icon).
    void FillPages(int count)
    {
        for (int p = 0; p < 4; ++p) {
            RecordPage* page = frame->GetRecordPage(p);
            for (int i = 0; i < count; ++i) {
                auto* row = new ItemDescriptor();
                row->title = wxString::Format("record%06d.example", i);
                row->subtitle = "someone";
                row->subtitlePrefix = ": ";
                row->icon = Global::BitmapAccounts;
                row->image = Global::BitmapAccounts;
                page->AddRow(row, false);
            }
            page->UpdateTableView();
        }
    }

    bool AllEmptied() const
    {
        for (int p = 0; p < 4; ++p) {
            if (frame->GetRecordPage(p)->GetRecords()->size() != 1)
                return false;
        }
        return true;
    }

    static void SignOut(MainFrame* frame)
    {
        wxCommandEvent command(wxEVT_MENU, ID_SIGN_OUT);
        frame->GetEventHandler()->ProcessEvent(command);
    }

    RecordingShellServices services;
};

// Emptying four pages of 30,000 rows at once was the sign-out's handler, cut into steps only where the
// forms' emptying sent events (its longest step two fifths of the work); now no step of the sign-out
// takes a third of its work (the page on show is a quarter of it), whatever the machine's load makes of
// each step's length.
TEST_F(SignOutSteps, NoStepTakesAThirdOfTheWorkOfEmptyingFourLargePages)
{
    FillPages(30000);
    ServeQueuedEvents();
    MainLoopWatch::Install();
    MainLoopWatch::Reset();
    const long long before = MainThreadCpuMicroseconds();
    // As a key or a click brings it: an event the loop hands on.
    frame->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, ID_SIGN_OUT));
    ASSERT_TRUE(ServeEventsUntil([this] { return AllEmptied(); }));
    const long long spent = MainThreadCpuMicroseconds() - before;
    ServeQueuedEvents();
    const MainLoopWatch::Step longest = MainLoopWatch::LongestStep();
    MainLoopWatch::Uninstall();
    ASSERT_FALSE(Global::IsSignedIn());
    EXPECT_LT(longest.cpuMicroseconds * 3, spent)
        << "one step took " << longest.cpuMicroseconds << " us of the sign-out's " << spent << " us";
}

// What shows goes in the sign-out's own step: the form of the page on show and the rows its list
// draws, the launcher's accounts. A hidden page brought forward before its turn came shows none of its
// records either.
TEST_F(SignOutSteps, NothingOfTheRecordsShowsAtAnyMomentAfter)
{
    FillPages(2000);
    // The form shows an account, as after a click on its row.
    RecordPage* accounts = frame->GetRecordPage(0);
    wxTableViewEvent click(wxEVT_TABLEVIEW);
    click.row = 1;
    click.column = 0;
    accounts->OnTableViewCellSelected(click);
    auto* provider = dynamic_cast<wxTextCtrl*>(accounts->FindWindow("Provider"));
    ASSERT_NE(provider, nullptr);
    ASSERT_FALSE(provider->GetValue().empty());

    SignOut(frame);
    ASSERT_FALSE(Global::IsSignedIn());
    EXPECT_TRUE(provider->GetValue().empty());
    ASSERT_NE(TouchScreenFrame::Instance, nullptr);
    EXPECT_LE(TouchScreenFrame::Instance->GetButtonCount(), 1);
    // Every list stops drawing its rows in the sign-out's own step, the hidden pages' too.
    for (int p = 0; p < 4; ++p) {
        auto* table = dynamic_cast<TableView*>(frame->GetRecordPage(p)->FindWindow("TableView"));
        ASSERT_NE(table, nullptr) << p;
        EXPECT_TRUE(table->IsContentHidden()) << p;
    }
    for (int p = 0; p < 4; ++p) {
        if (p > 0)
            frame->SelectRibbonBarPage(frame->GetRibbonPage(p));
        RecordPage* page = frame->GetRecordPage(p);
        EXPECT_TRUE(page->IsShown()) << p;
        EXPECT_FALSE(page->HasCurrentRecord()) << p;
        auto* table = dynamic_cast<TableView*>(page->FindWindow("TableView"));
        ASSERT_NE(table, nullptr) << p;
        EXPECT_TRUE(table->IsContentHidden()) << p;
        if (p > 0) {
            EXPECT_EQ(page->GetRecords()->size(), 1u) << p;
        }
    }
    // The rows of the page first on show follow.
    EXPECT_TRUE(ServeEventsUntil([this] { return AllEmptied(); }));
}

TEST_F(SignOutSteps, TheWindowGoingBeforeTheHiddenPagesTurnsEmptiesThem)
{
    FillPages(2000);
    SignOut(frame);
    RecordPage* hidden = frame->GetRecordPage(2);
    ASSERT_GT(hidden->GetRecords()->size(), 1u);
    frame->Destroy();
    EXPECT_EQ(hidden->GetRecords()->size(), 1u);
    frame = nullptr;
    ServeEvents(20);
}

}  // namespace
