// The export run: the output file and the separator checked (a file that exists is replaced only
// when the user says so), and the grid written to the file.
#include "web/exchange/windows/importdialog.h"

#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "controls/dialog.h"
#include "controls/progresswindow.h"
#include "core/app/global.h"
#include "web/exchange/importexportfile.h"

void ImportDialog::ProcessExport()
{
    filePath = filePathText->GetValue();
    if (filePath.empty()) {
        Tell(wxT("No output file specified for export. Please select path and file name for export. Press 'Output "
                 "file' button, locate destination folder on your computer/network and enter file name."),
             wxOK | wxICON_WARNING);
        return;
    }
    if (Global::DatabaseInstance != nullptr && ExportData())
        Dialog::Finish(this, wxID_OK);
}

bool ImportDialog::ExportData()
{
    wchar_t separator = Separator();
    if (commaRadio->GetValue())
        separator = L',';
    else if (semicolonRadio->GetValue())
        separator = L';';
    else if (tabRadio->GetValue())
        separator = L'\t';
    if (separator == L'"') {
        Tell(wxT("A double quote cannot separate the cells of an exported file: cells holding one could not be "
                 "read back.\nPlease choose another separator."),
             wxOK | wxICON_ERROR);
        return false;
    }
    // Without a separator the cells of a line would run together, and the file could not be read back.
    if (separator == 0 && cells.GetColumnCount() > 1) {
        Tell(wxT("No separator specified for export.\nPlease enter the character that separates the cells."),
             wxOK | wxICON_ERROR);
        return false;
    }
    if (wxFileName::Exists(filePath) &&
        Tell(wxString::Format(wxT("File '%s' already exists.\n\nOverwrite?"), filePath),
             wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES)
        return false;
    // The lines are made on a worker while a window shows how far it has come; a Cancel leaves the
    // file as it was (it is replaced whole, or not at all).
    bool written = false, cancelled = false;
    const wxString path = filePath;
    const size_t firstRow = SkipHeader() ? 1 : 0;
    ProgressWindow::Run(this, GetTitle(),
                        {{wxT("Exporting: %s of %s rows"), true}},
                        [&](ProgressWindow::Progress& progress) {
                            written = ImportExportFile::WriteFile(path, cells, firstRow, separator,
                                                                  [&](size_t done, size_t total) {
                                                                      cancelled = !progress.Tell(done, total);
                                                                      return !cancelled;
                                                                  });
                        });
    if (cancelled)
        return false;
    if (!written) {
        Tell(wxString::Format(wxT("Cannot create file '%s'. \nPlease verify you have 'write' permission for the "
                                  "destination folder."),
                              filePath),
             wxOK | wxICON_ERROR);
        return false;
    }
    return true;
}
