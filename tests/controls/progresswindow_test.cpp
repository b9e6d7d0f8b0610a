// The progress window holds the input of the program's other windows while its work runs, before it
// shows and after, as a modal dialog does, and gives it back when the work has ended: real clicks and
// keys (XTest, through the X server) on a window under it reach nothing, keys typed before it shows do
// not cancel the work, Escape once it shows does.
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "controls/progresswindow.h"
#include "tests/controls/controls_test_support.h"

using namespace controls_test;

namespace {

class ProgressWindowTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        button = new wxButton(panel, wxID_ANY, wxT("Press"), wxPoint(10, 10), wxSize(120, 30));
        button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ++clicks; });
        text = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxPoint(10, 60), wxSize(200, 30));
        frame->Raise();
        WaitFor([this] { return button->IsShownOnScreen() && text->IsShownOnScreen(); });
    }

    // Clicks the button and types into the text box, as a person does, and waits until the X server
    // has delivered all of it and the toolkit handled it.
    void ClickAndType(const wxString& typed)
    {
        wxUIActionSimulator sim;
        sim.MouseMove(text->ClientToScreen(wxPoint(20, 15)));
        ServeDeliveredInput();
        sim.MouseClick();
        ServeDeliveredInput();
        sim.Text(typed.utf8_str());
        ServeDeliveredInput();
        sim.MouseMove(button->ClientToScreen(wxPoint(60, 15)));
        ServeDeliveredInput();
        sim.MouseClick();
        ServeDeliveredInput();
    }

    wxButton* button = nullptr;
    wxTextCtrl* text = nullptr;
    int clicks = 0;
};

TEST_F(ProgressWindowTest, OtherWindowsTakeNoInputWhileTheWorkRuns)
{
    // The text box has the keyboard, as it had before the work began.
    text->SetFocus();
    ServeDeliveredInput();
    const struct {
        const char* name;
        bool shown;          // the input comes once the window shows (else at once)
        bool escape;         // Escape is pressed after it
        bool cancelledAfter;  // the work was asked to stop
    } cases[] = {
        {"before the window shows", false, true, false},
        {"the window shown", true, false, false},
        {"Escape with the window shown", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> inputDone{false};
        bool cancelled = false;
        bool sawShown = false;
        ProgressWindow::Run(frame, wxT("Test"), {{wxT("Working: %s of %s"), true}}, [&](ProgressWindow::Progress& progress) {
            progress.Enter(0, 10);
            wxTheApp->CallAfter([&] {
                ProgressWindow* window = ProgressWindow::Current();
                if (c.shown)
                    WaitFor([window] { return window->IsShownOnScreen(); });
                sawShown = window->IsShown();
                ClickAndType(wxT("ab"));
                if (c.escape) {
                    wxUIActionSimulator().Char(WXK_ESCAPE);
                    ServeDeliveredInput();
                }
                inputDone = true;
            });
            // Bounded where only a hang reaches.
            for (int waited = 0; !inputDone && waited < WaitHangBoundMs; waited += 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            cancelled = progress.Cancelled();
        });
        EXPECT_TRUE(inputDone.load());
        EXPECT_EQ(sawShown, c.shown);
        EXPECT_EQ(clicks, 0);
        EXPECT_EQ(text->GetValue(), wxString());
        EXPECT_EQ(cancelled, c.cancelledAfter);
        EXPECT_EQ(ProgressWindow::Current(), nullptr);
    }

    // Once the work has ended the same input reaches the window again.
    ClickAndType(wxT("ab"));
    EXPECT_TRUE(WaitFor([this] { return clicks == 1; }));
    EXPECT_EQ(text->GetValue(), wxT("ab"));
}

}  // namespace
