#include "controls/fittingstatusbar.h"

#include <gmock/gmock.h>

#include <string>

#include <wx/gauge.h>

#include "controls/statusline.h"
#include "tests/controls/controls_test_support.h"
#include "tests/support/font_scale.h"
#include "tests/support/status_text.h"

using namespace controls_test;

namespace {

// Outcomes as the program words them, the longest ones users meet on its status line.
const wxString DownloadStopped =
    wxS("Download stopped: 38 of 40 records downloaded; 1 site sent a picture too costly to decode");
const wxString DownloadEnded = wxS("38 of 40 records downloaded; 1 site did not answer; 1 site sent no usable picture");
const wxString KeyboardTaken = wxS("The sign-in stopped: another program holds the keyboard. Nothing more was typed.");
const wxString Copied = wxS("Password copied; the clipboard is cleared in 2 minutes");
const wxString Progress = wxS("Downloading images: 12 of 40, about 3 minutes left");
// Longer than the main window is wide, whatever its font.
const wxString WrongWindow =
    wxS("The sign-in stopped: the keys would have gone to a window that is not the browser's (the browser or "
        "another program moved the keyboard focus, or another program put a window there). Nothing more was "
        "typed.");

// A frame as wide as the main window with its two-field bar and the download's gauge.
class FittingStatusBarTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        frame->SetSize(1120, 705);
        bar = new FittingStatusBar(frame, wxID_ANY, wxSTB_DEFAULT_STYLE, wxS("status_line"));
        bar->SetFieldsCount(2);
        frame->SetStatusBar(bar);
        gauge = new wxGauge(bar, wxID_ANY, 100, wxPoint(450, 2), wxSize(100, bar->GetSize().GetHeight() - 6));
        gauge->Hide();
        bar->PlaceAtStart(1, gauge);
        frame->SendSizeEvent();
        ASSERT_TRUE(WaitFor([this] { return bar->IsShownOnScreen() && bar->GetSize().GetWidth() > 1000; }));
        Pump();
    }

    // Whether both texts need no more than the line: then both show whole.
    bool BothFit()
    {
        return bar->WidthNeeded(bar->GetStatusText(0), 0) + bar->WidthNeeded(bar->GetStatusText(1), 1) <=
               bar->GetClientSize().GetWidth();
    }

    FittingStatusBar* bar = nullptr;
    wxGauge* gauge = nullptr;
};

// An outcome shows whole on the line beside whatever the other field holds: a download's end beside the
// sign-in's note, a sign-in that stopped beside a running download's progress and its gauge. The text
// shown last is whole whatever the other holds; the other is whole too while both fit, and yields
// (shortened) only as long as the later one shows.
TEST_F(FittingStatusBarTest, OutcomesShowWholeWhateverTheOtherFieldHolds)
{
    const struct {
        const char* what;
        wxString first;  // field 0, shown first
        wxString second; // field 1, shown after it
        bool progress;   // field 1 passes by, with the gauge (an outcome of field 0 came last)
    } cases[] = {
        {"a download stopped beside the sign-in's note", wxS("Signed in"), DownloadStopped, false},
        {"a download ended beside a copy's note", Copied, DownloadEnded, false},
        {"a sign-in stopped beside a download's progress", KeyboardTaken, Progress, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gauge->Show(c.progress);
        if (c.progress) {
            bar->SetPassingText(c.second, 1);
            ASSERT_TRUE(StatusLine::Show(frame, c.first, StatusLine::UntilNextAction));
        } else {
            ASSERT_TRUE(StatusLine::Show(frame, c.first, StatusLine::UntilNextAction));
            frame->SetStatusText(c.second, 1);
        }
        const int last = c.progress ? 0 : 1;
        EXPECT_EQ(bar->GetStatusText(0), c.first);
        EXPECT_EQ(bar->GetStatusText(1), c.second);
        EXPECT_THAT(StatusTextProblems(bar, last), ::testing::IsEmpty());
        if (BothFit()) {
            EXPECT_THAT(StatusTextProblems(bar, 1 - last), ::testing::IsEmpty());
        } else {
            EXPECT_NE(bar->DrawnText(1 - last), bar->GetStatusText(1 - last));
            // Once the later text has gone, the earlier one shows whole again.
            bar->SetStatusText(wxEmptyString, last);
            EXPECT_THAT(StatusTextProblems(bar, 1 - last), ::testing::IsEmpty());
        }
        // The gauge stands inside its field, before the text.
        if (c.progress) {
            wxRect field;
            ASSERT_TRUE(bar->GetFieldRect(1, field));
            EXPECT_TRUE(field.Contains(gauge->GetRect())) << gauge->GetRect().x << " " << field.x;
        }
        bar->SetStatusText(wxEmptyString, 0);
        bar->SetStatusText(wxEmptyString, 1);
    }
    // Short texts leave the fields as equal as they were.
    frame->SetStatusText(wxS("Signed in"), 0);
    frame->SetStatusText(wxS("4 of 4 records downloaded"), 1);
    EXPECT_LE(std::abs(bar->GetStatusWidth(0) - bar->GetStatusWidth(1)), 1);
}

// A text longer than the whole line is not shown cut: the status line refuses it, so that its caller
// tells it another way (a message box), and what the line showed stays.
TEST_F(FittingStatusBarTest, ATextLongerThanTheLineIsRefusedAndNothingIsCut)
{
    ASSERT_TRUE(StatusLine::Show(frame, wxS("Signed in"), StatusLine::UntilNextAction));
    EXPECT_FALSE(bar->Fits(WrongWindow, 0));
    EXPECT_FALSE(StatusLine::Show(frame, WrongWindow, StatusLine::UntilNextAction));
    EXPECT_EQ(bar->GetStatusText(0), wxS("Signed in"));
    EXPECT_THAT(StatusTextProblems(bar, 0), ::testing::IsEmpty());
    // One that fits is shown whole, also beside a running download's progress.
    gauge->Show();
    bar->SetPassingText(Progress, 1);
    EXPECT_TRUE(bar->Fits(KeyboardTaken, 0));
    EXPECT_TRUE(StatusLine::Show(frame, KeyboardTaken, StatusLine::UntilNextAction));
    EXPECT_THAT(StatusTextProblems(bar, 0), ::testing::IsEmpty());
}

// The same with fonts 1.25 times as large (a desktop's text scaling), in a process of their own.
TEST(FittingStatusBarAtOneAndAQuarter, ShowsOutcomesWholeAndRefusesWhatItCannot)
{
    for (const char* test : {"FittingStatusBarTest.OutcomesShowWholeWhateverTheOtherFieldHolds",
                             "FittingStatusBarTest.ATextLongerThanTheLineIsRefusedAndNothingIsCut"}) {
        std::string output;
        EXPECT_TRUE(RunAtFontScale(test, "1.25", output)) << output;
    }
}

}  // namespace
