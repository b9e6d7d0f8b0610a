/*
 * Drives the database initialisation dialog: it shows a generated key and this computer, checks
 * the user id and both password entries, and on Save writes a new database, makes it
 * Global::DatabaseInstance and reports success in a message box. Tests open the dialog
 * non-modally, fill fields and press buttons by name, then read the return code, field colours,
 * the message boxes recorded in boxes and the files in the test folder. FailingAdminDialog fails
 * its first write partway, and LoadAndSignIn reopens the written file separately to prove the
 * credentials entered work. An existing database is kept under a time-stamped name only when the
 * user agrees.
 */
#include "dialogs/admin.h"
#include "dialogs/credentialfields.h"

#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include "controls/passwordtext.h"
#include "tests/dialogs/dialog_test_support.h"

using namespace dialogtest;

namespace {
// The start of the write-failure alert; the rest is a folder path and a closing quote.
const wxString WriteFailedStart = wxT("Cannot save the database. Please verify you have\n'write' permission for the folder \n'");

// The rule by which the program looks for its database beside the executable: the base name with
// ".edb", else any file with the executable's base name (case-sensitive) and an extension other than
// those of programs and archives. Returns every file the search would accept.
std::vector<wxString> DatabaseCandidates(const wxString& folder, const wxString& baseName)
{
    std::vector<wxString> found;
    for (const wxString& name : FilesIn(folder)) {
        // GetName is the part before the last dot, so a kept name such as
        // brimlock-20261214-055007.edb never matches brimlock; only the extension is lowercased
        // before comparing.
        const wxFileName file(folder, name);
        const wxString extension = file.GetExt().Lower();
        if (file.GetName() == baseName && extension != wxT("exe") && extension != wxT("lnx") &&
            extension != wxT("app") && extension != wxT("pkg") && extension != wxT("gz") && extension != wxT("zip"))
            found.push_back(name);
    }
    return found;
}

// A dialog whose first writes fail, as a full disk or a lost drive would make them.
class FailingAdminDialog : public AdminDialog {
public:
    using AdminDialog::AdminDialog;
    // How many of the next writes fail; each failed write lowers it, and at 0 the real write runs.
    int failuresLeft = 1;

protected:
    bool WriteNewDatabase(Database* database) override
    {
        if (failuresLeft > 0) {
            failuresLeft--;
            // A write that gets part of the way: something lands at the path, then it fails.
            wxFile partial(database->GetDatabasePath(), wxFile::write);
            partial.Write("partial", 7);
            return false;
        }
        return AdminDialog::WriteNewDatabase(database);
    }
};

class AdminDialogTest : public DialogTest {
protected:
    MessageBoxes boxes;
    std::unique_ptr<AdminDialog> dialog;

    void Open(AdminDialog* made = nullptr)
    {
        // Takes ownership of made when given, else builds the standard dialog; reset deletes any
        // dialog from an earlier Open.
        dialog.reset(made != nullptr ? made
                                     : new AdminDialog(nullptr, wxID_ANY, wxT("Brim Lock: Database Initialization"),
                                           wxDefaultPosition, wxSize(660, 480), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX,
                                           wxT("DatabaseInitialization")));
        // A return code of 0 marks the dialog as not ended, which tests check after a refused
        // save.
        dialog->SetReturnCode(0);
        // Shown non-modally so the test can press its buttons and read it afterwards.
        dialog->Show();
    }
    // Returned raw to be handed to Open, which takes ownership.
    FailingAdminDialog* MakeFailing()
    {
        return new FailingAdminDialog(nullptr, wxID_ANY, wxT("Brim Lock: Database Initialization"), wxDefaultPosition,
            wxSize(660, 480), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, wxT("DatabaseInitialization"));
    }

    wxTextCtrl* Field(const wxString& name) { return Child<wxTextCtrl>(dialog.get(), name); }
    PasswordTextCtrl* PasswordField(const wxString& name) { return Child<PasswordTextCtrl>(dialog.get(), name); }

    void Enter(const wxString& userId, const wxString& password, const wxString& repeat)
    {
        Field(wxT("UserId"))->SetValue(userId);
        PasswordField(wxT("Password"))->SetValue(password);
        PasswordField(wxT("RepeatPassword"))->SetValue(repeat);
    }
    void Save(const wxString& userId, const wxString& password)
    {
        Enter(userId, password, password);
        Press(dialog.get(), wxT("Save"));
    }

