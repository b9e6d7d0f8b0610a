#ifndef BRIMLOCK_TESTS_SUPPORT_LAYOUT_CHECKS_H
#define BRIMLOCK_TESTS_SUPPORT_LAYOUT_CHECKS_H

// Checks of what a person sees in a window, shared by the GUI tests (EXPECT_THAT(..., IsEmpty()))
// and the scripted program build (its "layout" step prints them). Each check returns one line per
// problem, naming the control, so an empty list means the window passed.
//
// - LayoutProblems(top): every shown control lies inside its parent's client area and inside the
//   top-level window's client area (so nothing hides behind the status bar or the window's edge);
//   every shown label shows its whole text, every line of it with its descenders (a label that ends
//   its text in "..." by design must still be high enough for its line), and no control shown over
//   it hides part of that text; buttons, check boxes and radio buttons show their text; a text field
//   and a drop-down list are high enough for a line of their font, and a read-only one, and a list's
//   choice, wide enough for its whole value (a time stamp without its seconds is cut); every list's
//   column header shows whole; the rows of the program's tables (the record lists, the welcome and
//   backup dialogs' rows) show their title and subtitle lines whole, descenders included, inside
//   their row; and no two shown controls lie over each other (OverlapProblems).
// - OverlapProblems(parent): shown controls that lie over each other.
// - CutValueProblems(parent): fields that can be typed into and cut a short value they hold.
// - CentringProblem(window, centre): the window's outer frame is centred on the point.
// Run them after the window manager framed the window (WindowManager::WaitUntilFramed) to see the
// client area that a desktop really gives.
//
// Texts are measured as the screen draws them (a window's own device context, so the desktop's font
// scaling counts): their extent is the height of their lines, ascent and descent.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/image.h>
#include <wx/statbmp.h>
#include <wx/statusbr.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>

#include "controls/statictext.h"
#include "controls/tableview.h"

