/*
 * Copies the open database, the icon and photo folders and, in portable mode, the program itself
 * into a folder the user picks, and reports what could not be copied. SetBackupMode picks the
 * texts, so it has to run before OnInitDialog. OnInitDialog sets up a three-row table, and
 * UpdateTableViewCell fills each row with its controls the first time it is built. The chooser
 * label queues a button event that opens the folder chooser. The target path, the create-folder
 * check box and the folder name together make up the read-only backup path. OnSave checks that
 * path, refuses folders that overlap what is copied, creates the folder, asks before replacing a
 * database copy, runs the copies with the database and photos on worker threads, and closes the
 * dialog only when everything was copied.
 */
#include "dialogs/backup.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/dirdlg.h>
#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/valtext.h>

#include "controls/filechooser.h"
#include "controls/statictext.h"
#include "controls/tableview.h"
#include "core/store/atomicfilewriter.h"
#include "core/store/database.h"
#include "core/store/filehelper.h"
#include "core/app/global.h"
#include "web/web.h"

namespace {
// Control ids routed by the event table; ID_FILE_DIALOG also serves the button event that the
// chooser label queues.
const int ID_FILE_DIALOG = 10612;
const int ID_BACKUP_PATH = 10613;
const int ID_CREATE_FOLDER = 10614;
const int ID_NEW_FOLDER = 10615;
// Height of each of the three table rows and of the background bitmap painted behind them.
const int RowHeight = 50;
// At most this many things not copied are named in the report; the rest are counted.
const size_t ReportedFailures = 8;

// The texts of each mode, in the order of BackupMode.
struct ModeTexts {
    const wxChar* saveLabel;
    const wxChar* info;
    const wxChar* chooserLabel;
    const wxChar* pathCaption;
    const wxChar* chooserMessage;  // "%s": the application title
    const wxChar* completionWord;
    const wxChar* completionText;  // "%s": the application title
};
// Indexed by the BackupMode value itself, so the order of the entries must follow the order of
// that enum.
const ModeTexts modeTexts[] = {
    {wxT("Backup"),
        wxT("This window will help you copy database, icons and photos into a new location. You can use local hard "
            "drive or flash drive, USB drive, SD/SDHC or another type of memory card. Please, select target location "
            "and click 'Backup'."),
        wxT("Select Backup Location"), wxT("Backup Path"), wxT("Select location for backup"), wxT("Backup Database"),
        wxT("Backup has completed.")},
    {wxT("Create"),
        wxT("This window will help you copy the application, database, icons and photos into a new location. You can "
            "use local hard drive or flash drive, USB drive, SD/SDHC or another type of memory card. Please, select "
            "target location and click 'Create'."),
        wxT("Select Target Location"), wxT("Target Path"), wxT("Select target location for %s app"),
        wxT("Create Portable App"), wxT("Portable %s has been created.")},
};

// Any other mode value gives null: the labels then stay empty, and OnSave closes the dialog as
// saved without copying anything.
const ModeTexts* TextsOf(BackupMode mode)
{
    return mode == BackupModeBackup || mode == BackupModePortableApp ? &modeTexts[mode] : nullptr;
}

// A text of the table with the application title in place of "%s".
wxString WithTitle(const wxChar* text)
{
    wxString expanded(text);
    // Every "%s" is replaced; a text without one comes back unchanged.
    expanded.Replace(wxT("%s"), Global::AppTitle);
    return expanded;
}

wxString Separator()
{
    // The first of the native separators, so joined paths use the separator the platform prefers.
    return wxString(wxFileName::GetPathSeparators(wxPATH_NATIVE)[0]);
}

// The label that opens the folder chooser: text centred in a raised frame, so that it looks like a
// button. It sits on a table cell, which paints it and hands it its mouse events.
class ChooserLabel : public StaticText {
public:
    using StaticText::StaticText;

