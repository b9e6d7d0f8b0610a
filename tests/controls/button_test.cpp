/*
 * Checks the Button's held state and click events, both from mouse events sent straight to its
 * handler and from a simulated pointer, with one click counted only when the press is released
 * over the button.
 */
#include <wx/uiaction.h>

#include "controls/button.h"
#include "tests/controls/controls_test_support.h"

using namespace controls_test;

namespace {

class ButtonTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        button = new Button(panel, 5003, "Save", wxPoint(10, 10), wxSize(120, 24));
        button->SetBitmap(SolidBitmap(16, 16, *wxBLUE));
        button->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
            EXPECT_EQ(e.GetId(), 5003);
            ++clicks;
        });
        WaitFor([this] { return button->IsShownOnScreen(); });
    }
    void Mouse(const wxEventTypeTag<wxMouseEvent>& type, wxPoint p)
    {
        // Processed at once on the button's own handler, so IsPressed and the click count can be
        // read right after each call.
        wxMouseEvent event(type);
        event.SetPosition(p);
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }
    Button* button = nullptr;
    int clicks = 0;
};

TEST_F(ButtonTest, HeldStateAndClicks)
{
    Mouse(wxEVT_LEFT_DOWN, wxPoint(5, 5));
    EXPECT_TRUE(button->IsPressed());
    button->Update();  // paints the veil
    Mouse(wxEVT_LEFT_UP, wxPoint(6, 5));
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(clicks, 1);
    Mouse(wxEVT_LEFT_DOWN, wxPoint(5, 5));
    Mouse(wxEVT_LEFT_UP, wxPoint(500, 5));  // released away from the button
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->IsPressed());
}

TEST_F(ButtonTest, RealPointerClick)
{
    wxUIActionSimulator sim;
    // (60, 12) is the middle of the 120 by 24 button, in its client coordinates.
    sim.MouseMove(button->ClientToScreen(wxPoint(60, 12)));
    ServeDeliveredInput();
    sim.MouseClick();
    // WaitFor gives up after WaitHangBoundMs and returns false, so a lost click fails here instead
    // of hanging.
    EXPECT_TRUE(WaitFor([this] { return clicks == 1; }));
}

}  // namespace
