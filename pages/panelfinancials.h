#ifndef BRIMLOCK_PAGES_PANELFINANCIALS_H
#define BRIMLOCK_PAGES_PANELFINANCIALS_H

#include <wx/arrstr.h>

#include "pages/recordactions.h"
#include "pages/recordpage.h"

class HyperlinkCtrl;
class wxComboBox;
class wxDateEvent;
class wxDatePickerCtrl;
class wxRadioButton;
class wxStaticBitmap;

// The "Financial Info" page: bank accounts and payment cards beside their form. One form serves both
// kinds: the two radio buttons switch the number fields' and the date row's labels, limits, tooltips
// and visibility between a bank account ("0") and a credit or debit card ("1").
class PanelFinancials : public RecordPageOf<Financial> {
public:
    PanelFinancials(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style, const wxString& name);
    ~PanelFinancials() override;

    FinancialList* GetFinancialList() { return recordList; }
    Financial* GetCurrentFinancial() { return currentRecord; }

    // The import and export commands (pages/importexport.cpp): true when records were imported (the
    // rows are then reloaded) or a file was written. The export writes every instrument.
    bool ImportFinancials();
    bool ImportBankAccounts();
    bool ImportPaymentCards();
    bool ExportFinancials();

    // Applies the kind chosen by the radio buttons to the labels, limits, sizes, visibility and
    // tooltips of the number fields and the date row.
    void UpdateAccountTypeControls();
    // The link's address and label from a record; emptied for null.
    void UpdateHyperlinkControls(Financial* record);
    // What "CopyDate" copies: a bank account's date in the local short form (nothing when it has
    // none), or a card's expiry month and year separated by a tab.
    wxString DateToCopy() const;

    // The expiry choices: "01" to "12", and the year the first page was made and the nine after it.
    // Filled once, however many pages are made.
    static wxArrayString expirationMonthStrings;
    static wxArrayString expirationYearStrings;

    static const RecordPageFacts Facts;

protected:
    void CreateForm() override;
    void ApplyEditMode(EditMode mode) override;
    void DescribeRecord(ItemDescriptor* row, Financial* record) override;
    void FillForm(Financial* record) override;
    Financial* BuildRecord(Financial* stored, const wxDateTime& savedAt) override;
    bool ValidateInput() override;
    void RecordSaved(Financial* record) override;
    void DropWorkingValues() override;
    void ShowCurrentRecordImages(const ImageRequest& request) override;

    // What the user last typed into the second and third number while adding or editing, so a
    // switch to the other kind and back gives it back. They may hold a card's security code and PIN.
    wxString accountNumber2Cache;
    wxString accountNumber3Cache;

private:
    void OnAccountTypeChanged(wxCommandEvent& event);
    void OnAccountNumber2Changed(wxCommandEvent& event);
    void OnAccountNumber3Changed(wxCommandEvent& event);
    void OnDateChanged(wxDateEvent& event);
    void OnExpirationChanged(wxCommandEvent& event);

    bool IsCardChosen() const;
    // Shows a stored date in the picker and the expiry choices.
    void ShowDate(const wxString& date);
    // The stored date or, when the user changed the date controls or the record's kind, the
    // date the controls show in the kind's form.
    wxString ReadBackDate(const Financial* stored) const;
    // Sets both expiry choices to this month and year where they show nothing.
    void FillEmptyExpiration();

    wxStaticBitmap* bitmapIcon;
    wxStaticText* numberLabels[4];
    wxStaticText* dateLabel;
    wxRadioButton* bankAccount;
    wxRadioButton* paymentCard;
    wxTextCtrl* accountNumbers[4];
    wxDatePickerCtrl* datePicker;
    wxComboBox* expirationMonth;
    wxComboBox* expirationYear;  // shares the window name "ExpirationMonth" with the month choice
    wxTextCtrl* url;
    HyperlinkCtrl* gotoUrl;
    wxWindow* copyAccountNumber4;

    wxBitmap largeIcon;
    // The user changed the picker or an expiry choice since the form was filled.
    bool dateEdited;
    // Copy, call, e-mail and the link.
    RecordActions actions;
};

#endif
