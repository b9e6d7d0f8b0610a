/*
 * Gives each of the four record kinds a page that is a plain list built on PanelRecordView. Init
 * takes the title and row bitmaps from the kind, sets up the cell layout, and starts the page
 * empty through UnloadData. LoadData rebuilds the rows from the open database's lists, shredding
 * each record as soon as its texts are copied. UnloadData returns the page to the single "<Hide
 * Data>" row. That row has id 0, and so does the first record (row ids are list positions), so an
 * id alone does not tell them apart.
 */
#include "shell/recordpages.h"

#include <wx/stattext.h>

#include "controls/itemdescriptor.h"
#include "controls/tableview.h"
#include "core/account.h"
#include "core/contact.h"
#include "core/database.h"
#include "core/financial.h"
#include "core/global.h"
#include "core/product.h"

namespace {

// The look of one kind. The bitmaps point to globals and are copied into the cell layout by Init.
struct PageLook {
    const char* title;
    wxBitmap* rowBitmap;
    wxBitmap* rowSelectedBitmap;
};

// Any kind not listed falls to the accounts look, as KindAccounts does.
PageLook LookOf(InterimRecordPage::Kind kind)
{
    switch (kind) {
    case InterimRecordPage::KindFinancials:
        return {"Financial Info", &Global::BitmapRowFinancials, &Global::BitmapRowFinancialsSelected};
    case InterimRecordPage::KindContacts:
        return {"Contacts", &Global::BitmapRowContacts, &Global::BitmapRowContactsSelected};
    case InterimRecordPage::KindProducts:
        return {"Products", &Global::BitmapRowProducts, &Global::BitmapRowProductsSelected};
    case InterimRecordPage::KindAccounts:
    default:
        return {"Online Accounts", &Global::BitmapRowAccounts, &Global::BitmapRowAccountsSelected};
    }
}

// The image area is 44 pixels wide. AddRowsFrom passes the record's position in its list as the
// id.
ItemDescriptor* NewRow(const wxString& title, const wxString& subtitle, int id)
{
    auto* row = new ItemDescriptor();
    row->title = title;
    row->subtitle = subtitle;
    row->id = id;
    row->imageWidth = 44;
    return row;
}

// Turns every record of a list into a row and shreds it at once: the rows keep only their texts.
template <typename List, typename Describe>
void AddRowsFrom(PanelRecordView* page, List* list, Describe describe)
{
    // A null list adds nothing. Otherwise the list is owned here: after the loop it is cleared and
    // deleted along with every record in it.
    if (list == nullptr)
        return;
    int position = 0;
    for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext(), ++position) {
        auto* record = node->GetData();
        wxString title;
        wxString subtitle;
        describe(*record, title, subtitle);
        page->AddRow(NewRow(title, subtitle, position), false);
        record->ShredData();
        delete record;
    }
    list->Clear();
    delete list;
}

}  // namespace

InterimRecordPage::InterimRecordPage(Kind kind, wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
                                     long style, const wxString& name)
    : PanelRecordView(parent, id, pos, size, style, name), kind(kind)
{
}

// Cells are 330 by 50. The title starts at x 360 and is clientWidth less 380 wide, so a client
// width of 1000 gives 620. UnloadData runs before selection is enabled, leaving only the hide row.
bool InterimRecordPage::Init()
{
    PanelRecordView::Init();
    const PageLook look = LookOf(kind);
    auto* layout = new CellLayout();
    layout->width = 330;
    layout->height = 50;
    layout->selectable = true;
    layout->normalBitmap = *look.rowBitmap;
    layout->selectedBitmap = *look.rowSelectedBitmap;
    tableView->AddCellLayout(layout);
    tableView->SetCellSeparator(1, 1);

    auto* title = new wxStaticText(this, wxID_ANY, look.title, wxPoint(360, 10), wxSize(clientWidth - 380, 30),
                                   wxST_NO_AUTORESIZE, "Label_Page_Title");
    title->SetFont(Global::FontDetailTitle);
    title->SetForegroundColour(Global::ColourDetailTitle);
    UnloadData();
    selectionEnabled = true;
    return true;
}

// Rebuilds from scratch: the hide row is added first, then the rows of this page's kind. With no
// database, only the hide row remains. Contact titles trim both ends, so an empty last name leaves
// no trailing space.
void InterimRecordPage::LoadData()
{
    ClearRows();
    AddRow(NewRow("<Hide Data>", "Clear fields and shred memory", 0), false);
    Database* database = Global::DatabaseInstance;
    if (database != nullptr) {
        switch (kind) {
        case KindAccounts:
            AddRowsFrom(this, database->GetAccountList(), [](const Account& r, wxString& t, wxString& s) {
                t = r.provider;
                s = r.signInId;
            });
            break;
        case KindFinancials:
            AddRowsFrom(this, database->GetFinancialList(), [](const Financial& r, wxString& t, wxString& s) {
                t = r.title;
                s = r.name;
            });
            break;
        case KindContacts:
            AddRowsFrom(this, database->GetContactList(), [](const Contact& r, wxString& t, wxString& s) {
                t = (r.firstName + " " + r.lastName).Trim(true).Trim(false);
                s = r.organization;
            });
            break;
        case KindProducts:
            AddRowsFrom(this, database->GetProductList(), [](const Product& r, wxString& t, wxString& s) {
                t = r.productName;
                s = r.version;
            });
            break;
        }
    }
    ItemDescriptor::SortByGroup(rows);
    UpdateTableView();
    SelectRow(nullptr);
}

void InterimRecordPage::UnloadData()
{
    ClearRows();
    AddRow(NewRow("<Hide Data>", "Clear fields and shred memory", 0), false);
    UpdateTableView();
    SelectRow(nullptr);
}

void InterimRecordPage::HideData()
{
    SelectRow(nullptr);
}

InterimRecordPage* CreateRecordPage(InterimRecordPage::Kind kind, wxWindow* parent, int id, const wxPoint& pos,
                                  const wxSize& size, long style, const wxString& name)
{
    return new InterimRecordPage(kind, parent, id, pos, size, style, name);
}
