/*
 * Tests the backup dialog from its opening layout to the copies it writes. SetUp fills the data
 * folder with a database, cached icons and photos (each with its own modification time) plus a
 * FIFO, writes a small executable program, and makes an empty target folder. Each test calls Open
 * to build the dialog, Choose to feed a folder through the chooser and set the new-folder name,
 * then Save. Results are read from the return code, from the message boxes recorded in boxes, and
 * from the files on disk, which ExpectBackupIn checks after a successful copy.
 */
#include "dialogs/backup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "controls/tableview.h"
#include "tests/dialogs/dialog_test_support.h"
#include "tests/support/answering_file_chooser.h"
#include "web/web.h"

using namespace dialogtest;

namespace {
// Message the completion box must show after a successful backup.
const wxString CompletedText = wxT("Backup has completed.");

// boxes records every message box shown (caption, message, style) and hands out the queued
// answers. chooser returns queued folder answers and records each request, so an empty queue acts
// as a cancelled chooser.
class BackupDialogTest : public DialogTest {
protected:
    MessageBoxes boxes;
    AnsweringFileChooser chooser;
    std::unique_ptr<BackupDialog> dialog;
    wxString targets;  // a folder outside the data folder for the copies

    // The data folder holds the database, icons (one in a sub-folder, and a FIFO that must not block the
    // copy) and photos, each file with an old modification time of its own.
    void SetUp() override
    {
        DialogTest::SetUp();
        ASSERT_TRUE(MakeDatabaseFile(Global::DatabasePath, wxT("alice"), wxT("alice pw")));
        // Ages 1 to 3 days after one fixed moment give each file a distinct modification time, so
        // a copy that got the current time or another file's time fails ExpectBackupIn.
        WriteCached(Web::GetIconFolderPath() + wxT("/example.com.png"), "icon one", 1);
        WriteCached(Web::GetIconFolderPath() + wxT("/sub/deep.ico"), "icon two", 2);
        WriteCached(Web::GetPhotoFolderPath() + wxT("/bob.jpg"), "photo", 3);
        // A FIFO blocks any reader that opens it. ExpectBackupIn checks that the copy skips it
        // rather than hanging on it.
        ASSERT_EQ(::mkfifo((Web::GetIconFolderPath() + wxT("/pipe")).fn_str(), 0600), 0);
        // A two-line shell script with 0755 mode serves as the program for the portable copy. The
        // extension is empty unless a test sets one.
        Global::AppFilePath = PathOf(wxT("brimlock"));
        Global::AppFileExtension = wxString();
        wxFile program(Global::AppFilePath, wxFile::write);
        program.Write("#!/bin/sh\n", 10);
        program.Close();
        ::chmod(Global::AppFilePath.fn_str(), 0755);
        // CreateTempFileName makes a uniquely named file. Removing it and making a folder at that
        // path gives an empty, unique target folder outside the data folder.
        targets = wxFileName::CreateTempFileName(wxT("brimlock-targets"));
        wxRemoveFile(targets);
        ASSERT_TRUE(wxFileName::Mkdir(targets));
    }
    void TearDown() override
    {
        // The dialog goes first, so it is destroyed while the folders and the base fixture's state
        // still exist.
        dialog.reset();
        wxFileName::Rmdir(targets, wxPATH_RMDIR_RECURSIVE);
        DialogTest::TearDown();
    }

    // Makes every missing parent folder, writes content, then sets the access and modification
    // times to the base moment plus age days. The creation time is left alone.
    static void WriteCached(const wxString& path, const char* content, int age)
    {
        wxFileName name(path);
        ASSERT_TRUE(name.Mkdir(0700, wxPATH_MKDIR_FULL) || name.DirExists());
        wxFile file(path, wxFile::write);
        file.Write(content, strlen(content));
        file.Close();
        // For example, age 2 gives a time two days after the base moment, at the same hour.
        wxDateTime when = wxDateTime(1, wxDateTime::Mar, 2011, 9, 0, 0) + wxTimeSpan::Days(age);
        ASSERT_TRUE(name.SetTimes(&when, &when, nullptr));
    }

