#include "pages/formfields.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>

namespace FormFields {

wxString ChoiceKey(const wxString& value)
{
    wxString key = value;
    key.Trim(true).Trim(false);
    return key.Lower();
}

wxString NewChoice(std::set<wxString>& offeredKeys, const wxString& value)
{
    const wxString key = ChoiceKey(value);
    if (key.empty() || !offeredKeys.insert(key).second)
        return wxString();
    wxString shown = value;
    return shown.Trim(true).Trim(false);
}

wxString TrimChangedChoice(wxComboBox* box, const wxString& shown)
{
    wxString text = box->GetValue();
    if (text != shown) {
        const size_t length = text.length();
        text.Trim(true).Trim(false);
        if (text.length() != length)
            box->ChangeValue(text);
    }
    return text;
}

wxString ReadBackChoice(const wxComboBox* box, const wxString& shown, const wxString* stored)
{
    const wxString typed = box->GetValue();
    return stored != nullptr && typed == shown ? *stored : typed;
}

wxString DateText(const wxDateTime& day)
{
    return day.IsValid() ? day.Format(wxT("%Y-%m-%d")) : wxString();
}

wxDateTime ReadStoredDay(const wxString& stored)
{
    wxDateTime day;
    wxString::const_iterator end;
    if (!day.ParseFormat(stored, wxT("%Y-%m-%d"), &end) || end != stored.end())
        return wxDateTime();
    return day;
}

wxDateTime StoredDay(const wxString& stored)
{
    const wxDateTime day = ReadStoredDay(stored);
    return day.IsValid() ? day : wxDateTime::Today();
}

void ShowOptionalDate(wxCheckBox* enable, wxDatePickerCtrl* picker, const wxString& stored)
{
    enable->SetValue(!stored.empty());
    picker->SetValue(StoredDay(stored));
    picker->Show(enable->GetValue());
}

wxString ReadBackOptionalDate(const wxCheckBox* enable, const wxDatePickerCtrl* picker, bool edited,
                              const wxString* stored)
{
    if (!enable->GetValue())
        return wxString();
    if (edited || stored == nullptr || stored->empty())
        return DateText(picker->GetValue());
    return *stored;
}

}  // namespace FormFields
