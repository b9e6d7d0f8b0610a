// The import run: the checks before it (a file loaded, every required field mapped, columns holding
// data that no field takes), the rows added to a clone of the open database that is saved and takes
// its place, the choice to leave out rows too long for the database, and what the import did.
#include "web/exchange/windows/importdialog.h"

#include <memory>
#include <vector>

#include <wx/msgdlg.h>

#include "controls/dialog.h"
#include "core/store/database.h"
#include "core/app/global.h"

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
        // Like every other writer, the import waits for no cloud synchronisation.
        if (!Global::CloudSynchronization_TryLock())
            return;
        std::unique_ptr<Database> clone(Global::DatabaseInstance->Clone());
        if (clone == nullptr) {
            Global::CloudSynchronization_Unlock();
            Tell(Dialog::SaveFailedText(), wxOK | wxICON_ERROR, this);
            return;
        }
        const ImportOutcome outcome =
            ImportExportFields::ImportRows(*clone, dataSet, columns, cells, firstRow, nextContactId, leaveOutRefused);
        if (outcome.problem != ImportDone) {
            clone.reset();
            Global::CloudSynchronization_Unlock();
            if (!outcome.refused.empty() && !leaveOutRefused) {
                // Rows too long for their slots: all are named, and the user may import the others.
                const size_t rows = cells.GetRowCount() > firstRow ? cells.GetRowCount() - firstRow : 0;
                const size_t others = rows - outcome.refused.size();
                wxString lines;
                for (size_t i = 0; i < outcome.refused.size(); ++i) {
                    if (i > 0)
                        lines += i + 1 == outcome.refused.size() ? wxT(" and ") : wxT(", ");
                    lines += wxString::Format(wxT("%zu"), outcome.refused[i].line);
                }
                wxString text = wxString::Format(
                    outcome.refused.size() == 1
                        ? wxT("The record in line %s of the file is too long for the database (a record holds at "
                              "most %d bytes of text) and cannot be imported.")
                        : wxT("The records in lines %s of the file are too long for the database (a record holds "
                              "at most %d bytes of text) and cannot be imported."),
                    lines, int(Database::RecordTextLength));
                if (others == 0) {
                    Tell(text + wxT("\n\nNothing was imported."), wxOK | wxICON_ERROR);
                    return;
                }
                text += wxString::Format(wxT("\n\nImport the other %s?"),
                                         ImportExportFields::CountOf(dataSet, others));
                if (Tell(text, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES) {
                    Tell(wxT("Nothing was imported."), wxOK | wxICON_INFORMATION);
                    return;
                }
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
            Tell(text + wxT("\n\nNothing was imported."), wxOK | wxICON_ERROR);
            return;
        }
        if (!clone->Save(true, false)) {
            const int result = clone->GetLastSaveResult();
            clone.reset();
            Global::CloudSynchronization_Unlock();
            Tell(Dialog::SaveFailedText(result), wxOK | wxICON_ERROR, this);
            return;
        }
        Global::ReplaceDatabaseInstance(clone.release());
        Global::CloudSynchronization_Unlock();
        Global::CloudSynchronizationRequest();
        TellImported(outcome);
        Dialog::Finish(this, wxID_OK);
        return;
    }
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
    const std::wstring_view header = cells.GetCell(0, static_cast<size_t>(column));
    if (SkipHeader() && !header.empty())
        return wxString(header.data(), header.size());
    return wxString::Format(wxT("column %d"), column + 1);
}

void ImportDialog::TellImported(const ImportOutcome& outcome)
{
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
        text = ImportExportFields::CountOf(dataSet, outcome.added) + wxT(" imported: ") + parts + wxT(".");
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
