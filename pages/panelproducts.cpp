/*
 * Declares the "Products" page's facts table and builds its form: the constructor hands the table
 * to RecordPageOf, CreateForm lays out the header, buttons and the four text fields bound to
 * Product members, and DescribeRecord turns a product into the title and subtitle of its list row.
 */
#include "pages/panelproducts.h"

#include "core/global.h"

const RecordPageFacts PanelProducts::Facts = {
    11601, 11602, 11604, 11605, "Add", "Edit", 44, &Global::BitmapRowProducts, &Global::BitmapRowProductsSelected,
    11651, "ProductTabs", "product",
    "Cannot add empty product information into the database.\nPlease try again."};

PanelProducts::PanelProducts(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style,
                             const wxString& name)
    : RecordPageOf<Product>(Facts, parent, id, pos, size, style, name)
{
}

// Each step adds sibling windows in turn, and wxWidgets uses the siblings' creation order as the
// keyboard tab order, so moving a step moves the form's tab order too.
void PanelProducts::CreateForm()
{
    // Each entry ties a window name, id, label, position and size to a Product member, so the
    // shared field code can fill the box from a record and read it back.
    static const TextField fields[] = {
        {"ProductCategory", 11651, "Category", wxPoint(510, 60), wxSize(260, 24), 30, &Product::category, false},
        {"ProductName", 11701, "Product name", wxPoint(510, 91), wxSize(430, 22), 100, &Product::productName, true},
        {"Version", 11702, "Version", wxPoint(510, 116), wxSize(260, 22), 50, &Product::version, false},
        {"Provider", 11703, "Company/Provider", wxPoint(510, 141), wxSize(260, 22), 100, &Product::provider, false},
    };
    CreateHeader();
    CreateAddEditButtons();
    CreateTextFields(fields, WXSIZEOF(fields));
    CreateSaveCancelButtons();
}

// With name "Editor", version "2.1", category "Tools" and provider "Vendor", the title is "Editor
// (2.1)" and the subtitle "Tools - Vendor". An empty version leaves the bare name. An empty
// category with a provider gives " - Vendor".
void PanelProducts::DescribeRecord(ItemDescriptor* row, Product* record)
{
    row->title = record->productName;
    if (!record->version.empty())
        row->title += wxT(" (") + record->version + wxT(")");
    row->subtitle = record->category;
    if (!record->provider.empty())
        row->subtitle += wxT(" - ") + record->provider;
    row->subtitlePrefix = wxT(" (");
    row->subtitleSuffix = wxT(")");
}
