#include "controls/fittingtext.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <map>
#include <set>
#include <vector>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dateevt.h>
#include <wx/datectrl.h>
#include <wx/dcclient.h>
#include <wx/hyperlink.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include "controls/tableview.h"

namespace {

// Texts are measured as the screen draws them, in the window's own font.
wxSize TextSize(wxWindow* window, const wxString& text)
{
    wxClientDC dc(window);
    dc.SetFont(window->GetFont());
    wxCoord width = 0, height = 0;
    dc.GetMultiLineTextExtent(text.empty() ? wxString(wxS("Ag")) : text, &width, &height);
    return wxSize(text.empty() ? 0 : width, height);
}

bool Ellipsized(const wxWindow* window)
{
    return window->HasFlag(wxST_ELLIPSIZE_START | wxST_ELLIPSIZE_MIDDLE | wxST_ELLIPSIZE_END);
}

// How a control takes part in making room.
enum class Kind {
    RightLabel,  // a label aligned to its right edge (a form's label before its input): grows to the left
    Grows,       // grows to the right to show its text (a label, check box, radio button or button)
    Narrows,     // an input or list: moves along, keeps its right edge, narrower down to what it needs,
                 // wider into free room on its row when it needs more
    Lines,       // a label of several lines: keeps its width, grows downwards, and what stands below moves
    Moves,       // anything else: moves along, keeps its size
};

struct Item {
    wxWindow* window;
    Kind kind;
    wxRect original;
    wxRect now;
    int needWidth;   // Grows and RightLabel: the width its text needs; Narrows: the least width
    int needHeight;  // the height its text's lines need, 0 when it shows none
    bool atRightEdge;  // stands at the parent's right edge (a Copy button): grows to the left
    bool atBottomEdge;  // stands at the parent's bottom edge (Save and Cancel): keeps its place there
    bool text;       // a label, check box or radio button: its text must stay clear of what follows
};

// A width measured before a window is first drawn with a little to spare: the toolkit may measure
// a text a few pixels wider once it draws it with the theme's settings.
int WithSlack(int width)
{
    return width + width / 50 + 2;
}

// A control that the toolkit's own minimum width suits (its text, indicator and margins).
int BestWidth(wxWindow* window)
{
    window->InvalidateBestSize();
    return window->GetBestSize().GetWidth();
}

// The longest value a read-only field is made to show whole (a time stamp, a computer's id); a longer
// one (a token) shows its beginning.
const size_t ShortValueLength = 40;

Item Describe(wxWindow* window, const wxSize& parentSize)
{
    Item item{window, Kind::Moves, window->GetRect(), window->GetRect(), 0, 0, false, false, false};
    item.atRightEdge = item.original.GetRight() >= parentSize.GetWidth() - 20;
    item.atBottomEdge = item.original.GetBottom() >= parentSize.GetHeight() - 20;
    if (auto* label = dynamic_cast<wxStaticText*>(window)) {
        const wxString text = label->GetLabelText();
        const wxSize need = TextSize(label, text);
        item.needHeight = text.empty() ? 0 : need.GetHeight();
        item.text = !text.empty();
        if (Ellipsized(label)) {
            item.kind = Kind::Narrows;
            item.needWidth = std::min(item.original.width, 40);
            item.text = false;
        } else if (text.Contains(wxS("\n"))) {
            item.kind = Kind::Lines;  // broken into lines at its width: it keeps it
            item.text = false;
        } else {
            item.kind = label->HasFlag(wxALIGN_RIGHT) ? Kind::RightLabel : Kind::Grows;
            item.needWidth = WithSlack(need.GetWidth());
        }
    } else if (dynamic_cast<wxCheckBox*>(window) != nullptr || dynamic_cast<wxRadioButton*>(window) != nullptr) {
        // A check box whose text stands left of its box lines up with the labels.
        item.kind = window->HasFlag(wxALIGN_RIGHT) ? Kind::RightLabel : Kind::Grows;
        item.needWidth = BestWidth(window);
        item.needHeight = TextSize(window, static_cast<wxControl*>(window)->GetLabelText()).GetHeight();
        item.text = true;
    } else if (auto* button = dynamic_cast<wxButton*>(window)) {
        item.kind = Kind::Grows;
        item.needWidth = button->GetLabelText().empty() ? 0 : BestWidth(button);
        item.needHeight = button->GetLabelText().empty() ? 0 : TextSize(button, button->GetLabelText()).GetHeight();
    } else if (dynamic_cast<wxComboBox*>(window) != nullptr || dynamic_cast<wxChoice*>(window) != nullptr ||
               dynamic_cast<wxDatePickerCtrl*>(window) != nullptr) {
        item.kind = Kind::Narrows;
        // A list whose choice cannot be typed shows the longest whole beside the button that opens the
        // list (the toolkit tells a list that is not drawn yet a few pixels short of what it takes once
        // drawn); one that takes typing scrolls its text as a field does.
        if (dynamic_cast<wxComboBox*>(window) != nullptr && !window->HasFlag(wxCB_READONLY))
            item.needWidth = std::min(item.original.width, 40);
        else
            item.needWidth = BestWidth(window) + 10;
        item.needHeight = TextSize(window, wxString()).GetHeight() + 2;
    } else if (auto* field = dynamic_cast<wxTextCtrl*>(window)) {
        item.kind = Kind::Narrows;
        // A read-only field was made as wide as its value (WidenToShowWhole): it keeps that. Its value
        // is not read here: it may be a secret, which must not be copied.
        item.needWidth = field->IsEditable() ? std::min(item.original.width, 40) : item.original.width;
        if (!field->IsMultiLine())
            item.needHeight = TextSize(field, wxString()).GetHeight() + 2;
    } else if (dynamic_cast<wxHyperlinkCtrl*>(window) != nullptr) {
        item.kind = Kind::Narrows;
        item.needWidth = std::min(item.original.width, 40);
    }
    return item;
}

int SharedHeight(const wxRect& a, const wxRect& b)
{
    return std::min(a.GetBottom(), b.GetBottom()) - std::max(a.y, b.y);
}

// p stood left of c, on a common row.
bool LeftOf(const wxRect& p, const wxRect& c)
{
    return p.x + p.width <= c.x + 2 && p.x < c.x && SharedHeight(p, c) > 3;
}

// p's text reaches c, which stood over the end of p's box: c moves clear of the text. (A copy of the
// same text, a title's shadow, is no neighbour.)
bool TextReaches(const Item& p, const Item& c)
{
    if (!p.text || LeftOf(p.original, c.original) || p.original.x >= c.original.x ||
        SharedHeight(p.original, c.original) <= 3)
        return false;
    auto* a = dynamic_cast<wxStaticText*>(p.window);
    auto* b = dynamic_cast<wxStaticText*>(c.window);
    return a == nullptr || b == nullptr || a->GetLabelText() != b->GetLabelText();
}

// Lays out the items of one parent: a few passes, each moving controls only right, until nothing
// moves. Columns move together: controls whose left edges were alike, and right-aligned labels whose
// right edges were alike. Then labels of several lines grow downwards, and what stands below them
// moves down as far; a control lower than its line grows about its middle.
void MakeRoom(std::vector<Item>& items, int parentWidth)
{
    // Neighbours keep the gap they had, up to this much: a wide gap may narrow rather than push on.
    const int KeptGap = 10;
    std::map<int, int> columnLeft, columnRight;
    auto column = [](std::map<int, int>& columns, int key) {
        const auto found = columns.find(key);
        return found != columns.end() ? found->second : INT_MIN;
    };
    for (int pass = 0; pass < 12; ++pass) {
        bool moved = false;
        for (Item& c : items) {
            int least = INT_MIN;  // the left edge c may not pass
            const int most = parentWidth - KeptGap;  // the last column a control may reach
            for (const Item& p : items) {
                if (&p == &c)
                    continue;
                if (LeftOf(p.original, c.original)) {
                    const int gap = std::max(0, std::min(c.original.x - (p.original.x + p.original.width), KeptGap));
                    least = std::max(least, p.now.x + p.now.width + gap);
                } else if (TextReaches(p, c)) {
                    least = std::max(least, p.now.x + std::min(p.now.width, p.needWidth) + 4);
                }
            }
            wxRect now = c.now;
            const int originalRight = c.original.x + c.original.width;
            switch (c.kind) {
            case Kind::RightLabel: {
                int right = std::max(originalRight, column(columnRight, originalRight));
                const int width = std::max(c.original.width, c.needWidth);
                int left = right - width;
                const int floor = std::max(least, 0);
                if (left < floor) {
                    right += floor - left;
                    left = floor;
                }
                now = wxRect(left, c.original.y, right - left, c.original.height);
                columnRight[originalRight] = std::max(column(columnRight, originalRight), right);
                break;
            }
            case Kind::Grows:
            case Kind::Moves:
            case Kind::Lines: {
                const int width = c.kind == Kind::Grows ? std::max(c.original.width, c.needWidth) : c.original.width;
                int left;
                if (c.atRightEdge) {
                    // Keeps its right edge while it can, and moves with its column (the Copy buttons,
                    // a group of radio buttons) when a neighbour pushed one of it to the right.
                    left = std::max({least, originalRight - width, column(columnLeft, c.original.x)});
                    if (left > c.original.x)
                        columnLeft[c.original.x] = std::max(column(columnLeft, c.original.x), left);
                } else {
                    left = std::max({c.original.x, least, column(columnLeft, c.original.x)});
                    columnLeft[c.original.x] = std::max(column(columnLeft, c.original.x), left);
                }
                now = wxRect(left, c.original.y, width, c.original.height);
                break;
            }
            case Kind::Narrows: {
                int left = std::max({c.original.x, least, column(columnLeft, c.original.x)});
                columnLeft[c.original.x] = std::max(column(columnLeft, c.original.x), left);
                int right = std::max(originalRight, left + c.needWidth);
                // More than the parent's width leaves it from its column: it starts further left, over
                // free room on its row.
                if (right > most && right > originalRight) {
                    right = std::max(originalRight, most);
                    left = std::max(least == INT_MIN ? 0 : least, std::min(left, right - c.needWidth));
                    // With no free room left it keeps what it needs, past the parent's width: a dialog
                    // grows to it (MakeRoomForTexts), and nothing is cut without a word.
                    right = std::max(right, left + c.needWidth);
                }
                now = wxRect(left, c.original.y, right - left, c.original.height);
                break;
            }
            }
            if (now != c.now) {
                c.now = now;
                moved = true;
            }
        }
        if (!moved)
            break;
    }
    // A control lower than its line grows in height about its middle; a label of several lines grows
    // downwards, and whatever stood below it moves down by as much.
    for (Item& c : items) {
        if (c.needHeight <= c.now.height)
            continue;
        const int grow = c.needHeight - c.now.height;
        if (c.kind != Kind::Lines) {
            c.now.y = std::max(0, c.now.y - (grow + 1) / 2);
            c.now.height = c.needHeight;
            continue;
        }
        c.now.height = c.needHeight;
        for (Item& below : items) {
            const bool under = below.original.x < c.now.GetRight() && below.original.GetRight() > c.now.x;
            if (&below != &c && under && below.original.y >= c.original.GetBottom() - 2)
                below.now.y += grow;
        }
    }
    // Controls that grew about their middle may reach each other where rows stand closer than their
    // new height (fields 22 pixels high on rows 25 apart leave 3 pixels between them): a control that
    // stood clear of one above it and now reaches it moves down, and with it the rest of its row (what
    // stood at most 3 pixels above its top: a Copy button, a label) and every row below it, from the top
    // of the form down. Controls kept at the bottom edge (Save and Cancel) stay there.
    std::vector<Item*> order;
    for (Item& item : items)
        order.push_back(&item);
    std::stable_sort(order.begin(), order.end(),
                     [](const Item* a, const Item* b) { return a->original.y < b->original.y; });
    for (Item* above : order) {
        for (Item* below : order) {
            const bool side = below->now.x <= above->now.GetRight() && below->now.GetRight() >= above->now.x;
            const bool stoodClear = above->original.GetBottom() < below->original.y;
            const int reach = above->now.GetBottom() + 1 - below->now.y;
            if (below == above || !side || !stoodClear || reach <= 0 || below->atBottomEdge)
                continue;
            const int rowTop = below->original.y - 3;
            for (Item* moved : order) {
                if (moved->original.y >= rowTop && !moved->atBottomEdge)
                    moved->now.y += reach;
            }
        }
    }
}

void GrowTo(wxWindow* control, bool width, bool height)
{
    // What the control needs changes with its content (a spin control's range, for one).
    control->InvalidateBestSize();
    const wxSize best = control->GetBestSize();
    wxSize size = control->GetSize();
    if (width && best.GetWidth() > size.GetWidth())
        size.SetWidth(best.GetWidth());
    if (height && best.GetHeight() > size.GetHeight())
        size.SetHeight(best.GetHeight());
    if (size != control->GetSize())
        control->SetSize(size);
}

bool IsSpin(wxWindow* window)
{
    return dynamic_cast<wxSpinCtrl*>(window) != nullptr || dynamic_cast<wxSpinCtrlDouble*>(window) != nullptr;
}

// The controls on a panel, a notebook or a notebook's page are laid out on their own parent; a control
// made of windows of its own (a date picker) is one control.
bool HoldsControls(wxWindow* window)
{
    if (window->GetChildren().empty() || dynamic_cast<TableView*>(window) != nullptr)
        return false;
    return dynamic_cast<wxControl*>(window) == nullptr || dynamic_cast<wxBookCtrlBase*>(window) != nullptr;
}

}  // namespace

