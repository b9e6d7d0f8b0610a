#include "controls/placement.h"

#include <wx/display.h>
#include <wx/toplevel.h>

#include <functional>
#include <memory>

#include "core/desktop/nativecall.h"

namespace WindowPlacement {

namespace {
// How many placements elsewhere by the window manager are undone before the window first stood where
// it was put: counted, not timed, as a busy machine's window manager may place a window seconds after
// it was shown. (One undoing is usually enough; a window manager that keeps insisting is let be.)
const int MaxCorrections = 3;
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

namespace {
// Where a window centred by CentreOn stands, shared by its event handlers.
struct Centring {
    wxTopLevelWindow* window = nullptr;
    std::function<wxPoint()> centreOf;
    wxPoint placedAt;
    wxSize placedSize;
    bool shown = false;
    bool placing = false;         // inside Place(): a move reported now is the program's own
    bool awaitingReport = false;  // placed since it was shown, and not yet reported standing there
    unsigned placements = 0;      // Place() calls so far
    unsigned placementsBeforeReport = 0;  // at the start of the window manager's latest report
    int corrections = 0;          // placements elsewhere undone since it was last placed
    bool settled = false;         // stood where it was put since it was last placed
    bool released = false;        // moved away after it stood there: the user's place from then on
    std::unique_ptr<wxEvtHandler> ownerWatch;

    void Place()
    {
        const wxPoint centre = centreOf();
        placedSize = window->GetSize();
        placedAt = wxPoint(centre.x - placedSize.GetWidth() / 2, centre.y - placedSize.GetHeight() / 2);
        ++placements;
        if (shown)
            awaitingReport = true;
        placing = true;
        window->Move(placedAt);
        placing = false;
    }

    // Placed anew once shown (the owner moved, the window's size changed): if that moves the window,
    // a first placement elsewhere is undone again for a moment, as after showing.
    void PlaceAgain()
    {
        const wxPoint before = window->GetPosition();
        Place();
        if (shown && placedAt != before) {
            settled = false;
            corrections = 0;
        }
    }
};

// Follows the owner's moves and changes of size for as long as both windows live; the centring owns
// it, so it goes with the centred window's event handlers.
class OwnerWatch : public wxEvtHandler {
public:
    OwnerWatch(Centring* centring, wxWindow* owner) : centring(centring), owner(owner)
    {
        owner->Bind(wxEVT_MOVE, &OwnerWatch::OnOwnerMoved, this);
        owner->Bind(wxEVT_SIZE, &OwnerWatch::OnOwnerSized, this);
        owner->Bind(wxEVT_DESTROY, &OwnerWatch::OnOwnerDestroyed, this);
    }

    ~OwnerWatch() override { Detach(); }

private:
    void Detach()
    {
        if (owner == nullptr)
            return;
        owner->Unbind(wxEVT_MOVE, &OwnerWatch::OnOwnerMoved, this);
        owner->Unbind(wxEVT_SIZE, &OwnerWatch::OnOwnerSized, this);
        owner->Unbind(wxEVT_DESTROY, &OwnerWatch::OnOwnerDestroyed, this);
        owner = nullptr;
    }

    void Follow()
    {
        if (!centring->released)
            centring->PlaceAgain();
    }

    void OnOwnerMoved(wxMoveEvent& event)
    {
        event.Skip();
        Follow();
    }

    void OnOwnerSized(wxSizeEvent& event)
    {
        event.Skip();
        Follow();
    }

    void OnOwnerDestroyed(wxWindowDestroyEvent& event)
    {
        event.Skip();
        if (event.GetEventObject() == owner)
            Detach();
    }

