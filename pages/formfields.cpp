#include "pages/formfields.h"

#include <algorithm>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/spinctrl.h>

namespace {

// The toolkit's spin control without the theme's least height: its field and buttons lose their
// padding above and below, and it is as high as its text and frame need.
class FieldSpinCtrl : public wxSpinCtrl {
public:
    FieldSpinCtrl(wxWindow* parent, int id, const wxPoint& pos, int width, int min, int max, int initial,
                  const wxString& name)
        : wxSpinCtrl(parent, id, wxEmptyString, pos, wxSize(width, -1), wxSP_ARROW_KEYS | wxALIGN_RIGHT, min, max,
                     initial, name)
    {
#ifdef __WXGTK3__
        GTKApplyCssStyle("spinbutton, spinbutton entry, spinbutton button "
                         "{ min-height: 0; padding-top: 0; padding-bottom: 0; }");
#endif
        InvalidateBestSize();
        const wxSize best = GetBestSize();
        // Never narrower than the toolkit draws it: GTK warns about, and cuts, a narrower one.
        SetSize(std::max(width, best.GetWidth()), best.GetHeight());
    }

protected:
    // The height is the text's and the frame's (the field's border above and below): the toolkit takes
    // a new style in only at its next layout, and until then still gives the theme's least height for
    // a control in a window already shown.
    wxSize DoGetBestSize() const override
    {
        wxSize best = wxSpinCtrl::DoGetBestSize();
        best.SetHeight(std::max(FormFields::FieldHeight, GetCharHeight() + 2));
        return best;
    }
};

}  // namespace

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

wxSpinCtrl* NewSpinField(wxWindow* parent, int id, const wxPoint& pos, int width, int min, int max, int initial,
                         const wxString& name)
{
    return new FieldSpinCtrl(parent, id, pos, width, min, max, initial, name);
}

}  // namespace FormFields
