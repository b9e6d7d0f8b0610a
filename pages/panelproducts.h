#ifndef BRIMLOCK_PAGES_PANELPRODUCTS_H
#define BRIMLOCK_PAGES_PANELPRODUCTS_H

#include "pages/recordpage.h"

// The "Products" page: software products beside the product form.
class PanelProducts : public RecordPageOf<Product> {
public:
    PanelProducts(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style, const wxString& name);

    ProductList* GetProductList() { return recordList; }
    Product* GetCurrentProduct() { return currentRecord; }

    static const RecordPageFacts Facts;

protected:
    void CreateForm() override;
    void DescribeRecord(ItemDescriptor* row, Product* record) override;
};

#endif
