/*
 * Tests the account dialog in its two modes: adding a user, who may be bound to one computer, and
 * changing the signed-in user's account. Every test starts from a file holding alice, opened and
 * signed in as alice. Success is checked from the file itself: SignsIn loads a separate Database
 * from the path each time, so a pass shows the change was written, not only kept in memory.
 * Refused or failed saves are checked by comparing the file's bytes before and after, the global
 * database pointer, the synchronisation lock and the recorded message boxes. Open replaces any
 * earlier dialog with a fresh one.
 */
#include "dialogs/useraccount.h"

#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "controls/dialog.h"
#include "controls/passwordtext.h"
#include "dialogs/credentialfields.h"
#include "tests/dialogs/dialog_test_support.h"

using namespace dialogtest;

namespace {
// Text outside the Basic Multilingual Plane: four bytes per character in UTF-8.
wxString Wide(size_t count)
{
    // Wide(100), for example, is 100 characters but 400 bytes, so an entry can fit a limit counted
    // in characters and still overflow one counted in bytes.
    return wxString(wxUniChar(0x1F600), count);
}

class UserAccountDialogTest : public DialogTest {
protected:
    MessageBoxes boxes;
    std::unique_ptr<UserAccountDialog> dialog;

    void SetUp() override
    {
        DialogTest::SetUp();
        ASSERT_TRUE(MakeDatabaseFile(Global::DatabasePath, wxT("alice"), wxT("alice pw")));
        // Every test starts with alice signed in, which the change-password mode needs.
        SignInFresh(wxT("alice"), wxT("alice pw"));
    }
    void TearDown() override
    {
        dialog.reset();
        DialogTest::TearDown();
    }

    // Used again after a save to make another stored user the signed-in one.
    void SignInFresh(const wxString& userId, const wxString& password)
    {
        OpenSignedIn(Global::DatabasePath, userId, password);
    }

    void Open(UserAccountDialog::Mode mode)
    {
        dialog.reset(new UserAccountDialog(nullptr, wxID_ANY, wxT("Brim Lock: Add User and/or Computer"),
            wxDefaultPosition, wxSize(520, 300), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, wxT("AddUserOrComputer")));
        // The mode is set before Show, and the code is reset, so a 0 afterwards means that Save
        // did not end the dialog.
        dialog->SetMode(mode);
        dialog->SetReturnCode(0);
        dialog->Show();
    }

    wxTextCtrl* Field(const wxString& name) { return Child<wxTextCtrl>(dialog.get(), name); }
    wxRadioButton* Radio(const wxString& name) { return Child<wxRadioButton>(dialog.get(), name); }

    void Pick(const wxString& name) { PickRadio(dialog.get(), name); }

    // The repeat is given on its own, so tests can make the two passwords differ.
    void Enter(const wxString& userId, const wxString& password, const wxString& repeat)
    {
        Field(wxT("UserId"))->SetValue(userId);
        Child<PasswordTextCtrl>(dialog.get(), wxT("Password"))->SetValue(password);
        Child<PasswordTextCtrl>(dialog.get(), wxT("RepeatPassword"))->SetValue(repeat);
    }

    // Enters a user, bound to computerId (empty: all computers), and presses Save.
    void Save(const wxString& userId, const wxString& password, const wxString& computerId = wxString())
    {
        Enter(userId, password, password);
        // An empty computerId leaves the dialog's default choice, "All Computers", which the last
        // test shows is not editable.
        if (!computerId.empty()) {
            Pick(wxT("ThisComputers"));
            Field(wxT("ComputerId"))->SetValue(computerId);
        }
        Press(dialog.get(), wxT("Save"));
    }