    // Loads the file at path and signs in; null when either fails.
    static std::unique_ptr<Database> LoadAndSignIn(const wxString& path, const wxString& userId, const wxString& password)
    {
        Database* loaded = nullptr;
        // Load reports failure by a nonzero result; on success loaded is owned here.
        if (Database::Load(loaded, path) != 0)
            return nullptr;
        std::unique_ptr<Database> database(loaded);
        if (!database->SignIn(userId, password))
            return nullptr;
        return database;
    }
};

TEST_F(AdminDialogTest, OpensWithAFreshKeyAndThisComputer)
{
    Open();
    ExpectEverythingShows(dialog.get());
    const wxString key = Field(wxT("DatabaseKey"))->GetValue();
    // 1024 hex digits, all uppercase.
    ASSERT_EQ(key.length(), 1024u);
    EXPECT_EQ(key.find_first_not_of(wxT("0123456789ABCDEF")), wxString::npos);
    ASSERT_NE(Field(wxT("DatabaseKey"))->GetToolTip(), nullptr);
    const wxString tip = Field(wxT("DatabaseKey"))->GetToolTip()->GetTip();
    EXPECT_EQ(tip, Global::ConverStringToMultilineText(key, 100));
    // Split into lines of 100 characters, the 1024 digits make 11 lines and so 10 line breaks.
    EXPECT_EQ(tip.Freq(wxT('\n')), 10);
    EXPECT_EQ(key, ByteArray::ConvertByteArrayToHexString(dialog->GetDatabaseKey()));

    EXPECT_TRUE(Child<wxRadioButton>(dialog.get(), wxT("AllComputers"))->GetValue());
    EXPECT_FALSE(Child<wxRadioButton>(dialog.get(), wxT("ThisComputers"))->IsEnabled());
    wxTextCtrl* computer = Field(wxT("ComputerId"));
    EXPECT_EQ(computer->GetValue(), Global::GetComputerId());
    EXPECT_TRUE(computer->IsEnabled());
    EXPECT_FALSE(computer->IsEditable());

    // Each press makes a new key, different from the one before.
    Press(dialog.get(), wxT("GenerateKeys"));
    const wxString second = Field(wxT("DatabaseKey"))->GetValue();
    EXPECT_NE(second, key);
    Press(dialog.get(), wxT("GenerateKeys"));
    const wxString third = Field(wxT("DatabaseKey"))->GetValue();
    EXPECT_NE(third, second);

    // The database written carries the key shown last.
    Save(wxT("alice"), wxT("pw"));
    ASSERT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_EQ(Global::DatabaseInstance->GetDatabaseKey(), third);
}

TEST_F(AdminDialogTest, InvalidEntriesAreMarkedAndNothingIsWritten)
{
    // Each case gives what is entered, what the user id field shows afterwards, with blanks
    // trimmed away, and which fields turn the error colour. Two empty passwords match, so the
    // first case's repeat is not in error, while a repeat that differs only in case is still a
    // mismatch.
    const struct {
        const wxChar* userId;
        const wxChar* password;
        const wxChar* repeat;
        const wxChar* userIdShown;
        bool userIdError, passwordError, repeatError;  // a repeat in error is also said
    } cases[] = {
        {wxT(""), wxT(""), wxT(""), wxT(""), true, true, false},
        {wxT("   "), wxT("pw"), wxT("pw"), wxT(""), true, false, false},
        {wxT("alice"), wxT("Secret"), wxT("secret"), wxT("alice"), false, true, true},
        {wxT("alice"), wxT("secret"), wxT("secret1"), wxT("alice"), false, true, true},
        {wxT("alice"), wxT("secret"), wxT(""), wxT("alice"), false, true, true},
    };
    const wxColour edit = Global::ColourInputBackgroundEdit, error = Global::ColourInputBackgroundError;
    for (const auto& c : cases) {
        SCOPED_TRACE(wxString(c.userId) + wxT("/") + c.password + wxT("/") + c.repeat);
        Open();
        Enter(c.userId, c.password, c.repeat);
        Press(dialog.get(), wxT("Save"));
        EXPECT_EQ(dialog->GetReturnCode(), 0);
        EXPECT_TRUE(dialog->IsShown());
        EXPECT_EQ(Field(wxT("UserId"))->GetValue(), c.userIdShown);
        EXPECT_EQ(Field(wxT("UserId"))->GetBackgroundColour(), c.userIdError ? error : edit);
        EXPECT_EQ(PasswordField(wxT("Password"))->GetBackgroundColour(), c.passwordError ? error : edit);
        EXPECT_EQ(PasswordField(wxT("RepeatPassword"))->GetBackgroundColour(), c.repeatError ? error : edit);
        // A mismatched repeat is also reported in one message box; clearing it lets the check
        // below cover every other case.
        if (c.repeatError) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].message, CredentialFields::PasswordsDifferText);
            boxes.shown.clear();
        }
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_FALSE(wxFileName::FileExists(Global::DatabasePath));
        EXPECT_EQ(Global::DatabaseInstance, nullptr);
    }
}

