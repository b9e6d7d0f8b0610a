#ifndef BRIMLOCK_PAGES_PANELPRODUCTS_H
#define BRIMLOCK_PAGES_PANELPRODUCTS_H

#include <set>

#include "pages/recordactions.h"
#include "pages/recordpage.h"

class HyperlinkCtrl;
class wxCheckBox;
class wxComboBox;
class wxDateEvent;
class wxDatePickerCtrl;
class wxNotebook;
class wxPanel;
class wxStaticBitmap;

// The "Products" page: software products, their licence codes and their web addresses beside the
// product form, whose details stand on three tabs.
class PanelProducts : public RecordPageOf<Product> {
public:
    PanelProducts(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style, const wxString& name);

    ProductList* GetProductList() { return recordList; }
    Product* GetCurrentProduct() { return currentRecord; }

    // The import and export commands (pages/importexport.cpp): true when records were imported (the
    // rows are then reloaded) or a file was written.
    bool ImportProducts();
    bool ExportProducts();

    // Drops the rows and the category choices of the records.
    void UnloadData() override;
    // Appends a category to the category choice unless one equal to it, ignoring case and blanks
    // at either end, is there; an empty one is not offered.
    void AddCategory(const wxString& category);
    // The links' addresses and labels and the go-to buttons' site icons from a record; for null the
    // links are emptied and the buttons show the row icon.
    void UpdateHyperlinkControls(Product* record);

    static const RecordPageFacts Facts;
    static const int CategoryLength = 30;

protected:
    void CreateForm() override;
    void ApplyEditMode(EditMode mode) override;
    void DescribeRecord(ItemDescriptor* row, Product* record) override;
    void FillForm(Product* record) override;
    Product* BuildRecord(Product* stored, const wxDateTime& savedAt) override;
    bool ValidateInput() override;
    void RecordLoaded(Product* record) override;
    void RecordSaved(Product* record) override;
    void DropWorkingValues() override;
    // The icons of the web site and of the six online-presence addresses, in this order.
    void ReadImageRequest(Product* record, ImageRequest& request) override;
    void ShowCurrentRecordImages(const ImageRequest& request) override;

private:
    // A label and a text box bound to a record field, on the page or a tab.
    template <class Row>
    wxTextCtrl* CreateRow(wxWindow* parent, const Row& row, const wxPoint& labelPos, const wxSize& labelSize);
    void InitPageProductInfo();
    void InitPageContactInfo();
    void InitPageOnlineInfo();
    void OnCheckboxDateChanged(wxCommandEvent& event);
    void OnDateChanged(wxDateEvent& event);

    wxStaticBitmap* bitmapIcon;
    wxComboBox* category;
    wxNotebook* tabs;
    wxPanel* pageProductInfo;
    wxPanel* pageContactInfo;
    wxPanel* pageOnlineInfo;
    wxCheckBox* enableDate;
    wxDatePickerCtrl* datePicker;
    wxTextCtrl* urls[7];          // "Url", then "Url1" to "Url6"
    HyperlinkCtrl* links[7];      // "GotoUrl", then "GotoUrl1" to "GotoUrl6"
    wxButton* gotoButtons[6];     // the site-icon buttons of "Url1" to "Url6"

    wxBitmap largeIcon;
    // The category choices already offered, case-folded and trimmed: one look-up per record
    // instead of a search through the choice's items.
    std::set<wxString> categoryKeys;
    // The category text the form was filled with: an unchanged choice saves the stored text.
    wxString shownCategory;
    // The user changed the expiration date (its box or its picker) since the form was filled.
    bool dateEdited;
    // Copy, call, e-mail, the links and the go-to buttons.
    RecordActions actions;
};

#endif