    Centring* centring;
    wxWindow* owner;
};

#ifdef __WXGTK__
// The toolkit reports a move the program asks for at once, before the window manager saw it, and
// reports no move when the window manager then puts the window where it already was said to be. So
// whether the window stands where it was put after a placement is learnt from the window manager's
// own reports of the window's place (GTK's configure events), read once the toolkit has taken them
// in: a report after which the window stands where it was put, unless the program placed it while
// the report was being handled (a placement elsewhere undone: the window manager has yet to act).
extern "C" int CentringEventArrives(void*, void*, void* data)
{
    Centring* state = static_cast<Centring*>(data);
    state->placementsBeforeReport = state->placements;
    return 0;  // the event goes on to its other handlers
}

extern "C" int CentringConfigured(void*, void*, void* data)
{
    Centring* state = static_cast<Centring*>(data);
    if (state->shown && state->awaitingReport && state->placements == state->placementsBeforeReport &&
        state->window->GetPosition() == state->placedAt) {
        state->settled = true;
        state->awaitingReport = false;
    }
    return 0;
}

// True when the window manager's reports are watched; false on a toolkit without them, where the
// toolkit's own report of a move counts as the window standing there.
bool WatchConfigureReports(Centring* state)
{
    using Callback = void (*)();
    using Connect = unsigned long (*)(void*, const char*, Callback, void*, void*, int);
    static Connect connect = nullptr;
    static bool looked = false;
    if (!looked) {
        FindNativeCall(connect, "g_signal_connect_data");
        looked = true;
    }
    void* widget = state->window->GetHandle();
    if (connect == nullptr || widget == nullptr)
        return false;
    // Every event is announced ("event") before its own signal. The configure handler is connected
    // after the toolkit's own, so it runs after it: not as an "after" handler, which the window's
    // class handler keeps from running by taking the event. The widget goes with the window, before
    // the handlers that own the state.
    const int connectFlags = 0;
    return connect(widget, "event", reinterpret_cast<Callback>(&CentringEventArrives), state, nullptr,
               connectFlags) != 0 &&
           connect(widget, "configure-event", reinterpret_cast<Callback>(&CentringConfigured), state, nullptr,
               connectFlags) != 0;
}
#else
bool WatchConfigureReports(Centring*) { return false; }
#endif

std::shared_ptr<Centring> Centre(wxTopLevelWindow* window, const std::function<wxPoint()>& centreOf)
{
    auto state = std::make_shared<Centring>();
    state->window = window;
    state->centreOf = centreOf;
    state->Place();
    const bool reportsWatched = WatchConfigureReports(state.get());

    // A window manager may place a new window where it likes (some centre a dialog on its parent by
    // their own reckoning), however late it does so: once the window is shown, a placement elsewhere
    // is undone until the window has stood where it was put (a few times at most). A move after that
    // is the user's, and the window stays where the user put it.
    window->Bind(wxEVT_SHOW, [state](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown())
            state->shown = true;
    });
    window->Bind(wxEVT_MOVE, [state, reportsWatched](wxMoveEvent& event) {
        event.Skip();
        if (!state->shown || (state->placing && reportsWatched))
            return;
        if (state->window->GetPosition() == state->placedAt) {
            state->settled = true;
        } else if (state->settled) {
            state->released = true;
        } else if (state->corrections < MaxCorrections) {
            ++state->corrections;
            state->Place();
        }
    });
    // The windows placed this way cannot be resized by the user: a change of the outer size comes
    // from the window manager's frame, and the window is put back around the point.
    window->Bind(wxEVT_SIZE, [state](wxSizeEvent& event) {
        event.Skip();
        if (state->window->GetSize() != state->placedSize && !state->window->IsMaximized() &&
            !state->window->IsIconized())
            state->PlaceAgain();
    });
    return state;
}
}  // namespace

void CentreOn(wxTopLevelWindow* window, const wxPoint& centre)
{
    if (window != nullptr)
        Centre(window, [centre] { return centre; });
}

void CentreOn(wxTopLevelWindow* window, wxWindow* owner, const std::function<wxPoint()>& centreOf)
{
    if (window == nullptr)
        return;
    auto state = Centre(window, centreOf);
    if (owner == nullptr)
        return;
    state->ownerWatch = std::make_unique<OwnerWatch>(state.get(), owner);
    // A window on its way out follows nothing any more.
    window->Bind(wxEVT_DESTROY, [state](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() == state->window)
            state->ownerWatch.reset();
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
