#ifndef BRIMLOCK_CORE_CREDENTIAL_H
#define BRIMLOCK_CORE_CREDENTIAL_H

#include <wx/list.h>
#include <wx/string.h>

#include "core/records/recordclass.h"

// One user of the database and the computer the user is bound to.
class Credential {
public:
    // Declared in stored order.
    wxString userId;
    wxString computerId;
    wxString time;

    BRIMLOCK_DECLARE_RECORD_OPERATIONS(Credential, 3);

    // A new record owned by the caller, read field by field from the combined string; never fails:
    // missing or malformed fields come out empty.
    static Credential* GetObjectFromCombinedString(const wxString& text);
};

// Deletes (and so shreds) its records only when told to own them with DeleteContents(true).
WX_DECLARE_LIST(Credential, CredentialList);

#endif
