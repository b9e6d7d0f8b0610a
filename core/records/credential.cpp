/*
 * Defines the credential record's list, field table and shared operations; its decoder, unlike the
 * other records', takes no upgrade flag.
 */
#include "core/records/credential.h"

#include <wx/listimpl.cpp>

#include "core/records/recordfields.h"

WX_DEFINE_LIST(CredentialList);

const std::array<wxString Credential::*, 3> Credential::Fields = {{
    &Credential::userId,
    &Credential::computerId,
    &Credential::time,
}};

BRIMLOCK_DEFINE_RECORD_OPERATIONS(Credential)

Credential* Credential::GetObjectFromCombinedString(const wxString& text)
{
    return RecordText::Read(text, Fields);
}
