#include "pages/panelfinancials.h"

#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/fittingtext.h"
#include "controls/hyperlink.h"
#include "core/crypto/bytearray.h"
#include "core/app/global.h"
#include "core/desktop/secretinput.h"
#include "pages/formfields.h"
#include "pages/recordactions.h"

const RecordPageFacts PanelFinancials::Facts = {
    11001, 11002, 11004, 11005, "Add", "Edit", 44, &Global::BitmapRowFinancials,
    &Global::BitmapRowFinancialsSelected, 11101, nullptr, "financial info",
    "Cannot add empty financial information into the database.\nPlease try again."};

wxArrayString PanelFinancials::expirationMonthStrings;
wxArrayString PanelFinancials::expirationYearStrings;

namespace {

const wxSize ButtonSize(120, 24);

const int CardCodeLength = 4;  // four-digit security codes exist
const int CardPinLength = 20;

// What the form shows of each kind: the number fields' labels and tooltips, the typing limits and
// widths of numbers 2 and 3, and the date row's label.
struct KindForm {
    const wxChar* numberLabels[3];
    const wxChar* dateLabel;
    unsigned long limits[2];  // numbers 2 and 3
    int widths[2];            // 0: as wide as the account number's field
    const wxChar* tips[3];
};

const KindForm BankForm = {
    {wxT("Account number"), wxT("Routing number"), wxT("SWIFT/BIC")},
    wxT("Date"),
    {50, 50},
    {0, 0},
    {wxT("Bank account number"), wxT("Routing number. Identifies financial institution managing the bank account."),
     wxT("Optional. SWIFT code used to process financial transactions.")}};

const KindForm CardForm = {
    {wxT("Credit/Debit card number"), wxT("CSC (card security code)"), wxT("PIN (ATM access code)")},
    wxT("Expiration Date"),
    {CardCodeLength, CardPinLength},
    // The code wide enough for four digits with the entry's padding, also in a desktop's larger text;
    // the PIN field as wide as the number's (it keeps the beginning of a SWIFT code when a bank account
    // becomes a card).
    {80, 0},
    {wxT("Credit/Debit card number. It is recommended to enter number without spaces and other separators, you "
         "will be able to copy the number to clipboard and on most websites simply paste into the field."),
     wxT("Optional. Card security code - 3 digit number from reverse side of the card is used in online "
         "transactions for enhanced security."),
     wxT("Optional. PIN used for ATM transactions.")}};

// One text row of the form: label, input and the row's copy button (0 for none). The label ends 10
// pixels before its input.
struct FormRow {
    const char* name;
    int id;
    const char* label;
    int labelX;
    int y;
    int inputX;
    int width;  // ToCopyColumn: up to the Copy buttons' column
    unsigned long maxLength;
    wxString Financial::*field;
    bool required;
    int copyId;
};

const int ToCopyColumn = -1;

// The numbers' labels have a column of their own, wide enough for a card's long labels in a desktop's
// larger text, so that showing a card moves no field: the numbers start right of it and reach the Copy
// buttons, wide enough for a 20-digit account number. The kind of record is chosen on a row above them.
const int NumberX = 600;

const FormRow TitleRow = {"AccountTitle", 11101, "Title/Description", 340, 61, 510, 430, 50, &Financial::title, true,
                          0};

const FormRow NumberRows[] = {
    {"AccountNumber1", 11102, "Account number", 340, 111, NumberX, ToCopyColumn, 50, &Financial::accountNumber, true,
     11152},
    {"AccountNumber2", 11103, "Routing number", 340, 136, NumberX, ToCopyColumn, 50, &Financial::routingNumber, false,
     11153},
    {"AccountNumber3", 11104, "SWIFT/BIC", 340, 161, NumberX, ToCopyColumn, 50, &Financial::bicCode, false, 11154},
    // An IBAN (up to 34 characters) needs the width of the form's own column.
    {"AccountNumber4", 11105, "IBAN", 340, 186, 510, ToCopyColumn, 50, &Financial::iban, false, 11155},
};

const int DateY = 211;

// Names, places, a phone number and an e-mail address up to 40 characters show whole (a longer value
// scrolls in its field). The e-mail address reaches the Copy buttons; its Send Email button stands on
// the row below, beneath its Copy button.
const FormRow DetailRows[] = {
    {"Note", 11107, "Note", 340, 241, 510, 430, 100, &Financial::note, false, 11157},
    {"Name", 11108, "Name/Company", 340, 266, 510, 430, 100, &Financial::name, false, 11158},
    {"Address1", 11109, "Address 1", 340, 291, 510, 430, 100, &Financial::address1, false, 11159},
    {"Address2", 11110, "Address 2", 340, 316, 510, 430, 100, &Financial::address2, false, 11160},
    {"City", 11111, "City", 340, 341, 510, 430, 100, &Financial::city, false, 11161},
    {"State", 11112, "State/Region", 340, 366, 510, 430, 100, &Financial::state, false, 11162},
    {"PostalCode", 11113, "Postal code", 340, 391, 510, 140, 20, &Financial::postalCode, false, 11163},
    {"Country", 11114, "Country", 340, 416, 510, 430, 100, &Financial::country, false, 11164},
    {"Phone", 11115, "Phone", 340, 441, 510, 240, 20, &Financial::phone, false, 11165},
    {"Email", 11116, "Email", 340, 466, 510, ToCopyColumn, 100, &Financial::email, false, 11166},
    {"Url", 11117, "Web site", 340, 516, 510, 430, 1000, &Financial::webSite, false, 0},
};

struct FixedTip {
    const char* name;
    const wxChar* text;
};

const FixedTip FixedTips[] = {
    {"AccountTitle",
     wxT("Description of your financial resource. Use descriptive name, so that you could easily find bank account "
         "or credit/debit card.\n   Example: Name of a financial institution, credit/debit card company, type of "
         "account etc.")},
    {"AccountNumber4", wxT("Optional. IBAN code used to process international financial transactions.")},
    {"Note",
     wxT("Optional. Enter any information you would like to keep.\n   Example: Daily limit for ATM withdrawals, "
         "credit limit etc.")},
    {"Name",
     wxT("Optional. Name on credit/debit card or name of bank account owner. Name can also be used to identify "
         "financial institution.")},
    {"Address1",
     wxT("Optional. Street address of credit/debit card or bank account owner. Address can also be used to keep "
         "address of financial institution.")},
    {"Phone", wxT("Optional. Phone number of the bank or credit card company.")},
    {"Email", wxT("Optional. Email address of the bank or credit card company.")},
    {"Url",
     wxT("Web address. Home page, social network link or another online resource of the bank or credit card "
         "company.\n   Example: https://www.bank.example.com")},
};

bool IsYearText(const wxString& text)
{
    if (text.length() != 4)
        return false;
    for (wxUniChar c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Shows a text in a read-only combo box, also one outside its list (a stored expiry year older than
// the list), and shows nothing for an empty text. The toolkit's own calls do neither on GTK: a text
// outside the list shows nothing, and an empty value or "no selection" leaves the old text shown.
void ShowChoice(wxComboBox* choice, const wxString& text)
{
    const int index = text.empty() ? wxNOT_FOUND : choice->FindString(text, true);
    if (index != wxNOT_FOUND) {
        choice->SetSelection(index);
        return;
    }
    choice->SetSelection(wxNOT_FOUND);
    choice->wxTextEntry::ChangeValue(text);
}

// Replaces a cached secret with what an input holds, wiping the old text first.
void CacheInput(wxString& cache, wxTextCtrl* input)
{
    CryptoHelper::ReplaceString(cache, SecretInput::Read(input));
}

}  // namespace

PanelFinancials::PanelFinancials(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style,
                                 const wxString& name)
    : RecordPageOf<Financial>(Facts, parent, id, pos, size, style, name),
      bitmapIcon(nullptr),
      numberLabels{},
      dateLabel(nullptr),
      bankAccount(nullptr),
      paymentCard(nullptr),
      accountNumbers{},
      datePicker(nullptr),
      expirationMonth(nullptr),
      expirationYear(nullptr),
      url(nullptr),
      gotoUrl(nullptr),
      copyAccountNumber4(nullptr),
      dateEdited(false),
      actions(this)
{
    if (expirationMonthStrings.IsEmpty()) {
        for (int month = 1; month <= 12; ++month)
            expirationMonthStrings.Add(wxString::Format(wxT("%02d"), month));
    }
    if (expirationYearStrings.IsEmpty()) {
        const int year = wxDateTime::Now().GetYear();
        for (int i = 0; i < 10; ++i)
            expirationYearStrings.Add(wxString::Format(wxT("%d"), year + i));
    }
}

PanelFinancials::~PanelFinancials()
{
    CryptoHelper::ShredString(accountNumber2Cache);
    CryptoHelper::ShredString(accountNumber3Cache);
}

void PanelFinancials::CreateForm()
{
    const int w = clientWidth;
    largeIcon = LoadLargeIcon(wxEmptyString);
    bitmapIcon = new wxStaticBitmap(this, wxID_ANY, largeIcon, wxPoint(456, 10), wxSize(44, 44),
                                    wxALIGN_CENTRE_HORIZONTAL | wxALIGN_CENTRE_VERTICAL, wxT("BitmapIcon"));
    CreateHeader();
    CreateAddEditButtons();

    // Within a row: label, input, then the row's buttons; creation order is the keyboard order.
    auto createRow = [&](const FormRow& row) {
        const wxString name = wxString::FromUTF8(row.name);
        CreateLabel(wxT("Label_") + name, wxString::FromUTF8(row.label), wxPoint(row.labelX, row.y + 3),
                    wxSize(row.inputX - 10 - row.labelX, 22));
        const int width = row.width == ToCopyColumn ? w - 140 - row.inputX : row.width;
        wxTextCtrl* input = CreateTextInput(name, row.id, wxPoint(row.inputX, row.y), wxSize(width, 22),
                                            row.maxLength);
        BindTextField(input, row.field, row.required);
        auto text = [input] { return SecretInput::Read(input); };
        if (row.id == 11115) {
            RecordActions::CreateButton(this, 11265, wxT("Call"), wxPoint(w - 270, row.y - 1), ButtonSize,
                                        wxT("PhoneCall"), Global::BitmapSkype);
            actions.BindCall(11265, text);
        }
        if (row.id == 11116) {
            RecordActions::CreateButton(this, 11266, wxT("Send Email"), wxPoint(w - 130, row.y + 24), ButtonSize,
                                        wxT("SendEmail"), Global::BitmapEnvelope);
            actions.BindMail(11266, text);
        }
        wxWindow* copy = nullptr;
        if (row.copyId != 0) {
            copy = RecordActions::CreateButton(this, row.copyId, wxT("Copy"), wxPoint(w - 130, row.y - 1), ButtonSize,
                                               wxT("Copy") + name, Global::BitmapCopy);
            // A card keeps its number, security code and PIN in the first three number rows: secrets
            // that leave the clipboard as a password does. A bank account's are not.
            const bool cardSecret = row.copyId == 11152 || row.copyId == 11153 || row.copyId == 11154;
            if (cardSecret)
                actions.BindCopy(row.copyId, text, [this] { return !bankAccount->GetValue(); });
            else
                actions.BindCopy(row.copyId, text, false);
        }
        return std::make_pair(input, copy);
    };

    createRow(TitleRow);
    bankAccount = new wxRadioButton(this, 11051, wxT("Bank account"), wxPoint(510, 86), wxSize(130, 22),
                                    wxRB_GROUP, wxDefaultValidator, wxT("BankAccount"));
    paymentCard = new wxRadioButton(this, 11052, wxT("Credit/Debit card"), wxPoint(650, 86), wxSize(160, 22), 0,
                                    wxDefaultValidator, wxT("PaymentCard"));
    for (size_t i = 0; i < WXSIZEOF(NumberRows); ++i) {
        const auto made = createRow(NumberRows[i]);
        accountNumbers[i] = made.first;
        numberLabels[i] = static_cast<wxStaticText*>(FindWindow(wxT("Label_") + made.first->GetName()));
        if (i == 3)
            copyAccountNumber4 = made.second;
    }

    dateLabel = CreateLabel(wxT("Label_Date"), wxT("Date"), wxPoint(340, DateY + 3), wxSize(NumberX - 350, 22));
    // A bank account's date is optional: the picker can show none, so a stored account without one is
    // not shown (and copied) with a day the user never gave it.
    datePicker = new wxDatePickerCtrl(this, 11106, wxDateTime::Today(), wxPoint(NumberX, DateY),
                                      Global::ControlDatePickerSize, wxDP_ALLOWNONE, wxDefaultValidator, wxT("Date"));
    datePicker->SetForegroundColour(Global::ColourDetailText);
    datePicker->SetToolTip(wxT("Optional. Date when bank account was opened, when loan has to be fully repaid or "
                               "date representing another important information."));
    RegisterInput(datePicker);
    // Wider than a bare text needs: GTK's combo boxes give their drop-down button about 40 pixels.
    expirationMonth = new wxComboBox(this, wxID_ANY, wxEmptyString, wxPoint(NumberX, DateY - 1), wxSize(80, 24),
                                     expirationMonthStrings, wxCB_READONLY | wxCB_DROPDOWN, wxDefaultValidator,
                                     wxT("ExpirationMonth"));
    expirationYear = new wxComboBox(this, wxID_ANY, wxEmptyString, wxPoint(NumberX + 85, DateY - 1), wxSize(100, 24),
                                    expirationYearStrings, wxCB_READONLY | wxCB_DROPDOWN, wxDefaultValidator,
                                    wxT("ExpirationMonth"));
    expirationMonth->SetToolTip(wxT("Expiration date (month) of the credit/debit card."));
    expirationYear->SetToolTip(wxT("Expiration date (year) of the credit/debit card."));
    for (wxComboBox* choice : {expirationMonth, expirationYear}) {
        choice->SetForegroundColour(Global::ColourDetailText);
        choice->Bind(wxEVT_COMBOBOX, &PanelFinancials::OnExpirationChanged, this);
    }
    RecordActions::CreateButton(this, 11156, wxT("Copy"), wxPoint(w - 130, DateY - 1), ButtonSize,
                                wxT("CopyDate"), Global::BitmapCopy);
    actions.BindCopy(11156, [this] { return DateToCopy(); }, false);

    for (const FormRow& row : DetailRows) {
        wxTextCtrl* input = createRow(row).first;
        if (row.id == 11117)
            url = input;
    }
    gotoUrl = new HyperlinkCtrl(this, 11167, wxEmptyString, wxEmptyString, wxPoint(510, 517), wxSize(430, 24),
                                wxNO_BORDER | wxHL_ALIGN_LEFT | wxHL_CONTEXTMENU, wxT("GotoUrl"));
    actions.BindLink(gotoUrl, false);

    CreateLastUpdateField();

    for (const FixedTip& tip : FixedTips)
        FindWindow(wxString::FromUTF8(tip.name))->SetToolTip(tip.text);

    CreateSaveCancelButtons();

    Bind(wxEVT_RADIOBUTTON, &PanelFinancials::OnAccountTypeChanged, this, 11051);
    Bind(wxEVT_RADIOBUTTON, &PanelFinancials::OnAccountTypeChanged, this, 11052);
    Bind(wxEVT_TEXT, &PanelFinancials::OnAccountNumber2Changed, this, 11103);
    Bind(wxEVT_TEXT, &PanelFinancials::OnAccountNumber3Changed, this, 11104);
    datePicker->Bind(wxEVT_DATE_CHANGED, &PanelFinancials::OnDateChanged, this);
}

bool PanelFinancials::IsCardChosen() const
{
    return paymentCard != nullptr && paymentCard->GetValue();
}

void PanelFinancials::UpdateAccountTypeControls()
{
    const bool card = IsCardChosen();
    const KindForm& form = card ? CardForm : BankForm;
    // Each kind's labels show whole, in a smaller font where the page's own would cut them ("CSC (card
    // security code)" in a large desktop font); from the page's font each time, so a short label is
    // never left small by a long one before it.
    auto show = [this](wxStaticText* label, const wxChar* text) {
        label->SetFont(GetFont());
        SetFittingText(label, text, false);
    };
    for (int i = 0; i < 3; ++i) {
        show(numberLabels[i], form.numberLabels[i]);
        accountNumbers[i]->SetToolTip(form.tips[i]);
    }
    show(dateLabel, form.dateLabel);
    // A bank account's numbers end where the account number ends, in line with the fields around them
    // and clear of their Copy buttons: where a card's longer labels moved the column right, the account
    // number kept its right edge, and a fixed width would reach under the buttons.
    const int columnWidth = accountNumbers[0]->GetSize().GetWidth();
    for (int i = 0; i < 2; ++i) {
        wxTextCtrl* number = accountNumbers[i + 1];
        SetTypingLimit(number, form.limits[i]);
        number->SetSize(form.widths[i] != 0 ? form.widths[i] : columnWidth, number->GetSize().GetHeight());
    }
    numberLabels[3]->Show(!card);
    accountNumbers[3]->Show(!card);
    copyAccountNumber4->Show(!card);
    datePicker->Show(!card);
    expirationMonth->Show(card);
    expirationYear->Show(card);
}

void PanelFinancials::ApplyEditMode(EditMode mode)
{
    const bool editing = mode == EditModeAdd || mode == EditModeEdit;
    const bool usable = HasCurrentRecord() || mode == EditModeAdd;
    for (wxWindow* input : inputs) {
        if (input != url && dynamic_cast<wxTextCtrl*>(input) != nullptr)
            input->Enable(usable);
    }
    for (wxWindow* control : std::initializer_list<wxWindow*>{bankAccount, paymentCard, expirationMonth,
                                                              expirationYear})
        control->Enable(editing);
    url->Show(editing);
    gotoUrl->Show(HasCurrentRecord() && mode == EditModeView);
    if (editing) {
        CacheInput(accountNumber2Cache, accountNumbers[1]);
        CacheInput(accountNumber3Cache, accountNumbers[2]);
    }
    UpdateAccountTypeControls();
    Refresh();
}

void PanelFinancials::OnAccountTypeChanged(wxCommandEvent&)
{
    if (!controlEventsEnabled)
        return;
    // The fields' texts change as the user's own (they are saved as shown), without reaching the
    // caches, which keep what was typed for a switch back.
    auto putText = [this](wxTextCtrl* input, const wxString& text) {
        wxString shown = SecretInput::Read(input);
        if (shown != text) {
            ShowStoredText(input, text);
            input->MarkDirty();
        }
        CryptoHelper::ShredString(shown);
    };
    // Cut in place: Left would make a copy freed unwiped.
    auto beginning = [](wxTextCtrl* input, size_t length) {
        wxString text = SecretInput::Read(input);
        text.Truncate(length);
        return text;
    };
    if (IsCardChosen()) {
        // A routing number or SWIFT code does not belong in a card's code fields: keep its beginning.
        for (int i = 1; i <= 2; ++i) {
            wxString kept = beginning(accountNumbers[i], i == 1 ? CardCodeLength : CardPinLength);
            putText(accountNumbers[i], kept);
            CryptoHelper::ShredString(kept);
        }
    } else {
        putText(accountNumbers[1], accountNumber2Cache);
        putText(accountNumbers[2], accountNumber3Cache);
    }
    UpdateAccountTypeControls();
    if (IsCardChosen())
        FillEmptyExpiration();
    Refresh();
}

void PanelFinancials::OnAccountNumber2Changed(wxCommandEvent&)
{
    if (controlEventsEnabled)
        CacheInput(accountNumber2Cache, accountNumbers[1]);
}

void PanelFinancials::OnAccountNumber3Changed(wxCommandEvent&)
{
    if (controlEventsEnabled)
        CacheInput(accountNumber3Cache, accountNumbers[2]);
}

void PanelFinancials::OnDateChanged(wxDateEvent&)
{
    if (controlEventsEnabled)
        dateEdited = true;
}

void PanelFinancials::OnExpirationChanged(wxCommandEvent&)
{
    if (!controlEventsEnabled)
        return;
    dateEdited = true;
    // A stored expiry that could not be read shows nothing: picking the month alone completes the date.
    FillEmptyExpiration();
}

void PanelFinancials::FillEmptyExpiration()
{
    const wxDateTime now = wxDateTime::Now();
    if (expirationMonth->GetValue().empty())
        ShowChoice(expirationMonth, wxString::Format(wxT("%02d"), static_cast<int>(now.GetMonth()) + 1));
    if (expirationYear->GetValue().empty())
        ShowChoice(expirationYear, wxString::Format(wxT("%04d"), now.GetYear()));
}

void PanelFinancials::ShowDate(const wxString& date)
{
    // No day, or one that does not read as a day, shows none; the stored text stays unless edited.
    datePicker->SetValue(FormFields::ReadStoredDay(date));

    // "MM/YYYY"; each part shows only when it reads as one, a year also outside the list.
    wxString month, year;
    if (date.length() == 7 && date[2] == '/') {
        month = date.Left(2);
        year = date.Mid(3);
    }
    ShowChoice(expirationMonth, expirationMonthStrings.Index(month) != wxNOT_FOUND ? month : wxString());
    ShowChoice(expirationYear, IsYearText(year) ? year : wxString());
}

wxString PanelFinancials::ReadBackDate(const Financial* stored) const
{
    const bool card = IsCardChosen();
    // A new record, or one switched to the other kind, takes the date its form shows (the picker's day,
    // or the expiry chosen); an edited record keeps its stored date until the user changes it.
    const bool kindChanged = stored == nullptr || (stored->accountType == wxT("1")) != card;
    if (card) {
        if (dateEdited || kindChanged)
            return expirationMonth->GetValue() + wxT("/") + expirationYear->GetValue();
        return stored->date;
    }
    if (dateEdited || kindChanged)
        return FormFields::DateText(datePicker->GetValue());
    return stored->date;
}

void PanelFinancials::FillForm(Financial* record)
{
    const bool card = record != nullptr && record->accountType == wxT("1");
    // A radio button cannot be cleared on GTK, only its partner chosen: a kind other than "0" and "1"
    // shows (and is saved) as a bank account.
    (card ? paymentCard : bankAccount)->SetValue(true);
    // The kind's limits before the texts, so they are shown whole under the right limits.
    const KindForm& form = card ? CardForm : BankForm;
    SetTypingLimit(accountNumbers[1], form.limits[0]);
    SetTypingLimit(accountNumbers[2], form.limits[1]);
    RecordPageOf<Financial>::FillForm(record);
    ShowDate(record != nullptr ? record->date : wxString());
    // A new record starts at today, for the user to change or keep.
    if (record == nullptr)
        datePicker->SetValue(wxDateTime::Today());

    ShowLastUpdate(record != nullptr ? record->lastUpdate : wxString());

    largeIcon = LoadLargeIcon(record != nullptr ? record->webSite : wxString());
    bitmapIcon->SetBitmap(largeIcon);
    UpdateHyperlinkControls(record);
    dateEdited = false;
}

Financial* PanelFinancials::BuildRecord(Financial* stored, const wxDateTime& savedAt)
{
    Financial* record = RecordPageOf<Financial>::BuildRecord(stored, savedAt);
    const bool card = IsCardChosen();
    record->accountType = card ? wxT("1") : wxT("0");
    record->date = ReadBackDate(stored);
    if (card) {
        // A card has no IBAN, also when the record was a bank account before.
        SecretInput::Clear(accountNumbers[3]);
        CryptoHelper::ShredString(record->iban);
    }
    return record;
}

bool PanelFinancials::ValidateInput()
{
    bool complete = RecordPageOf<Financial>::ValidateInput();
    // A card's security code is optional; a bank account's routing number is not.
    if (IsCardChosen()) {
        accountNumbers[1]->SetBackgroundColour(Global::ColourInputBackgroundEdit);
        accountNumbers[1]->Refresh();
    } else if (!CheckRequired(accountNumbers[1])) {
        complete = false;
    }
    return complete;
}

void PanelFinancials::RecordSaved(Financial* record)
{
    DropWorkingValues();
    largeIcon = LoadLargeIcon(record->webSite);
    bitmapIcon->SetBitmap(largeIcon);
    UpdateHyperlinkControls(record);
    ShowLastUpdate(record->lastUpdate);
}

void PanelFinancials::ShowCurrentRecordImages(const ImageRequest& request)
{
    largeIcon = LoadLargeIcon(request.iconSource);
    bitmapIcon->SetBitmap(largeIcon);
}

void PanelFinancials::DropWorkingValues()
{
    CryptoHelper::ShredString(accountNumber2Cache);
    CryptoHelper::ShredString(accountNumber3Cache);
    dateEdited = false;
}

wxString PanelFinancials::DateToCopy() const
{
    if (bankAccount->GetValue()) {
        const wxDateTime day = datePicker->GetValue();
        return day.IsValid() ? day.Format(wxT("%x")) : wxString();
    }
    if (paymentCard->GetValue())
        return expirationMonth->GetValue() + wxT("\t") + expirationYear->GetValue();
    return wxString();
}

void PanelFinancials::UpdateHyperlinkControls(Financial* record)
{
    RecordActions::ShowLink(gotoUrl, record != nullptr ? record->webSite : wxString(), record != nullptr);
}

void PanelFinancials::DescribeRecord(ItemDescriptor* row, Financial* record)
{
    row->title = record->title;
    if (record->accountType == wxT("1"))
        row->subtitle = wxT("Credit/Debit card");
    else
        row->subtitle = wxT("Bank account: ") + record->accountNumber + wxT(" / ") + record->routingNumber;
    row->subtitlePrefix = wxT(" - ");
}
