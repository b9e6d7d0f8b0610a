#ifndef BRIMLOCK_WEB_WINDOWS_IMPORTDIALOG_INTERNAL_H
#define BRIMLOCK_WEB_WINDOWS_IMPORTDIALOG_INTERNAL_H

// What the parts of the import dialog (importdialog*.cpp) share and nothing else uses: measuring a
// list's header text, finding the inner window that draws a list's rows, the colour of a mapped
// field, and the label that follows a dragged field.

#include <wx/colour.h>
#include <wx/dcclient.h>
#include <wx/font.h>
#include <wx/listctrl.h>
#include <wx/string.h>
#include <wx/window.h>

namespace ImportDialogInternal {

// The width a list column needs to show its header text whole (the header cell's margins included).
int HeaderWidth(wxListCtrl* list, const wxString& text);

// The inner window that draws a list's rows and gets the mouse over them, or the list itself.
wxWindow* RowArea(wxListCtrl* list);

// The text colour of a mapped field's row and of a skipped header row in the grid.
extern const wxColour MappedColour;

// The label that follows the pointer while a field is dragged. It has a window of its own, so it can
// stand above the lists it moves over.
class DraggedFieldLabel : public wxWindow {
public:
    explicit DraggedFieldLabel(wxWindow* parent)
        : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(1, 1), wxBORDER_NONE, wxT("Label_DraggedField"))
    {
        wxFont font(wxFontInfo(0).Bold());
        SetFont(font);
        SetForegroundColour(*wxRED);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.SetFont(GetFont());
            dc.SetTextForeground(GetForegroundColour());
            dc.DrawText(text, 0, 0);
        });
        Hide();
    }
    void SetText(const wxString& value)
    {
        text = value;
        wxClientDC dc(this);
        dc.SetFont(GetFont());
        SetSize(dc.GetTextExtent(text.empty() ? wxString(wxT(" ")) : text));
        Refresh();
    }
    const wxString& GetText() const { return text; }

private:
    wxString text;
};

}  // namespace ImportDialogInternal

#endif
