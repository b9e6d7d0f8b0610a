// The main window's commands for the users, the settings, the backup and the portable copy. The dialogs
// do the work (clone, change, write, swap); these handlers decide when a dialog may open, where it
// stands and what follows its result.
#include <functional>

#include <wx/msgdlg.h>

#include "controls/placement.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "dialogs/backup.h"
#include "dialogs/credentials.h"
#include "dialogs/settings.h"
#include "dialogs/useraccount.h"
#include "shell/mainframe.h"

namespace {
const long DialogStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;

// The two forms of the user account dialog.
struct UserAccountCommand {
    UserAccountDialog::Mode mode;
    const char* title;
    const char* name;
    const char* success;
};
const UserAccountCommand userAccountCommands[] = {
    {UserAccountDialog::ModeChangePassword, "Change User Id and/or Password", "ChangePassword",
        "User account updated successfully."},
    {UserAccountDialog::ModeAddUserOrComputer, "Add User and/or Computer", "AddUserOrComputer",
        "User/Computer added successfully."},
};

// The two forms of the backup dialog.
struct BackupCommand {
    BackupMode mode;
    const char* title;
    const char* name;
};
const BackupCommand backupCommands[] = {
    {BackupModeBackup, "Backup Database", "DatabaseBackup"},
    {BackupModePortableApp, "Create Portable App", "CreatePortableApp"},
};

// Creates a dialog of kind D without a parent, titled "<application title>: title", with its centre at
// `centre`, lets prepare set it up, runs it modally and destroys it.
template <class D>
int RunDialog(const wxString& title, const char* name, const wxPoint& centre, const wxSize& size,
              const std::function<void(D&)>& prepare = nullptr)
{
    D dialog(nullptr, wxID_ANY, Global::AppTitle + ": " + title,
             wxPoint(centre.x - size.GetWidth() / 2, centre.y - size.GetHeight() / 2), size, DialogStyle, name);
    if (prepare)
        prepare(dialog);
    WindowPlacement::CentreOn(&dialog, centre);
    return dialog.ShowModal();
}

void RunBackup(const BackupCommand& command, wxWindow* frame)
{
    RunDialog<BackupDialog>(command.title, command.name, WindowPlacement::ScreenCentre(frame), wxSize(720, 480),
                            [&](BackupDialog& dialog) { dialog.SetBackupMode(command.mode); });
}
}  // namespace

bool MainFrame::SignInAgain()
{
    if (Global::DatabaseInstance == nullptr || !LeaveEdits())
        return false;
    SignOut();
    SignIn();
    // The sign-in may have been cancelled, or may have ended the program after its last attempt.
    return Global::DatabaseInstance != nullptr && Global::DatabaseInstance->IsSignedIn();
}

void MainFrame::OnChangePassword(wxCommandEvent&)
{
    ManageUserAccount(UserAccountDialog::ModeChangePassword);
}

void MainFrame::OnAddCredentials(wxCommandEvent&)
{
    ManageUserAccount(UserAccountDialog::ModeAddUserOrComputer);
}

void MainFrame::ManageUserAccount(UserAccountDialog::Mode mode)
{
    if (!SignInAgain() || !Global::CloudSynchronization_CredetialsStartEditing())
        return;
    const UserAccountCommand& command = userAccountCommands[mode == UserAccountDialog::ModeAddUserOrComputer ? 1 : 0];
    const wxSize size(520, 300);
    if (RunDialog<UserAccountDialog>(command.title, command.name, GetWindowCenterPosition(), size,
                                     [&](UserAccountDialog& dialog) { dialog.SetMode(mode); }) != wxID_OK)
        return;
    Global::CloudSynchronizationRequest();
    Message(command.success, command.title, wxOK | wxICON_INFORMATION, this);
}

void MainFrame::OnEditCredentials(wxCommandEvent&)
{
    if (!SignInAgain() || !Global::CloudSynchronization_CredetialsStartEditing())
        return;
    const wxString title = "Edit Database Credentials";
    const wxSize size(680, 280);
    if (RunDialog<CredentialsDialog>(title, "EditCredentials", GetWindowCenterPosition(), size) != wxID_OK)
        return;
    Global::CloudSynchronizationRequest();
    Message("Database Credentials updated successfully.", title, wxOK | wxICON_INFORMATION, this);
}

void MainFrame::OnSettings(wxCommandEvent&)
{
    if (!SignInAgain())
        return;
    const wxString title = "Settings";
    const wxSize size(540, 430);
    if (RunDialog<SettingsDialog>(title, "SettingsDialog", GetWindowCenterPosition(), size) != wxID_OK)
        return;
    // The stored choice is applied; without a cloud worker in this edition nothing is synchronised.
    CloudConfigure();
    Message("Settings updated successfully.", title, wxOK | wxICON_INFORMATION, this);
}

void MainFrame::OnDatabaseBackup(wxCommandEvent&)
{
    RunBackup(backupCommands[0], this);
}

void MainFrame::OnCreatePortableApp(wxCommandEvent&)
{
    RunBackup(backupCommands[1], this);
}
