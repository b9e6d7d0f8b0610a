#ifndef BRIMLOCK_CORE_CONFIGURATION_H
#define BRIMLOCK_CORE_CONFIGURATION_H

#include <array>

#include <wx/list.h>
#include <wx/string.h>

// The settings and time stamps of one database.
// All fields are text and empty after construction; the record shreds them when destroyed.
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

    // The 7 fields in stored order: the order of the combined string, and the positions other code
    // refers to (position i is Fields[i]).
    static const std::array<wxString Configuration::*, 7> Fields;

    Configuration();
    virtual ~Configuration();

    // Every field is overwritten and left empty.
    void ShredData();
    // Assigns every field of source to destination; nothing when they are the same object or either
    // is null.
    static void Copy(Configuration* source, Configuration* destination);
    wxString GetCombinedString() const;
    // A new record owned by the caller, read field by field from the combined string; never fails:
    // missing or malformed fields come out empty. Clears the upgrade flag, since no older text form
    // is recognised.
    static Configuration* GetObjectFromCombinedString(const wxString& text, bool& upgraded);
};

// Deletes (and so shreds) its records only when told to own them with DeleteContents(true).
WX_DECLARE_LIST(Configuration, ConfigurationList);

#endif
