/*
 * Defines the contact record's list, its 29-entry field table and, through the shared macro, its
 * operations; writing, reading, copying and shredding all walk that table.
 */
#include "core/records/contact.h"

#include <wx/listimpl.cpp>

#include "core/records/recordfields.h"

WX_DEFINE_LIST(ContactList);

// Reordering entries changes how stored text decodes, so jobTitle must keep its place near the end
// even though the class declares it elsewhere.
const std::array<wxString Contact::*, 29> Contact::Fields = {{
    &Contact::contactId,
    &Contact::group,
    &Contact::firstName,
    &Contact::middleName,
    &Contact::lastName,
    &Contact::organization,
    &Contact::address1,
    &Contact::address2,
    &Contact::city,
    &Contact::state,
    &Contact::postalCode,
    &Contact::country,
    &Contact::birthDate,
    &Contact::cellPhone,
    &Contact::homePhone,
    &Contact::workPhone,
    &Contact::personalEmail,
    &Contact::workEmail,
    &Contact::photoUrl,
    &Contact::webSite,
    &Contact::url1,
    &Contact::url2,
    &Contact::url3,
    &Contact::url4,
    &Contact::url5,
    &Contact::url6,
    &Contact::skypeId,
    &Contact::jobTitle,
    &Contact::lastUpdate,
}};

BRIMLOCK_DEFINE_RECORD_OPERATIONS(Contact)

Contact* Contact::GetObjectFromCombinedString(const wxString& text, bool& upgraded)
{
    upgraded = false;
    return RecordText::Read(text, Fields);
}
