// The record pages' import and export commands: each runs the import and export dialog for its record
// set and, after an import, shows the imported records. An export is refused while a record of the page
// did not read (the dialog would write it as empty fields).
#include "core/app/global.h"
#include "pages/panelaccounts.h"
#include "pages/panelcontacts.h"
#include "pages/panelfinancials.h"
#include "pages/panelproducts.h"
#include "web/exchange/windows/importdialog.h"

namespace {

// Reloads a page's rows when its import added records: with the window answering, however many
// there are, and under the synchronisation lock as at sign-in, so nothing else changes the open
// database or the rows while they are made from it.
bool Reloaded(RecordPage* page, bool imported)
{
    if (imported) {
        Global::SynchronizationLock->Lock();
        page->Refill();
        // The rows stand for other slots now: a cloud change list computed before is not applied.
        ++Global::OpenDatabaseGeneration;
        Global::SynchronizationLock->Unlock();
    }
    return imported;
}

}  // namespace

bool PanelAccounts::ImportAccounts()
{
    return Reloaded(this, ImportDialog::ImportAccounts());
}

bool PanelAccounts::ExportAccounts()
{
    return !RefuseUnreadableExport() && ImportDialog::ExportAccounts();
}

bool PanelFinancials::ImportFinancials()
{
    return Reloaded(this, ImportDialog::ImportFinancials(DataSetAllFinancials));
}

bool PanelFinancials::ImportBankAccounts()
{
    return Reloaded(this, ImportDialog::ImportFinancials(DataSetBankAccounts));
}

bool PanelFinancials::ImportPaymentCards()
{
    return Reloaded(this, ImportDialog::ImportFinancials(DataSetPaymentCards));
}

bool PanelFinancials::ExportFinancials()
{
    return !RefuseUnreadableExport() && ImportDialog::ExportFinancials();
}

bool PanelContacts::ImportContacts()
{
    // The page's highest number: never lowered by an unload, so numbers of contacts deleted since stay
    // unused and the photos named by them cannot come back.
    return Reloaded(this, ImportDialog::ImportContacts(highestContactId));
}

bool PanelContacts::ExportContacts()
{
    return !RefuseUnreadableExport() && ImportDialog::ExportContacts();
}

bool PanelProducts::ImportProducts()
{
    return Reloaded(this, ImportDialog::ImportProducts());
}

bool PanelProducts::ExportProducts()
{
    return !RefuseUnreadableExport() && ImportDialog::ExportProducts();
}
