#ifndef BRIMLOCK_CORE_CREDENTIAL_H
#define BRIMLOCK_CORE_CREDENTIAL_H

#include <array>

#include <wx/list.h>
#include <wx/string.h>

// One user of the database and the computer the user is bound to.
// All fields are text and empty after construction; the record shreds them when destroyed.
class Credential {
public:
    // Declared in stored order.
    wxString userId;
    wxString computerId;
    wxString time;

    // The 3 fields in stored order: the order of the combined string, and the positions other code
    // refers to (position i is Fields[i]).
    static const std::array<wxString Credential::*, 3> Fields;

    Credential();
    virtual ~Credential();

    // Every field is overwritten and left empty.
    void ShredData();
    // Assigns every field of source to destination; nothing when they are the same object or either
    // is null.
    static void Copy(Credential* source, Credential* destination);
    wxString GetCombinedString() const;
    // A new record owned by the caller, read field by field from the combined string; never fails:
    // missing or malformed fields come out empty.
    static Credential* GetObjectFromCombinedString(const wxString& text);
};

// Deletes (and so shreds) its records only when told to own them with DeleteContents(true).
WX_DECLARE_LIST(Credential, CredentialList);

#endif
