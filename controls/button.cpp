/*
 * Implements the self-painted button. The constructor binds paint, erase, every mouse event and
 * the char hook to the handlers below. The mouse handler keeps leftDown and the mouse capture up
 * to date, and the paint handler reads leftDown to lay a veil over the bitmap. A left release
 * inside the client area, or Space or Return while focused, goes through SendClick, which sends
 * wxEVT_BUTTON with the button's own id.
 */
#include "controls/button.h"

#include <wx/dcclient.h>

Button::Button(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos, const wxSize& size,
               long style, const wxValidator& validator, const wxString& name)
    : pressedOverlay(255, 255, 255, 128), releasedOverlay(0, 0, 0, 0), leftDown(false)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxControl::Create(parent, id, pos, size, style, validator, name);
    SetLabel(label);
    Bind(wxEVT_ERASE_BACKGROUND, &Button::OnEraseBackground, this);
    Bind(wxEVT_PAINT, &Button::OnPaint, this);
    // Every one of these goes to OnMouseEvent, which always skips, so other handlers and the
    // default handling still see each mouse event.
    for (const wxEventTypeTag<wxMouseEvent>& type :
         {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, wxEVT_MIDDLE_DCLICK,
          wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_RIGHT_DCLICK, wxEVT_AUX1_DOWN, wxEVT_AUX1_UP, wxEVT_AUX1_DCLICK,
          wxEVT_AUX2_DOWN, wxEVT_AUX2_UP, wxEVT_AUX2_DCLICK, wxEVT_MOTION, wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW,
          wxEVT_MOUSEWHEEL})
        Bind(type, &Button::OnMouseEvent, this);
    Bind(wxEVT_CHAR_HOOK, &Button::OnKey, this);
}

void Button::SetBitmap(const wxBitmap& newBitmap, wxDirection)
{
    bitmap = newBitmap;
    InvalidateBestSize();
    Refresh(false);
}

// Left empty on purpose: the paint handler fills the whole client rectangle itself before drawing
// the bitmap.
void Button::OnEraseBackground(wxEraseEvent&)
{
}

void Button::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    const wxSize client = GetClientSize();
    // The face takes the parent's colour so it blends in, unless a colour of its own was set on
    // the button.
    wxColour background = GetParent() ? GetParent()->GetBackgroundColour() : GetBackgroundColour();
    if (UseBackgroundColour())
        background = GetBackgroundColour();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(background));
    dc.DrawRectangle(wxPoint(0, 0), client);
    if (bitmap.IsOk())
        dc.DrawBitmap(bitmap, (client.x - bitmap.GetWidth()) / 2, (client.y - bitmap.GetHeight()) / 2, true);
    // The pressed veil is white at alpha 128; the released one has alpha 0, so nothing shows over
    // the bitmap.
    dc.SetBrush(wxBrush(leftDown ? pressedOverlay : releasedOverlay));
    dc.DrawRectangle(wxPoint(0, 0), client);
}

void Button::OnMouseEvent(wxMouseEvent& event)
{
    const wxEventType type = event.GetEventType();
    // A double click counts as a press, since the second press of a double click arrives as DCLICK
    // rather than DOWN.
    if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) {
        if (!leftDown) {
            leftDown = true;
            // Capturing the mouse makes the release arrive here even when it happens outside the
            // button.
            if (!HasCapture())
                CaptureMouse();
            Refresh(false);
        }
    } else if (type == wxEVT_LEFT_UP && leftDown) {
        leftDown = false;
        if (HasCapture())
            ReleaseMouse();
        Refresh(false);
        // A release outside the client area clears the pressed look but sends no click.
        if (wxRect(GetClientSize()).Contains(event.GetPosition()))
            SendClick();
    }
    event.Skip();
}

void Button::OnKey(wxKeyEvent& event)
{
    if (HasFocus() && (event.GetKeyCode() == WXK_SPACE || event.GetKeyCode() == WXK_RETURN))
        SendClick();
    else
        event.Skip();
}

void Button::SendClick()
{
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    click.SetEventObject(this);
    ProcessWindowEvent(click);
}

wxSize Button::DoGetBestSize() const
{
    // The bitmap size plus 4 pixels on each side, so a 16x16 bitmap gives 24x24; with no bitmap
    // the size is 80x24.
    return bitmap.IsOk() ? bitmap.GetSize() + wxSize(8, 8) : wxSize(80, 24);
}