    // A load failure counts as not signing in; the unique_ptr frees the separate database either
    // way.
    static bool SignsIn(const wxString& userId, const wxString& password)
    {
        Database* loaded = nullptr;
        if (Database::Load(loaded, Global::DatabasePath) != 0)
            return false;
        std::unique_ptr<Database> database(loaded);
        return database->SignIn(userId, password);
    }
};

// Four cases: unbound bob, carol bound to this computer, dave bound to another, and a user of 100
// wide characters; only dave cannot sign in here.
TEST_F(UserAccountDialogTest, AddedUsersSignInFromTheWrittenFileOnlyWhereTheyAreBound)
{
    const struct {
        wxString userId;
        wxString password;
        wxString computerId;
        bool signsInHere;
    } cases[] = {
        {wxT("bob"), wxT("bob pw"), wxString(), true},
        {wxT("carol"), wxT("carol pw"), Global::GetComputerId(), true},
        {wxT("dave"), wxT("dave pw"), wxT("ANOTHER-PC"), false},
        {Wide(100), Wide(20), wxString(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userId);
        Open(UserAccountDialog::ModeAddUserOrComputer);
        Database* before = Global::DatabaseInstance;
        Save(c.userId, c.password, c.computerId);
        ASSERT_EQ(dialog->GetReturnCode(), wxID_OK);
        EXPECT_TRUE(boxes.shown.empty());
        // A successful save leaves a different database object in Global::DatabaseInstance.
        EXPECT_NE(Global::DatabaseInstance, before);
        EXPECT_TRUE(SynchronizationLockIsFree());
        EXPECT_EQ(SignsIn(c.userId, c.password), c.signsInHere);
        // A password one character longer is refused, so the password itself was stored, not just
        // the user id.
        EXPECT_FALSE(SignsIn(c.userId, c.password + wxT("x")));
        EXPECT_TRUE(SignsIn(wxT("alice"), wxT("alice pw")));
    }
    // The binding is stored as typed: the users list shows it.
    std::unique_ptr<CredentialList> users(Global::DatabaseInstance->GetUserAccountList());
    // 5 is alice plus the four cases, stored in order, so Item(1) is bob and Item(3) is dave.
    ASSERT_EQ(users->GetCount(), 5u);
    EXPECT_EQ(users->Item(3)->GetData()->computerId, wxT("ANOTHER-PC"));
    EXPECT_EQ(users->Item(1)->GetData()->computerId, wxT(""));
    // The list's entries belong to the caller; the unique_ptr frees only the list.
    for (Credential* user : *users)
        delete user;
}

TEST_F(UserAccountDialogTest, ChangingTheAccountReplacesTheSignedInUsersPassword)
{
    // The first user: always on all computers, the access choice stays closed.
    Open(UserAccountDialog::ModeChangePassword);
    // Alice is the first user and always has access on all computers, so the whole access choice
    // is disabled.
    EXPECT_FALSE(Radio(wxT("AllComputers"))->IsEnabled());
    EXPECT_FALSE(Radio(wxT("ThisComputers"))->IsEnabled());
    EXPECT_FALSE(Field(wxT("ComputerId"))->IsEnabled());
    EXPECT_TRUE(Radio(wxT("AllComputers"))->GetValue());
    Save(wxT("alice"), wxT("new alice pw"));
    ASSERT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_FALSE(SignsIn(wxT("alice"), wxT("alice pw")));
    EXPECT_TRUE(SignsIn(wxT("alice"), wxT("new alice pw")));

    // A later user may bind the account to this computer.
    Open(UserAccountDialog::ModeAddUserOrComputer);
    Save(wxT("bob"), wxT("bob pw"));
    ASSERT_EQ(dialog->GetReturnCode(), wxID_OK);
    SignInFresh(wxT("bob"), wxT("bob pw"));
    Open(UserAccountDialog::ModeChangePassword);
    EXPECT_TRUE(Radio(wxT("ThisComputers"))->IsEnabled());
    // Signed in as bob, the change renames him to robert and binds him to this computer in one
    // save.
    Save(wxT("robert"), wxT("robert pw"), Global::GetComputerId());
    ASSERT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_FALSE(SignsIn(wxT("bob"), wxT("bob pw")));
    EXPECT_TRUE(SignsIn(wxT("robert"), wxT("robert pw")));
    EXPECT_TRUE(SignsIn(wxT("alice"), wxT("new alice pw")));
    // Two credentials, alice and robert, show that the change replaced bob instead of adding a
    // third user.
    EXPECT_EQ(Global::DatabaseInstance->GetNumberOfCredentials(), 2);
}

// The change starts from the account as stored: its id, and the computer it is bound to.
TEST_F(UserAccountDialogTest, TheChangeOpensWithTheSignedInUsersIdAndBinding)
{
    Open(UserAccountDialog::ModeChangePassword);
    EXPECT_EQ(Field(wxT("UserId"))->GetValue(), wxT("alice"));
    EXPECT_TRUE(Radio(wxT("AllComputers"))->GetValue());

    Open(UserAccountDialog::ModeAddUserOrComputer);
    EXPECT_EQ(Field(wxT("UserId"))->GetValue(), wxT(""));
    Save(wxT("bob"), wxT("bob pw"), Global::GetComputerId());
    ASSERT_EQ(dialog->GetReturnCode(), wxID_OK);
    SignInFresh(wxT("bob"), wxT("bob pw"));
    Open(UserAccountDialog::ModeChangePassword);
    EXPECT_EQ(Field(wxT("UserId"))->GetValue(), wxT("bob"));
    EXPECT_TRUE(Radio(wxT("ThisComputers"))->GetValue());
    EXPECT_EQ(Field(wxT("ComputerId"))->GetValue(), Global::GetComputerId());
    // Only the password changes: the binding stays as it was.
    Child<PasswordTextCtrl>(dialog.get(), wxT("Password"))->SetValue(wxT("new bob pw"));
    Child<PasswordTextCtrl>(dialog.get(), wxT("RepeatPassword"))->SetValue(wxT("new bob pw"));
    Press(dialog.get(), wxT("Save"));
    ASSERT_EQ(dialog->GetReturnCode(), wxID_OK);
    std::unique_ptr<CredentialList> users(Global::DatabaseInstance->GetUserAccountList());
    ASSERT_EQ(users->GetCount(), 2u);
    EXPECT_EQ(users->Item(1)->GetData()->userId, wxT("bob"));
    EXPECT_EQ(users->Item(1)->GetData()->computerId, Global::GetComputerId());
    for (Credential* user : *users)
        delete user;
}

TEST_F(UserAccountDialogTest, RefusedChangesAreNeverWrittenAndTheDialogStaysOpen)
{
    // Wide text: 100 characters of user id and 25 of computer id fit the user key (with a one-letter
    // password) but not the credential slot, whose limit is in bytes.
    const struct {
        const char* label;
        // extraUsers added to alice fill the database to MaximumNumberOfCredentials, so the case's
        // user would be one too many.
        int extraUsers;  // users added before, to fill the database
        wxString userId;
        wxString password;
        wxString computerId;
        wxString message;
    } cases[] = {
        {"the 256th user", Database::MaximumNumberOfCredentials - 1, wxT("zed"), wxT("pw"), wxString(),
            UserAccountDialog::RefusalText(DatabaseChange_Full)},
        {"too long for the slot", 0, Wide(100), wxT("p"), Wide(25),
            UserAccountDialog::RefusalText(DatabaseChange_TooLong)},
        {"too long for the key", 0, Wide(100), wxT("pw"), Wide(200), wxString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh file in place of the open one, which lets it go first.
        delete Global::DatabaseInstance;
        Global::DatabaseInstance = nullptr;
        ASSERT_TRUE(MakeDatabaseFile(Global::DatabasePath, wxT("alice"), wxT("alice pw")));
        SignInFresh(wxT("alice"), wxT("alice pw"));
        // The extra users are added in memory, then saved, so the snapshot below already holds
        // them and any later write would show as a byte difference.
        for (int i = 0; i < c.extraUsers; i++) {
            ASSERT_EQ(Global::DatabaseInstance->AddUserAccount(wxString::Format(wxT("u%d"), i), wxT("pw"), wxString()), 0);
        }
        if (c.extraUsers > 0) {
            ASSERT_TRUE(Global::DatabaseInstance->Save(true, false));
        }
        // Snapshot taken before the dialog opens.
        const wxMemoryBuffer file = ReadFile(Global::DatabasePath);
        Database* open = Global::DatabaseInstance;
        boxes.shown.clear();

        Open(UserAccountDialog::ModeAddUserOrComputer);
        Save(c.userId, c.password, c.computerId);
        EXPECT_EQ(dialog->GetReturnCode(), 0);
        EXPECT_TRUE(dialog->IsShown());
        EXPECT_EQ(Global::DatabaseInstance, open);
        EXPECT_TRUE(SameBytes(ReadFile(Global::DatabasePath), file));
        EXPECT_TRUE(SynchronizationLockIsFree());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].caption, wxT("Brim Lock: Alert"));
        if (!c.message.empty()) {
            EXPECT_EQ(boxes.shown[0].message, c.message);
        }
        // Whatever the alert says, it must not report that a user was added.
        EXPECT_FALSE(boxes.shown[0].message.Contains(wxT("added")));
    }
}

TEST_F(UserAccountDialogTest, AFailedWriteKeepsTheOpenDatabaseAndTheDialog)
{
    const wxMemoryBuffer file = ReadFile(Global::DatabasePath);
    // The database's folder is a regular file, so the write fails whoever runs the test.
    const wxString blocker = PathOf(wxT("blocker"));
    wxFile(blocker, wxFile::write).Write("x", 1);
    // The path now runs through a regular file, so the write fails with no change to permissions.
    Global::DatabaseInstance->SetDatabasePath(blocker + wxT("/brimlock.edb"));
    Database* open = Global::DatabaseInstance;

    Open(UserAccountDialog::ModeAddUserOrComputer);
    Save(wxT("bob"), wxT("bob pw"));
    EXPECT_EQ(dialog->GetReturnCode(), 0);
    EXPECT_TRUE(dialog->IsShown());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message, Dialog::SaveFailedText());
    EXPECT_EQ(boxes.shown[0].style & wxICON_ERROR, wxICON_ERROR);
    EXPECT_EQ(Global::DatabaseInstance, open);
    // Still one credential: the failed add did not stay in the open database either.
    EXPECT_EQ(Global::DatabaseInstance->GetNumberOfCredentials(), 1);
    EXPECT_TRUE(SynchronizationLockIsFree());
    EXPECT_TRUE(SameBytes(ReadFile(Global::DatabasePath), file));

