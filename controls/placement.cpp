#include "controls/placement.h"

#include <wx/display.h>
#include <wx/time.h>
#include <wx/toplevel.h>

#include <memory>

namespace WindowPlacement {

namespace {
// How long after a window appeared a placement by the window manager is undone.
const int CorrectionPeriodMs = 3000;
}  // namespace

#ifdef __WXGTK__
namespace {
// The switch is a protected member of the GTK top-level window; a pointer to it taken inside a
// derived class may be applied to any top-level window.
struct DeferredShowSwitch : wxTopLevelWindow {
    static bool wxTopLevelWindowGTK::*Member() { return &DeferredShowSwitch::m_deferShow; }
};
}  // namespace
#endif

void ShowAtOwnGeometry(wxTopLevelWindow* window)
{
#ifdef __WXGTK__
    if (window != nullptr)
        window->*DeferredShowSwitch::Member() = false;
#else
    (void)window;
#endif
}

void CentreOn(wxTopLevelWindow* window, const wxPoint& centre)
{
    if (window == nullptr)
        return;
    struct State {
        wxTopLevelWindow* window;
        wxPoint centre;
        wxPoint placedAt;
        wxSize placedSize;
        wxLongLong correctUntil = 0;  // 0: not shown yet
        bool settled = false;

        void Place()
        {
            placedSize = window->GetSize();
            placedAt = wxPoint(centre.x - placedSize.GetWidth() / 2, centre.y - placedSize.GetHeight() / 2);
            window->Move(placedAt);
        }
    };
    auto state = std::make_shared<State>();
    state->window = window;
    state->centre = centre;
    state->Place();

    // A window manager may place a new window where it likes (some centre a dialog on its parent by
    // their own reckoning): once the window is shown, a first placement elsewhere is undone. Only
    // for a moment after showing, so that a window the user moves stays where the user put it.
    window->Bind(wxEVT_SHOW, [state](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown() && state->correctUntil == 0)
            state->correctUntil = wxGetLocalTimeMillis() + CorrectionPeriodMs;
    });
    window->Bind(wxEVT_MOVE, [state](wxMoveEvent& event) {
        event.Skip();
        if (state->settled || state->correctUntil == 0)
            return;
        if (state->window->GetPosition() == state->placedAt)
            state->settled = true;
        else if (wxGetLocalTimeMillis() < state->correctUntil)
            state->Place();
    });
    // The windows placed this way cannot be resized by the user: a change of the outer size comes
    // from the window manager's frame, and the window is put back around the point.
    window->Bind(wxEVT_SIZE, [state](wxSizeEvent& event) {
        event.Skip();
        if (state->window->GetSize() != state->placedSize && !state->window->IsMaximized() &&
            !state->window->IsIconized())
            state->Place();
    });
}

void FixSize(wxTopLevelWindow* window, const wxSize& size)
{
    if (window == nullptr)
        return;
    window->SetSize(size);
    window->SetSizeHints(size, size);
}

wxPoint ScreenCentre(const wxWindow* window)
{
    int index = window != nullptr ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
    if (index == wxNOT_FOUND)
        index = 0;
    const wxRect area = wxDisplay(static_cast<unsigned>(index)).GetClientArea();
    return wxPoint(area.x + area.width / 2, area.y + area.height / 2);
}

}  // namespace WindowPlacement
