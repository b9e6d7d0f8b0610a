// The import run: the checks before it (a file loaded, every required field mapped, columns holding
// data that no field takes), the rows added to a clone of the open database that is saved and takes
// its place, the choice to leave out rows too long for the database, and what the import did.
#include "web/exchange/windows/importdialog.h"

#include <memory>
#include <vector>

#include <wx/msgdlg.h>

#include "controls/dialog.h"
#include "controls/progresswindow.h"
#include "core/app/global.h"
#include "core/crypto/bytearray.h"
#include "core/store/database.h"
#include "web/exchange/windows/refusedrowsdialog.h"

const wxString ImportDialog::CancelledText = wxT("Import cancelled: nothing was imported.");

void ImportDialog::ProcessImport()
{
    if (dataGrid->GetColumnCount() == 0) {
        Tell(wxT("No data available for import. Please select CSV or TXT file for import by pressing 'Open file' "
                 "button and locating file on your computer/network."),
             wxOK | wxICON_WARNING);
        return;
    }
    wxString missing;
    for (const ColumnDefinition& entry : columns)
        if (!entry.IsGap() && entry.required && entry.column < 0)
            missing += entry.name + wxT("\n");
    if (!missing.empty()) {
        Tell(wxString::Format(wxT("Brim Lock cannot import data. Following import fields are missing:\n\n%s"), missing),
             wxOK | wxICON_ERROR);
        return;
    }
    if (Global::DatabaseInstance == nullptr)
        return;
    const size_t firstRow = SkipHeader() ? 1 : 0;
    if (!ConfirmUnmappedColumns(firstRow))
        return;
    bool leaveOutRefused = false;
    const int contactsFrom = nextContactId;
    for (;;) {
        // Like every other writer, the import waits for no cloud synchronisation; holding the lock
        // also keeps the open database in place while the import runs beside the event loop.
        if (!Global::CloudSynchronization_TryLock())
            return;
        std::unique_ptr<Database> clone(Global::DatabaseInstance->Clone());
        if (clone == nullptr) {
            Global::CloudSynchronization_Unlock();
            Tell(Dialog::SaveFailedText(), wxOK | wxICON_ERROR, this);
            return;
        }
        // The rows go into the clone on a worker, and the clone is saved there; the open database and
        // its file stay as they are until the clone is saved whole, so a Cancel before the save leaves
        // both exactly as they were.
        ImportOutcome outcome;
        bool saved = false;
        int saveResult = DatabaseSave_Saved;
        ProgressWindow::Run(this, GetTitle(),
                            {{wxT("Importing: %s of %s rows"), true}, {wxT("Saving the database..."), false}},
                            [&](ProgressWindow::Progress& progress) {
                                // The page lists the new records straight after: their texts are
                                // kept for it rather than decrypted again.
                                outcome = ImportExportFields::ImportRows(
                                    *clone, dataSet, columns, cells, firstRow, nextContactId, leaveOutRefused,
                                    [&](size_t done, size_t total) { return progress.Tell(done, total); }, true);
                                if (outcome.problem != ImportDone)
                                    return;
                                progress.Enter(1);
                                saved = clone->Save(true, false);
                                saveResult = clone->GetLastSaveResult();
                            });
        if (outcome.problem == ImportCancelled) {
            clone.reset();
            Global::CloudSynchronization_Unlock();
            // Nothing was stored: the numbers are free again.
            nextContactId = contactsFrom;
            Tell(CancelledText, wxOK | wxICON_INFORMATION, this);
            return;
        }
        if (outcome.problem != ImportDone) {
            clone.reset();
            Global::CloudSynchronization_Unlock();
            if (!outcome.refused.empty() && !leaveOutRefused) {
                // Rows too long for their slots: all are named, and the user may import the others.
                const size_t rows = cells.GetRowCount() > firstRow ? cells.GetRowCount() - firstRow : 0;
                if (!AskAboutRefusedRows(outcome, rows - outcome.refused.size()))
                    return;
                leaveOutRefused = true;
                // The refused attempt stored nothing: its contact numbers are free again.
                nextContactId = contactsFrom;
                continue;
            }
            wxString text;
            switch (outcome.problem) {
            case ImportRecordTooLong:
                text = wxString::Format(wxT("The database cannot grow by the record in line %zu of the file: it "
                                            "would become longer than Brim Lock can load."),
                                        outcome.line);
                break;
            case ImportTableFull:
                text = wxString::Format(wxT("The database has no room for the record in line %zu of the file."),
                                        outcome.line);
                break;
            case ImportNoContactNumber:
                text = wxString::Format(wxT("No contact number is left for the contact in line %zu of the file."),
                                        outcome.line);
                break;
            default:
                text = wxString::Format(wxT("The record in line %zu of the file cannot be stored."), outcome.line);
                break;
            }
            nextContactId = contactsFrom;
            Tell(text + wxT("\n\nNothing was imported."), wxOK | wxICON_ERROR);
            return;
        }
        if (!saved) {
            clone.reset();
            Global::CloudSynchronization_Unlock();
            Tell(Dialog::SaveFailedText(saveResult), wxOK | wxICON_ERROR, this);
            return;
        }
        Global::ReplaceDatabaseInstance(clone.release());
        Global::CloudSynchronization_Unlock();
        Global::CloudSynchronizationRequest();
        TellImported(outcome, firstRow);
        Dialog::Finish(this, wxID_OK);
        return;
    }
}