    // The frame is drawn as a white-edged rectangle with a fill lighter than the dialog, with
    // black bottom and right edges drawn over it. Example: for a 240x22 label and a 100x14 text
    // extent, the text starts at origin plus (70, 4).
    void PaintContent(wxDC& dc, const wxPoint& origin) override
    {
        const wxSize size = GetClientSize();
        const wxRect frame(origin, size);
        dc.SetBrush(wxBrush(Global::ColourDialogBackground.ChangeLightness(115)));
        dc.SetPen(wxPen(wxColour(wxT("WHITE"))));
        dc.DrawRectangle(frame);
        dc.SetPen(wxPen(wxColour(wxT("BLACK"))));
        // The line runs to GetRight()+1 so that the bottom-right corner pixel is drawn too.
        dc.DrawLine(frame.GetLeft(), frame.GetBottom(), frame.GetRight() + 1, frame.GetBottom());
        dc.DrawLine(frame.GetRight(), frame.GetTop(), frame.GetRight(), frame.GetBottom());
        dc.SetFont(GetFont());
        dc.SetTextForeground(GetForegroundColour());
        // Transparent mode keeps the text from painting a background over the frame fill.
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        const wxString text = GetDisplayedText(dc);
        const wxSize extent = dc.GetTextExtent(text);
        dc.DrawText(text, origin.x + (size.x - extent.x) / 2, origin.y + (size.y - extent.y) / 2);
    }
};

// Folders made for a copy are their owner's alone, as the program's own folders are: they hold the
// database and pictures of its records.
const int PrivateFolderMode = 0700;

// The absolute path with every symbolic link resolved; a path that does not exist yet keeps its missing
// last parts after the resolved part that exists.
wxString ResolvedPath(const wxString& path)
{
    wxFileName name(path);
    // Relative paths are made absolute against the current directory before they are resolved.
    name.MakeAbsolute();
    wxString existing = name.GetFullPath();
    wxString rest;
    // Walks up to the nearest part that exists. Example: for /a/b/new/sub with only /a/b present,
    // rest becomes "/new/sub", realpath resolves /a/b, and the result is the resolved /a/b
    // followed by /new/sub.
    while (!existing.empty() && !wxFileName::Exists(existing, wxFILE_EXISTS_ANY)) {
        wxFileName part(existing);
        rest = Separator() + part.GetFullName() + rest;
        const wxString parent = part.GetPath();
        // At the root the parent equals the path itself, which ends the walk.
        if (parent == existing)
            break;
        existing = parent;
    }
    char resolved[PATH_MAX];
    // If realpath fails, the absolute path is used without resolving any links.
    if (::realpath(existing.fn_str(), resolved) == nullptr)
        return FileHelper::RemoveLastPathSeparator(name.GetFullPath());
    return FileHelper::RemoveLastPathSeparator(wxString(resolved, *wxConvFileName) + rest);
}

// True when path is folder or lies below it (both resolved).
bool IsWithin(const wxString& path, const wxString& folder)
{
    // The separator is added so that /data/photos2 does not count as lying within /data/photos.
    return path == folder || path.StartsWith(folder + Separator());
}

// Writes the database into folder, named fileName, as this session holds it: the open database's
// own image (what it loaded and saved), never the file at its path, which another program may have
// emptied or replaced since. With no database open, the file at the path is loaded first, so that only
// a file the program can open is copied. False with a description otherwise. Runs on a worker thread
// while the main thread waits for it, so the open database does not change meanwhile.
bool CopyDatabase(Database* open, const wxString& databasePath, const wxString& fileName, const wxString& folder,
    wxArrayString* failed)
{
    // Records the reason and returns false, so it can end a return directly or follow an ||.
    auto fail = [&](const wxString& reason) {
        if (failed != nullptr)
            failed->Add(wxString::Format(wxT("the database file '%s' (%s)"), databasePath, reason));
        return false;
    };
    std::unique_ptr<Database> loaded;
    Database* source = open;
    if (source == nullptr) {
        if (databasePath.empty() || !wxFileName::FileExists(databasePath))
            return fail(wxT("it does not exist"));
        Database* read = nullptr;
        const int result = Database::Load(read, databasePath);
        // The loaded database is owned by loaded and freed when the function returns; the load
        // result only appears in the message.
        loaded.reset(read);
        if (loaded == nullptr)
            return fail(wxString::Format(wxT("it is not a database the program can open (load result %d)"), result));
        source = loaded.get();
    }
    const wxString target = folder + Separator() + fileName;
    // fail runs only when WriteCopy returns false, because of the short-circuit.
    return source->WriteCopy(target) || fail(wxString::Format(wxT("it cannot be written to '%s'"), target));
}

// Copies one cache folder (icons or photos) into folder; the folder is created even when there is
// nothing to copy.
bool CopyCacheFolder(const wxString& source, const wxString& folder, const wxString& name, wxArrayString* failed)
{
    const wxString target = folder + Separator() + name;
    // An existing folder is reused; wxPATH_MKDIR_FULL also creates any missing parent folders.
    if (!wxDir::Exists(target) && !wxFileName::Mkdir(target, PrivateFolderMode, wxPATH_MKDIR_FULL)) {
        if (failed != nullptr)
            failed->Add(wxString::Format(wxT("the folder '%s' (it cannot be created)"), target));
        return false;
    }
    return FileHelper::CopyFiles(source, target, true, failed);
}
}  // namespace

