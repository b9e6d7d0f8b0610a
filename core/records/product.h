#ifndef BRIMLOCK_CORE_PRODUCT_H
#define BRIMLOCK_CORE_PRODUCT_H

#include <wx/list.h>
#include <wx/string.h>

#include "core/records/recordclass.h"

// A software product with its licence codes.
class Product {
public:
    // Declared in stored order.
    wxString category;
    wxString productName;
    wxString version;
    wxString provider;
    wxString note;
    wxString ownerName;
    wxString ownerCompany;
    wxString productCode;
    wxString registrationCode;
    wxString expirationDate;
    wxString phone;
    wxString email;
    wxString webSite;
    wxString url1;
    wxString url2;
    wxString url3;
    wxString url4;
    wxString url5;
    wxString url6;
    wxString lastUpdate;

    BRIMLOCK_DECLARE_RECORD_OPERATIONS(Product, 20);

    // A new record owned by the caller, read field by field from the combined string; never fails:
    // missing or malformed fields come out empty. Clears the upgrade flag, since no older text form
    // is recognised.
    static Product* GetObjectFromCombinedString(const wxString& text, bool& upgraded);
};

// Deletes (and so shreds) its records only when told to own them with DeleteContents(true).
WX_DECLARE_LIST(Product, ProductList);

#endif
