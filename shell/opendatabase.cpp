// The main window's opening of the database: finding and loading it at the first showing (with what a
// failed load says), the welcome dialog's flow (creating a new database, loading one from this device or
// from the cloud), the initialization of a new one, and releasing the open database.
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "core/store/database.h"
#include "core/app/global.h"
#include "controls/placement.h"
#include "controls/statusline.h"
#include "dialogs/admin.h"
#include "dialogs/welcome.h"
#include "shell/signin/automation.h"
#include "shell/cloud/cloudbase.h"
#include "shell/finddatabase.h"
#include "shell/mainframe.h"
#include "shell/mainframe_internal.h"
#include "shell/taskbaricon.h"
#include "shell/launcher/touchscreen.h"

using MainFrameInternal::SignInStopBound;

namespace {

// The message of each result of loading the database ("%s": first the database path, then the data folder).
const struct {
    // Matched against the int that Database::Load returns. LoadResultMessage formats the message
    // with the database path first and the data folder second.
    int result;
    const char* message;
} loadMessages[] = {
    {2, "Cannot fully load the database '%s'. Please verify you have 'read' permission for the file/folder \n'%s' "
          "and if using external storage, verify it is not disconnected."},
    {3, "Database '%s' loaded, but the application cannot close the file. Please verify you have 'read' "
          "permission for the file/folder \n'%s' and if using external storage, verify it is not disconnected."},
    {101, "Cannot load the database '%s'. File does not have minimal length to be loaded correctly. If using "
            "external storage, verify it is not disconnected."},
    {102, "Cannot load the database '%s'. List of credentials does not have correct length. If using external "
            "storage, verify it is not disconnected."},
    {103, "Cannot load the database '%s'. List of encryption keys does not have correct length. If using "
            "external storage, verify it is not disconnected."},
    {104, "Cannot load the database '%s'. List of online accounts does not have correct length. If using "
            "external storage, verify it is not disconnected."},
    {105, "Cannot load the database '%s'. List of financial resources does not have correct length. If using "
            "external storage, verify it is not disconnected."},
    {106, "Cannot load the database '%s'. List of contacts does not have correct length. If using external "
            "storage, verify it is not disconnected."},
    {107, "Cannot load the database '%s'. List of products does not have correct length. If using external "
            "storage, verify it is not disconnected."},
};
// The text for any load result the table does not list, for example 1 or 108. It is formatted with
// the same two arguments.
const char* const openFailedMessage =
    "Cannot open the database '%s'. Please verify you have 'read' permission for the file/folder \n'%s'.";

// Two programs writing one file would silently lose each other's changes: the second one reads only.
const char* const openElsewhereMessage =
    "The database '%s' is open in another copy of the program, perhaps by another user. It is opened here "
    "read-only: changes cannot be saved while it is open there.";

// Shown from the cloud branch of the welcome dialog when CloudConfigure leaves
// Global::CloudInstance null.
const char* const cloudNotSupportedMessage =
    "Cloud service is not supported on this platform. Future version will add cloud service options.";

}  // namespace

void MainFrame::OnConfigureDatabase(wxCommandEvent&)
{
    ConfigureDatabase();
}

// A found database is loaded at once. Without one, the welcome dialog is queued rather than shown,
// so it opens from a later turn of the event loop, after the caller has returned.
void MainFrame::ConfigureDatabase()
{
    if (FindDatabase())
        LoadDatabase();
    else
        QueueWelcomeDialog();
}

// Searches Global::AppDataPath for the program's file name and extension. Both globals are written
// from the location whatever the outcome, so after a false result they hold whatever
// FindDatabaseFile left there.
bool MainFrame::FindDatabase()
{
    DatabaseLocation location;
    const bool found = FindDatabaseFile(Global::AppDataPath, Global::AppFileName, Global::AppFileExtension, location);
    Global::DatabaseFileName = location.fileName;
    Global::DatabasePath = location.path;
    return found;
}

// A linear search of loadMessages in which the first entry with an equal result wins. For example,
// 103 gives the encryption-keys text, and a code not in the table falls through to
// openFailedMessage.
wxString MainFrame::LoadResultMessage(int result, const wxString& databasePath, const wxString& dataPath)
{
    for (const auto& entry : loadMessages) {
        if (entry.result == result)
            return wxString::Format(entry.message, databasePath, dataPath);
    }
    return wxString::Format(openFailedMessage, databasePath, dataPath);
}

wxString MainFrame::NoDatabaseHelp(const wxString& appFileName, const wxString& folder)
{
    // The file the program looks for first (FindDatabaseFile): its own name with ".edb", in the case
    // the name has; a file system that tells letter cases apart finds no other spelling.
    return wxString::Format("Currently you don't have a database on this device. You can copy your database from "
                            "desktop/laptop computer, mobile device or USB drive:\n\n1. Find %s.edb file on another "
                            "device or USB drive\n\n2. Copy the file, named exactly so (letter case counts), to the "
                            "same folder where the app resides:\n%s\n\n3. Open 'Welcome' dialog and Select 'Load "
                            "existing database'\n",
                            appFileName, folder);
}

