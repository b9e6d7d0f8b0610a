// The main window's record commands (add, edit, delete, import and export of each record set) and the
// About box. A command first shows the ribbon page of its record kind, then leaves the work to the
// page: adding, editing and deleting to the page's own handlers, import and export to the page's
// operations, which run the import and export dialog and report whether anything was done.
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "core/app/global.h"
#include "shell/mainframe.h"
#include "web/exchange/importexportfields.h"

namespace {

enum RecordAction { Add, Edit, Delete, Import, Export };

struct RecordCommand {
    int id;
    int page;  // 0 accounts, 1 financials, 2 contacts, 3 products
    RecordAction action;
    // Import: which set of the page; export: the success message.
    int set;
    const char* exported;
};

const RecordCommand recordCommands[] = {
    {wxID_ADD, 0, Add, 0, nullptr},
    {wxID_EDIT, 0, Edit, 0, nullptr},
    {wxID_DELETE, 0, Delete, 0, nullptr},
    {11001, 1, Add, 0, nullptr},
    {11002, 1, Edit, 0, nullptr},
    {11003, 1, Delete, 0, nullptr},
    {11301, 2, Add, 0, nullptr},
    {11302, 2, Edit, 0, nullptr},
    {11303, 2, Delete, 0, nullptr},
    {11601, 3, Add, 0, nullptr},
    {11602, 3, Edit, 0, nullptr},
    {11603, 3, Delete, 0, nullptr},
    {10050, 0, Import, DataSetOnlineAccounts, nullptr},
    {10051, 1, Import, DataSetAllFinancials, nullptr},
    {10052, 1, Import, DataSetBankAccounts, nullptr},
    {10053, 1, Import, DataSetPaymentCards, nullptr},
    {10054, 2, Import, DataSetContacts, nullptr},
    {10055, 3, Import, DataSetProducts, nullptr},
    {10060, 0, Export, 0, "Online accounts were exported successfully."},
    {10061, 1, Export, 0, "All financial instruments were exported successfully."},
    {10062, 2, Export, 0, "All contacts were exported successfully."},
    {10063, 3, Export, 0, "All products were exported successfully."},
};

const char* const aboutTagline = "Passwords and personal records, kept safe in one place";

}  // namespace

void MainFrame::BindRecordCommands()
{
    for (const RecordCommand& command : recordCommands)
        Bind(wxEVT_MENU, &MainFrame::OnRecordCommand, this, command.id);
    Bind(wxEVT_MENU, &MainFrame::OnAbout, this, wxID_ABOUT);
}

void MainFrame::OnRecordCommand(wxCommandEvent& event)
{
    const RecordCommand* command = nullptr;
    for (const RecordCommand& c : recordCommands)
        if (c.id == event.GetId())
            command = &c;
    if (command == nullptr || GetRecordPage(command->page) == nullptr)
        return;
    SelectRibbonBarPage(GetRibbonPage(command->page));
    RecordPage* page = GetRecordPage(command->page);
    switch (command->action) {
    case Add:
        page->OnAddRecord(event);
        return;
    case Edit:
    case Delete:
        // A menu command is there whether or not a record is chosen: with none it says so.
        if (Global::IsSignedIn() && !page->HasCurrentRecord()) {
            Message(wxString::Format(wxT("No record is selected. Please select a record in the list first, then "
                                         "choose %s again."),
                                     command->action == Edit ? wxT("Edit") : wxT("Delete")),
                    wxT("Info"), wxOK | wxICON_INFORMATION, this);
            return;
        }
        if (command->action == Edit)
            page->OnEditRecord(event);
        else
            page->OnDeleteRecord(event);
        return;
    case Import:
        break;
    case Export: {
        bool written = false;
        switch (command->page) {
        case 0:
            written = pageAccounts->ExportAccounts();
            break;
        case 1:
            written = pageFinancials->ExportFinancials();
            break;
        case 2:
            written = pageContacts->ExportContacts();
            break;
        default:
            written = pageProducts->ExportProducts();
            break;
        }
        if (written)
            Message(wxString::FromUTF8(command->exported), wxT("Export"), wxOK | wxICON_INFORMATION, this);
        return;
    }
    }
    switch (command->set) {
    case DataSetOnlineAccounts:
        if (pageAccounts->ImportAccounts())
            UpdateAccountViews();
        break;
    case DataSetAllFinancials:
        pageFinancials->ImportFinancials();
        break;
    case DataSetBankAccounts:
        pageFinancials->ImportBankAccounts();
        break;
    case DataSetPaymentCards:
        pageFinancials->ImportPaymentCards();
        break;
    case DataSetContacts:
        pageContacts->ImportContacts();
        break;
    default:
        pageProducts->ImportProducts();
        break;
    }
}

void MainFrame::OnAbout(wxCommandEvent&)
{
    const wxString text = wxString::Format(wxT("Welcome to %s!\n(%s)\n\nVersion %s running under %s."), Global::AppTitle,
                                           wxString::FromUTF8(aboutTagline), Global::Version, wxGetOsDescription());
    wxMessageBox(text, wxString::Format(wxT("About %s application"), Global::AppTitle), wxOK | wxICON_INFORMATION,
                 this);
}
