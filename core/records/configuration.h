#ifndef BRIMLOCK_CORE_CONFIGURATION_H
#define BRIMLOCK_CORE_CONFIGURATION_H

#include <wx/list.h>
#include <wx/string.h>

#include "core/records/recordclass.h"

// The settings and time stamps of one database.
class Configuration {
public:
    // Declared in stored order.
    wxString lastUpdate;
    wxString previousUpdate;
    wxString lastUpdateSignature;
    wxString previousUpdateSignature;
    wxString cloudServiceName;
    wxString cloudUserId;
    wxString cloudPassword;

    BRIMLOCK_DECLARE_RECORD_OPERATIONS(Configuration, 7);

    // A new record owned by the caller, read field by field from the combined string; never fails:
    // missing or malformed fields come out empty. Clears the upgrade flag, since no older text form
    // is recognised.
    static Configuration* GetObjectFromCombinedString(const wxString& text, bool& upgraded);
};

// Deletes (and so shreds) its records only when told to own them with DeleteContents(true).
WX_DECLARE_LIST(Configuration, ConfigurationList);

#endif
