#ifndef BRIMLOCK_CORE_PRODUCT_H
#define BRIMLOCK_CORE_PRODUCT_H

#include <array>

#include <wx/list.h>
#include <wx/string.h>

// A software product with its licence codes.
// All fields are text and empty after construction; the record shreds them when destroyed.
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

    // The 20 fields in stored order: the order of the combined string, and the positions other code
    // refers to (position i is Fields[i]).
    static const std::array<wxString Product::*, 20> Fields;

    Product();
    virtual ~Product();

    // Every field is overwritten and left empty.
    void ShredData();
    // Assigns every field of source to destination; nothing when they are the same object or either
    // is null.
    static void Copy(Product* source, Product* destination);
    wxString GetCombinedString() const;
    // A new record owned by the caller, read field by field from the combined string; never fails:
    // missing or malformed fields come out empty. Clears the upgrade flag, since no older text form
    // is recognised.
    static Product* GetObjectFromCombinedString(const wxString& text, bool& upgraded);
};

// Deletes (and so shreds) its records only when told to own them with DeleteContents(true).
WX_DECLARE_LIST(Product, ProductList);

#endif