TEST_F(AdminDialogTest, SaveWritesADatabaseThatLoadsAndSignsIn)
{
    Open();
    // Blanks around the passwords are dropped from both entries before they are compared.
    Enter(wxT("  alice "), wxT("  pass word\t"), wxT("pass word "));
    Press(dialog.get(), wxT("Save"));
    ASSERT_EQ(dialog->GetReturnCode(), wxID_OK);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, wxT("Brim Lock: Info"));
    EXPECT_EQ(boxes.shown[0].message, wxT("Database initialization successful."));

    ASSERT_NE(Global::DatabaseInstance, nullptr);
    EXPECT_TRUE(Global::DatabaseInstance->IsSignedIn());
    // The one account written is user 0.
    EXPECT_EQ(Global::DatabaseInstance->GetUserSignedIn(), 0);
    EXPECT_EQ(Global::DatabaseInstance->GetDatabasePath(), Global::DatabasePath);

    std::unique_ptr<Database> loaded = LoadAndSignIn(Global::DatabasePath, wxT("alice"), wxT("pass word"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetNumberOfCredentials(), 1);
    EXPECT_EQ(loaded->GetNumberOfRecords(), 0);
    EXPECT_TRUE(loaded->GetLastUpdate().IsValid());
    // A new database starts with its last and previous update, and their signatures, equal.
    EXPECT_EQ(loaded->GetLastUpdate(), loaded->GetPreviousUpdate());
    EXPECT_EQ(loaded->GetLastUpdateSignature().length(), 32u);
    EXPECT_EQ(loaded->GetLastUpdateSignature(), loaded->GetPreviousUpdateSignature());
    std::unique_ptr<CredentialList> users(loaded->GetUserAccountList());
    ASSERT_NE(users, nullptr);
    ASSERT_EQ(users->GetCount(), 1u);
    EXPECT_EQ(users->front()->userId, wxT("alice"));
    // Empty because the default choice is AllComputers.
    EXPECT_EQ(users->front()->computerId, wxT(""));
    // The test deletes each credential in the list itself; the list goes with its unique_ptr.
    for (Credential* user : *users)
        delete user;
    // Signing in with the untrimmed password fails, so the trimmed form is the one stored.
    EXPECT_EQ(LoadAndSignIn(Global::DatabasePath, wxT("alice"), wxT("  pass word")), nullptr);
}

TEST_F(AdminDialogTest, FailedWriteLeavesNoOpenDatabaseAndASecondSaveWorks)
{
    // The folder of the path is a regular file, so nothing can be created there.
    const wxString blocker = PathOf(wxT("blocker"));
    wxFile(blocker, wxFile::write).Write("x", 1);
    Global::DatabasePath = blocker + wxFileName::GetPathSeparator() + wxT("brimlock.edb");
    Open();
    Save(wxT("alice"), wxT("pw"));
    EXPECT_EQ(dialog->GetReturnCode(), 0);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(Global::DatabaseInstance, nullptr) << "an unsaved database became the open one";
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, wxT("Brim Lock: Alert"));
    // The alert names Global::AppDataPath, not the blocked folder.
    EXPECT_EQ(boxes.shown[0].message, WriteFailedStart + Global::AppDataPath + wxT("'."));

    // Pressed again with the same entries it fails the same way, adding a second alert.
    Press(dialog.get(), wxT("Save"));
    EXPECT_EQ(Global::DatabaseInstance, nullptr);
    EXPECT_EQ(boxes.shown.size(), 2u);

    Global::DatabasePath = PathOf(wxT("brimlock.edb"));
    // With the path now valid, the entries still in the fields are saved without typing them
    // again.
    Press(dialog.get(), wxT("Save"));
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    ASSERT_NE(Global::DatabaseInstance, nullptr);
    EXPECT_NE(LoadAndSignIn(Global::DatabasePath, wxT("alice"), wxT("pw")), nullptr);

    // After the failures Cancel still just cancels.
    Open();
    Press(dialog.get(), wxT("Cancel"));
    EXPECT_EQ(dialog->GetReturnCode(), wxID_CANCEL);
}

