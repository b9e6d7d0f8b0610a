#ifndef BRIMLOCK_CORE_ACCOUNT_H
#define BRIMLOCK_CORE_ACCOUNT_H

#include <array>

#include <wx/list.h>
#include <wx/string.h>

// An online account: a web site or service and how to sign in to it.
// All fields are text and empty after construction; the record shreds them when destroyed.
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

    // The 17 fields in stored order: the order of the combined string, and the positions other code
    // refers to (position i is Fields[i]).
    static const std::array<wxString Account::*, 17> Fields;

    Account();
    virtual ~Account();

    // Every field is overwritten and left empty.
    void ShredData();
    // Assigns every field of source to destination; nothing when they are the same object or either
    // is null.
    static void Copy(Account* source, Account* destination);
    wxString GetCombinedString() const;
    // A new record owned by the caller, read field by field from the combined string; never fails:
    // missing or malformed fields come out empty. Clears the upgrade flag, since no older text form
    // is recognised.
    static Account* GetObjectFromCombinedString(const wxString& text, bool& upgraded);
};

// Deletes (and so shreds) its records only when told to own them with DeleteContents(true).
WX_DECLARE_LIST(Account, AccountList);

#endif