wxString MainFrame::OpenElsewhereMessage(const wxString& databasePath)
{
    return wxString::Format(openElsewhereMessage, databasePath);
}

// Database::Load sets Global::DatabaseInstance through its first argument, and success is judged
// by that pointer, not by the returned code, which only chooses the failure text. A loaded
// database always goes on to SignIn, even when read-only. Open-elsewhere is checked first, so a
// file that is both shows only that warning.
void MainFrame::LoadDatabase()
{
    const int result = Database::Load(Global::DatabaseInstance, Global::DatabasePath);
    if (Global::DatabaseInstance != nullptr) {
        if (Global::DatabaseInstance->IsOpenElsewhere())
            Message(OpenElsewhereMessage(Global::DatabasePath), "Warning", wxOK | wxICON_EXCLAMATION, this);
        else if (Global::DatabaseInstance->IsReadOnly())
            Message(Database::ReadOnlyFileText(Global::DatabasePath), "Warning", wxOK | wxICON_EXCLAMATION, this);
        SignIn();
        return;
    }
    Message(LoadResultMessage(result, Global::DatabasePath, Global::AppDataPath), "Alert", wxOK | wxICON_ERROR, this);
    QueueWelcomeDialog();
}

// Skip lets the default activation handling run as well. Each time the window becomes active with
// a database open, the database inspects its file.
void MainFrame::OnActivateWindow(wxActivateEvent& event)
{
    event.Skip();
    if (event.GetActive() && Global::DatabaseInstance != nullptr)
        Global::DatabaseInstance->InspectFile();
}

void MainFrame::OnIdleTellFileChange(wxIdleEvent& event)
{
    event.Skip();
    // Only from the main loop: inside a dialog's own loop the message would stand over that dialog.
    if (wxTheApp != nullptr && wxEventLoopBase::GetActive() == wxTheApp->GetMainLoop())
        TellDatabaseFileChange();
}

// A message appears only when TakeFileChangeNotice returns true, using the text it wrote. With no
// database there is nothing to tell.
void MainFrame::TellDatabaseFileChange()
{
    wxString text;
    if (Global::DatabaseInstance != nullptr && Global::DatabaseInstance->TakeFileChangeNotice(text))
        Message(text, "Warning", wxOK | wxICON_EXCLAMATION, this);
}

// Work that may still reach the records (image downloads, page emptying, account views, the
// automatic sign-in) is stopped before the database is deleted, and the pages are unloaded after
// it. With no database open the delete does nothing, yet the generation still rises by one.
void MainFrame::ReleaseDatabase()
{
    StopImageDownloads();
    FinishEmptyingPages();
    DropAccountViews();
    // A sign-in works on copies made when it started, never on the open database; it is stopped all
    // the same, as the records it came from go away.
    AutomaticSignIn::Stop(SignInStopBound);
    delete Global::DatabaseInstance;
    Global::DatabaseInstance = nullptr;
    ++Global::OpenDatabaseGeneration;
    for (int i = 0; i < 4; ++i)
        GetRecordPage(i)->UnloadData();
    dataLoaded = false;
}

// QueueEvent takes ownership of the new event and delivers it on a later turn of the loop. This
// lets the welcome flow re-queue itself from its branches instead of calling itself recursively.
void MainFrame::QueueWelcomeDialog()
{
    GetEventHandler()->QueueEvent(new wxCommandEvent(EVT_WELCOME_DIALOG, wxID_ANY));
}