    // Once the folder can be written the same dialog saves.
    Global::DatabaseInstance->SetDatabasePath(Global::DatabasePath);
    // The same dialog, with its fields still filled in, is saved again.
    Press(dialog.get(), wxT("Save"));
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_TRUE(SignsIn(wxT("bob"), wxT("bob pw")));

    // Another program puts another file in its place (a copy with a byte more; the same bytes would
    // be no change): the save writes the user's change and keeps that program's file beside it, so
    // neither is lost.
    ASSERT_TRUE(wxCopyFile(Global::DatabasePath, PathOf(wxT("restored"))));
    // The copy gets one extra byte, so its contents differ from the file the database last wrote.
    wxFile(PathOf(wxT("restored")), wxFile::write_append).Write("x", 1);
    ASSERT_TRUE(wxRenameFile(PathOf(wxT("restored")), Global::DatabasePath));
    const wxMemoryBuffer restored = ReadFile(Global::DatabasePath);
    boxes.shown.clear();
    Open(UserAccountDialog::ModeAddUserOrComputer);
    Save(wxT("carol"), wxT("carol pw"));
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_TRUE(SignsIn(wxT("carol"), wxT("carol pw")));
    wxString notice;
    ASSERT_TRUE(Global::DatabaseInstance->TakeFileChangeNotice(notice));
    // The kept file's name is taken from the notice as its last word with its final character
    // dropped, and joined to the test folder.
    const wxString kept = PathOf(notice.AfterLast(wxT(' ')).RemoveLast());
    EXPECT_TRUE(SameBytes(ReadFile(kept), restored)) << notice;
    EXPECT_TRUE(SynchronizationLockIsFree());
}

