/*
 * Defines the product record's list, its 20-entry field table and, through the shared macro, its
 * operations; encoding and decoding both walk that table.
 */
#include "core/records/product.h"

#include <wx/listimpl.cpp>

#include "core/records/recordfields.h"

WX_DEFINE_LIST(ProductList);

// Reordering entries changes which field each position of stored text fills.
const std::array<wxString Product::*, 20> Product::Fields = {{
    &Product::category,
    &Product::productName,
    &Product::version,
    &Product::provider,
    &Product::note,
    &Product::ownerName,
    &Product::ownerCompany,
    &Product::productCode,
    &Product::registrationCode,
    &Product::expirationDate,
    &Product::phone,
    &Product::email,
    &Product::webSite,
    &Product::url1,
    &Product::url2,
    &Product::url3,
    &Product::url4,
    &Product::url5,
    &Product::url6,
    &Product::lastUpdate,
}};

BRIMLOCK_DEFINE_RECORD_OPERATIONS(Product)

Product* Product::GetObjectFromCombinedString(const wxString& text, bool& upgraded)
{
    upgraded = false;
    return RecordText::Read(text, Fields);
}
