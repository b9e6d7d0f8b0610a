/*
 * Sizes the status bar's fields to their texts whenever the bar is resized, a text is set or a
 * start-of-field control is shown or hidden, and draws each field's text on one line, shortened
 * only when its field got less than it needs. The fields vector runs parallel to the bar's fields:
 * a stamp from a running clock marking when an outcome was last set, the placed control, and the
 * text last drawn. SetPassingText raises a flag around SetStatusText so DoUpdateStatusText stamps
 * zero and that text yields first. FitFields is the one place widths are set; Fits and WidthNeeded
 * measure in the bar's font.
 */
#include "controls/fittingstatusbar.h"

#include <algorithm>
#include <numeric>

#include <wx/control.h>
#include <wx/dcclient.h>

namespace {

// A status text on one line, as the bar draws it.
wxString OneLine(wxString text)
{
    // "\r\n" goes first so a Windows line break becomes one space rather than two.
    text.Replace(wxS("\r\n"), wxS(" "));
    for (const wxChar breaking : {wxS('\n'), wxS('\r'), wxS('\t')})
        text.Replace(wxString(breaking), wxS(" "));
    return text;
}

// Slack for the toolkit's own offsets inside a field (GTK draws a field's text a pixel further in).
const int Slack = 2;

}  // namespace

FittingStatusBar::FittingStatusBar(wxWindow* parent, wxWindowID id, long style, const wxString& name)
    : wxStatusBar(parent, id, style, name)
{
    // Skipped so the base bar handles the size too; FitFields then works from the new client
    // width.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        FitFields();
    });
}

FittingStatusBar::Field& FittingStatusBar::At(int field)
{
    // Grows lazily to the bar's current field count and never shrinks; at() throws for a field
    // beyond that count.
    if (fields.size() < static_cast<size_t>(GetFieldsCount()))
        fields.resize(static_cast<size_t>(GetFieldsCount()));
    return fields.at(static_cast<size_t>(field));
}

const FittingStatusBar::Field* FittingStatusBar::Find(int field) const
{
    // Never grows the vector: a field At has not touched yet reads as having no control and no
    // stamp.
    return field >= 0 && static_cast<size_t>(field) < fields.size() ? &fields[static_cast<size_t>(field)] : nullptr;
}

void FittingStatusBar::SetPassingText(const wxString& text, int field)
{
    // DoUpdateStatusText, reached through SetStatusText, reads passing to stamp the text zero.
    passing = true;
    SetStatusText(text, field);
    passing = false;
}

int FittingStatusBar::ControlRoom(int field) const
{
    const Field* f = Find(field);
    // A hidden control gives its room back, so the field's text returns to the margin.
    if (f == nullptr || f->control == nullptr || !f->control->IsShown())
        return 0;
    return f->control->GetSize().GetWidth() + ControlGap;
}

int FittingStatusBar::LeastWidth(int field) const
{
    return ControlRoom(field) + 2 * TextMargin + 2 * GetBorderX() + Slack;
}

int FittingStatusBar::WidthNeeded(const wxString& text, int field) const
{
    const wxString line = OneLine(text);
    if (line.empty())
        return LeastWidth(field);
    // wxClientDC needs a non-const window; the text is measured in the bar's font, as it is drawn.
    wxClientDC dc(const_cast<FittingStatusBar*>(this));
    dc.SetFont(GetFont());
    return dc.GetTextExtent(line).GetWidth() + LeastWidth(field);
}

int FittingStatusBar::LineWidth() const
{
    int width = GetClientSize().GetWidth();
    // The size grip's width is taken off, so no field's text lies under the grip.
    if (ShowsSizeGrip())
        width -= GetSizeGripRect().GetWidth();
    return width;
}

bool FittingStatusBar::Fits(const wxString& text, int field) const
{
    // Before the bar stands on the screen its line has no width yet: nothing is refused then.
    if (!IsShownOnScreen())
        return true;
    // The other fields yield down to their least widths, so the text fits when its need plus those
    // least widths stays within the line.
    int others = 0;
    for (int i = 0; i < GetFieldsCount(); ++i) {
        if (i != field)
            others += LeastWidth(i);
    }
    return WidthNeeded(text, field) + others <= LineWidth();
}

wxString FittingStatusBar::DrawnText(int field) const
{
    const Field* f = Find(field);
    return f != nullptr ? f->drawn : wxString();
}

void FittingStatusBar::PlaceAtStart(int field, wxWindow* control)
{
    if (field < 0 || field >= GetFieldsCount() || control == nullptr)
        return;
    At(field).control = control;
    // Shown or hidden, it gives its field's text room or takes it back.
    control->Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        FitFields();
        Refresh();
    });
    FitFields();
}

