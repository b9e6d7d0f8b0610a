/*
 * Draws a bitmap as a table view's cell control: PaintContent gets a drawing origin and draws
 * through the host table when there is one, or straight onto the given device context otherwise.
 */
#include "controls/staticbitmap.h"

#include <wx/dc.h>

#include "controls/tableview.h"

StaticBitmap::StaticBitmap(wxWindow* parent, wxWindowID id, const wxString& /*label*/, const wxPoint& pos,
                           const wxSize& size, long style, const wxValidator& validator, const wxString& name)
{
    CreateCellControl(parent, id, pos, size, style | wxBORDER_NONE | wxTRANSPARENT_WINDOW | 0x0003, validator,
                      name);
}

void StaticBitmap::SetBitmap(wxBitmap newBitmap)
{
    // Setting an equal bitmap skips the repaint.
    if (newBitmap.IsSameAs(bitmap))
        return;
    bitmap = newBitmap;
    Refresh();
}

wxBitmap StaticBitmap::GetBitmap()
{
    return bitmap;
}

// Left empty, so nothing is erased under the transparent control.
void StaticBitmap::OnEraseBackground(wxEraseEvent&)
{
}

void StaticBitmap::OnPaint(wxPaintEvent& event)
{
    // The picture comes from PaintContent, not from this handler.
    event.Skip();
}

void StaticBitmap::PaintContent(wxDC& dc, const wxPoint& origin)
{
    if (!bitmap.IsOk())
        return;
    const wxSize client = GetClientSize();
    const long style = GetWindowStyleFlag();
    // With a client width of 40 and a 16-pixel bitmap, x is 12; without the centring flag the
    // bitmap starts at 0.
    const int x = (style & wxALIGN_CENTRE_HORIZONTAL) ? (client.x - bitmap.GetWidth()) / 2 : 0;
    const int y = (style & wxALIGN_CENTRE_VERTICAL) ? (client.y - bitmap.GetHeight()) / 2 : 0;
    if (TableView* host = Host())
        host->DrawBitmap(dc, bitmap, origin.x + x, origin.y + y);
    else
        dc.DrawBitmap(bitmap, origin.x + x, origin.y + y, true);
}

wxSize StaticBitmap::DoGetBestSize() const
{
    // Without a bitmap the control asks for no space.
    return bitmap.IsOk() ? bitmap.GetSize() : wxSize(0, 0);
}
