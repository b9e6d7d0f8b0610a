#include "pages/panelfinancials.h"

#include "core/global.h"

const RecordPageFacts PanelFinancials::Facts = {
    11001, 11002, 11004, 11005, "Add", "Edit", 44, &Global::BitmapRowFinancials,
    &Global::BitmapRowFinancialsSelected, 11101, nullptr, "financial info",
    "Cannot add empty financial information into the database.\nPlease try again."};

PanelFinancials::PanelFinancials(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style,
                                 const wxString& name)
    : RecordPageOf<Financial>(Facts, parent, id, pos, size, style, name)
{
}

void PanelFinancials::CreateForm()
{
    static const TextField fields[] = {
        {"AccountTitle", 11101, "Title/Description", wxPoint(510, 61), wxSize(430, 22), 50, &Financial::title,
         true},
    };
    CreateHeader();
    CreateAddEditButtons();
    CreateTextFields(fields, WXSIZEOF(fields));
    CreateSaveCancelButtons();
}

void PanelFinancials::DescribeRecord(ItemDescriptor* row, Financial* record)
{
    row->title = record->title;
    if (record->accountType == wxT("1"))
        row->subtitle = wxT("Credit/Debit card");
    else
        row->subtitle = wxT("Bank account: ") + record->accountNumber + wxT(" / ") + record->routingNumber;
    row->subtitlePrefix = wxT(" - ");
}
