#ifndef BRIMLOCK_CORE_FINANCIAL_H
#define BRIMLOCK_CORE_FINANCIAL_H

#include <array>

#include <wx/list.h>
#include <wx/string.h>

// A bank account or a payment card.
// All fields are text and empty after construction; the record shreds them when destroyed.
class Financial {
public:
    // Declared in stored order.
    wxString accountType;
    wxString title;
    wxString accountNumber;
    wxString routingNumber;
    wxString bicCode;
    wxString iban;
    wxString date;
    wxString note;
    wxString name;
    wxString address1;
    wxString address2;
    wxString city;
    wxString state;
    wxString postalCode;
    wxString country;
    wxString phone;
    wxString email;
    wxString webSite;
    wxString lastUpdate;

    // The 19 fields in stored order: the order of the combined string, and the positions other code
    // refers to (position i is Fields[i]).
    static const std::array<wxString Financial::*, 19> Fields;

    Financial();
    virtual ~Financial();

    // Every field is overwritten and left empty.
    void ShredData();
    // Assigns every field of source to destination; nothing when they are the same object or either
    // is null.
    static void Copy(Financial* source, Financial* destination);
    wxString GetCombinedString() const;
    // A new record owned by the caller, read field by field from the combined string; never fails:
    // missing or malformed fields come out empty. Clears the upgrade flag, since no older text form
    // is recognised.
    static Financial* GetObjectFromCombinedString(const wxString& text, bool& upgraded);
};

// Deletes (and so shreds) its records only when told to own them with DeleteContents(true).
WX_DECLARE_LIST(Financial, FinancialList);

#endif