int LineHeightOf(wxWindow* window)
{
    return TextSize(window, wxString()).GetHeight();
}

void AgainOnceShown(wxWindow* window, const std::function<void()>& again)
{
    wxWindow* top = wxGetTopLevelParent(window);
    if (top == nullptr || top->IsShown())
        return;
    auto done = std::make_shared<bool>(false);
    wxWeakRef<wxWindow> target(window);
    top->Bind(wxEVT_SHOW, [done, target, again](wxShowEvent& event) {
        event.Skip();
        if (*done || !event.IsShown() || !target)
            return;
        *done = true;
        // Once the show is done and the window's widgets are realized; a window gone by then takes its
        // pending call with it.
        target->CallAfter(again);
    });
}

namespace {

void Widen(wxTextCtrl* field)
{
    if (field->IsEmpty() || field->GetValue().length() > ShortValueLength)
        return;
    const int need = WithSlack(field->GetSizeFromTextSize(TextSize(field, field->GetValue()).GetWidth()).GetWidth());
    if (need > field->GetSize().GetWidth())
        field->SetSize(need, field->GetSize().GetHeight());
    // A dialog grows to hold a field that now reaches past its client area.
    wxWindow* parent = field->GetParent();
    if (parent != nullptr && parent->IsTopLevel()) {
        const wxSize client = parent->GetClientSize();
        const int right = field->GetRect().GetRight() + 1 + 10;
        if (right > client.GetWidth())
            parent->SetClientSize(right, client.GetHeight());
    }
}

}  // namespace

