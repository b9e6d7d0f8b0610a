/*
 * Defines the financial record's list, its 19-entry field table and, through the shared macro, its
 * operations; encoding and decoding both walk that table.
 */
#include "core/records/financial.h"

#include <wx/listimpl.cpp>

#include "core/records/recordfields.h"

WX_DEFINE_LIST(FinancialList);

// Reordering entries changes which field each position of stored text fills.
const std::array<wxString Financial::*, 19> Financial::Fields = {{
    &Financial::accountType,
    &Financial::title,
    &Financial::accountNumber,
    &Financial::routingNumber,
    &Financial::bicCode,
    &Financial::iban,
    &Financial::date,
    &Financial::note,
    &Financial::name,
    &Financial::address1,
    &Financial::address2,
    &Financial::city,
    &Financial::state,
    &Financial::postalCode,
    &Financial::country,
    &Financial::phone,
    &Financial::email,
    &Financial::webSite,
    &Financial::lastUpdate,
}};

BRIMLOCK_DEFINE_RECORD_OPERATIONS(Financial)

Financial* Financial::GetObjectFromCombinedString(const wxString& text, bool& upgraded)
{
    upgraded = false;
    return RecordText::Read(text, Fields);
}
