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
#include "controls/progresswindow.h"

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

namespace {

wxString EncodingName(ImportExportFile::Encoding encoding)
{
    switch (encoding) {
    case ImportExportFile::Utf8:
        return wxT("UTF-8");
    case ImportExportFile::Latin1:
        return wxT("ISO-8859-1");
    case ImportExportFile::Utf16LE:
        return wxT("UTF-16 LE");
    case ImportExportFile::Utf16BE:
        return wxT("UTF-16 BE");
    case ImportExportFile::Utf32LE:
        return wxT("UTF-32 LE");
    case ImportExportFile::Utf32BE:
        return wxT("UTF-32 BE");
    }
    return wxString();
}

// What the dialog says of the encoding a file was read in. UTF-16 and UTF-32 without a byte-order
// mark were told by the file's rows: the user sees that it was a guess.
wxString EncodingText(const ImportExportFile::Outcome& outcome)
{
    const bool wide = outcome.encoding != ImportExportFile::Utf8 && outcome.encoding != ImportExportFile::Latin1;
    wxString text = wxT("Encoding: ") + EncodingName(outcome.encoding);
    if (outcome.byteOrderMark)
        text += wxT(", byte-order mark");
    else if (wide)
        text += wxT(", no byte-order mark");
    return text;
}

}  // namespace

void ImportDialog::TellFileProblem(const ImportExportFile::Outcome& outcome)
{
    const size_t line = outcome.line;
    wxString text;
    switch (outcome.result) {
    case ImportExportFile::CannotOpen:
        text = wxString::Format(wxT("File '%s' cannot be read (%s) and cannot be imported."), filePath,
                                wxString::FromUTF8(std::strerror(outcome.error != 0 ? outcome.error : EIO)));
        break;
    case ImportExportFile::BadEncoding:
        if (outcome.byteOrderMark)
            text = wxString::Format(wxT("Line %zu of file '%s' holds bytes that its encoding (given by the byte-order "
                                        "mark at its start) cannot read; the file is damaged or not in that encoding. "
                                        "Nothing was loaded."),
                                    line, filePath);
        else
            text = wxString::Format(wxT("Line %zu of file '%s' holds bytes that %s cannot read (the file looks like "
                                        "%s text without a byte-order mark); the file is damaged or in another "
                                        "encoding. Nothing was loaded."),
                                    line, filePath, EncodingName(outcome.encoding), EncodingName(outcome.encoding));
        break;
    case ImportExportFile::NotFound:
        text = wxString::Format(wxT("File '%s' does not exist!\n\n"), filePath);
        break;
    case ImportExportFile::NotRegularFile:
        text = wxString::Format(wxT("'%s' is not a file that can be imported: only regular files are read."),
                                filePath);
        break;
    case ImportExportFile::TooLarge:
        text = wxString::Format(wxT("File '%s' is larger than the largest database Brim Lock can open (2 GiB) and "
                                    "cannot be imported."),
                                filePath);
        break;
    case ImportExportFile::NotText:
        text = wxString::Format(wxT("File '%s' does not hold text (it contains NUL characters, as pictures and "
                                    "other binary files do) and cannot be imported."),
                                filePath);
        break;
    case ImportExportFile::DoubtfulEncoding:
        // Read in an encoding it may not be in, the file would arrive as garbage: the user is told
        // where the byte is and what to do.
        text = (line > 0 ? wxString::Format(wxT("Line %zu of file '%s'"), line, filePath)
                         : wxString::Format(wxT("File '%s'"), filePath)) +
               wxT(" holds a NUL byte, which no text in UTF-8 or ISO-8859-1 holds, and the file does not read as "
                   "UTF-16 (or UTF-32) either: too few of its line ends and separators stand where UTF-16 text has "
                   "them. It may be damaged, or be UTF-16 text without a byte-order mark. Nothing was loaded.\n\n"
                   "Remove the NUL bytes, or save the file as UTF-8 (or as UTF-16 with a byte-order mark), and open "
                   "it again.");
        break;
    case ImportExportFile::TooManyCellsInLine:
        text = wxString::Format(wxT("Line %zu of file '%s' has more than %zu cells. Please check the separator, "
                                    "or split the file."),
                                line, filePath, ImportFileLimits().maxCellsPerLine);
        break;
    case ImportExportFile::RowTooLong:
        text = wxString::Format(wxT("Line %zu of file '%s' begins a row of more than %zu characters, longer than any "
                                    "record, and the file cannot be imported. Please check the file."),
                                line, filePath, ImportFileLimits().maxRowLength);
        break;
    default:
        return;
    }
    Tell(text, wxOK | wxICON_ERROR);
}