// Every choice starts with no one signed in, no database open and the accounts page shown. The
// dialog lives in its own block, so it is destroyed before any follow-up message or dialog
// appears.
void MainFrame::ShowWelcomeDialog(wxCommandEvent&)
{
    SignOut();
    ReleaseDatabase();
    SelectRibbonBarPage(ribbonPageAccounts);

    int result;
    {
        WelcomeDialog dialog(nullptr, wxID_ANY, Global::AppTitle + ": Welcome", wxDefaultPosition, wxSize(720, 480),
                             wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "Welcome");
        WindowPlacement::CentreOn(&dialog, WindowPlacement::ScreenCentre(this));
        result = dialog.ShowModal();
    }

    switch (result) {
    // When a database is already present, the user is warned and must answer Yes. No, the default,
    // goes back to the welcome dialog with nothing changed. Either way the cloud is released
    // before InitializeDatabase runs.
    case ID_WELCOME_CREATE_DATABASE:
        if (FindDatabase()) {
            Message("Database already exists. Before you create a new database, we recommend that you backup "
                    "existing database.",
                    "Alert", wxOK | wxICON_EXCLAMATION, nullptr);
            if (Message("If you continue, the existing database will be kept in its folder under a new name "
                        "with the date and time, and a new, empty database will take its place.\n\n"
                        "Create a NEW database?",
                        "Create Database", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) != wxYES) {
                QueueWelcomeDialog();
                return;
            }
        }
        if (Global::CloudDatabaseInstance != nullptr) {
            // The cloud database name is copied before the releases. The file is removed only when
            // the user answers Yes to replacing it.
            const wxString cloudName = Global::CloudDatabaseName;
            CloudRelease();
            CloudDatabaseRelease();
            if (Message("Cloud service contains existing database. You can leave it untouched or replace with newly "
                        "created database.\n\nReplace database in the cloud?",
                        "Replace Cloud Database", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) == wxYES)
                wxRemoveFile(cloudName);
        } else {
            CloudRelease();
            CloudDatabaseRelease();
        }
        InitializeDatabase();
        return;

    // Loads a found database. Otherwise it explains where to copy one, naming the app file and
    // data folder, and reopens the welcome dialog.
    case ID_WELCOME_LOAD_DATABASE:
        if (FindDatabase()) {
            LoadDatabase();
            return;
        }
        Message(NoDatabaseHelp(Global::AppFileName, Global::AppDataPath), "Info", wxOK | wxICON_INFORMATION, nullptr);
        QueueWelcomeDialog();
        return;

    case ID_WELCOME_LOAD_CLOUD_DATABASE:
        // Without a cloud worker there is nothing to download: say so before anything is deleted, so
        // that the local database is never removed for a service this edition does not have.
        CloudConfigure();
        if (Global::CloudInstance == nullptr) {
            Message(cloudNotSupportedMessage, "Info", wxOK | wxICON_INFORMATION, nullptr);
            QueueWelcomeDialog();
            return;
        }
        // Both questions must be answered Yes, and both default to No. Any No returns to the
        // welcome dialog before the local file is touched.
        if (FindDatabase()) {
            if (Message("Database on the device already exists! If you continue, local database will be deleted and "
                        "the app will attempt to download database from the cloud.\n\nContinue?",
                        "Replace Database", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) != wxYES ||
                Message("Delete database stored on the device?", "Delete Database",
                        wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) != wxYES) {
                QueueWelcomeDialog();
                return;
            }
            wxRemoveFile(Global::DatabasePath);
            if (FindDatabase())
                return;
        }
        {
            // Polls for up to 30,000 ms, loading the database as soon as the cloud is available, a
            // cloud database instance exists and a file is at Global::DatabasePath. wxYield lets
            // pending events run between checks. While the cloud is unavailable it is told to show
            // the connecting status. The loop also ends if Global::CloudInstance becomes null.
            const wxLongLong deadline = wxGetLocalTimeMillis() + 30000;
            while (Global::CloudInstance != nullptr) {
                const bool available = Global::CloudInstance->IsCloudAvailable();
                if (available && Global::CloudDatabaseInstance != nullptr &&
                    wxFileName::FileExists(Global::DatabasePath)) {
                    LoadDatabase();
                    return;
                }
                wxYield();
                if (wxGetLocalTimeMillis() > deadline)
                    break;
                if (!available && Global::CloudInstance != nullptr)
                    Global::CloudInstance->SendCloudStatus(CloudStatusConnecting);
            }
        }
        // Reached on timeout or when the cloud worker goes away.
        Message("Currently you don't have a database in the Cloud or the Cloud is not accessible. You can sync your "
                "database from the Cloud:\n\n1. Connect device to the Internet through network cable, WiFi or "
                "Cellular network\n2. Open 'System Preferences -> iCloud' and set your iCloud account\n3. Set "
                "'Documents & Data' setting to 'On'\n4. Launch 'Brim Lock' app\n5. Open 'Welcome' dialog and Select "
                "'Load database from the Cloud'\n",
                "Info", wxOK | wxICON_INFORMATION, nullptr);
        QueueWelcomeDialog();
        return;

    // Any other result, such as closing the dialog, closes the main window. Close(true) cannot be
    // vetoed, so OnClose destroys the window without asking about edits.
    default:
        Close(true);
        return;
    }
}

// Only wxID_OK from the initialization dialog goes on; any other result returns to the welcome
// dialog. On success the account views, cloud, menu items and pages are brought up in that order,
// with the pages' data hidden.
void MainFrame::InitializeDatabase()
{
    int result;
    {
        AdminDialog dialog(nullptr, wxID_ANY, Global::AppTitle + ": Database Initialization", wxDefaultPosition,
                           wxSize(660, 480), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "DatabaseInitialization");
        WindowPlacement::CentreOn(&dialog, WindowPlacement::ScreenCentre(this));
        result = dialog.ShowModal();
    }
    if (result != wxID_OK) {
        QueueWelcomeDialog();
        return;
    }
    UpdateAccountViews();
    CloudConfigure();
    ToggleMenuItems(true);
    HideDataOnPages();
    // The new database's first user is signed in now: said as every other sign-in says it.
    StatusLine::Show(this, wxT("Signed in"));
}
// The && order asks about open edits only after a Yes. If LeaveEdits returns false, nothing is
// queued.
void MainFrame::OnWelcome(wxCommandEvent&)
{
    if (Message("'Welcome' dialog will allow you to create a new database or load existing database from this "
                "Device.\n\nShow 'Welcome' dialog?",
                "Show Welcome Dialog", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) == wxYES &&
        LeaveEdits())
        QueueWelcomeDialog();
}