namespace layout_checks {

inline std::string Describe(const wxWindow* window)
{
    const wxRect r = window->GetRect();
    return std::string(window->GetName().utf8_str().data()) + " (" + wxString(window->GetClassInfo()->GetClassName()).utf8_str().data() +
           ") at " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

inline std::string SizeText(const wxSize& size)
{
    return std::to_string(size.GetWidth()) + "x" + std::to_string(size.GetHeight());
}

// The width and height a text needs in a window's font (several lines when it holds line breaks).
inline wxSize TextExtent(wxWindow* window, const wxString& text, const wxFont* font = nullptr)
{
    wxClientDC dc(window);
    dc.SetFont(font != nullptr ? *font : window->GetFont());
    wxCoord width = 0, height = 0;
    dc.GetMultiLineTextExtent(text.empty() ? wxString(wxS("Ag")) : text, &width, &height);
    return wxSize(text.empty() ? 0 : width, height);
}

inline std::string Quoted(const wxString& text)
{
    wxString shown = text;
    shown.Replace(wxS("\n"), wxS("\\n"));
    return "\"" + std::string(shown.utf8_str().data()) + "\"";
}

// The part of a label that its text covers, in the parent's coordinates.
inline wxRect TextArea(wxStaticText* label, const wxSize& need)
{
    const wxRect rect = label->GetRect();
    const int width = std::min(need.GetWidth(), rect.width), height = std::min(need.GetHeight(), rect.height);
    int x = rect.x;
    if (label->HasFlag(wxALIGN_RIGHT))
        x = rect.GetRight() + 1 - width;
    else if (label->HasFlag(wxALIGN_CENTRE_HORIZONTAL))
        x = rect.x + (rect.width - width) / 2;
    return wxRect(x, rect.y, width, height);
}

// A bitmap that shows something: not empty, and not transparent all over.
inline bool ShowsAPicture(const wxBitmap& bitmap)
{
    if (!bitmap.IsOk())
        return false;
    const wxImage image = bitmap.ConvertToImage();
    const int width = image.GetWidth(), height = image.GetHeight();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (!image.IsTransparent(x, y))
                return true;
    return false;
}

// A control shown over part of a label's text hides it (a window later among its parent's children
// is drawn over an earlier one).
inline void CheckCovered(wxStaticText* label, const wxSize& need, std::vector<std::string>& problems)
{
    wxWindow* parent = label->GetParent();
    if (parent == nullptr)
        return;
    const wxRect text = TextArea(label, need);
    bool after = false;
    for (wxWindow* sibling : parent->GetChildren()) {
        if (sibling == label) {
            after = true;
            continue;
        }
        if (!after || !sibling->IsShown() || sibling->IsTopLevel())
            continue;
        // A copy of the same text over it is its shadow's partner (a dialog's title), not a cover; nor is
        // a picture control that shows no picture.
        auto* copy = dynamic_cast<wxStaticText*>(sibling);
        if (copy != nullptr && copy->GetLabelText() == label->GetLabelText())
            continue;
        auto* picture = dynamic_cast<wxStaticBitmapBase*>(sibling);
        if (picture != nullptr && !ShowsAPicture(picture->GetBitmap()))
            continue;
        const wxRect covered = text.Intersect(sibling->GetRect());
        if (covered.width > 2 && covered.height > 2)
            problems.push_back(Describe(label) + " is partly hidden by " + Describe(sibling) + ": " +
                               std::to_string(covered.height) + " pixels of the height of its text " +
                               Quoted(label->GetLabelText()));
    }
}

inline void CheckLabel(wxWindow* window, std::vector<std::string>& problems)
{
    const wxSize size = window->GetSize();
    if (auto* label = dynamic_cast<wxStaticText*>(window)) {
        const wxString text = label->GetLabelText();
        if (text.empty())
            return;
        const wxSize need = TextExtent(label, text);
        // A label that ends its text in "..." by design is only as wide as it is, but its line must show
        // whole in height.
        const bool ellipsized = label->HasFlag(wxST_ELLIPSIZE_START | wxST_ELLIPSIZE_MIDDLE | wxST_ELLIPSIZE_END);
        if (need.GetHeight() > size.GetHeight())
            problems.push_back(Describe(label) + " clips its text " + Quoted(text) + " in height: its lines need " +
                               std::to_string(need.GetHeight()) + " pixels, descenders included");
        else if (!ellipsized && need.GetWidth() > size.GetWidth())
            problems.push_back(Describe(label) + " cuts its text " + Quoted(text) + ", which needs " + SizeText(need));
        CheckCovered(label, need, problems);
        return;
    }
    // Buttons, check boxes and radio buttons: the text beside any picture fits the control.
    wxString text;
    int picture = 0;
    if (auto* button = dynamic_cast<wxButton*>(window)) {
        text = button->GetLabelText();
        if (button->GetBitmap().IsOk())
            picture = button->GetBitmap().GetWidth();
    } else if (auto* box = dynamic_cast<wxCheckBox*>(window)) {
        text = box->GetLabelText();
        picture = 16;  // the box itself
    } else if (auto* radio = dynamic_cast<wxRadioButton*>(window)) {
        text = radio->GetLabelText();
        picture = 16;
    } else {
        return;
    }
    if (text.empty())
        return;
    const wxSize need = TextExtent(window, text);
    if (need.GetWidth() + picture > size.GetWidth() || need.GetHeight() > size.GetHeight())
        problems.push_back(Describe(window) + " cuts its text " + Quoted(text) + ", which needs " + SizeText(need) +
                           " beside a picture " + std::to_string(picture) + " wide");
}

// The longest value that a field must show whole (a longer one, a note or a web address, scrolls in
// its field).
const size_t ShortValueLength = 40;

// A field shows a line of its font whole in height; a read-only field shows its whole value (it cannot
// be scrolled to the rest), and a drop-down list that takes no typing the whole of its longest choice.
inline void CheckField(wxWindow* window, std::vector<std::string>& problems)
{
    auto* field = dynamic_cast<wxTextCtrl*>(window);
    auto* combo = dynamic_cast<wxComboBox*>(window);
    // (A combo box is a choice control too on GTK: one that takes typing scrolls its text as a field does.)
    auto* choice = combo == nullptr ? dynamic_cast<wxChoice*>(window) : nullptr;
    if ((field == nullptr || field->IsMultiLine()) && combo == nullptr && choice == nullptr)
        return;
    const wxSize client = window->GetClientSize();
    const wxSize line = TextExtent(window, wxString());
    // The frame of a field and its inner margin take a pixel or two above and below the line.
    if (line.GetHeight() + 2 > client.GetHeight())
        problems.push_back(Describe(window) + " is " + std::to_string(client.GetHeight()) +
                           " pixels high, too low for a line of its font (" + std::to_string(line.GetHeight()) +
                           " and its frame)");
    if (field != nullptr && !field->IsEditable() && !field->IsEmpty()) {
        // With the field's frame and inner margins, as the toolkit draws them at either side.
        const int need = field->GetSizeFromTextSize(TextExtent(field, field->GetValue()).GetWidth()).GetWidth();
        if (need > window->GetSize().GetWidth()) {
            // A short value (a time stamp, a date) is made to fit; a long one (a token, a certificate)
            // shows its beginning, from where it can be read on.
            if (field->GetValue().length() <= ShortValueLength)
                problems.push_back(Describe(field) + " cuts its read-only value " + Quoted(field->GetValue()) +
                                   ", which needs " + std::to_string(need) + " pixels with the field's margins");
            else if (field->GetInsertionPoint() != 0)
                problems.push_back(Describe(field) + " shows its long value from position " +
                                   std::to_string(field->GetInsertionPoint()) + ", not from the beginning");
        }
    }
    if ((combo != nullptr && combo->HasFlag(wxCB_READONLY)) || choice != nullptr) {
        // The toolkit's own width for the longest choice beside the button that opens the list.
        window->InvalidateBestSize();
        const int need = window->GetBestSize().GetWidth();
        if (need > window->GetSize().GetWidth())
            problems.push_back(Describe(window) + " is narrower than its longest choice, which needs " +
                               std::to_string(need) + " pixels beside its button");
    }
}

// The lines painted on the rows of one of the program's tables: each label on a row high enough for
// its line, descenders included, and inside the row.
inline void CheckTableRows(TableView* table, std::vector<std::string>& problems)
{
    if (table->IsContentHidden())
        return;
    const int rows = std::min(table->GetRows(), 40);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < table->GetColumns(); ++column) {
            const wxRect cell = table->GetCellRect(row, column);
            for (int n = 0; n < 8; ++n) {
                auto* label = dynamic_cast<StaticText*>(table->GetCellControl(row, column, n));
                if (label == nullptr || !label->IsShown())
                    continue;
                const wxString text = label->GetLabel();
                if (text.empty())
                    continue;
                const wxFont font = label->GetFont();
                // Measured on the table: a label painted on a cell has no window of its own.
                const wxSize need = TextExtent(table, text, &font);
                const wxRect box = label->GetRect();
                const std::string where = std::string(table->GetName().utf8_str().data()) + " row " +
                                          std::to_string(row) + " " + std::string(label->GetName().utf8_str().data());
                if (need.GetHeight() > box.height)
                    problems.push_back(where + " clips its line " + Quoted(text) + " in height: it needs " +
                                       std::to_string(need.GetHeight()) + " pixels, the label has " +
                                       std::to_string(box.height));
                if (box.y < 0 || box.GetBottom() >= cell.height)
                    problems.push_back(where + " at " + std::to_string(box.y) + " " + SizeText(box.GetSize()) +
                                       " reaches out of its row " + std::to_string(cell.height) + " pixels high");
                if (!label->HasFlag(wxST_ELLIPSIZE_START | wxST_ELLIPSIZE_MIDDLE | wxST_ELLIPSIZE_END) &&
                    need.GetWidth() > box.width)
                    problems.push_back(where + " cuts its line " + Quoted(text));
            }
        }
    }
}