    // Creates the dialog and, unless it is to run modally, shows it.
    void Open(BackupMode mode = BackupModeBackup, bool show = true)
    {
        dialog.reset(new BackupDialog(nullptr, wxID_ANY, wxT("Brim Lock: Backup Database"), wxDefaultPosition,
            wxSize(720, 480), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, wxT("DatabaseBackup")));
        dialog->SetBackupMode(mode);
        // Return code 0 marks a dialog that nothing has ended. Refused or declined saves must
        // leave it at 0.
        dialog->SetReturnCode(0);
        if (!show)
            return;
        dialog->Show();
        // The rows are built on the turn of the event loop after the initialisation.
        wxTheApp->ProcessPendingEvents();
        // BackupPath exists only once the pending events have built the rows, so its absence means
        // the table was never filled.
        ASSERT_NE(Field(wxT("BackupPath")), nullptr);
    }

    wxTextCtrl* Field(const wxString& name) { return Child<wxTextCtrl>(dialog.get(), name); }
    wxCheckBox* CreateFolder() { return Child<wxCheckBox>(dialog.get(), wxT("CreateFolder")); }

    // Chooses location through the chooser, sets the new folder's name (null: no new folder), presses Save.
    void Choose(const wxString& location, const wxChar* newFolder)
    {
        // The answer is queued before the event, because the handler asks the chooser at once.
        chooser.answers.push_back(location);
        // This id is the one the dialog's browse handler answers; the cancelled case in the first
        // test uses it the same way.
        wxCommandEvent open(wxEVT_BUTTON, 10612);
        dialog->HandleWindowEvent(open);
        // Always sent, even to keep the box checked, so the dialog's toggle handler recomputes
        // BackupPath and the name field's state.
        SetCreateFolder(newFolder != nullptr);
        if (newFolder != nullptr)
            Field(wxT("NewFolder"))->SetValue(newFolder);
    }
    void SetCreateFolder(bool create)
    {
        CreateFolder()->SetValue(create);
        // SetValue on a checkbox sends no event, so the toggle is delivered by hand with the box
        // as its source, as a click would.
        wxCommandEvent toggled(wxEVT_CHECKBOX, CreateFolder()->GetId());
        toggled.SetEventObject(CreateFolder());
        CreateFolder()->HandleWindowEvent(toggled);
    }
    void Save() { Press(dialog.get(), wxT("Save")); }