// The file dialog is reached through a button event id, even though the control on screen is a
// label.
wxBEGIN_EVENT_TABLE(BackupDialog, Dialog)
    EVT_BUTTON(ID_FILE_DIALOG, BackupDialog::OnFileDialog)
    EVT_CHECKBOX(ID_CREATE_FOLDER, BackupDialog::OnCreateFolderChanged)
    EVT_TEXT(ID_NEW_FOLDER, BackupDialog::OnNewFolderChanged)
wxEND_EVENT_TABLE()

BackupDialog::BackupDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
    const wxSize& size, long style, const wxString& name)
    : Dialog(parent, id, title, pos, size, style, name)
{
}

void BackupDialog::SetBackupMode(BackupMode mode)
{
    // Has to be set before OnInitDialog, which reads this mode's texts; UpdateTableViewCell reads
    // them too.
    backupMode = mode;
}

void BackupDialog::OnInitDialog(wxInitDialogEvent& event)
{
    // Set before Dialog::OnInitDialog runs, so the value is already in place during that call.
    infoHeight = 100;
    Dialog::OnInitDialog(event);

    if (const ModeTexts* texts = TextsOf(backupMode)) {
        saveButton->SetLabel(texts->saveLabel);
        SetInfoText(texts->info);
    }
    // The save button gets its bitmap in every mode, including one without texts.
    saveButton->SetBitmap(Global::BitmapSave, wxLEFT);

    // One row filled with the dialog background. It serves as both the normal and the selected
    // bitmap, so a row never looks selected.
    wxBitmap background(clientWidth, RowHeight);
    {
        wxMemoryDC dc(background);
        dc.SetBackground(wxBrush(Global::ColourDialogBackground));
        dc.Clear();
    }
    CellLayout* layout = new CellLayout();
    layout->width = clientWidth;
    layout->height = RowHeight;
    layout->selectable = false;
    layout->normalBitmap = background;
    layout->selectedBitmap = background;
    tableView->AddCellLayout(layout);
    tableView->SetCellSeparator(0, 0);
    // Three rows of one column, matching the three cases in UpdateTableViewCell.
    rows = 3;
    columns = 1;
}

void BackupDialog::UpdateTableView()
{
    Dialog::UpdateTableView();
    // After the base builds the cells, the box is ticked and its handler run with an empty event.
    // This makes the name field editable and fills in the backup path.
    if (createFolderCheckBox != nullptr)
        createFolderCheckBox->SetValue(true);
    wxCommandEvent none;
    OnCreateFolderChanged(none);
}