// A list's column headers show their whole text (the header cell's padding included).
inline void CheckListHeaders(wxWindow* window, std::vector<std::string>& problems)
{
    auto* list = dynamic_cast<wxListCtrl*>(window);
    if (list == nullptr || !list->InReportView() || list->HasFlag(wxLC_NO_HEADER))
        return;
    const int padding = 12;
    for (int column = 0; column < list->GetColumnCount(); ++column) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        if (!list->GetColumn(column, item) || item.GetText().empty())
            continue;
        const int need = TextExtent(list, item.GetText()).GetWidth() + padding;
        if (need > list->GetColumnWidth(column))
            problems.push_back(Describe(list) + " cuts the header \"" + std::string(item.GetText().utf8_str().data()) +
                               "\" of column " + std::to_string(column) + ", which needs " + std::to_string(need) +
                               " of its " + std::to_string(list->GetColumnWidth(column)));
    }
}

// Walks the shown children of parent; topArea is the top-level window's client area on the screen.
inline void CheckChildren(wxWindow* parent, const wxRect& topArea, std::vector<std::string>& problems)
{
    const wxRect parentArea(parent->GetClientSize());
    auto* book = dynamic_cast<wxBookCtrlBase*>(parent);
    for (wxWindow* child : parent->GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel())
            continue;
        // The frame's own bars lie outside its client area by design.
        if (dynamic_cast<wxStatusBar*>(child) != nullptr || dynamic_cast<wxToolBar*>(child) != nullptr)
            continue;
        // A notebook places its pages itself; only the page in front is seen.
        const bool page = book != nullptr && book->FindPage(child) != wxNOT_FOUND;
        if (page && book->GetCurrentPage() != child)
            continue;
        const wxRect rect = child->GetRect();
        if (rect.IsEmpty())
            continue;  // shows nothing
        if (!page && !parentArea.Contains(rect))
            problems.push_back(Describe(child) + " lies outside the client area " + SizeText(parentArea.GetSize()) +
                               " of " + std::string(parent->GetName().utf8_str().data()));
        else if (!topArea.Contains(child->GetScreenRect()))
            problems.push_back(Describe(child) + " lies outside the window's client area " +
                               SizeText(topArea.GetSize()));
        CheckLabel(child, problems);
        CheckListHeaders(child, problems);
        CheckField(child, problems);
        // A list scrolls its rows in and out of view: what lies on it is not laid out by position, but
        // each row must show its lines.
        if (auto* table = dynamic_cast<TableView*>(child)) {
            CheckTableRows(table, problems);
            continue;
        }
        CheckChildren(child, topArea, problems);
    }
}

