#ifndef BRIMLOCK_CORE_FINANCIAL_H
#define BRIMLOCK_CORE_FINANCIAL_H

#include <wx/list.h>
#include <wx/string.h>

#include "core/records/recordclass.h"

// A bank account or a payment card.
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

    BRIMLOCK_DECLARE_RECORD_OPERATIONS(Financial, 19);

    // A new record owned by the caller, read field by field from the combined string; never fails:
    // missing or malformed fields come out empty. Clears the upgrade flag, since no older text form
    // is recognised.
    static Financial* GetObjectFromCombinedString(const wxString& text, bool& upgraded);
};

// Deletes (and so shreds) its records only when told to own them with DeleteContents(true).
WX_DECLARE_LIST(Financial, FinancialList);

#endif
