// The parts of a record page's form that every page has alike: the header, the Add, Edit, Save and
// Cancel buttons where the client area puts them, labels and text inputs under the common mode rules,
// required inputs, the last update box with the records' time stamps, and the text fields that
// RecordPageOf<T> shows, reads back and checks for a page.
#include "pages/recordpage.h"

#include <algorithm>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "controls/fittingtext.h"
#include "core/records/calendartime.h"
#include "core/app/global.h"
#include "core/desktop/secretinput.h"
#include "pages/actionbutton.h"

wxString RecordPage::FormatTimeStamp(const wxDateTime& moment)
{
    return CalendarTime::Format(moment, true);
}

bool RecordPage::ReadTimeStamp(const wxString& stamp, wxDateTime& moment)
{
    // The text names UTC calendar fields: read as such, never through the local zone (a local reading
    // moves a stamp in the hour that the zone skips in spring).
    return CalendarTime::Parse(stamp, true, moment);
}

void RecordPage::CreateHeader()
{
    titleLabel = new wxStaticText(this, wxID_ANY, wxEmptyString, wxPoint(510, 5), wxSize(430, 28),
                                  wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END, wxT("Label_Title"));
    titleLabel->SetFont(Global::FontDetailTitle);
    titleLabel->SetForegroundColour(Global::ColourDetailTitle);
    subtitleLabel = new wxStaticText(this, wxID_ANY, wxEmptyString, wxPoint(510, 33), wxSize(430, 22),
                                     wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END, wxT("Label_Subtitle"));
    subtitleLabel->SetFont(Global::FontDetailSubtitle);
    subtitleLabel->SetForegroundColour(Global::ColourDetailSubtitle);
}

void RecordPage::CreateAddEditButtons()
{
    const wxSize size(120, 24);
    addButton = CreateActionButton(this, facts.addId, wxT("Add"), AddButtonPosition(), size,
                                   wxString::FromUTF8(facts.addName), Global::BitmapAdd);
    editButton = CreateActionButton(this, facts.editId, wxT("Edit"), EditButtonPosition(), size,
                                    wxString::FromUTF8(facts.editName), Global::BitmapEdit);
    Bind(wxEVT_BUTTON, &RecordPage::OnAddRecord, this, facts.addId);
    Bind(wxEVT_BUTTON, &RecordPage::OnEditRecord, this, facts.editId);
}

void RecordPage::CreateSaveCancelButtons()
{
    const wxSize size(120, 24);
    saveButton = CreateActionButton(this, facts.saveId, wxT("Save"), SaveButtonPosition(), size, wxT("Save"),
                                    Global::BitmapSave);
    cancelButton = CreateActionButton(this, facts.cancelId, wxT("Cancel"), CancelButtonPosition(), size,
                                      wxT("Cancel"), Global::BitmapCancel);
    Bind(wxEVT_BUTTON, &RecordPage::OnSave, this, facts.saveId);
    Bind(wxEVT_BUTTON, &RecordPage::OnCancel, this, facts.cancelId);
}

void RecordPage::LayoutClientArea()
{
    PanelRecordView::LayoutClientArea();
    wxButton* const buttons[] = {addButton, editButton, saveButton, cancelButton};
    const wxPoint positions[] = {AddButtonPosition(), EditButtonPosition(), SaveButtonPosition(),
                                 CancelButtonPosition()};
    for (size_t i = 0; i < WXSIZEOF(buttons); ++i) {
        if (buttons[i] != nullptr)
            buttons[i]->Move(positions[i]);
    }
    FollowRightEdge(this);
    // The tabs (of the contacts and the products) are 300 pixels high where the page has room for them
    // above Save and Cancel; in a page shorter than the form was drawn for they end above the buttons.
    // The notebook gives its tabs their new size, and each tab then moves its buttons.
    const int NotebookHeight = 300;
    for (wxWindow* child : GetChildren()) {
        if (auto* book = dynamic_cast<wxBookCtrlBase*>(child)) {
            const int room = SaveButtonPosition().y - 1 - book->GetPosition().y;
            book->SetSize(clientWidth - 340, std::max(0, std::min(NotebookHeight, room)));
        }
    }
}