bool ImportDialog::AskAboutRefusedRows(const ImportOutcome& outcome, size_t others)
{
    const size_t refused = outcome.refused.size();
    // A few lines are named in a message box; many in a list that scrolls.
    const size_t named = 10;
    if (refused <= named) {
        wxString lines;
        for (size_t i = 0; i < refused; ++i) {
            if (i > 0)
                lines += i + 1 == refused ? wxT(" and ") : wxT(", ");
            lines += wxString::Format(wxT("%zu"), outcome.refused[i].line);
        }
        wxString text = wxString::Format(
            refused == 1 ? wxT("The record in line %s of the file is too long for the database (a record holds at "
                               "most %d bytes of text) and cannot be imported.")
                         : wxT("The records in lines %s of the file are too long for the database (a record holds "
                               "at most %d bytes of text) and cannot be imported."),
            lines, int(Database::RecordTextLength));
        if (others == 0) {
            Tell(text + wxT("\n\nNothing was imported."), wxOK | wxICON_ERROR);
            return false;
        }
        text += wxString::Format(wxT("\n\nImport the other %s?"), ImportExportFields::CountOf(dataSet, others));
        if (Tell(text, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) == wxYES)
            return true;
        Tell(wxT("Nothing was imported."), wxOK | wxICON_INFORMATION);
        return false;
    }
    wxString lines;
    for (const RowRefusal& row : outcome.refused)
        lines += wxString::Format(wxT("Line %zu: %zu bytes\n"), row.line, row.bytes);
    wxString text = wxString::Format(wxT("The records in %zu lines of the file are too long for the database (a "
                                         "record holds at most %d bytes of text) and cannot be imported. The lines "
                                         "are listed below."),
                                     refused, int(Database::RecordTextLength));
    text += others == 0 ? wxString(wxT("\n\nNothing was imported."))
                        : wxString::Format(wxT("\n\nImport the other %s?"),
                                           ImportExportFields::CountOf(dataSet, others));
    RefusedRowsDialog dialog(this, Global::AppTitle + wxT(": Data Import"), text, lines, others > 0);
    const bool yes = dialog.ShowModal() == wxID_YES;
    CryptoHelper::ShredString(lines);
    if (!yes && others > 0)
        Tell(wxT("Nothing was imported."), wxOK | wxICON_INFORMATION);
    return yes;
}

bool ImportDialog::ConfirmUnmappedColumns(size_t firstRow)
{
    const std::vector<int> unmapped = ImportExportFields::UnmappedColumnsWithData(columns, cells, firstRow);
    if (unmapped.empty())
        return true;
    wxString names;
    for (int column : unmapped)
        names += (names.empty() ? wxT("") : wxT(", ")) + ColumnName(column);
    return Tell(wxString::Format(wxT("Not imported: %s\n\nThese columns hold data but no Brim Lock field is mapped "
                                     "to them. Import without them?"),
                                 names),
                wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) == wxYES;
}

wxString ImportDialog::ColumnName(int column) const
{
    if (SkipHeader() && !cells.IsCellEmpty(0, static_cast<size_t>(column)))
        return cells.GetCellString(0, static_cast<size_t>(column));
    return wxString::Format(wxT("column %d"), column + 1);
}

void ImportDialog::TellImported(const ImportOutcome& outcome, size_t firstRow)
{
    // The header row the user asked to skip is named, so that a first row of data left out by a box
    // ticked for another file does not go unnoticed.
    const bool headerSkipped = firstRow > 0 && cells.GetRowCount() > 0;
    const wxString skipped = headerSkipped ? wxString(wxT("; 1 header row skipped")) : wxString();
    wxString text;
    if (dataSet == DataSetAllFinancials && outcome.added > 0) {
        wxString parts;
        if (outcome.bankAccounts > 0)
            parts = ImportExportFields::CountOf(DataSetBankAccounts, outcome.bankAccounts);
        if (outcome.paymentCards > 0)
            parts += (parts.empty() ? wxT("") : wxT(" and ")) +
                     ImportExportFields::CountOf(DataSetPaymentCards, outcome.paymentCards);
        const size_t other = outcome.added - outcome.bankAccounts - outcome.paymentCards;
        if (other > 0)
            parts += (parts.empty() ? wxT("") : wxT(" and ")) +
                     wxString::Format(wxT("%zu of no known kind"), other);
        text = ImportExportFields::CountOf(dataSet, outcome.added) + wxT(" imported: ") + parts + skipped + wxT(".");
    } else if (headerSkipped) {
        text = ImportExportFields::CountOf(dataSet, outcome.added) + wxT(" imported") + skipped + wxT(".");
    } else {
        text = ImportExportFields::CountOf(dataSet, outcome.added) +
               (outcome.added == 1 ? wxT(" was imported.") : wxT(" were imported."));
    }
    if (!outcome.refused.empty())
        text += wxString::Format(wxT("\n%zu %s too long for the database %s left out."), outcome.refused.size(),
                                 outcome.refused.size() == 1 ? wxT("row") : wxT("rows"),
                                 outcome.refused.size() == 1 ? wxT("was") : wxT("were"));
    Tell(text, wxOK | wxICON_INFORMATION);
}
