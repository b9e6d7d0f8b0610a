/*
 * Keeps one process-wide installed chooser and hands it out through Get, falling back to a static
 * DesktopFileChooser while none is installed, so callers always get a chooser. The desktop chooser
 * builds a toolkit folder or file dialog from the request, using the toolkit's default window name
 * and wildcard where those fields are empty, and shows it modally, centred on its parent.
 */
#include "controls/filechooser.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>

namespace {
DesktopFileChooser desktopChooser;
FileChooser* installed = nullptr;
}  // namespace

FileChooser::~FileChooser() = default;

FileChooser& FileChooser::Get()
{
    return installed != nullptr ? *installed : desktopChooser;
}

FileChooser* FileChooser::Install(FileChooser* chooser)
{
    // Returning the previous chooser lets a caller put it back with Install(previous) when done.
    FileChooser* previous = installed;
    installed = chooser;
    return previous;
}

bool DesktopFileChooser::ChooseFolder(const Request& request, wxString& path)
{
    wxDirDialog dialog(request.parent, request.message, request.defaultPath, request.style, wxDefaultPosition,
        wxDefaultSize, request.name.empty() ? wxString(wxDirDialogNameStr) : request.name);
    dialog.CentreOnParent(wxBOTH);
    // Any result but wxID_CANCEL counts as a choice; on cancel path is left as it was.
    if (dialog.ShowModal() == wxID_CANCEL)
        return false;
    path = dialog.GetPath();
    return true;
}

bool DesktopFileChooser::ChooseFile(const Request& request, wxString& path)
{
    wxFileDialog dialog(request.parent, request.message, request.defaultPath, request.defaultFile,
        request.wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : request.wildcard, request.style,
        wxDefaultPosition, wxDefaultSize, request.name.empty() ? wxString(wxFileDialogNameStr) : request.name);
    dialog.CentreOnParent(wxBOTH);
    if (dialog.ShowModal() == wxID_CANCEL)
        return false;
    path = dialog.GetPath();
    return true;
}
