#ifndef BRIMLOCK_CONTROLS_STATICBITMAP_H
#define BRIMLOCK_CONTROLS_STATICBITMAP_H

// A control that paints one bitmap, optionally centred (wxALIGN_CENTRE_HORIZONTAL,
// wxALIGN_CENTRE_VERTICAL), with its mask, over whatever lies behind it. Self-painted, so it can
// sit on a table cell (see TableCellControl).

#include <wx/bitmap.h>

#include "controls/tablecellcontrol.h"

class StaticBitmap : public TableCellControl {
public:
    StaticBitmap(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = 0,
                 const wxValidator& validator = wxDefaultValidator, const wxString& name = wxS("staticBitmap"));

    virtual void SetBitmap(wxBitmap bitmap);
    virtual wxBitmap GetBitmap();
    virtual void OnEraseBackground(wxEraseEvent& event);
    virtual void OnPaint(wxPaintEvent& event);

    void PaintContent(wxDC& dc, const wxPoint& origin) override;

protected:
    wxSize DoGetBestSize() const override;

private:
    wxBitmap bitmap;
};

#endif
