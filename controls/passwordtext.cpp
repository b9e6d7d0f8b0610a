/*
 * Subclasses the toolkit's text field so that SetValue with the text already present raises a text
 * event itself, while a different value goes through the toolkit's own SetValue; GetValue passes
 * straight through.
 */
#include "controls/passwordtext.h"

PasswordTextCtrl::PasswordTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                                   const wxSize& size, long style, const wxValidator& validator,
                                   const wxString& name)
    : wxTextCtrl(parent, id, value, pos, size, style, validator, name)
{
}

void PasswordTextCtrl::SetValue(const wxString& value)
{
    if (value == wxTextCtrl::GetValue()) {
        // The toolkit sends nothing for an unchanged text on every platform; report it anyway.
        wxCommandEvent event(wxEVT_TEXT, GetId());
        event.SetEventObject(this);
        // Handled by this control and then its parents, like a typed change with the control's own
        // id.
        ProcessWindowEvent(event);
        return;
    }
    wxTextCtrl::SetValue(value);
}

wxString PasswordTextCtrl::GetValue() const
{
    return wxTextCtrl::GetValue();
}