void BackupDialog::UpdateTableViewCell(int row, int column, int layout, void* data)
{
    // Each control is created only while its pointer is null, so a cell that is updated again
    // keeps its existing controls.
    Dialog::UpdateTableViewCell(row, column, layout, data);
    const ModeTexts* texts = TextsOf(backupMode);
    const int W = clientWidth;
    // Fields start at x 270 and are W-280 wide, so they end 10 pixels before the right edge: 270 +
    // W - 280 = W - 10.
    const wxSize fieldSize(W - 280, 22);
    const wxTextValidator noFilter(wxFILTER_NONE);
    switch (row) {
    case 0:
        if (fileDialogLabel == nullptr) {
            fileDialogLabel = new ChooserLabel(tableView, ID_FILE_DIALOG, texts ? texts->chooserLabel : wxT(""),
                wxPoint(10, 10), wxSize(240, 22), wxALIGN_CENTRE_HORIZONTAL | wxBORDER_RAISED, wxT("ButtonFileDialog"));
            fileDialogLabel->SetClientSize(240, 22);
            fileDialogLabel->SetFont(Global::FontDetailLabel);
            fileDialogLabel->SetForegroundColour(Global::ColourDialogText);
            fileDialogLabel->Bind(wxEVT_LEFT_UP, &BackupDialog::OnMouseButtonEvent, this);
            tableView->AddControl(row, 0, fileDialogLabel);
        }
        if (targetPathText == nullptr) {
            // Read-only: it changes only through the folder chooser, and it starts at
            // DefaultLocation.
            targetPathText = new wxTextCtrl(tableView, wxID_ANY, DefaultLocation(), wxPoint(270, 14), fieldSize,
                wxTE_READONLY, noFilter, wxT("Path"));
            targetPathText->SetBackgroundColour(Global::ColourDialogBackground);
            targetPathText->SetForegroundColour(Global::ColourDialogText);
            tableView->AddControl(row, 0, targetPathText);
        }
        break;
    case 1:
        if (createFolderCheckBox == nullptr) {
            createFolderCheckBox = new wxCheckBox(tableView, ID_CREATE_FOLDER, wxT("Create folder"), wxPoint(10, 14),
                wxSize(240, 22), wxCHK_2STATE | wxALIGN_RIGHT | 0x0001, wxDefaultValidator, wxT("CreateFolder"));
            createFolderCheckBox->SetBackgroundColour(Global::ColourDialogBackground);
            createFolderCheckBox->SetForegroundColour(Global::ColourDialogLabel);
            tableView->AddControl(row, 0, createFolderCheckBox);
        }
        if (newFolderText == nullptr) {
            // The suggested folder name is the program's file name.
            newFolderText = new wxTextCtrl(tableView, ID_NEW_FOLDER, Global::AppFileName, wxPoint(270, 14), fieldSize,
                0, noFilter, wxT("NewFolder"));
            newFolderText->SetBackgroundColour(Global::ColourInputBackgroundEdit);
            newFolderText->SetForegroundColour(Global::ColourDialogText);
            tableView->AddControl(row, 0, newFolderText);
        }
        break;
    case 2:
        if (backupPathLabel == nullptr) {
            backupPathLabel = new wxStaticText(tableView, wxID_ANY, texts ? texts->pathCaption : wxT(""),
                wxPoint(10, 17), wxSize(240, 22), wxALIGN_RIGHT | wxST_NO_AUTORESIZE, wxT("Label_BackupPath"));
            backupPathLabel->SetBackgroundColour(Global::ColourDialogBackground);
            backupPathLabel->SetForegroundColour(Global::ColourDialogLabel);
            tableView->AddControl(row, 0, backupPathLabel);
        }
        if (backupPathText == nullptr) {
            // Read-only because OnNewFolderChanged computes it from the two fields above.
            backupPathText = new wxTextCtrl(tableView, ID_BACKUP_PATH, wxEmptyString, wxPoint(270, 14), fieldSize,
                wxTE_READONLY, noFilter, wxT("BackupPath"));
            backupPathText->SetBackgroundColour(Global::ColourDialogBackground);
            backupPathText->SetForegroundColour(Global::ColourDialogText);
            tableView->AddControl(row, 0, backupPathText);
        }
        break;
    default:
        break;
    }
}

wxString BackupDialog::DefaultLocation()
{
    // Falls back to the home directory when the documents directory is empty or missing.
    const wxString documents = wxStandardPaths::Get().GetDocumentsDir();
    if (!documents.empty() && wxDir::Exists(documents))
        return documents;
    return wxGetHomeDir();
}