TEST_F(AdminDialogTest, AnExistingDatabaseIsKeptUnlessTheUserSaysNo)
{
    ASSERT_TRUE(MakeDatabaseFile(Global::DatabasePath, wxT("old"), wxT("old pw")));
    const wxMemoryBuffer old = ReadFile(Global::DatabasePath);

    Open();
    // The queued answer No to the overwrite question leaves the old file byte for byte and the
    // dialog open.
    boxes.answers = {wxID_NO};
    Save(wxT("alice"), wxT("pw"));
    EXPECT_EQ(dialog->GetReturnCode(), 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, wxT("Brim Lock: Create Database"));
    EXPECT_TRUE(boxes.shown[0].message.Contains(Global::DatabasePath));
    EXPECT_EQ(boxes.shown[0].style & (wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    EXPECT_EQ(FilesIn(folder), std::vector<wxString>{wxT("brimlock.edb")});
    EXPECT_TRUE(SameBytes(ReadFile(Global::DatabasePath), old));
    EXPECT_EQ(Global::DatabaseInstance, nullptr);

    // Yes keeps the old database under a new name beside the new one.
    boxes.answers = {wxID_YES};
    Press(dialog.get(), wxT("Save"));
    ASSERT_EQ(dialog->GetReturnCode(), wxID_OK);
    const std::vector<wxString> files = FilesIn(folder);
    ASSERT_EQ(files.size(), 2u);
    // The kept file is whichever of the two is not brimlock.edb.
    const wxString kept = files[0] == wxT("brimlock.edb") ? files[1] : files[0];
    // The second message box shown names the kept file.
    EXPECT_TRUE(boxes.shown[1].message.Contains(kept));
    EXPECT_TRUE(SameBytes(ReadFile(PathOf(kept)), old));
    // The kept copy still opens with the old credentials.
    EXPECT_NE(LoadAndSignIn(PathOf(kept), wxT("old"), wxT("old pw")), nullptr);
    EXPECT_NE(LoadAndSignIn(Global::DatabasePath, wxT("alice"), wxT("pw")), nullptr);
    // The program's search for its database finds the new file and never the kept one.
    EXPECT_EQ(DatabaseCandidates(folder, wxT("brimlock")), std::vector<wxString>{wxT("brimlock.edb")});
}

TEST_F(AdminDialogTest, AFailedWriteOverAnExistingDatabasePutsItBack)
{
    ASSERT_TRUE(MakeDatabaseFile(Global::DatabasePath, wxT("old"), wxT("old pw")));
    const wxMemoryBuffer old = ReadFile(Global::DatabasePath);
    // This dialog fails its first write, after the user has agreed to replace the file.
    FailingAdminDialog* failing = MakeFailing();
    Open(failing);
    boxes.answers = {wxID_YES};
    Save(wxT("alice"), wxT("pw"));
    EXPECT_EQ(dialog->GetReturnCode(), 0);
    EXPECT_EQ(Global::DatabaseInstance, nullptr);
    // The partial write is gone and the old file is back at its path unchanged, with no kept copy
    // beside it.
    EXPECT_EQ(FilesIn(folder), std::vector<wxString>{wxT("brimlock.edb")});
    EXPECT_TRUE(SameBytes(ReadFile(Global::DatabasePath), old));
    ASSERT_EQ(boxes.shown.size(), 2u);
    // The first box is the overwrite question, the second the write-failure alert.
    EXPECT_TRUE(boxes.shown[1].message.StartsWith(WriteFailedStart));

    boxes.answers = {wxID_YES};
    // failuresLeft is now 0, so this save writes for real, leaving a kept copy and the new file.
    Press(dialog.get(), wxT("Save"));
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_EQ(FilesIn(folder).size(), 2u);
    EXPECT_NE(LoadAndSignIn(Global::DatabasePath, wxT("alice"), wxT("pw")), nullptr);
}

TEST_F(AdminDialogTest, KeptNamesAreNeverTakenForTheDatabase)
{
    // One fixed time so the kept names can be spelled out in full.
    const wxDateTime when(14, wxDateTime::Dec, 2026, 5, 50, 7);
    const struct {
        const wxChar* name;
        const wxChar* kept;
        const wxChar* keptSecond;  // when the first kept name is taken
    } cases[] = {
        {wxT("brimlock.edb"), wxT("brimlock-20261214-055007.edb"), wxT("brimlock-20261214-055007-2.edb")},
        {wxT("brimlock.dat"), wxT("brimlock-20261214-055007.dat"), wxT("brimlock-20261214-055007-2.dat")},
        {wxT("brimlock"), wxT("brimlock-20261214-055007"), wxT("brimlock-20261214-055007-2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The time goes into the name as YYYYMMDD-HHMMSS after a dash, before the extension when
        // there is one; once that name exists, -2 is added.
        EXPECT_EQ(AdminDialog::GetKeptDatabasePath(PathOf(c.name), when), PathOf(c.kept));
        // Creating each expected name makes the next call find it taken.
        wxFile(PathOf(c.kept), wxFile::write).Write("x", 1);
        EXPECT_EQ(AdminDialog::GetKeptDatabasePath(PathOf(c.name), when), PathOf(c.keptSecond));
        wxFile(PathOf(c.keptSecond), wxFile::write).Write("x", 1);
    }
    // Two kept files per case make six, and the program's search accepts none of them.
    EXPECT_EQ(FilesIn(folder).size(), 6u);
    EXPECT_TRUE(DatabaseCandidates(folder, wxT("brimlock")).empty());
}

TEST_F(AdminDialogTest, CredentialsLongerThanTheKeyTextAreRefused)
{
    const wxString wide(wxT('\x4E2D'), 1);  // three bytes in UTF-8
    const struct {
        wxString userId;
        wxString password;
        bool accepted;
    } cases[] = {
        {wxString(wxT('a'), 100), wxString(wxT('b'), 100), true},
        {wxString(wide[0], 85), wxString(wide[0], 85), true},     // 510 bytes
        {wxString(wide[0], 100), wxString(wide[0], 100), false},  // 600 bytes
        {wxT("alice"), wxString(wxUniChar(0x1F600), 100), true},  // 405 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userId.length());
        EXPECT_EQ(AdminDialog::FitsUserKey(c.userId, c.password, wxEmptyString), c.accepted);
        // Each case starts with no database file, no open database and no recorded boxes.
        wxRemoveFile(Global::DatabasePath);
        delete Global::DatabaseInstance;
        Global::DatabaseInstance = nullptr;
        boxes.shown.clear();
        Open();
        Save(c.userId, c.password);
        EXPECT_EQ(dialog->GetReturnCode(), c.accepted ? wxID_OK : 0);
        EXPECT_EQ(wxFileName::FileExists(Global::DatabasePath), c.accepted);
        // One box either way: the success info or the refusal alert.
        ASSERT_EQ(boxes.shown.size(), 1u);
        if (!c.accepted) {
            EXPECT_EQ(boxes.shown[0].caption, wxT("Brim Lock: Alert"));
            EXPECT_EQ(PasswordField(wxT("Password"))->GetBackgroundColour(), Global::ColourInputBackgroundError);
        } else {
            EXPECT_NE(LoadAndSignIn(Global::DatabasePath, c.userId, c.password), nullptr);
        }
    }
}

TEST_F(AdminDialogTest, CancelAndCloseWriteNothing)
{
    // Closing the window and pressing Cancel must end the same way.
    for (const bool close : {false, true}) {
        Open();
        Enter(wxT("alice"), wxT("pw"), wxT("pw"));
        if (close)
            dialog->Close();
        else
            Press(dialog.get(), wxT("Cancel"));
        EXPECT_EQ(dialog->GetReturnCode(), wxID_CANCEL);
        EXPECT_FALSE(wxFileName::FileExists(Global::DatabasePath));
        EXPECT_EQ(Global::DatabaseInstance, nullptr);
        EXPECT_TRUE(boxes.shown.empty());
    }
}
}  // namespace