void RecordPage::KeepButtonsAtRightEdge()
{
    std::vector<wxWindow*> parents{this};
    for (wxWindow* child : GetChildren()) {
        if (auto* book = dynamic_cast<wxBookCtrlBase*>(child)) {
            for (size_t i = 0; i < book->GetPageCount(); ++i)
                parents.push_back(book->GetPage(i));
        }
    }
    const int RightStrip = 270;
    for (wxWindow* parent : parents) {
        RightEdgeButtons kept{parent->GetClientSize().GetWidth(), {}};
        for (wxWindow* child : parent->GetChildren()) {
            const bool placedByLayout =
                child == addButton || child == editButton || child == saveButton || child == cancelButton;
            if (dynamic_cast<wxButton*>(child) != nullptr && !placedByLayout &&
                child->GetPosition().x >= kept.width - RightStrip)
                kept.buttons.push_back(child);
        }
        if (kept.buttons.empty())
            continue;
        rightEdgeButtons[parent] = kept;
        // The page moves its own in LayoutClientArea, after its size is taken.
        if (parent != this) {
            parent->Bind(wxEVT_SIZE, [this, parent](wxSizeEvent& event) {
                event.Skip();
                FollowRightEdge(parent);
            });
        }
    }
}

void RecordPage::FollowRightEdge(wxWindow* parent)
{
    const auto found = rightEdgeButtons.find(parent);
    if (found == rightEdgeButtons.end())
        return;
    const int width = parent->GetClientSize().GetWidth();
    const int by = width - found->second.width;
    if (by == 0)
        return;
    found->second.width = width;
    // A field that reaches up to a button on its row (a number, an e-mail address that ends 10 pixels
    // before its Copy button) keeps reaching it: it gets the change of width.
    const int Reach = 20;
    for (wxWindow* child : parent->GetChildren()) {
        auto* field = dynamic_cast<wxTextCtrl*>(child);
        if (field == nullptr || field->IsMultiLine())
            continue;
        const wxRect rect = field->GetRect();
        for (wxWindow* button : found->second.buttons) {
            const wxRect place = button->GetRect();
            const int gap = place.x - (rect.x + rect.width);
            const bool sameRow = rect.y < place.GetBottom() && place.y < rect.GetBottom();
            if (sameRow && gap >= 0 && gap <= Reach && rect.width + by > 0) {
                field->SetSize(rect.width + by, rect.height);
                break;
            }
        }
    }
    for (wxWindow* button : found->second.buttons)
        button->Move(button->GetPosition().x + by, button->GetPosition().y);
}

wxPoint RecordPage::AddButtonPosition() const
{
    return wxPoint(clientWidth - 130, 10);
}

wxPoint RecordPage::EditButtonPosition() const
{
    return wxPoint(clientWidth - 130, 35);
}

wxPoint RecordPage::SaveButtonPosition() const
{
    return wxPoint(clientWidth - 260, clientHeight - 34);
}

wxPoint RecordPage::CancelButtonPosition() const
{
    return wxPoint(clientWidth - 130, clientHeight - 34);
}

wxStaticText* RecordPage::CreateLabel(const wxString& name, const wxString& text, const wxPoint& pos,
                                      const wxSize& size, wxWindow* parent)
{
    auto* label = new wxStaticText(parent != nullptr ? parent : this, wxID_ANY, wxEmptyString, pos, size,
                                   wxALIGN_RIGHT | wxST_NO_AUTORESIZE, name);
    // The whole text shows: in a smaller font where the page's own would cut it off.
    SetFittingText(label, text, false);
    return label;
}

wxTextCtrl* RecordPage::CreateTextInput(const wxString& name, int id, const wxPoint& pos, const wxSize& size,
                                        unsigned long maxLength, wxWindow* parent)
{
    auto* input = new wxTextCtrl(parent != nullptr ? parent : this, id, wxEmptyString, pos, size, 0,
                                 wxTextValidator(wxFILTER_NONE), name);
    SetTypingLimit(input, maxLength);
    input->SetForegroundColour(Global::ColourDetailText);
    RegisterInput(input);
    return input;
}

void RecordPage::RegisterInput(wxWindow* input)
{
    inputs.push_back(input);
}