// Windows that stand over the others by design: a view drawn transparent over what lies behind it
// (the cloud status view under the ribbon), the picture that travels across it, and the label that
// follows the pointer while a field is dragged.
inline bool FloatsOverOthers(const wxWindow* window)
{
    const wxString name = window->GetName();
    return window->HasFlag(wxTRANSPARENT_WINDOW) || name == wxS("BitmapCloudStatus") ||
           name == wxS("Label_DraggedField");
}

// Shown controls that lie over each other on one parent (a fixed layout whose controls grew with a
// desktop's larger text can push one over its neighbour: a spin control over the field below it): one
// line per pair, naming both and the overlap. A label's shadow (a copy of its text over it) and a
// picture control that shows no picture are no cover, as in CheckCovered, and a window that floats
// over the others by design is not counted. Looks into panels and the page in front of a notebook too
// (a notebook's pages share its place by design); the controls on a table's rows are laid out by the
// table (CheckTableRows).
inline std::vector<std::string> OverlapProblems(wxWindow* parent)
{
    std::vector<std::string> problems;
    std::vector<wxWindow*> shown;
    auto* book = dynamic_cast<wxBookCtrlBase*>(parent);
    for (wxWindow* child : parent->GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel() || child->GetRect().IsEmpty() || FloatsOverOthers(child))
            continue;
        // The frame's own bars lie outside its client area, beside the windows in it.
        if (dynamic_cast<wxStatusBar*>(child) != nullptr || dynamic_cast<wxToolBar*>(child) != nullptr)
            continue;
        if (book != nullptr && book->FindPage(child) != wxNOT_FOUND && book->GetCurrentPage() != child)
            continue;
        auto* picture = dynamic_cast<wxStaticBitmapBase*>(child);
        if (picture != nullptr && !ShowsAPicture(picture->GetBitmap()))
            continue;
        shown.push_back(child);
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        for (size_t j = i + 1; j < shown.size(); ++j) {
            auto* a = dynamic_cast<wxStaticText*>(shown[i]);
            auto* b = dynamic_cast<wxStaticText*>(shown[j]);
            if (a != nullptr && b != nullptr && a->GetLabelText() == b->GetLabelText())
                continue;
            const wxRect both = shown[i]->GetRect().Intersect(shown[j]->GetRect());
            if (both.width > 0 && both.height > 0)
                problems.push_back(Describe(shown[i]) + " and " + Describe(shown[j]) + " overlap by " +
                                   SizeText(both.GetSize()));
        }
    }
    for (wxWindow* child : shown) {
        const bool container =
            dynamic_cast<wxControl*>(child) == nullptr || dynamic_cast<wxBookCtrlBase*>(child) != nullptr;
        if (container && dynamic_cast<TableView*>(child) == nullptr && !child->GetChildren().empty()) {
            const std::vector<std::string> inner = OverlapProblems(child);
            problems.insert(problems.end(), inner.begin(), inner.end());
        }
    }
    return problems;
}