// Row 1 leaves everything empty, so the user id and password are marked but not the repeat. Row 2
// differs only in case (pw against Pw), so both password fields are marked and a box says so. Row
// 3 gives a blank computer id, which is marked.
TEST_F(UserAccountDialogTest, InvalidEntriesAreMarkedAndTheAccessChoiceResetsTheComputerId)
{
    const wxColour edit = Global::ColourInputBackgroundEdit, error = Global::ColourInputBackgroundError,
                   view = Global::ColourInputBackgroundView;
    const struct {
        const wxChar* userId;
        const wxChar* password;
        const wxChar* repeat;
        const wxChar* computerId;  // null: all computers
        bool userIdError, passwordError, repeatError, computerError;
    } cases[] = {
        {wxT(""), wxT(""), wxT(""), nullptr, true, true, false, false},
        {wxT("bob"), wxT("pw"), wxT("Pw"), nullptr, false, true, true, false},
        {wxT("bob"), wxT("pw"), wxT("pw"), wxT("   "), false, false, false, true},
    };
    const wxMemoryBuffer file = ReadFile(Global::DatabasePath);
    for (const auto& c : cases) {
        SCOPED_TRACE(wxString(c.userId) + wxT("/") + c.password + wxT("/") + c.repeat);
        Open(UserAccountDialog::ModeAddUserOrComputer);
        Enter(c.userId, c.password, c.repeat);
        if (c.computerId != nullptr) {
            Pick(wxT("ThisComputers"));
            Field(wxT("ComputerId"))->SetValue(c.computerId);
        }
        Press(dialog.get(), wxT("Save"));
        EXPECT_EQ(dialog->GetReturnCode(), 0);
        EXPECT_EQ(Field(wxT("UserId"))->GetBackgroundColour(), c.userIdError ? error : edit);
        EXPECT_EQ(Field(wxT("Password"))->GetBackgroundColour(), c.passwordError ? error : edit);
        EXPECT_EQ(Field(wxT("RepeatPassword"))->GetBackgroundColour(), c.repeatError ? error : edit);
        // The computer field shows the error colour when marked, the edit colour while "This
        // Computer" is chosen, and the view colour under "All Computers".
        EXPECT_EQ(Field(wxT("ComputerId"))->GetBackgroundColour(),
            c.computerError ? error : (c.computerId != nullptr ? edit : view));
        // Differing passwords are also said; nothing else is.
        if (c.repeatError) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].message, CredentialFields::PasswordsDifferText);
            boxes.shown.clear();
        }
        EXPECT_TRUE(boxes.shown.empty());
    }
    // No row wrote to the file.
    EXPECT_TRUE(SameBytes(ReadFile(Global::DatabasePath), file));

    // "This Computer" opens the field with this computer's identity; typing is discarded by the next
    // choice, and "All Computers" closes it again.
    Open(UserAccountDialog::ModeAddUserOrComputer);
    wxTextCtrl* computer = Field(wxT("ComputerId"));
    EXPECT_FALSE(computer->IsEditable());
    Pick(wxT("ThisComputers"));
    EXPECT_TRUE(computer->IsEditable());
    EXPECT_EQ(computer->GetBackgroundColour(), edit);
    computer->SetValue(wxT("typed"));
    Pick(wxT("AllComputers"));
    // The typed text is replaced by this computer's identity once "All Computers" is picked again.
    EXPECT_EQ(computer->GetValue(), Global::GetComputerId());
    EXPECT_FALSE(computer->IsEditable());
    EXPECT_EQ(computer->GetBackgroundColour(), view);
    // Saved with "All Computers": bound to none, whatever the field shows.
    computer->SetValue(wxT("ignored"));
    Save(wxT("bob"), wxT("bob pw"));
    ASSERT_EQ(dialog->GetReturnCode(), wxID_OK);
    std::unique_ptr<CredentialList> users(Global::DatabaseInstance->GetUserAccountList());
    ASSERT_EQ(users->GetCount(), 2u);
    // Under "All Computers" the stored computer id is empty, even though the field showed text.
    EXPECT_EQ(users->Item(1)->GetData()->computerId, wxT(""));
    for (Credential* user : *users)
        delete user;
}

TEST_F(UserAccountDialogTest, CancelAndCloseLeaveTheFileByteForByte)
{
    const wxMemoryBuffer file = ReadFile(Global::DatabasePath);
    Database* open = Global::DatabaseInstance;
    // The first pass presses Cancel and the second closes the window; both must return
    // wxID_CANCEL.
    for (const bool close : {false, true}) {
        Open(UserAccountDialog::ModeChangePassword);
        ExpectEverythingShows(dialog.get());
        // Uses change-password mode with a new user id, so that a save would have changed alice's
        // account.
        Enter(wxT("mallory"), wxT("pw"), wxT("pw"));
        if (close)
            dialog->Close();
        else
            Press(dialog.get(), wxT("Cancel"));
        EXPECT_EQ(dialog->GetReturnCode(), wxID_CANCEL);
    }
    EXPECT_EQ(Global::DatabaseInstance, open);
    EXPECT_TRUE(SameBytes(ReadFile(Global::DatabasePath), file));
    EXPECT_TRUE(boxes.shown.empty());
}
}  // namespace