void WidenToShowWhole(wxTextCtrl* field)
{
    if (field == nullptr)
        return;
    Widen(field);
    // Until the toolkit has styled a new field, and before its window is first shown, it may measure the
    // field's frame and text smaller than it draws them (in a desktop's larger text): measured again
    // once the event that made it is done, and once its window shows.
    wxWeakRef<wxTextCtrl> target(field);
    const auto again = [target] {
        if (target)
            Widen(target.get());
    };
    field->CallAfter(again);
    AgainOnceShown(field, again);
}

namespace {

// The windows whose controls were laid out to their texts: a label given a longer text later makes
// room on them again.
std::set<const wxWindow*>& LaidOut()
{
    static std::set<const wxWindow*> windows;
    return windows;
}

void RememberLaidOut(wxWindow* parent)
{
    if (!LaidOut().insert(parent).second)
        return;
    parent->Bind(wxEVT_DESTROY, [parent](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() == parent)
            LaidOut().erase(parent);
    });
}

}  // namespace

void SetFittingText(wxStaticText* label, const wxString& text, bool wrap)
{
    label->SetLabelText(text);
    if (wrap)
        label->Wrap(label->GetClientSize().GetWidth());
    // On a window laid out already, a text that needs more room than the last one gets it.
    wxWindow* parent = label->GetParent();
    if (parent == nullptr || LaidOut().count(parent) == 0)
        return;
    const wxSize need = TextSize(label, label->GetLabelText());
    if ((!wrap && need.GetWidth() > label->GetSize().GetWidth()) || need.GetHeight() > label->GetSize().GetHeight())
        FitControlsToText(parent);
}

wxSize FitControlsToText(wxWindow* parent, bool textToo)
{
    if (textToo)
        RememberLaidOut(parent);
    wxSize used;
    std::vector<Item> items;
    const wxSize parentSize = parent->GetClientSize();
    const int parentWidth = parentSize.GetWidth();
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel())
            continue;
        // Spin controls grow to the toolkit's least size (GTK cuts, and warns about, a smaller one).
        if (IsSpin(child))
            GrowTo(child, true, true);
        if (HoldsControls(child))
            FitControlsToText(child, textToo);
        if (textToo)
            items.push_back(Describe(child, parentSize));
    }
    if (textToo) {
        MakeRoom(items, parentWidth);
        for (const Item& item : items) {
            if (item.now != item.window->GetRect())
                item.window->SetSize(item.now);
        }
    }
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel())
            continue;
        const wxRect rect = child->GetRect();
        used.IncTo(wxSize(rect.GetRight() + 1, rect.GetBottom() + 1));
    }
    return used;
}
