#ifndef BRIMLOCK_PAGES_FORMFIELDS_H
#define BRIMLOCK_PAGES_FORMFIELDS_H

// Form helpers the record pages share for values that are no plain text input: the choices of a
// combo box the user may also type into (offered once whatever their case and surrounding blanks,
// trimmed only when the user changed them), optional dates (a check box with a date picker) and
// numbers (a spin control).
// Like the text inputs (recordpage.h), a stored value the user left alone is saved as it was
// stored, also one the control cannot show exactly.
#include <set>

#include <wx/datetime.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxCheckBox;
class wxComboBox;
class wxDatePickerCtrl;
class wxSpinCtrl;
class wxWindow;

namespace FormFields {

// ---- choices ----
// The key under which a choice is offered once: trimmed at both ends and case-folded.
wxString ChoiceKey(const wxString& value);
// The trimmed value to offer when no choice with its key was offered yet (the key is taken then);
// empty when it is blank or already offered.
wxString NewChoice(std::set<wxString>& offeredKeys, const wxString& value);
// The box's text, trimmed at both ends (in the box too) when it differs from the text shown when
// the form was filled.
wxString TrimChangedChoice(wxComboBox* box, const wxString& shown);
// What to save for a choice: the stored value while the box still shows it, else the box's text.
wxString ReadBackChoice(const wxComboBox* box, const wxString& shown, const wxString* stored);

// ---- dates ----
// A day as dates are stored: "YYYY-MM-DD"; empty for no day (an invalid moment, as a picker that
// allows none gives while it shows none).
wxString DateText(const wxDateTime& day);
// The day a stored date names; an invalid moment when it names none (empty, unreadable or with text
// after it).
wxDateTime ReadStoredDay(const wxString& stored);
// The day a stored date names; today when it names none.
wxDateTime StoredDay(const wxString& stored);
// Shows a stored optional date: the box ticked when there is one, the picker on its day (today when
// it cannot be read) and shown only while the box is ticked.
void ShowOptionalDate(wxCheckBox* enable, wxDatePickerCtrl* picker, const wxString& stored);
// What to save for an optional date: nothing while the box is clear, the stored text while the user
// left the date alone (edited is false), else the picker's day. stored is null when adding.
wxString ReadBackOptionalDate(const wxCheckBox* enable, const wxDatePickerCtrl* picker, bool edited,
                              const wxString* stored);

// ---- numbers ----
// The height of the forms' text fields, whose rows stand 25 pixels apart.
constexpr int FieldHeight = 22;
// A spin control (arrow keys, the number at its right) as high as the forms' text fields, more only
// where its font needs more: the toolkit's own least height for one (34 pixels in the usual theme,
// whatever the font) reached over the row below it. It is as wide as width, or as the toolkit needs
// for its buttons and range.
wxSpinCtrl* NewSpinField(wxWindow* parent, int id, const wxPoint& pos, int width, int min, int max, int initial,
                         const wxString& name);

}  // namespace FormFields

#endif