    // Lists every file below folder, recursing into sub-folders and including hidden files. Each
    // path is kept relative with its leading separator (targets/plain gives "/plain") and the list
    // is sorted, so two snapshots compare equal only if nothing was added or removed. A missing
    // folder gives an empty list.
    static std::vector<wxString> Tree(const wxString& folder)
    {
        std::vector<wxString> found;
        wxArrayString files;
        if (wxDir::Exists(folder))
            wxDir::GetAllFiles(folder, &files, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
        for (const wxString& file : files)
            found.push_back(file.Mid(folder.length()));
        std::sort(found.begin(), found.end());
        return found;
    }

    // The backup in folder: the database byte for byte, readable by its owner only, and signing in; the
    // regular icon and photo files with their modification times.
    void ExpectBackupIn(const wxString& folder)
    {
        const wxString copy = folder + wxT("/brimlock.edb");
        EXPECT_TRUE(SameBytes(ReadFile(copy), ReadFile(Global::DatabasePath)));
        struct stat st;
        ASSERT_EQ(::stat(copy.fn_str(), &st), 0);
        // Only the owner's read and write bits may be set on the copied database.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        Database* loaded = nullptr;
        // Loading returns 0 on success. Signing in with alice's password proves the copy is a
        // usable database, not just matching bytes.
        ASSERT_EQ(Database::Load(loaded, copy), 0);
        std::unique_ptr<Database> database(loaded);
        EXPECT_TRUE(database->SignIn(wxT("alice"), wxT("alice pw")));
        for (const wxChar* file : {wxT("/icons/example.com.png"), wxT("/icons/sub/deep.ico"), wxT("/photos/bob.jpg")}) {
            wxDateTime original, copied;
            // GetTimes' second argument is the modification time, compared between original and
            // copy for each regular file.
            ASSERT_TRUE(wxFileName(Global::AppDataPath + file).GetTimes(nullptr, &original, nullptr)) << file;
            ASSERT_TRUE(wxFileName(folder + file).GetTimes(nullptr, &copied, nullptr)) << file;
            EXPECT_EQ(copied, original) << file;
            EXPECT_TRUE(SameBytes(ReadFile(folder + file), ReadFile(Global::AppDataPath + file))) << file;
        }
        EXPECT_FALSE(wxFileName::Exists(folder + wxT("/icons/pipe"), wxFILE_EXISTS_ANY));
        // The database keeps its time; the folders made for the copy are the owner's alone.
        struct stat original;
        ASSERT_EQ(::stat(Global::DatabasePath.fn_str(), &original), 0);
        // st still holds the copy's stat. Seconds and nanoseconds must both match the database's.
        EXPECT_EQ(st.st_mtim.tv_sec, original.st_mtim.tv_sec);
        EXPECT_EQ(st.st_mtim.tv_nsec, original.st_mtim.tv_nsec);
        for (const wxChar* made : {wxT("/icons"), wxT("/icons/sub"), wxT("/photos")}) {
            struct stat made_st;
            ASSERT_EQ(::stat((folder + made).fn_str(), &made_st), 0) << made;
            // Each folder created for the copy, nested ones included, gets mode 0700.
            EXPECT_EQ(made_st.st_mode & 0777, 0700u) << made;
        }
    }
};

TEST_F(BackupDialogTest, OpensOnTheDocumentsFolderWithANewFolderNamedAfterTheProgram)
{
    Open();
    ExpectEverythingShows(dialog.get());
    EXPECT_EQ(dialog->GetSaveButton()->GetLabel(), wxT("Backup"));
    EXPECT_EQ(Field(wxT("Path"))->GetValue(), BackupDialog::DefaultLocation());
    EXPECT_TRUE(wxDir::Exists(BackupDialog::DefaultLocation()));
    EXPECT_TRUE(CreateFolder()->GetValue());
    EXPECT_TRUE(Field(wxT("NewFolder"))->IsEditable());
    EXPECT_EQ(Field(wxT("NewFolder"))->GetValue(), wxT("brimlock"));
    EXPECT_EQ(Field(wxT("BackupPath"))->GetValue(), BackupDialog::DefaultLocation() + wxT("/brimlock"));

    // Without a new folder the copy goes into the chosen folder itself, and the name cannot be edited.
    SetCreateFolder(false);
    EXPECT_FALSE(Field(wxT("NewFolder"))->IsEditable());
    EXPECT_EQ(Field(wxT("NewFolder"))->GetBackgroundColour(), Global::ColourDialogBackground);
    // With no new folder, BackupPath falls back to the chosen location alone.
    EXPECT_EQ(Field(wxT("BackupPath"))->GetValue(), BackupDialog::DefaultLocation());
    SetCreateFolder(true);
    EXPECT_TRUE(Field(wxT("NewFolder"))->IsEditable());

    // A chosen folder ending in a separator gets only one before the new name.
    Choose(targets + wxT("/"), wxT("copy"));
    EXPECT_EQ(Field(wxT("BackupPath"))->GetValue(), targets + wxT("/copy"));
    ASSERT_EQ(chooser.asked.size(), 1u);
    EXPECT_TRUE(chooser.asked[0].folder);
    EXPECT_EQ(chooser.asked[0].request.message, wxT("Select location for backup"));
    EXPECT_EQ(chooser.asked[0].request.defaultPath, BackupDialog::DefaultLocation());
    // The cast makes both sides the same type for EXPECT_EQ.
    EXPECT_EQ(chooser.asked[0].request.style, long(wxDD_DIR_MUST_EXIST));
    // A cancelled chooser changes nothing.
    wxCommandEvent open(wxEVT_BUTTON, 10612);
    dialog->HandleWindowEvent(open);
    EXPECT_EQ(Field(wxT("Path"))->GetValue(), targets + wxT("/"));

    // The close box does nothing; Cancel ends the dialog.
    dialog->Close();
    EXPECT_TRUE(dialog->IsShown());
    Press(dialog.get(), wxT("Cancel"));
    EXPECT_EQ(dialog->GetReturnCode(), wxID_CANCEL);
}

TEST_F(BackupDialogTest, AClickOnTheChooserLabelOpensTheChooser)
{
    Open(BackupModeBackup, false);
    chooser.answers.push_back(targets);
    // step counts calls of the callback that RunModal makes while the modal loop runs. Each call
    // does one stage: wait, move, click, then poll.
    int step = 0;
    const int result = RunModal(dialog.get(), [&]() {
        wxUIActionSimulator mouse;
        TableView* table = dialog->GetTableView();
        switch (step++) {
        case 0:
            // The first call does nothing, so the dialog can finish laying out before the table's
            // cells are read.
            return false;
        case 1: {
            // The label is painted by the table on the first row: 240 x 22 pixels at (10, 10) in the cell.
            wxControl* label = table->GetCellControl(0, 0, 0);
            EXPECT_TRUE(label != nullptr && label->GetName() == wxT("ButtonFileDialog"));
            const wxPoint cell = table->GetCellRect(0, 0).GetPosition();
            // (130, 21) is the centre of the 240 by 22 label at (10, 10): 10 + 120 and 10 + 11.
            // Cell rectangles are in the scrolled window's client coordinates, so that window
            // converts the point to screen coordinates.
            mouse.MouseMove(table->GetScrolledWindow()->ClientToScreen(cell + wxPoint(130, 21)));
            return false;
        }
        case 2:
            mouse.MouseClick();
            return false;
        default:
            // The loop ends once the chooser was asked, or after 50 calls so a missed click cannot
            // hang the test.
            if (!chooser.asked.empty() || step > 50)
                dialog->EndModal(wxID_CANCEL);
            return false;
        }
    });
    EXPECT_EQ(result, wxID_CANCEL);
    ASSERT_EQ(chooser.asked.size(), 1u);
    EXPECT_EQ(Field(wxT("Path"))->GetValue(), targets);
}

TEST_F(BackupDialogTest, BackupCopiesTheDatabaseAndTheTreesAndAsksBeforeReplacingIt)
{
    Open();
    Choose(targets, wxT("first"));
    Save();
    ASSERT_EQ(dialog->GetReturnCode(), wxID_SAVE);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, wxT("Brim Lock: Backup Database"));
    EXPECT_EQ(boxes.shown[0].message, CompletedText);
    ExpectBackupIn(targets + wxT("/first"));
    struct stat made;
    ASSERT_EQ(::stat((targets + wxT("/first")).fn_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0700u);
    // A plain backup holds no copy of the program.
    EXPECT_FALSE(wxFileName::FileExists(targets + wxT("/first/brimlock")));  // no program in a backup

    // The database changes; a second backup into the same folder asks first, No by default.
    const wxMemoryBuffer firstCopy = ReadFile(targets + wxT("/first/brimlock.edb"));
    // Rewriting the database under another password makes its bytes differ from the first copy, so
    // a replaced copy can be told apart.
    ASSERT_TRUE(MakeDatabaseFile(Global::DatabasePath, wxT("alice"), wxT("changed pw")));
    Open();
    Choose(targets, wxT("first"));
    boxes.shown.clear();
    Save();
    // With no answer queued the question is not agreed to, the dialog stays open, and the first
    // copy is untouched.
    EXPECT_EQ(dialog->GetReturnCode(), 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].style & (wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    EXPECT_TRUE(SameBytes(ReadFile(targets + wxT("/first/brimlock.edb")), firstCopy));
    // The dialog is still open, so Save can be pressed again, this time answered Yes.
    boxes.answers = {wxID_YES};
    Save();
    EXPECT_EQ(dialog->GetReturnCode(), wxID_SAVE);
    EXPECT_TRUE(SameBytes(ReadFile(targets + wxT("/first/brimlock.edb")), ReadFile(Global::DatabasePath)));
}

// Another program empties the open database's file, or copies another database over it: a backup and
// a portable copy are still the database the session holds, and a file at the path that is no database
// the program can open is refused with the reason when no database is open.
TEST_F(BackupDialogTest, CopiesAreMadeFromTheOpenDatabaseNeverFromTheFileAtItsPath)
{
    // A database with one marked account is written and closed. loaded keeps its exact bytes as
    // the expected content of every copy.
    std::unique_ptr<Database> mine(Database::CreateDatabase(Global::DatabasePath,
        std::unique_ptr<ByteArray>(Global::GenerateRandomByteArray(512)).get(), wxT("alice"), wxT("alice pw")));
    ASSERT_NE(mine, nullptr);
    Account account;
    account.provider = wxT("mine-acct-001");
    ASSERT_EQ(mine->AddAccount(&account), 0);
    ASSERT_TRUE(mine->Save(true, true));
    mine.reset();
    const wxMemoryBuffer loaded = ReadFile(Global::DatabasePath);
    const wxString other = PathOf(wxT("other.edb"));
    ASSERT_TRUE(MakeDatabaseFile(other, wxT("alice"), wxT("alice pw")));

    const struct {
        const char* name;
        BackupMode mode;
        bool emptied;  // else another database is copied over it
    } cases[] = {{"backup, file emptied", BackupModeBackup, true},
                 {"backup, another database copied over it", BackupModeBackup, false},
                 {"portable copy, file emptied", BackupModePortableApp, true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            wxFile restore(Global::DatabasePath, wxFile::write);
            restore.Write(loaded.GetData(), loaded.GetDataLen());
        }
        OpenSignedIn(Global::DatabasePath, wxT("alice"), wxT("alice pw"));
        if (c.emptied) {
            // Opening for writing truncates, leaving an empty file while the session still holds
            // the database.
            wxFile(Global::DatabasePath, wxFile::write).Close();
        } else {
            const wxMemoryBuffer theirs = ReadFile(other);
            wxFile over(Global::DatabasePath, wxFile::write);
            over.Write(theirs.GetData(), theirs.GetDataLen());
        }
        // copy0, copy1 and copy2 are distinct folders, so no case meets the replacement question.
        const wxString name = wxString::Format(wxT("copy%d"), n++);
        Open(c.mode);
        Choose(targets, name);
        boxes.shown.clear();
        Save();
        ASSERT_EQ(dialog->GetReturnCode(), wxID_SAVE);
        ASSERT_EQ(boxes.shown.size(), 1u);
        // The message is printed only when the information icon is missing.
        EXPECT_EQ(boxes.shown[0].style & wxICON_INFORMATION, wxICON_INFORMATION) << boxes.shown[0].message;
        const wxString copy = targets + wxT("/") + name + wxT("/brimlock.edb");
        EXPECT_TRUE(SameBytes(ReadFile(copy), loaded));
        Database* read = nullptr;
        ASSERT_EQ(Database::Load(read, copy), 0);
        std::unique_ptr<Database> backup(read);
        ASSERT_TRUE(backup->SignIn(wxT("alice"), wxT("alice pw")));
        Account first;
        // Account 0 must be the marked one, so the copy holds the session's data, not the other
        // database's.
        backup->LoadAccount(0, &first);
        EXPECT_EQ(first.provider, wxT("mine-acct-001"));
    }

    // No database open and an empty file at the path: nothing is called a backup.
    delete Global::DatabaseInstance;
    Global::DatabaseInstance = nullptr;
    wxFile(Global::DatabasePath, wxFile::write).Close();
    Open();
    Choose(targets, wxT("refused"));
    boxes.shown.clear();
    Save();
    EXPECT_EQ(dialog->GetReturnCode(), 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].style & wxICON_ERROR, wxICON_ERROR);
    EXPECT_TRUE(boxes.shown[0].message.Contains(wxT("is not a database the program can open"))) << boxes.shown[0].message;
    EXPECT_FALSE(wxFileName::FileExists(targets + wxT("/refused/brimlock.edb")));
}

TEST_F(BackupDialogTest, PortableCopyHoldsTheProgramWithoutATrailingDotAndStillExecutable)
{
    for (const wxChar* extension : {wxT(""), wxT("bin")}) {
        SCOPED_TRACE(extension);
        Global::AppFileExtension = extension;
        // "bin" gives brimlock.bin. An empty extension gives plain brimlock with no trailing dot.
        const wxString expected = wxString(wxT("brimlock")) + (*extension ? wxT(".bin") : wxT(""));
        Open(BackupModePortableApp);
        EXPECT_EQ(dialog->GetSaveButton()->GetLabel(), wxT("Create"));
        // The extension doubles as the new folder's name. The empty one makes folder targets plus
        // a lone separator.
        Choose(targets, extension);
        boxes.shown.clear();
        Save();
        ASSERT_EQ(dialog->GetReturnCode(), wxID_SAVE);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].message, wxT("Portable Brim Lock has been created."));
        EXPECT_EQ(chooser.asked.back().request.message, wxT("Select target location for Brim Lock app"));
        const wxString folder = targets + wxT("/") + (*extension ? extension : wxT("")) ;
        EXPECT_EQ(BackupDialog::ProgramTargetPath(folder), folder + wxT("/") + expected);
        EXPECT_TRUE(SameBytes(ReadFile(folder + wxT("/") + expected), ReadFile(Global::AppFilePath)));
        // access with X_OK is 0 only if the copied program can still be executed.
        EXPECT_EQ(::access((folder + wxT("/") + expected).fn_str(), X_OK), 0);
        EXPECT_FALSE(wxFileName::Exists(folder + wxT("/brimlock."), wxFILE_EXISTS_ANY));
        ExpectBackupIn(folder);
    }
}

