#ifndef BRIMLOCK_TESTS_SUPPORT_LAYOUT_CHECKS_H
#define BRIMLOCK_TESTS_SUPPORT_LAYOUT_CHECKS_H

// Checks of what a person sees in a window, shared by the GUI tests (EXPECT_THAT(..., IsEmpty()))
// and the scripted program build (its "layout" step prints them). Each check returns one line per
// problem, naming the control, so an empty list means the window passed.
//
// - LayoutProblems(top): every shown control lies inside its parent's client area and inside the
//   top-level window's client area (so nothing hides behind the status bar or the window's edge);
//   every shown label shows its whole text (labels that end in "..." by design are left out), and so
//   does every list's column header; a read-only text field shows the beginning of its value.
// - CentringProblem(window, centre): the window's outer frame is centred on the point.
// Run them after the window manager framed the window (WindowManager::WaitUntilFramed) to see the
// client area that a desktop really gives.

#include <cstdlib>
#include <string>
#include <vector>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/statusbr.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>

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
inline wxSize TextExtent(wxWindow* window, const wxString& text)
{
    wxClientDC dc(window);
    dc.SetFont(window->GetFont());
    wxCoord width = 0, height = 0;
    dc.GetMultiLineTextExtent(text, &width, &height);
    return wxSize(width, height);
}

inline void CheckLabel(wxWindow* window, std::vector<std::string>& problems)
{
    const wxSize size = window->GetSize();
    if (auto* label = dynamic_cast<wxStaticText*>(window)) {
        if (label->HasFlag(wxST_ELLIPSIZE_START | wxST_ELLIPSIZE_MIDDLE | wxST_ELLIPSIZE_END))
            return;
        const wxString text = label->GetLabelText();
        if (text.empty())
            return;
        const wxSize need = TextExtent(label, text);
        if (need.GetWidth() > size.GetWidth() || need.GetHeight() > size.GetHeight())
            problems.push_back(Describe(label) + " cuts its text \"" + std::string(text.utf8_str().data()) +
                               "\", which needs " + SizeText(need));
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
        problems.push_back(Describe(window) + " cuts its text \"" + std::string(text.utf8_str().data()) +
                           "\", which needs " + SizeText(need) + " beside a picture " + std::to_string(picture) +
                           " wide");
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

inline void CheckReadOnlyField(wxWindow* window, std::vector<std::string>& problems)
{
    auto* field = dynamic_cast<wxTextCtrl*>(window);
    if (field == nullptr || field->IsMultiLine() || field->IsEditable() || field->IsEmpty())
        return;
    if (TextExtent(field, field->GetValue()).GetWidth() > field->GetClientSize().GetWidth() &&
        field->GetInsertionPoint() != 0)
        problems.push_back(Describe(field) + " shows its long value from position " +
                           std::to_string(field->GetInsertionPoint()) + ", not from the beginning");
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
        CheckReadOnlyField(child, problems);
        // A list scrolls its rows in and out of view: what lies on it is not laid out by position.
        if (dynamic_cast<TableView*>(child) != nullptr)
            continue;
        CheckChildren(child, topArea, problems);
    }
}

inline std::vector<std::string> LayoutProblems(wxWindow* top)
{
    std::vector<std::string> problems;
    CheckChildren(top, wxRect(top->ClientToScreen(wxPoint(0, 0)), top->GetClientSize()), problems);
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