bool ImportDialog::ConfirmUnclosedQuotes(const ImportExportFile::Outcome& outcome)
{
    if (outcome.unclosedQuotes == 0)
        return true;
    const wxString where =
        outcome.unclosedQuotes == 1
            ? wxString::Format(wxT("Line %zu of file '%s' opens a quoted cell (a cell that starts with a double "
                                   "quote) that is never closed."),
                               outcome.unclosedQuoteLine, filePath)
            : wxString::Format(wxT("Line %zu of file '%s' and %zu more lines open a quoted cell (a cell that starts "
                                   "with a double quote) that is never closed."),
                               outcome.unclosedQuoteLine, filePath, outcome.unclosedQuotes - 1);
    return Tell(where + wxT(" The lines after such a quote are read as rows of their own, the quote as part of the "
                            "text, so a note missing its closing quote becomes rows with empty fields.\n\nLoad the "
                            "file this way? (No loads nothing, so the file can be corrected first.)"),
                wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) == wxYES;
}

void ImportDialog::ClearGrid()
{
    cells.Clear();
    ShowEncoding(wxEmptyString);
    for (size_t i = 0; i < columns.size(); ++i) {
        columns[i].column = -1;
        ColourField(static_cast<int>(i));
    }
    ShowGrid();
    saveButton->Enable(false);
}

void ImportDialog::ShowSeparator(wchar_t separator)
{
    wxRadioButton* radio = separator == L',' ? commaRadio
                         : separator == L';' ? semicolonRadio
                         : separator == L'\t' ? tabRadio
                                              : customRadio;
    radio->SetValue(true);
    separatorText->ChangeValue(separator != 0 ? wxString(separator) : wxString());
    separatorText->Enable(radio == customRadio);
}

void ImportDialog::OnLoadFile(wxCommandEvent&)
{
    if (filePath.empty())
        return;
    // A file just chosen is read on its own terms: its first line picks the separator and whether
    // its first row is a header. A reload keeps what the user chose for the file.
    const bool chosenAfresh = detectTab;
    detectTab = false;
    CellTable read;
    ImportExportFile::Outcome outcome;
    const wxString path = filePath;
    const wchar_t separator = Separator();
    // A large file is read on a worker while a window shows how far it has come.
    ProgressWindow::Run(this, GetTitle(), {{wxT("Reading the file: %s of %s bytes"), true}},
                        [&](ProgressWindow::Progress& progress) {
                            outcome = ImportExportFile::ReadFile(
                                path, separator, chosenAfresh, read, ImportFileLimits(),
                                [&](unsigned long long done, unsigned long long total) {
                                    return progress.Tell(static_cast<size_t>(done), static_cast<size_t>(total));
                                });
                        });
    if (outcome.result == ImportExportFile::Cancelled) {
        ClearGrid();  // nothing of a file read in part
        return;
    }
    if (outcome.result != ImportExportFile::Read) {
        ClearGrid();
        TellFileProblem(outcome);
        return;
    }
    if (!ConfirmUnclosedQuotes(outcome)) {
        read.Clear();
        ClearGrid();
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
    if (chosenAfresh)
        ShowSeparator(outcome.separator);
    cells.Swap(read);
    read.Clear();
    ShowGrid();
    ShowEncoding(EncodingText(outcome));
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
    // (Matched on a table of its own: a header is a header also where a kept mapping took its column.)
    ColumnTable byName = columns;
    for (ColumnDefinition& entry : byName)
        entry.column = -1;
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
    // A new file's first row is skipped exactly when it names fields; a reload only ticks the box.
    if (chosenAfresh || !matched.empty())
        skipHeaderCheck->SetValue(!matched.empty());
    if (dataGrid->GetItemCount() > 0) {
        dataGrid->RefreshItem(0);
        dataGrid->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    }
}