void BackupDialog::OnMouseButtonEvent(wxMouseEvent& event)
{
    // The table hands the label only a release that ends a click (not a drag): open the chooser once the
    // mouse event is over.
    GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_BUTTON, ID_FILE_DIALOG));
    // Skip lets other handlers of the release run too.
    event.Skip();
}

void BackupDialog::OnFileDialog(wxCommandEvent&)
{
    if (targetPathText == nullptr)
        return;
    FileChooser::Request request;
    request.parent = this;
    if (const ModeTexts* texts = TextsOf(backupMode))
        request.message = WithTitle(texts->chooserMessage);
    // The chooser opens at the current target, and only an existing folder can be picked.
    request.defaultPath = targetPathText->GetValue();
    request.style = wxDD_DIR_MUST_EXIST;
    request.name = wxT("DirDialog");
    wxString chosen;
    // If the chooser is cancelled, the target stays as it was.
    if (!FileChooser::Get().ChooseFolder(request, chosen))
        return;
    targetPathText->SetValue(chosen);
    wxCommandEvent none;
    // Recomputes the backup path for the new target.
    OnNewFolderChanged(none);
}

void BackupDialog::OnCreateFolderChanged(wxCommandEvent& event)
{
    // Returns early until the table has created the controls.
    if (backupPathText == nullptr || targetPathText == nullptr || newFolderText == nullptr)
        return;
    const bool create = createFolderCheckBox->GetValue();
    // When unticked, the name is frozen and the backup path is the target itself.
    newFolderText->SetEditable(create);
    newFolderText->SetBackgroundColour(create ? Global::ColourInputBackgroundEdit : Global::ColourDialogBackground);
    OnNewFolderChanged(event);
    // Repaints the field so that its new background shows.
    newFolderText->Refresh(true);
}

void BackupDialog::OnNewFolderChanged(wxCommandEvent&)
{
    if (backupPathText == nullptr || targetPathText == nullptr || newFolderText == nullptr)
        return;
    // Example: target "/home/u/Documents/" with name "Copy" gives "/home/u/Documents/Copy"; the
    // trailing separator is removed first so it is not doubled.
    if (createFolderCheckBox->GetValue())
        backupPathText->SetValue(
            FileHelper::RemoveLastPathSeparator(targetPathText->GetValue()) + Separator() + newFolderText->GetValue());
    else
        backupPathText->SetValue(targetPathText->GetValue());
}

bool BackupDialog::IsUnusableFolderName(const wxString& name)
{
    // An empty name is accepted: the backup path then ends in a separator, which OnSave strips, so
    // the copy goes into the chosen location itself.
    if (name.empty())
        return false;
    // These would name the location itself or its parent rather than a new folder.
    if (name == wxT(".") || name == wxT(".."))
        return true;
    // A separator would turn the name into a nested path.
    if (name.find_first_of(wxFileName::GetPathSeparators(wxPATH_NATIVE)) != wxString::npos)
        return true;
    // A NUL can never stand in a name.
    if (name.find(wxUniChar(0)) != wxString::npos)
        return true;
    // Names made only of spaces, tabs and line breaks are refused; anything else passes.
    return name.find_first_not_of(wxT(" \t\r\n")) == wxString::npos;
}

wxString BackupDialog::ProgramTargetPath(const wxString& path)
{
    // Example: path "/media/usb/Copy" with file name "prog" and extension "bin" gives
    // "/media/usb/Copy/prog.bin"; with an empty extension no dot is added.
    wxString target = path + Separator() + Global::AppFileName;
    if (!Global::AppFileExtension.empty())
        target += wxT(".") + Global::AppFileExtension;
    return target;
}