bool RecordPage::CheckRequired(wxTextCtrl* input)
{
    const bool present = !input->IsEmpty();
    input->SetBackgroundColour(present ? Global::ColourInputBackgroundEdit : Global::ColourInputBackgroundError);
    input->Refresh();
    return present;
}

void RecordPage::CreateLastUpdateField()
{
    CreateLabel(wxT("Label_LastDate"), wxT("Last update"), wxPoint(340, 554));
    // Room for a time stamp also where a desktop's larger text moved the field right of a longer label
    // and narrowed it from its left.
    lastUpdateBox = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxPoint(510, 551), wxSize(240, 22), 0,
                                    wxDefaultValidator, wxT("LastUpdate"));
    lastUpdateBox->SetEditable(false);
    lastUpdateBox->SetForegroundColour(Global::ColourDetailText);
    lastUpdateBox->SetBackgroundColour(Global::ColourInputBackgroundView);
}

void RecordPage::ShowTimeStamp(wxTextCtrl* box, const wxString& stamp, wxDateTime& moment)
{
    if (box == nullptr)
        return;
    box->ChangeValue(wxEmptyString);
    if (ReadTimeStamp(stamp, moment)) {
        box->ChangeValue(moment.Format(wxT("%x, %X")));
        // The locale decides the stamp's length: it shows whole, seconds included.
        WidenToShowWhole(box);
    } else {
        moment = wxDateTime::Now();
    }
}

void RecordPage::ShowLastUpdate(const wxString& stamp)
{
    ShowTimeStamp(lastUpdateBox, stamp, shownUpdateTime);
}

void RecordPage::ShowHeader(const wxString& title, const wxString& subtitle)
{
    if (titleLabel != nullptr)
        titleLabel->SetLabelText(title);
    if (subtitleLabel != nullptr)
        subtitleLabel->SetLabelText(subtitle);
}

template <class T>
void RecordPageOf<T>::CreateTextFields(const TextField* fields, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const TextField& f = fields[i];
        const wxString name = wxString::FromUTF8(f.name);
        CreateLabel(wxT("Label_") + name, wxString::FromUTF8(f.label), wxPoint(340, f.pos.y + 3));
        BindTextField(CreateTextInput(name, f.id, f.pos, f.size, f.maxLength), f.field, f.required);
    }
}

template <class T>
void RecordPageOf<T>::BindTextField(wxTextCtrl* input, wxString T::*field, bool required)
{
    textFields.push_back({input, field, required});
}

template <class T>
void RecordPageOf<T>::FillForm(T* record)
{
    // Both sides of the choice name a text: a choice between a field and a new empty text would copy
    // the field into a temporary freed unwiped.
    const wxString none;
    for (const BoundField& f : textFields)
        ShowStoredText(f.input, record != nullptr ? record->*f.field : none);
}

template <class T>
T* RecordPageOf<T>::BuildRecord(T* stored, const wxDateTime& savedAt)
{
    auto* record = new T();
    if (stored != nullptr)
        T::Copy(stored, record);
    for (const BoundField& f : textFields) {
        CryptoHelper::ReplaceString(record->*f.field, stored != nullptr ? ReadBackText(f.input, stored->*f.field)
                                                                        : SecretInput::Read(f.input));
    }
    record->lastUpdate = FormatTimeStamp(savedAt);
    return record;
}

template <class T>
bool RecordPageOf<T>::ValidateInput()
{
    TrimTextInputs();
    bool complete = true;
    for (const BoundField& f : textFields) {
        if (f.required && !CheckRequired(f.input))
            complete = false;
    }
    return complete;
}

// The members defined here, for each record kind (recordpage.cpp instantiates the class).
#define RECORDPAGE_FORM(T) \
    template void RecordPageOf<T>::CreateTextFields(const TextField*, size_t); \
    template void RecordPageOf<T>::BindTextField(wxTextCtrl*, wxString T::*, bool); \
    template void RecordPageOf<T>::FillForm(T*); \
    template T* RecordPageOf<T>::BuildRecord(T*, const wxDateTime&); \
    template bool RecordPageOf<T>::ValidateInput();
RECORDPAGE_FORM(Account)
RECORDPAGE_FORM(Contact)
RECORDPAGE_FORM(Financial)
RECORDPAGE_FORM(Product)
#undef RECORDPAGE_FORM
