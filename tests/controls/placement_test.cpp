#include <gmock/gmock.h>

#include <wx/dialog.h>

#include <memory>
#include <string>

#include "controls/placement.h"
#include "tests/controls/controls_test_support.h"
#include "tests/support/command_output.h"
#include "tests/support/layout_checks.h"
#include "tests/support/window_manager.h"

using namespace controls_test;

namespace {

// Moves the shown dialog titled "Placed" from another X client, as a user's drag through the window
// manager (or a window manager itself) does.
void MoveDialogFromOutside(const wxPoint& to)
{
    CommandOutput("for w in $(xdotool search --onlyvisible --name '^Placed$' 2>/dev/null); do xdotool windowmove $w " +
                  std::to_string(to.x) + " " + std::to_string(to.y) + "; done");
}

// A busy machine's window manager may place the dialog seconds after it was shown: its placement is
// undone however late it comes. Here no window manager runs, and another X client moves the shown
// dialog once more than a few seconds passed, as such a window manager would.
TEST(LateDialogPlacement, IsUndoneHoweverLateItComes)
{
    // Defined before every test of this program that starts a window manager, so run before them.
    ASSERT_FALSE(WindowManager::Running());
    const wxPoint centre(500, 400);
    std::unique_ptr<wxDialog> dialog(new wxDialog(nullptr, wxID_ANY, wxS("Placed"), wxDefaultPosition, wxSize(320, 200)));
    WindowPlacement::ShowAtOwnGeometry(dialog.get());
    WindowPlacement::CentreOn(dialog.get(), centre);
    // Bound after the centring, so called before it: sees the move as it arrives.
    bool moveArrived = false;
    dialog->Bind(wxEVT_MOVE, [&](wxMoveEvent& event) {
        event.Skip();
        moveArrived = moveArrived || dialog->GetPosition() == wxPoint(40, 50);
    });
    dialog->Show();
    ASSERT_TRUE(WindowManager::WaitUntilFramed(dialog.get()));
    ASSERT_EQ(layout_checks::CentringProblem(dialog.get(), centre), "");
    PumpFor(3500);
    MoveDialogFromOutside(wxPoint(40, 50));
    ASSERT_TRUE(WaitFor([&moveArrived] { return moveArrived; }, 60000));
    EXPECT_TRUE(WaitFor([&] { return layout_checks::CentringProblem(dialog.get(), centre).empty(); }, 60000));
    EXPECT_TRUE(WindowManager::WaitUntilFramed(dialog.get()));
    EXPECT_EQ(layout_checks::CentringProblem(dialog.get(), centre), "");
    dialog->Hide();
}

// A dialog centred by WindowPlacement on a desktop with openbox, which places every new window by
// its own rules once it maps it.
class CentredDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousAssertHandler = wxSetAssertHandler(FailOnAssert);
        ASSERT_TRUE(WindowManager::Start());
        owner = new wxFrame(nullptr, wxID_ANY, wxS("Owner"), wxPoint(20, 20), wxSize(700, 600));
        WindowPlacement::ShowAtOwnGeometry(owner);
        owner->Show();
        ASSERT_TRUE(WindowManager::WaitUntilFramed(owner));
        dialog.reset(new wxDialog(owner, wxID_ANY, wxS("Placed"), wxDefaultPosition, wxSize(320, 200)));
        WindowPlacement::ShowAtOwnGeometry(dialog.get());
        WindowPlacement::CentreOn(dialog.get(), centre);
    }
    void TearDown() override
    {
        if (dialog)
            dialog->Hide();
        dialog.reset();
        if (owner != nullptr)
            owner->Destroy();
        Pump();
        wxSetAssertHandler(previousAssertHandler);
    }

    const wxPoint centre{500, 400};
    wxFrame* owner = nullptr;  // openbox centres a dialog on its owner by its own reckoning
    std::unique_ptr<wxDialog> dialog;
    wxAssertHandler_t previousAssertHandler = nullptr;
};

// Once the dialog stood where it was put, a move of the user's is the user's: the dialog stays there.
TEST_F(CentredDialogTest, TheUsersMoveIsKept)
{
    dialog->Show();
    ASSERT_TRUE(WindowManager::WaitUntilFramed(dialog.get()));
    ASSERT_TRUE(WaitFor([this] { return layout_checks::CentringProblem(dialog.get(), centre).empty(); }, 60000));
    const wxPoint before = dialog->GetPosition();
    MoveDialogFromOutside(wxPoint(40, 50));
    ASSERT_TRUE(WaitFor([this, before] { return dialog->GetPosition() != before; }, 60000));
    ASSERT_TRUE(WindowManager::WaitUntilFramed(dialog.get()));
    const wxPoint moved = dialog->GetPosition();
    EXPECT_NE(layout_checks::CentringProblem(dialog.get(), centre), "");
    PumpFor(500);
    EXPECT_EQ(dialog->GetPosition(), moved);
    EXPECT_NE(layout_checks::CentringProblem(dialog.get(), centre), "");
}

}  // namespace