bool BackupDialog::OverlapsCopiedFiles(const wxString& target, BackupMode mode)
{
    // Both sides are resolved, so symbolic links and relative paths cannot hide an overlap.
    const wxString resolved = ResolvedPath(target);
    std::vector<wxString> copied = {ResolvedPath(Web::GetIconFolderPath()), ResolvedPath(Web::GetPhotoFolderPath())};
    // The program is copied as a folder only in portable mode and only when it is packaged as a
    // folder, so only then is that folder checked.
    if (mode == BackupModePortableApp && wxDir::Exists(Global::AppFilePath))
        copied.push_back(ResolvedPath(Global::AppFilePath));
    for (const wxString& folder : copied) {
        // A target inside a copied folder would be copied into itself.
        if (IsWithin(resolved, folder))
            return true;
    }
    // Only an exact match counts here, so a subfolder of the data folder is allowed unless the
    // checks above reject it.
    if (resolved == ResolvedPath(Global::AppDataPath))
        return true;
    // The folder holding the database file is refused, because the copy would be written onto the
    // database itself.
    return !Global::DatabasePath.empty() && resolved == ResolvedPath(wxFileName(Global::DatabasePath).GetPath());
}

bool BackupDialog::BackupData(wxString path, wxArrayString* failed)
{
    // The three copies share nothing: the database (mostly waiting for the disk) and the photos are
    // copied on threads of their own while the icons are copied here. Each reports into its own list.
    wxArrayString databaseFailed, iconsFailed, photosFailed;
    bool databaseCopied = false, iconsCopied = false, photosCopied = false;
    // The globals are read on the main thread before any worker starts, so the workers use these
    // locals.
    const wxString databasePath = Global::DatabasePath, databaseFileName = Global::DatabaseFileName;
    Database* open = Global::DatabaseInstance;
    const wxString iconSource = Web::GetIconFolderPath(), photoSource = Web::GetPhotoFolderPath();
    // Captures by reference; every captured local outlives the thread because both threads are
    // joined before return.
    std::thread database([&] {
        // Keeps log messages from the copy out of view; OnSave reports failures itself.
        wxLogNull quiet;
        databaseCopied = CopyDatabase(open, databasePath, databaseFileName, path, &databaseFailed);
    });
    std::thread photos([&] {
        wxLogNull quiet;
        photosCopied = CopyCacheFolder(photoSource, path, Web::PhotoFolder, &photosFailed);
    });
    {
        wxLogNull quiet;  // the caller tells the user; the toolkit's own messages would open a log window
        iconsCopied = CopyCacheFolder(iconSource, path, Web::IconFolder, &iconsFailed);
    }
    // Both threads must be joined before their results are read and before the thread objects are
    // destroyed.
    database.join();
    photos.join();
    if (failed != nullptr) {
        // Failures are reported in a fixed order: database, then icons, then photos.
        for (const wxArrayString* list : {&databaseFailed, &iconsFailed, &photosFailed})
            for (const wxString& item : *list)
                failed->Add(item);
    }
    // True only when all three copies succeed; a failure in one does not stop the others.
    return databaseCopied && iconsCopied && photosCopied;
}

bool BackupDialog::BackupAppAndData(wxString path, wxArrayString* failed)
{
    // Keeps log messages quiet for the program copy as well as the data copy.
    wxLogNull quiet;
    const wxString programTarget = ProgramTargetPath(path);
    bool copied = true;
    // An existing directory at the program path means the program is packaged as a folder;
    // otherwise it is copied as a single file.
    if (wxDir::Exists(Global::AppFilePath)) {
        // A program packaged as a folder.
        if (!wxDir::Exists(programTarget) && !wxFileName::Mkdir(programTarget, PrivateFolderMode, wxPATH_MKDIR_FULL)) {
            copied = false;
            if (failed != nullptr)
                failed->Add(wxString::Format(wxT("the folder '%s' (it cannot be created)"), programTarget));
        } else {
            copied = FileHelper::CopyFiles(Global::AppFilePath, programTarget, true, failed);
        }
    } else if (!FileHelper::CopyRegularFile(Global::AppFilePath, programTarget)) {
        // The copy keeps the program's permissions, so it stays executable.
        copied = false;
        if (failed != nullptr)
            failed->Add(wxString::Format(wxT("the program '%s'"), Global::AppFilePath));
    }
    // BackupData is evaluated first, so the data is copied even when the program copy failed.
    return BackupData(path, failed) && copied;
}

void BackupDialog::Alert(const wxString& text, long icon)
{
    // Shown with a null parent.
    Dialog::Tell(nullptr, text, wxT("Alert"), wxOK | icon);
}

