#ifndef BRIMLOCK_CORE_CONTACT_H
#define BRIMLOCK_CORE_CONTACT_H

#include <wx/list.h>
#include <wx/string.h>

#include "core/records/recordclass.h"

// A person or organisation in the address book.
class Contact {
public:
    // Declared in stored order, except that jobTitle follows lastName; Fields holds the stored
    // order.
    wxString contactId;
    wxString group;
    wxString firstName;
    wxString middleName;
    wxString lastName;
    wxString jobTitle;
    wxString organization;
    wxString address1;
    wxString address2;
    wxString city;
    wxString state;
    wxString postalCode;
    wxString country;
    wxString birthDate;
    wxString cellPhone;
    wxString homePhone;
    wxString workPhone;
    wxString personalEmail;
    wxString workEmail;
    wxString photoUrl;
    wxString webSite;
    wxString url1;
    wxString url2;
    wxString url3;
    wxString url4;
    wxString url5;
    wxString url6;
    wxString skypeId;
    wxString lastUpdate;

    BRIMLOCK_DECLARE_RECORD_OPERATIONS(Contact, 29);

    // A new record owned by the caller, read field by field from the combined string; never fails:
    // missing or malformed fields come out empty. Clears the upgrade flag, since no older text form
    // is recognised.
    static Contact* GetObjectFromCombinedString(const wxString& text, bool& upgraded);
};

// Deletes (and so shreds) its records only when told to own them with DeleteContents(true).
WX_DECLARE_LIST(Contact, ContactList);

#endif
