/*
 * Shows a label that paints itself through TableCellControl, either hosted on a TableView cell or
 * as its own window. SetLabel stores the text, marks the cached display text stale and repaints.
 * PaintContent draws GetDisplayedText at the origin it is given, in the control's font and
 * foreground colour, over an untouched background. The shortened text is computed once and reused
 * until ContentChanged clears displayedValid, which happens on a new label, a new size or a new
 * font.
 */
#include "controls/statictext.h"

#include <wx/dc.h>

StaticText::StaticText(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                       const wxSize& size, long style, const wxString& name)
{
    CreateCellControl(parent, id, pos, size, style | wxST_NO_AUTORESIZE | 0x0002 | wxTRANSPARENT_WINDOW,
                      wxDefaultValidator, name);
    SetLabel(label);
}

void StaticText::SetLabel(const wxString& label)
{
    // The same text returns at once, so the cache stays valid and nothing is repainted.
    if (label == m_labelOrig)
        return;
    TableCellControl::SetLabel(label);
    ContentChanged();
    Refresh();
}

void StaticText::OnEraseBackground(wxEraseEvent&)
{
    // Nothing is erased: the text is drawn over what lies behind it.
}

void StaticText::OnPaint(wxPaintEvent& event)
{
    event.Skip();  // the self-painted window's own handler draws
}

wxString StaticText::GetDisplayedText(wxDC& dc)
{
    if (displayedValid)
        return displayed;
    const wxSize size = GetClientSize();
    const long style = GetWindowStyleFlag();
    wxEllipsizeMode mode = wxELLIPSIZE_NONE;
    // Only one mode is used; when several flags are set, start wins over middle, and middle over
    // end.
    if (style & wxST_ELLIPSIZE_START)
        mode = wxELLIPSIZE_START;
    else if (style & wxST_ELLIPSIZE_MIDDLE)
        mode = wxELLIPSIZE_MIDDLE;
    else if (style & wxST_ELLIPSIZE_END)
        mode = wxELLIPSIZE_END;
    displayed = GetLabel();
    // Below 2 pixels in either direction the whole label is kept unshortened.
    if (mode != wxELLIPSIZE_NONE && size.x >= 2 && size.y >= 2)
        displayed = wxControl::Ellipsize(displayed, dc, mode, size.x, wxELLIPSIZE_FLAGS_EXPAND_TABS);
    displayedValid = true;
    return displayed;
}

void StaticText::PaintContent(wxDC& dc, const wxPoint& origin)
{
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.DrawText(GetDisplayedText(dc), origin);
}

wxSize StaticText::DoGetBestSize() const
{
    int w = 0, h = 0;
    // An empty label is measured as one space, so its best height is still one line of text rather
    // than zero.
    GetTextExtent(GetLabel().empty() ? wxString(wxS(" ")) : GetLabel(), &w, &h);
    return wxSize(w, h);
}
