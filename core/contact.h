#ifndef BRIMLOCK_CORE_CONTACT_H
#define BRIMLOCK_CORE_CONTACT_H

#include <array>

#include <wx/list.h>
#include <wx/string.h>

// A person or organisation in the address book.
// All fields are text and empty after construction; the record shreds them when destroyed.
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

    // The 29 fields in stored order: the order of the combined string, and the positions other code
    // refers to (position i is Fields[i]).
    static const std::array<wxString Contact::*, 29> Fields;

    Contact();
    virtual ~Contact();

    // Every field is overwritten and left empty.
    void ShredData();
    // Assigns every field of source to destination; nothing when they are the same object or either
    // is null.
    static void Copy(Contact* source, Contact* destination);
    wxString GetCombinedString() const;
    // A new record owned by the caller, read field by field from the combined string; never fails:
    // missing or malformed fields come out empty. Clears the upgrade flag, since no older text form
    // is recognised.
    static Contact* GetObjectFromCombinedString(const wxString& text, bool& upgraded);
};

// Deletes (and so shreds) its records only when told to own them with DeleteContents(true).
WX_DECLARE_LIST(Contact, ContactList);

#endif
