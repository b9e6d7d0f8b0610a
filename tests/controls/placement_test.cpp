#include <gmock/gmock.h>

#include <wx/dialog.h>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

// A window manager, on its own connection and thread, that places a new window only when told to
// (as a busy one gets round to it): it maps the window where the window asked to be shown, takes the
// program's changes of its size but loses its moves until then, and then leaves the window there and
// tells the program so, the standard way (a ConfigureNotify of its own). From then on it does what
// the program asks.
class LatePlacingWindowManager {
public:
    ~LatePlacingWindowManager()
    {
        running = false;
        if (worker.joinable())
            worker.join();
        if (x != nullptr)
            xcb_disconnect(x);  // gives the redirection back
    }

    bool Start()
    {
        x = xcb_connect(nullptr, nullptr);
        if (x == nullptr || xcb_connection_has_error(x) != 0)
            return false;
        root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t* error =
            xcb_request_check(x, xcb_change_window_attributes_checked(x, root, XCB_CW_EVENT_MASK, &mask));
        if (error != nullptr) {
            std::free(error);  // another window manager runs
            return false;
        }
        running = true;
        worker = std::thread([this] { Run(); });
        return true;
    }

    void PlaceNow() { placeRequested = true; }

private:
    void Run()
    {
        while (running) {
            xcb_generic_event_t* event = xcb_poll_for_event(x);
            if (event == nullptr) {
                if (placeRequested.exchange(false))
                    PlaceMapped();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            switch (event->response_type & 0x7f) {
            case XCB_MAP_REQUEST:
                mapped.insert(reinterpret_cast<xcb_map_request_event_t*>(event)->window);
                xcb_map_window(x, reinterpret_cast<xcb_map_request_event_t*>(event)->window);
                break;
            case XCB_CONFIGURE_REQUEST:
                Configure(*reinterpret_cast<xcb_configure_request_event_t*>(event));
                break;
            default:
                break;
            }
            std::free(event);
            xcb_flush(x);
        }
    }

    void Configure(const xcb_configure_request_event_t& request)
    {
        // Before the window is mapped it asks where it wants to be shown: that is kept.
        const bool movesKept = placed.count(request.window) != 0 || mapped.count(request.window) == 0;
        const struct {
            uint16_t bit;
            uint32_t value;
        } fields[] = {
            {XCB_CONFIG_WINDOW_X, static_cast<uint32_t>(request.x)},
            {XCB_CONFIG_WINDOW_Y, static_cast<uint32_t>(request.y)},
            {XCB_CONFIG_WINDOW_WIDTH, request.width},
            {XCB_CONFIG_WINDOW_HEIGHT, request.height},
            {XCB_CONFIG_WINDOW_BORDER_WIDTH, request.border_width},
        };
        uint16_t mask = 0;
        std::vector<uint32_t> values;
        for (const auto& field : fields) {
            const bool isMove = field.bit == XCB_CONFIG_WINDOW_X || field.bit == XCB_CONFIG_WINDOW_Y;
            if ((request.value_mask & field.bit) != 0 && (movesKept || !isMove)) {
                mask |= field.bit;
                values.push_back(field.value);
            }
        }
        if (mask != 0)
            xcb_configure_window(x, request.window, mask, values.data());
    }

    void PlaceMapped()
    {
        for (const xcb_window_t window : mapped) {
            if (!placed.insert(window).second)
                continue;
            xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr);
            if (geometry == nullptr)
                continue;
            xcb_configure_notify_event_t notify{};
            notify.response_type = XCB_CONFIGURE_NOTIFY;
            notify.event = window;
            notify.window = window;
            notify.x = geometry->x;
            notify.y = geometry->y;
            notify.width = geometry->width;
            notify.height = geometry->height;
            notify.border_width = geometry->border_width;
            std::free(geometry);
            xcb_send_event(x, 0, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&notify));
        }
        xcb_flush(x);
    }

    xcb_connection_t* x = nullptr;
    xcb_window_t root = 0;
    std::atomic<bool> running{false};
    std::atomic<bool> placeRequested{false};
    std::set<xcb_window_t> mapped;
    std::set<xcb_window_t> placed;
    std::thread worker;
};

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

// A dialog that grows as it is shown (as one fitting its texts to the toolkit's measures does) is put
// around its point again; the window manager's placement, late and at the place the dialog had
// before it grew, is undone like any other, although the toolkit said at once that the dialog moved.
TEST(LateDialogPlacement, IsUndoneWhenTheDialogGrewAsItWasShown)
{
    ASSERT_FALSE(WindowManager::Running());
    LatePlacingWindowManager manager;
    ASSERT_TRUE(manager.Start());
    const wxPoint centre(500, 400);
    std::unique_ptr<wxDialog> dialog(new wxDialog(nullptr, wxID_ANY, wxS("Placed"), wxDefaultPosition, wxSize(320, 200)));
    WindowPlacement::ShowAtOwnGeometry(dialog.get());
    WindowPlacement::CentreOn(dialog.get(), centre);
    const wxPoint before = dialog->GetPosition();
    bool lateMoveArrived = false;
    dialog->Bind(wxEVT_MOVE, [&](wxMoveEvent& event) {
        event.Skip();
        lateMoveArrived = lateMoveArrived || (dialog->GetSize().GetWidth() == 400 && dialog->GetPosition() == before);
    });
    dialog->Show();
    dialog->SetSize(400, 200);
    ASSERT_TRUE(WaitFor([&] { return dialog->GetSize() == wxSize(400, 200) && dialog->GetPosition() != before; }, 60000));
    manager.PlaceNow();
    ASSERT_TRUE(WaitFor([&lateMoveArrived] { return lateMoveArrived; }, 60000));
    EXPECT_TRUE(WaitFor([&] { return layout_checks::CentringProblem(dialog.get(), centre).empty(); }, 60000))
        << layout_checks::CentringProblem(dialog.get(), centre);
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
    // What the program does on the move is done: its handlers of what the X server sent, the calls
    // they queued, and a move of its own, which the window manager would frame.
    ServeDeliveredInput(dialog.get());
    EXPECT_TRUE(WindowManager::WaitUntilFramed(dialog.get()));
    ServeDeliveredInput(dialog.get());
    EXPECT_EQ(dialog->GetPosition(), moved);
    EXPECT_NE(layout_checks::CentringProblem(dialog.get(), centre), "");
}

}  // namespace
