#ifndef BRIMLOCK_CONTROLS_BUTTON_H
#define BRIMLOCK_CONTROLS_BUTTON_H

// A push button that paints its own face: its bitmap centred, under a white veil while the left
// mouse button is held on it. GTK's native button cannot be painted over, so this is a generic
// window that sends the same click event (wxEVT_BUTTON) as a native button.

#include <wx/bitmap.h>
#include <wx/control.h>

class Button : public wxControl {
public:
    Button(wxWindow* parent, wxWindowID id, const wxString& label = wxEmptyString,
           const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0,
           const wxValidator& validator = wxDefaultValidator, const wxString& name = wxS("button"));

    void SetBitmap(const wxBitmap& bitmap, wxDirection dir = wxLEFT);
    void SetBitmapLabel(const wxBitmap& bitmap) { SetBitmap(bitmap); }
    wxBitmap GetBitmap() const { return bitmap; }
    wxBitmap GetBitmapLabel() const { return bitmap; }
    // True while the left mouse button is held on the button.
    bool IsPressed() const { return leftDown; }

    virtual void OnEraseBackground(wxEraseEvent& event);
    virtual void OnPaint(wxPaintEvent& event);
    virtual void OnMouseEvent(wxMouseEvent& event);

protected:
    wxSize DoGetBestSize() const override;

private:
    void OnKey(wxKeyEvent& event);
    void SendClick();

    wxColour pressedOverlay;
    wxColour releasedOverlay;
    bool leftDown;
    wxBitmap bitmap;
};

#endif