TEST_F(BackupDialogTest, UnusableTargetsAreRefusedAndNothingIsCopied)
{
    const wxString file = targets + wxT("/plain");
    wxFile(file, wxFile::write).Write("x", 1);
    const wxString linkToData = targets + wxT("/data-link");
    // The link reaches the data folder by another path, so overlap must be judged on resolved
    // paths.
    ASSERT_EQ(::symlink(Global::AppDataPath.fn_str(), linkToData.fn_str()), 0);
    const wxString missing = targets + wxT("/gone");
    // Only the fixed start of each message is matched. The path it names follows the two line
    // breaks.
    const wxString doesNotExist = wxT("Specified location does not exist: \n\n");
    const wxString cannotCreate = wxT("Unable to create folder \n\n");
    const wxString overlaps = wxT("holds the files that are being copied");
    const struct {
        wxString location;
        const wxChar* newFolder;  // null: no new folder
        wxString message;
    } cases[] = {
        {missing, wxT("copy"), doesNotExist},
        {file, wxT("copy"), doesNotExist},
        {targets, wxT("a/b"), cannotCreate},
        {targets, wxT(".."), cannotCreate},
        {targets, wxT("   "), cannotCreate},
        {targets, wxT("missing/deeper"), cannotCreate},
        {Global::AppDataPath, nullptr, overlaps},
        {Global::AppDataPath, wxT("icons"), overlaps},
        {Web::GetPhotoFolderPath(), wxT("inside"), overlaps},
        {linkToData, nullptr, overlaps},
        {linkToData + wxT("/icons/"), nullptr, overlaps},
    };
    const wxMemoryBuffer database = ReadFile(Global::DatabasePath);
    // Snapshots of the target and data folders. Each refused case must leave both unchanged.
    const std::vector<wxString> before = Tree(targets), data = Tree(Global::AppDataPath);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location + wxT(" + ") + (c.newFolder ? c.newFolder : wxT("(none)")));
        Open();
        Choose(c.location, c.newFolder);
        boxes.shown.clear();
        Save();
        EXPECT_EQ(dialog->GetReturnCode(), 0);
        EXPECT_TRUE(dialog->IsShown());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].caption, wxT("Brim Lock: Alert"));
        EXPECT_TRUE(boxes.shown[0].message.Contains(c.message)) << boxes.shown[0].message;
        // Paths are shown as they are (once as "./tmp/...").
        EXPECT_TRUE(boxes.shown[0].message.Contains(wxT("\n\n/"))) << boxes.shown[0].message;
        EXPECT_EQ(Tree(targets), before);
        EXPECT_EQ(Tree(Global::AppDataPath), data);
        EXPECT_TRUE(SameBytes(ReadFile(Global::DatabasePath), database));
    }
    // The folder chosen for a copy elsewhere is accepted, also inside the data folder's own folder tree
    // when it is none of the copied ones.
    EXPECT_FALSE(BackupDialog::OverlapsCopiedFiles(targets + wxT("/new/deeper"), BackupModeBackup));
    // A folder inside the data folder that is none of the copied folders is accepted.
    EXPECT_FALSE(BackupDialog::OverlapsCopiedFiles(Global::AppDataPath + wxT("/backups"), BackupModePortableApp));
}

