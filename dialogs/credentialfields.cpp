/*
 * Builds the six credential controls on parent at fixed offsets below topLeft and returns them
 * through the reference parameters; as child windows they belong to parent. Each control is 22
 * pixels high: the text fields stand 25 apart, the two choices 22 apart, and the two choices'
 * fonts are shrunk to fit that height.
 */
#include "dialogs/credentialfields.h"

#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "controls/passwordtext.h"

void CredentialFields::Create(wxWindow* parent, const wxPoint& topLeft, int width, wxTextCtrl*& userId,
                              PasswordTextCtrl*& password, PasswordTextCtrl*& repeatPassword,
                              wxRadioButton*& allComputers, wxRadioButton*& thisComputer, wxTextCtrl*& computerId)
{
    const wxSize size(width, 22);
    const int x = topLeft.x, y = topLeft.y;
    // Tops relative to topLeft's y: user id 0, password 25, repeat 50, the choices 75 and 97,
    // computer id 120.
    userId = new wxTextCtrl(parent, UserIdId, wxEmptyString, wxPoint(x, y), size, 0, wxDefaultValidator,
                            wxT("UserId"));
    password = new PasswordTextCtrl(parent, PasswordId, wxEmptyString, wxPoint(x, y + 25), size, wxTE_PASSWORD,
                                    wxDefaultValidator, wxT("Password"));
    repeatPassword = new PasswordTextCtrl(parent, RepeatPasswordId, wxEmptyString, wxPoint(x, y + 50), size,
                                          wxTE_PASSWORD, wxDefaultValidator, wxT("RepeatPassword"));
    // wxRB_GROUP starts a new group, so these two choices exclude each other and not any radio
    // buttons made earlier on parent.
    allComputers = new wxRadioButton(parent, AllComputersId, wxT("All Computers"), wxPoint(x, y + 75), size,
                                     wxRB_GROUP, wxDefaultValidator, wxT("AllComputers"));
    thisComputer = new wxRadioButton(parent, ThisComputerId, wxT("This Computer"), wxPoint(x, y + 97), size, 0,
                                     wxDefaultValidator, wxT("ThisComputers"));
    computerId = new wxTextCtrl(parent, ComputerIdId, wxEmptyString, wxPoint(x, y + 120), size, 0,
                                wxDefaultValidator, wxT("ComputerId"));
    // The two choices stand 22 pixels apart: in a large desktop font their text would be cut at the
    // bottom, so it gets a smaller font there (as the fixed layouts' labels do).
    for (wxRadioButton* choice : {allComputers, thisComputer}) {
        wxFont font = choice->GetFont();
        // Shrinks one point per pass until the label fits 22 pixels, stopping at 7 points even if
        // still taller; an 11-point label measuring 24 pixels is measured again at 10.
        while (choice->GetTextExtent(choice->GetLabelText()).GetHeight() > size.GetHeight() &&
               font.GetPointSize() > 7) {
            font.SetPointSize(font.GetPointSize() - 1);
            // Set on each pass because GetTextExtent measures with the control's current font.
            choice->SetFont(font);
        }
    }

    // The limits stop typing only; text set by code is not cut.
    userId->SetMaxLength(FieldMaxLength);
    password->SetMaxLength(FieldMaxLength);
    repeatPassword->SetMaxLength(FieldMaxLength);
    computerId->SetMaxLength(ComputerIdMaxLength);
}
