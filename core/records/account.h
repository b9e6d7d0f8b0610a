#ifndef BRIMLOCK_CORE_ACCOUNT_H
#define BRIMLOCK_CORE_ACCOUNT_H

#include <wx/list.h>
#include <wx/string.h>

#include "core/records/recordclass.h"

// An online account: a web site or service and how to sign in to it.
class Account {
public:
    // Declared in stored order, except that punctuation comes before passwordLength; Fields holds
    // the stored order.
    wxString provider;
    wxString signInId;
    wxString accountInfo;
    wxString loginUrl;
    wxString variation;
    wxString punctuation;
    wxString passwordLength;
    wxString password;
    wxString oldPassword;
    wxString automaticSignIn;
    wxString browserDelay;
    wxString signInSequence;
    wxString securityTokenType;
    wxString certificate;
    wxString privateKey;
    wxString lastPasswordChange;
    wxString lastUpdate;

    BRIMLOCK_DECLARE_RECORD_OPERATIONS(Account, 17);

    // A new record owned by the caller, read field by field from the combined string; never fails:
    // missing or malformed fields come out empty. Clears the upgrade flag, since no older text form
    // is recognised.
    static Account* GetObjectFromCombinedString(const wxString& text, bool& upgraded);
};

// Deletes (and so shreds) its records only when told to own them with DeleteContents(true).
WX_DECLARE_LIST(Account, AccountList);

#endif