TEST_F(BackupDialogTest, WhatCouldNotBeCopiedIsReportedInsteadOfCompletion)
{
    // With the database file gone, that part of the copy fails while the rest can still succeed.
    wxRemoveFile(Global::DatabasePath);
    Open();
    Choose(targets, wxT("copy"));
    Save();
    EXPECT_EQ(dialog->GetReturnCode(), 0);
    EXPECT_TRUE(dialog->IsShown());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].style & wxICON_ERROR, wxICON_ERROR);
    // The failure message names the database path that could not be copied.
    EXPECT_TRUE(boxes.shown[0].message.Contains(Global::DatabasePath)) << boxes.shown[0].message;
    // What could be copied was.
    EXPECT_TRUE(wxFileName::FileExists(targets + wxT("/copy/photos/bob.jpg")));

    // A file in the way of a copied folder is named too.
    wxArrayString failed;
    const wxString blocked = targets + wxT("/blocked");
    ASSERT_TRUE(wxFileName::Mkdir(blocked));
    // A plain file named icons stands where the icons folder must be created.
    wxFile(blocked + wxT("/icons"), wxFile::write).Write("x", 1);
    // BackupData returns false when anything failed and lists the failures. Two are expected here,
    // the second naming the blocked icons path.
    EXPECT_FALSE(BackupDialog::BackupData(blocked, &failed));
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_TRUE(failed[1].Contains(blocked + wxT("/icons"))) << failed[1];
}
}  // namespace