// A record page's fields show the values a user stores whole also where the user may type (a form in
// edit mode; CheckField sees the read-only ones): each shown single-line field that can be typed into
// and holds a value short enough to be read at a glance (a card number, an IBAN, a name, an e-mail
// address: up to ShortValueLength characters) and cuts it at its width. A longer value (a note, an
// address line of up to 100 characters, a web address) cannot be made to fit a form of fixed width:
// it scrolls in its field, as the user reads and types it.
inline std::vector<std::string> CutValueProblems(wxWindow* parent)
{
    std::vector<std::string> problems;
    for (wxWindow* child : parent->GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel())
            continue;
        auto* field = dynamic_cast<wxTextCtrl*>(child);
        if (field != nullptr && field->IsEditable() && !field->IsMultiLine() && !field->IsEmpty() &&
            field->GetValue().length() <= ShortValueLength) {
            const int need = field->GetSizeFromTextSize(TextExtent(field, field->GetValue()).GetWidth()).GetWidth();
            if (need > field->GetSize().GetWidth())
                problems.push_back(Describe(field) + " cuts its value " + Quoted(field->GetValue()) + ", which needs " +
                                   std::to_string(need) + " pixels with the field's margins");
        }
        auto* book = dynamic_cast<wxBookCtrlBase*>(parent);
        if (book != nullptr && book->FindPage(child) != wxNOT_FOUND && book->GetCurrentPage() != child)
            continue;
        if (field == nullptr && dynamic_cast<TableView*>(child) == nullptr) {
            const std::vector<std::string> inner = CutValueProblems(child);
            problems.insert(problems.end(), inner.begin(), inner.end());
        }
    }
    return problems;
}

// Every check of a window but its centring: each shown control's own, then controls over each other.
inline std::vector<std::string> LayoutProblems(wxWindow* top)
{
    std::vector<std::string> problems;
    CheckChildren(top, wxRect(top->ClientToScreen(wxPoint(0, 0)), top->GetClientSize()), problems);
    const std::vector<std::string> overlaps = OverlapProblems(top);
    problems.insert(problems.end(), overlaps.begin(), overlaps.end());
    return problems;
}

// Empty when the window's outer frame is centred on the point (within tolerance pixels).
inline std::string CentringProblem(wxTopLevelWindow* window, const wxPoint& centre, int tolerance = 2)
{
    const wxRect outer = window->GetRect();
    const wxPoint middle(outer.x + outer.width / 2, outer.y + outer.height / 2);
    if (std::abs(middle.x - centre.x) <= tolerance && std::abs(middle.y - centre.y) <= tolerance)
        return std::string();
    return std::string(window->GetName().utf8_str().data()) + " is centred on " + std::to_string(middle.x) + "," +
           std::to_string(middle.y) + " (outer " + std::to_string(outer.x) + "," + std::to_string(outer.y) + " " +
           SizeText(outer.GetSize()) + "), not on " + std::to_string(centre.x) + "," + std::to_string(centre.y);
}

}  // namespace layout_checks

#endif
