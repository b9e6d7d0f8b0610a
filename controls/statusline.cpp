#include "controls/statusline.h"

#include <map>

#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include "controls/fittingstatusbar.h"

namespace {

// Keeps the text one status bar shows: ends it when its lifetime ends or the user acts again. One per
// status bar, made when the bar first shows a text and gone with the bar.
class Keeper : public wxEvtHandler, public wxEventFilter {
public:
    explicit Keeper(wxStatusBar* bar) : bar(bar), timer(this)
    {
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Clear(); });
        wxEvtHandler::AddFilter(this);
    }

    ~Keeper() override { wxEvtHandler::RemoveFilter(this); }

    void Show(const wxString& text, int lifetime)
    {
        timer.Stop();
        shown = text;
        bar->SetStatusText(text, 0);
        if (lifetime > 0 && !text.empty())
            timer.StartOnce(lifetime);
    }

    // Takes the text off, unless the field was given another text since (by anyone).
    void Clear()
    {
        timer.Stop();
        if (!shown.empty() && bar->GetStatusText(0) == shown)
            bar->SetStatusText(wxEmptyString, 0);
        shown.clear();
    }

    const wxString& Shown() const { return shown; }

    int FilterEvent(wxEvent& event) override
    {
        if (shown.empty())
            return Event_Skip;
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN) {
            Clear();
        } else if (type == wxEVT_KEY_DOWN) {
            // A modifier alone is no action yet (Ctrl before C, Alt before a menu's letter).
            const int key = static_cast<wxKeyEvent&>(event).GetKeyCode();
            if (key != WXK_SHIFT && key != WXK_CONTROL && key != WXK_ALT && key != WXK_WINDOWS_LEFT &&
                key != WXK_WINDOWS_RIGHT && key != WXK_RAW_CONTROL)
                Clear();
        }
        return Event_Skip;
    }

private:
    wxStatusBar* bar;
    wxTimer timer;
    wxString shown;
};

std::map<wxStatusBar*, Keeper*>& Keepers()
{
    static std::map<wxStatusBar*, Keeper*> keepers;
    return keepers;
}

Keeper* KeeperOf(wxStatusBar* bar, bool make)
{
    if (bar == nullptr)
        return nullptr;
    auto& keepers = Keepers();
    const auto found = keepers.find(bar);
    if (found != keepers.end())
        return found->second;
    if (!make)
        return nullptr;
    auto* keeper = new Keeper(bar);
    keepers.emplace(bar, keeper);
    bar->Bind(wxEVT_DESTROY, [bar](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() != bar)
            return;  // a child of the bar (the progress gauge)
        auto& all = Keepers();
        const auto mine = all.find(bar);
        if (mine != all.end()) {
            delete mine->second;
            all.erase(mine);
        }
    });
    return keeper;
}

}  // namespace

wxStatusBar* StatusLine::BarOf(wxWindow* window)
{
    auto* frame = window != nullptr ? dynamic_cast<wxFrame*>(wxGetTopLevelParent(window)) : nullptr;
    return frame != nullptr ? frame->GetStatusBar() : nullptr;
}

bool StatusLine::Show(wxWindow* window, const wxString& text, int lifetime)
{
    wxStatusBar* bar = BarOf(window);
    auto* fitting = dynamic_cast<FittingStatusBar*>(bar);
    if (fitting != nullptr && !text.empty() && !fitting->Fits(text, 0))
        return false;
    Keeper* keeper = KeeperOf(bar, true);
    if (keeper == nullptr)
        return false;
    keeper->Show(text, lifetime);
    return true;
}

void StatusLine::Withdraw(wxWindow* window, const wxString& text)
{
    Keeper* keeper = KeeperOf(BarOf(window), false);
    if (keeper != nullptr && !text.empty() && keeper->Shown() == text)
        keeper->Clear();
}

wxString StatusLine::Current(wxWindow* window)
{
    wxStatusBar* bar = BarOf(window);
    return bar != nullptr ? bar->GetStatusText(0) : wxString();
}
