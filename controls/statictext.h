#ifndef BRIMLOCK_CONTROLS_STATICTEXT_H
#define BRIMLOCK_CONTROLS_STATICTEXT_H

// A label that paints its own text, exactly as set (no mnemonics), shortened with "..." to its
// width when its style asks for it, over whatever lies behind it: on a table cell the cell's
// bitmap shows around and between the letters.
//
// GTK's native label gets no paint or mouse events of its own, so this is a self-painted control
// (see TableCellControl) rather than a subclass of the toolkit's static text.

#include <wx/stattext.h>

#include "controls/tablecellcontrol.h"

class StaticText : public TableCellControl {
public:
    StaticText(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = wxS("staticText"));

    void SetLabel(const wxString& label) override;
    void PaintContent(wxDC& dc, const wxPoint& origin) override;

    virtual void OnEraseBackground(wxEraseEvent& event);
    virtual void OnPaint(wxPaintEvent& event);

    // The text as painted at the control's current width and font.
    wxString GetDisplayedText(wxDC& dc);

protected:
    void ContentChanged() override { displayedValid = false; }
    wxSize DoGetBestSize() const override;

private:
    wxString displayed;
    bool displayedValid = false;
};

#endif
