#ifndef BRIMLOCK_DIALOGS_CREDENTIALFIELDS_H
#define BRIMLOCK_DIALOGS_CREDENTIALFIELDS_H

// The fields that name a user and the computers the user may sign in on, as the database
// initialisation and the user account dialogs both show them: the user id, the password twice, the
// two access choices and the computer id, one below the other.
#include <wx/gdicmn.h>

class PasswordTextCtrl;
class wxRadioButton;
class wxTextCtrl;
class wxWindow;

namespace CredentialFields {

const int UserIdId = 10450;
const int PasswordId = 10451;
const int RepeatPasswordId = 10452;
const int AllComputersId = 10601;
const int ThisComputerId = 10602;
const int ComputerIdId = 10603;
const int FieldMaxLength = 100;
const int ComputerIdMaxLength = 200;

// Makes the six controls on parent, the first at topLeft, each width wide, with their window names
// and typing limits.
void Create(wxWindow* parent, const wxPoint& topLeft, int width, wxTextCtrl*& userId, PasswordTextCtrl*& password,
            PasswordTextCtrl*& repeatPassword, wxRadioButton*& allComputers, wxRadioButton*& thisComputer,
            wxTextCtrl*& computerId);

// What a dialog says when the two password entries differ (the fields alone would not say why).
const wchar_t* const PasswordsDifferText =
    L"The password and its repetition differ. Please type the same password in both fields.";

}  // namespace CredentialFields

#endif
