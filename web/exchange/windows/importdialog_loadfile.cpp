// The import dialog's file: choosing it, and reading an import file into the grid. A mapping made by
// hand stays with its column when the file read again has the same first cell there, a header row
// maps the columns named like fields, and a file that cannot be read says why and empties the grid.
#include "web/exchange/windows/importdialog.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "controls/filechooser.h"
#include "web/exchange/importexportfile.h"

void ImportDialog::OnFileDialog(wxCommandEvent&)
{
    const bool exporting = operation == DataOperationExport;
    FileChooser::Request request;
    request.parent = this;
    request.message = exporting ? wxT("Choose file path for export") : wxT("Open file for import");
    request.wildcard = wxT("CSV files (*.csv)|*.csv|TXT files (*.txt)|*.txt|All files (*.*)|*.*");
    request.style = exporting ? wxFD_SAVE : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    request.name = wxT("FileDialog");
    wxString chosen;
    if (!FileChooser::Get().ChooseFile(request, chosen))
        return;
    filePath = chosen;
    filePathText->ChangeValue(chosen);
    if (!exporting) {
        detectTab = true;
        wxCommandEvent load;
        OnLoadFile(load);
    }
}

void ImportDialog::TellFileProblem(int result, size_t line, int error)
{
    wxString text;
    switch (result) {
    case ImportExportFile::CannotOpen:
        text = wxString::Format(wxT("File '%s' cannot be read (%s) and cannot be imported."), filePath,
                                wxString::FromUTF8(std::strerror(error != 0 ? error : EIO)));
        break;
    case ImportExportFile::BadEncoding:
        text = wxString::Format(wxT("Line %zu of file '%s' holds bytes that its encoding (given by the byte-order "
                                    "mark at its start) cannot read; the file is damaged or not in that encoding. "
                                    "Nothing was loaded."),
                                line, filePath);
        break;
    case ImportExportFile::NotFound:
        text = wxString::Format(wxT("File '%s' does not exist!\n\n"), filePath);
        break;
    case ImportExportFile::NotRegularFile:
        text = wxString::Format(wxT("'%s' is not a file that can be imported: only regular files are read."),
                                filePath);
        break;
    case ImportExportFile::TooLarge:
        text = wxString::Format(wxT("File '%s' is larger than %d MiB and cannot be imported."), filePath,
                                int(ImportFileLimits().maxBytes >> 20));
        break;
    case ImportExportFile::NotText:
        text = wxString::Format(wxT("File '%s' does not hold text (it contains NUL characters, as pictures and "
                                    "other binary files do) and cannot be imported."),
                                filePath);
        break;
    case ImportExportFile::TooManyCellsInLine:
        text = wxString::Format(wxT("Line %zu of file '%s' has more than %zu cells. Please check the separator, "
                                    "or split the file."),
                                line, filePath, ImportFileLimits().maxCellsPerLine);
        break;
    case ImportExportFile::TooManyCells:
        text = wxString::Format(wxT("File '%s' has more than %zu cells (at line %zu) and cannot be imported. "
                                    "Please split the file."),
                                filePath, ImportFileLimits().maxCells, line);
        break;
    default:
        return;
    }
    Tell(text, wxOK | wxICON_ERROR);
}

void ImportDialog::ClearGrid()
{
    cells.Clear();
    for (size_t i = 0; i < columns.size(); ++i) {
        columns[i].column = -1;
        ColourField(static_cast<int>(i));
    }
    ShowGrid();
    saveButton->Enable(false);
}

void ImportDialog::OnLoadFile(wxCommandEvent&)
{
    if (filePath.empty())
        return;
    const bool lookForTab = detectTab;
    detectTab = false;
    CellTable read;
    const ImportExportFile::Outcome outcome =
        ImportExportFile::ReadFile(filePath, Separator(), lookForTab, read);
    if (outcome.result != ImportExportFile::Read) {
        ClearGrid();
        TellFileProblem(outcome.result, outcome.line, outcome.error);
        return;
    }
    // A mapping made by hand stays with its column when the file read again has the same first cell
    // there (or in one other column): a corrected file or a reload need not be mapped anew.
    std::vector<std::pair<size_t, wxString>> kept;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].column >= 0)
            kept.emplace_back(i, cells.GetCellString(0, static_cast<size_t>(columns[i].column)));
        columns[i].column = -1;
        ColourField(static_cast<int>(i));
    }
    if (outcome.tabDetected) {
        tabRadio->SetValue(true);
        separatorText->ChangeValue(wxT("\t"));
        separatorText->Enable(false);
    }
    cells.Swap(read);
    read.Clear();
    ShowGrid();
    saveButton->Enable(true);

    std::vector<char> taken(cells.GetColumnCount(), 0);
    for (const auto& [entry, header] : kept) {
        int found = -1;
        for (size_t c = 0; c < cells.GetColumnCount() && found < 0; ++c)
            if (!taken[c] && cells.GetCellString(0, c) == header)
                found = static_cast<int>(c);
        if (found >= 0) {
            taken[static_cast<size_t>(found)] = 1;
            columns[entry].column = found;
        }
    }

    // The first row may be a header: cells equal to field names map their columns, unless a kept
    // mapping has the column.
    ColumnTable byName = columns;
    const std::vector<int> matched = ImportExportFields::MatchHeader(byName, cells);
    for (size_t i = 0; i < columns.size(); ++i) {
        const int c = byName[i].column;
        if (columns[i].column < 0 && c >= 0 && !taken[static_cast<size_t>(c)]) {
            taken[static_cast<size_t>(c)] = 1;
            columns[i].column = c;
        }
    }
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].column >= 0)
            MapField(static_cast<int>(i), columns[i].column);
    }
    if (!matched.empty()) {
        if (!skipHeaderCheck->GetValue())
            skipHeaderCheck->SetValue(true);
        dataGrid->RefreshItem(0);
        dataGrid->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    }
}
