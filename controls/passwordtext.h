#ifndef BRIMLOCK_CONTROLS_PASSWORDTEXT_H
#define BRIMLOCK_CONTROLS_PASSWORDTEXT_H

// The text field for passwords. Hiding the typed characters is the toolkit's (wxTE_PASSWORD);
// setting a value always reports a change, even when the text stays the same, so a form that
// refills a field always runs its change handler.

#include <wx/textctrl.h>

class PasswordTextCtrl : public wxTextCtrl {
public:
    PasswordTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value = wxEmptyString,
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0,
                     const wxValidator& validator = wxDefaultValidator, const wxString& name = wxTextCtrlNameStr);

    void SetValue(const wxString& value) override;
    wxString GetValue() const override;
};

#endif
