#include "controls/statusline.h"

#include <wx/button.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "tests/controls/controls_test_support.h"

using namespace controls_test;

namespace {

// A frame with a status bar, a button and a text field, as the main window has them.
class StatusLineTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        frame->CreateStatusBar(2);
        button = new wxButton(panel, wxID_ANY, wxS("Act"), wxPoint(20, 20), wxSize(120, 30));
        field = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxPoint(20, 80), wxSize(200, 30));
        frame->SendSizeEvent();
        Pump();
    }

    wxString Shown() { return frame->GetStatusBar()->GetStatusText(0); }

    // A real press of the pointer on a window, through the X server.
    void ClickOn(wxWindow* window)
    {
        wxUIActionSimulator input;
        input.MouseMove(window->GetScreenRect().GetPosition() + wxPoint(5, 5));
        ServeDeliveredInput();
        input.MouseClick();
        ServeDeliveredInput();
    }

    wxButton* button = nullptr;
    wxTextCtrl* field = nullptr;
};

TEST_F(StatusLineTest, ATextGoesWithTheNextKeyOrClickButNotWithAModifierAlone)
{
    ASSERT_TRUE(StatusLine::Show(field, wxS("This field holds at most 4 characters"), StatusLine::UntilNextAction));
    EXPECT_EQ(Shown(), wxS("This field holds at most 4 characters"));
    EXPECT_EQ(StatusLine::Current(button), Shown());

    field->SetFocus();
    ASSERT_TRUE(WaitFor([this] { return field->HasFocus(); }));
    wxUIActionSimulator input;
    input.KeyDown(WXK_SHIFT);
    input.KeyUp(WXK_SHIFT);
    ServeDeliveredInput();
    EXPECT_EQ(Shown(), wxS("This field holds at most 4 characters"));  // Shift alone is no action yet
    input.Char('x');
    EXPECT_TRUE(WaitFor([this] { return Shown().empty(); }));

    // The text that an action shows stays after it: the press came first.
    button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StatusLine::Show(button, wxS("Password copied")); });
    ClickOn(button);
    EXPECT_TRUE(WaitFor([this] { return Shown() == wxS("Password copied"); }));
    // The next press, anywhere in the program's windows, takes it away.
    ClickOn(field);
    EXPECT_TRUE(WaitFor([this] { return Shown().empty(); }));
}

TEST_F(StatusLineTest, ATextGoesWhenItsLifetimeEndsAndOnlyThatText)
{
    StatusLine::Show(frame, wxS("Password copied; the clipboard is cleared in 2 minutes"), 300);
    EXPECT_FALSE(Shown().empty());
    EXPECT_TRUE(WaitFor([this] { return Shown().empty(); }));

    // A later text starts its own life: the earlier one's end does not take it off.
    StatusLine::Show(frame, wxS("first"), 200);
    StatusLine::Show(frame, wxS("second"), StatusLine::UntilNextAction);
    ServeEventsPastTimers(200);
    EXPECT_EQ(Shown(), wxS("second"));

    // A text put there by other means is never taken off for the one it replaced.
    StatusLine::Show(frame, wxS("mine"), 200);
    frame->SetStatusText(wxS("someone else's"), 0);
    ServeEventsPastTimers(200);
    EXPECT_EQ(Shown(), wxS("someone else's"));
}

TEST_F(StatusLineTest, WithdrawTakesOffOnlyTheTextItNames)
{
    const wxString failed = wxS("Cannot sign in to example.com: the browser did not open");
    StatusLine::Show(frame, failed, StatusLine::UntilNextAction);
    StatusLine::Withdraw(frame, wxS("another text"));
    EXPECT_EQ(Shown(), failed);
    StatusLine::Withdraw(frame, failed);
    EXPECT_EQ(Shown(), wxEmptyString);

    // A failure withdrawn after a later text took its place leaves the later text.
    StatusLine::Show(frame, failed, StatusLine::UntilNextAction);
    StatusLine::Show(frame, wxS("Signed in to example.com"), StatusLine::UntilNextAction);
    StatusLine::Withdraw(frame, failed);
    EXPECT_EQ(Shown(), wxS("Signed in to example.com"));
}

TEST_F(StatusLineTest, AWindowWithoutAStatusBarIsToldSoAndAGoneBarLeavesNothingBehind)
{
    auto* bare = new wxFrame(nullptr, wxID_ANY, wxS("bare"), wxPoint(40, 40), wxSize(200, 100));
    EXPECT_FALSE(StatusLine::Show(bare, wxS("nowhere")));
    EXPECT_EQ(StatusLine::Current(bare), wxEmptyString);
    bare->Destroy();

    // A frame that goes while its text lives: its end and the next key find nothing to touch.
    auto* other = new wxFrame(nullptr, wxID_ANY, wxS("other"), wxPoint(60, 60), wxSize(300, 200));
    other->CreateStatusBar(1);
    other->Show();
    ASSERT_TRUE(StatusLine::Show(other, wxS("short-lived"), 200));
    other->Destroy();
    Pump();
    ServeEventsPastTimers(200);
    field->SetFocus();
    wxUIActionSimulator input;
    input.Char('y');
    ServeDeliveredInput();
    StatusLine::Show(frame, wxS("still works"), StatusLine::UntilNextAction);
    EXPECT_EQ(Shown(), wxS("still works"));
}

}  // namespace