void BackupDialog::OnSave(wxCommandEvent&)
{
    if (targetPathText == nullptr || backupPathText == nullptr)
        return;
    const wxString location = targetPathText->GetValue();
    // Only the chosen location has to exist; the folder inside it is created later.
    if (!wxDir::Exists(location)) {
        Alert(wxString::Format(wxT("Specified location does not exist: \n\n%s"), location), wxICON_EXCLAMATION);
        return;
    }
    // The trailing separator is stripped so that the overlap checks and the messages use the same
    // form of the path.
    const wxString target = FileHelper::RemoveLastPathSeparator(backupPathText->GetValue());
    const wxString cannotCreate = wxString::Format(wxT("Unable to create folder \n\n%s\n\nPlease select another location."), target);
    // A missing check box counts as not creating a folder.
    const bool newFolder = createFolderCheckBox != nullptr && createFolderCheckBox->GetValue();
    if (newFolder && IsUnusableFolderName(newFolderText->GetValue())) {
        Alert(cannotCreate, wxICON_EXCLAMATION);
        return;
    }
    // Checked before the folder is made, so nothing is created for a refused target.
    if (OverlapsCopiedFiles(target, backupMode)) {
        Alert(wxString::Format(wxT("The folder \n\n%s\n\nholds the files that are being copied (it is the "
                                   "application's data folder or lies inside a folder being copied). Copying there "
                                   "would write the files onto themselves.\n\nPlease select another location."),
                  target),
            wxICON_EXCLAMATION);
        return;
    }
    if (!wxDir::Exists(target)) {
        wxLogNull quiet;
        // wxMkdir makes a single level, which is enough because the parent location was checked to
        // exist above.
        if (!wxMkdir(target, PrivateFolderMode)) {
            Alert(cannotCreate, wxICON_EXCLAMATION);
            return;
        }
    }

    const ModeTexts* texts = TextsOf(backupMode);
    // A mode without texts creates the folder and closes the dialog as saved, without copying.
    if (texts == nullptr) {
        Finish(wxID_SAVE);
        return;
    }
    const wxString caption = wxString::Format(wxT("%s: %s"), Global::AppTitle, texts->completionWord);
    const wxString existing = target + Separator() + Global::DatabaseFileName;
    // Declining leaves the dialog open with nothing copied.
    if (wxFileName::Exists(existing, wxFILE_EXISTS_ANY) &&
        wxMessageBox(wxString::Format(wxT("The folder \n\n%s\n\nalready holds a copy of the database (%s).\n\n"
                                          "Replace it?"),
                         target, Global::DatabaseFileName),
            caption, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES)
        return;

    wxArrayString failed;
    bool copied;
    {
        // The busy cursor lasts only for the copy and is gone before any message appears.
        wxBusyCursor busy;
        copied = backupMode == BackupModePortableApp ? BackupAppAndData(target, &failed) : BackupData(target, &failed);
    }
    if (!copied) {
        wxString list;
        // Example: with 11 failures, the first 8 are listed, followed by "... and 3 more".
        for (size_t i = 0; i < failed.size() && i < ReportedFailures; i++)
            list += wxT("\n") + failed[i];
        if (failed.size() > ReportedFailures)
            list += wxString::Format(wxT("\n... and %d more"), static_cast<int>(failed.size() - ReportedFailures));
        Alert(wxString::Format(wxT("The copy into \n\n%s\n\nis not complete. These could not be copied:\n%s\n\nPlease "
                                   "check the target location and try again."),
                  target, list),
            wxICON_ERROR);
        // The dialog stays open so the user can pick another place and try again.
        return;
    }
    wxMessageBox(WithTitle(texts->completionText), caption, wxOK | wxICON_INFORMATION);
    // Closes as saved only after the completion message has been dismissed.
    Finish(wxID_SAVE);
}

void BackupDialog::OnClose(wxCloseEvent& event)
{
    // The close box does nothing: the ways out are Cancel and a completed copy.
    if (event.CanVeto())
        event.Veto();
    else
        Finish(wxID_CANCEL);
}