void FittingStatusBar::FitFields()
{
    const int count = GetFieldsCount();
    const int line = LineWidth();
    if (count <= 0 || line <= 0)
        return;
    At(count - 1);
    std::vector<int> need(static_cast<size_t>(count)), width(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        need[static_cast<size_t>(i)] = WidthNeeded(GetStatusText(i), i);
    if (std::accumulate(need.begin(), need.end(), 0) <= line) {
        // Every text fits: the fields that need less than an equal share of what is left get it.
        std::vector<bool> fixed(static_cast<size_t>(count), false);
        int left = line, open = count;
        for (bool changed = true; changed && open > 0;) {
            changed = false;
            const int share = left / open;
            for (int i = 0; i < count; ++i) {
                const size_t k = static_cast<size_t>(i);
                if (!fixed[k] && need[k] > share) {
                    fixed[k] = true;
                    width[k] = need[k];
                    left -= need[k];
                    --open;
                    changed = true;
                }
            }
        }
        for (int i = 0; i < count && open > 0; ++i) {
            const size_t k = static_cast<size_t>(i);
            if (fixed[k])
                continue;
            // The last open field takes the remainder, so the widths add up to the line exactly
            // despite rounding.
            width[k] = open == 1 ? left : left / open;
            left -= width[k];
            --open;
        }
    } else {
        // The outcome shown last first, then the earlier ones, then texts passing by: each gets what it
        // needs of what the others' least widths leave, and the rest yield.
        std::vector<int> order(static_cast<size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        // Newest outcome first; stable_sort keeps fields with equal stamps, such as passing texts
        // at 0, in field order.
        std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
            const Field* fa = Find(a);
            const Field* fb = Find(b);
            return (fa != nullptr ? fa->shownAt : 0) > (fb != nullptr ? fb->shownAt : 0);
        });
        int left = line;
        for (int i = 0; i < count; ++i) {
            width[static_cast<size_t>(i)] = LeastWidth(i);
            // left may go negative when least widths alone exceed the line; then every field gets
            // only its least width.
            left -= LeastWidth(i);
        }
        for (const int i : order) {
            const size_t k = static_cast<size_t>(i);
            const int more = std::max(0, std::min(need[k] - width[k], left));
            width[k] += more;
            left -= more;
        }
        // Any room left over goes to the newest outcome's field, so the fields fill the line.
        width[static_cast<size_t>(order.front())] += std::max(0, left);
    }
    bool changed = false;
    // Widths are set and the bar repainted only when one differs, so refitting unchanged texts
    // draws nothing.
    for (int i = 0; i < count; ++i)
        changed = changed || GetStatusWidth(i) != width[static_cast<size_t>(i)];
    if (changed) {
        SetStatusWidths(count, width.data());
        Refresh();
    }
    // Controls are moved after the widths are set, since field rectangles follow from the new
    // widths.
    for (int i = 0; i < count; ++i) {
        wxWindow* control = fields[static_cast<size_t>(i)].control;
        wxRect rect;
        if (control == nullptr || !GetFieldRect(i, rect))
            continue;
        const wxPoint at(rect.x + TextMargin, rect.y + (rect.height - control->GetSize().GetHeight()) / 2);
        if (control->GetPosition() != at)
            control->Move(at);
    }
}

void FittingStatusBar::DoUpdateStatusText(int field)
{
    // An empty or passing text stamps 0 and sorts last; an outcome takes the next clock value.
    // Widths are fitted before the base bar redraws the field.
    At(field).shownAt = passing || GetStatusText(field).empty() ? 0 : ++clock;
    FitFields();
    wxStatusBar::DoUpdateStatusText(field);
}

void FittingStatusBar::DrawFieldText(wxDC& dc, const wxRect& rect, int field, int textHeight)
{
    Field& f = At(field);
    const wxString text = OneLine(GetStatusText(field));
    f.drawn.clear();
    if (text.empty()) {
        SetEllipsizedFlag(field, false);
        return;
    }
    // The text starts after the field's control and its gap, matching ControlRoom in WidthNeeded.
    const int x = rect.x + TextMargin + ControlRoom(field);
    int room = rect.GetRight() + 1 - TextMargin - x;
    // A field reaching into the size grip has its room end at the grip's left edge.
    if (ShowsSizeGrip() && rect.GetRight() >= GetSizeGripRect().GetLeft())
        room = GetSizeGripRect().GetLeft() - TextMargin - x;
    wxString shown = text;
    // Shortened only when too wide, with room clamped at zero; drawn keeps what DrawnText reports.
    if (dc.GetTextExtent(text).GetWidth() > room)
        shown = wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, std::max(room, 0), wxELLIPSIZE_FLAGS_EXPAND_TABS);
    SetEllipsizedFlag(field, shown != text);
    f.drawn = shown;
    dc.SetClippingRegion(rect);
    dc.DrawText(shown, x, rect.y + (rect.height - textHeight) / 2 + 1);
    dc.DestroyClippingRegion();
}
