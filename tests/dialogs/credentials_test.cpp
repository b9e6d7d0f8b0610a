#include "dialogs/credentials.h"

#include <gmock/gmock.h>

#include <wx/button.h>
#include <wx/textctrl.h>

#include "controls/dialog.h"
#include "tests/dialogs/dialog_test_support.h"
#include "tests/support/font_scale.h"
#include "tests/support/layout_checks.h"

using namespace dialogtest;

namespace {
const wxChar* const Users[] = {wxT("alice"), wxT("bob"), wxT("carol"), wxT("dave")};

class CredentialsDialogTest : public DialogTest {
protected:
    MessageBoxes boxes;
    std::unique_ptr<CredentialsDialog> dialog;

    // A database of alice (user 0), bob, carol and dave, the last one bound to another computer; each
    // user's password is the id followed by " pw".
    void SetUp() override
    {
        DialogTest::SetUp();
        ASSERT_TRUE(MakeDatabaseFile(Global::DatabasePath, wxT("alice"), wxT("alice pw")));
        SignInFresh(wxT("alice"));
        for (int i = 1; i < 4; i++) {
            ASSERT_EQ(Global::DatabaseInstance->AddUserAccount(Users[i], wxString(Users[i]) + wxT(" pw"),
                          i == 3 ? wxT("ANOTHER-PC") : wxT("")),
                0);
        }
        ASSERT_TRUE(Global::DatabaseInstance->Save(true, false));
    }
    void TearDown() override
    {
        dialog.reset();
        DialogTest::TearDown();
    }

    void SignInFresh(const wxString& userId) { OpenSignedIn(Global::DatabasePath, userId, userId + wxT(" pw")); }

    void Open()
    {
        dialog.reset(new CredentialsDialog(nullptr, wxID_ANY, wxT("Brim Lock: Edit Database Credentials"),
            wxDefaultPosition, wxSize(680, 280), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, wxT("EditCredentials")));
        dialog->SetReturnCode(0);
        dialog->Show();
    }

    // Presses the Remove button that carries this id, as a click does.
    void Remove(int row)
    {
        wxWindow* button = dialog->FindWindow(CredentialsDialog::RemoveButtonBaseId + row);
        ASSERT_NE(button, nullptr) << row;
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->HandleWindowEvent(click);
    }

    // user id and computer column of every row shown, in order.
    std::vector<wxString> Shown() const
    {
        std::vector<wxString> shown;
        for (const CredentialsDialog::CredentialRow& row : dialog->GetRows())
            shown.push_back(row.userIdText->GetValue() + wxT("|") + row.computerIdText->GetValue());
        return shown;
    }

    // The users that can sign in to the written file, of the four.
    static std::vector<wxString> UsersOnDisk()
    {
        std::vector<wxString> found;
        for (const wxChar* user : Users) {
            Database* loaded = nullptr;
            if (Database::Load(loaded, Global::DatabasePath) != 0)
                return {};
            std::unique_ptr<Database> database(loaded);
            // dave is bound to another computer: his key is made with that computer's identity.
            if (database->SignIn(user, wxString(user) + wxT(" pw")))
                found.push_back(user);
        }
        return found;
    }
};

TEST_F(CredentialsDialogTest, RowsShowEveryUserAndItsComputer)
{
    Open();
    ExpectEverythingShows(dialog.get());
    EXPECT_EQ(Shown(), (std::vector<wxString>{wxT("alice|All Computers"), wxT("bob|All Computers"),
                           wxT("carol|All Computers"), wxT("dave|ANOTHER-PC")}));
    const std::vector<CredentialsDialog::CredentialRow>& rows = dialog->GetRows();
    for (size_t i = 0; i < rows.size(); i++) {
        EXPECT_EQ(rows[i].removeButton->IsEnabled(), i != 0) << i;
        EXPECT_EQ(rows[i].removeButton->GetPosition().y - rows[0].removeButton->GetPosition().y, int(25 * i));
        EXPECT_FALSE(rows[i].userIdText->IsEditable());
    }
    EXPECT_FALSE(Child<wxButton>(dialog.get(), wxT("Save"))->IsEnabled());
    // Four rows fit: no scrolling.
    int stepX = 0, stepY = 0;
    static_cast<wxScrolled<wxPanel>*>(dialog->GetScrolledPanel())->GetScrollPixelsPerUnit(&stepX, &stepY);
    EXPECT_EQ(stepY, 0);
}

TEST_F(CredentialsDialogTest, RemoveTakesTheRowsUserAndSaveWritesTheRest)
{
    Open();
    const std::vector<CredentialsDialog::CredentialRow> before = dialog->GetRows();
    const int daveY = before[3].removeButton->GetPosition().y;
    Remove(2);
    EXPECT_EQ(Shown(), (std::vector<wxString>{wxT("alice|All Computers"), wxT("bob|All Computers"),
                           wxT("dave|ANOTHER-PC")}));
    EXPECT_FALSE(before[2].removeButton->IsShown());
    EXPECT_EQ(before[3].removeButton->GetPosition().y, daveY - 25);
    EXPECT_EQ(before[3].removeButton->GetId(), CredentialsDialog::RemoveButtonBaseId + 2);
    EXPECT_TRUE(Child<wxButton>(dialog.get(), wxT("Save"))->IsEnabled());
    // The same id now removes the user that moved up.
    Remove(2);
    EXPECT_EQ(Shown(), (std::vector<wxString>{wxT("alice|All Computers"), wxT("bob|All Computers")}));
    // Row 0 is never removed, even when asked by id.
    Remove(0);
    EXPECT_EQ(dialog->GetRows().size(), 2u);

    Database* workingCopy = dialog->GetWorkingCopy();
    Press(dialog.get(), wxT("Save"));
    ASSERT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_EQ(Global::DatabaseInstance, workingCopy);
    EXPECT_EQ(Global::DatabaseInstance->GetNumberOfCredentials(), 2);
    EXPECT_TRUE(SynchronizationLockIsFree());
    EXPECT_EQ(UsersOnDisk(), (std::vector<wxString>{wxT("alice"), wxT("bob")}));
}

TEST_F(CredentialsDialogTest, TheSignedInUsersRowCannotBeRemoved)
{
    SignInFresh(wxT("carol"));
    Open();
    EXPECT_FALSE(dialog->GetRows()[2].removeButton->IsEnabled());
    // Asked anyway (by id), the database refuses and the row stays.
    Remove(2);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(dialog->GetRows().size(), 4u);
    EXPECT_FALSE(Child<wxButton>(dialog.get(), wxT("Save"))->IsEnabled());

    // A removal above moves the row up; it stays locked.
    Remove(1);
    ASSERT_EQ(dialog->GetRows().size(), 3u);
    EXPECT_EQ(dialog->GetRows()[1].userIdText->GetValue(), wxT("carol"));
    EXPECT_FALSE(dialog->GetRows()[1].removeButton->IsEnabled());
    Press(dialog.get(), wxT("Save"));
    ASSERT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_EQ(UsersOnDisk(), (std::vector<wxString>{wxT("alice"), wxT("carol")}));
    EXPECT_EQ(Global::DatabaseInstance->GetUserSignedIn(), 1);
}

TEST_F(CredentialsDialogTest, AnUnreadableUserHasARowAndRemovesStayWithTheirRows)
{
    // Damage the cipher text of bob's credential slot (slot 1; slots follow the fixed header).
    wxMemoryBuffer file = ReadFile(Global::DatabasePath);
    unsigned char* bytes = static_cast<unsigned char*>(file.GetData());
    for (int i = 100; i < 400; i++)
        bytes[Database::HeaderLength + Database::EncryptedKeyLength + i] ^= 0x5A;
    {
        wxFile out(Global::DatabasePath, wxFile::write);
        out.Write(file.GetData(), file.GetDataLen());
    }
    SignInFresh(wxT("alice"));
    Open();
    EXPECT_EQ(Shown(), (std::vector<wxString>{wxT("alice|All Computers"),
                           CredentialsDialog::UnreadableUserText + wxT("|"), wxT("carol|All Computers"),
                           wxT("dave|ANOTHER-PC")}));
    // Removing carol's row removes carol, not the user after the damaged slot.
    Remove(2);
    Press(dialog.get(), wxT("Save"));
    ASSERT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_EQ(Global::DatabaseInstance->GetNumberOfCredentials(), 3);
    EXPECT_EQ(UsersOnDisk(), (std::vector<wxString>{wxT("alice"), wxT("bob")}));  // bob's key slot is whole

    // The damaged user can be removed too.
    Open();
    Remove(1);
    EXPECT_EQ(Shown(), (std::vector<wxString>{wxT("alice|All Computers"), wxT("dave|ANOTHER-PC")}));
    Press(dialog.get(), wxT("Save"));
    ASSERT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_EQ(UsersOnDisk(), (std::vector<wxString>{wxT("alice")}));
    EXPECT_EQ(Global::DatabaseInstance->GetNumberOfCredentials(), 2);
}

TEST_F(CredentialsDialogTest, CancelCloseAndAFailedWriteLeaveTheFileAsItWas)
{
    const wxMemoryBuffer file = ReadFile(Global::DatabasePath);
    Database* open = Global::DatabaseInstance;
    for (const bool close : {false, true}) {
        Open();
        Remove(1);
        if (close)
            dialog->Close();
        else
            Press(dialog.get(), wxT("Cancel"));
        EXPECT_EQ(dialog->GetReturnCode(), wxID_CANCEL);
        EXPECT_EQ(dialog->GetWorkingCopy(), nullptr);
    }
    EXPECT_EQ(Global::DatabaseInstance, open);
    EXPECT_TRUE(SameBytes(ReadFile(Global::DatabasePath), file));

    // The database's folder is a regular file: the write fails, the removals wait for another Save.
    Open();
    Remove(3);
    const wxString blocker = PathOf(wxT("blocker"));
    wxFile(blocker, wxFile::write).Write("x", 1);
    dialog->GetWorkingCopy()->SetDatabasePath(blocker + wxT("/brimlock.edb"));
    Press(dialog.get(), wxT("Save"));
    EXPECT_EQ(dialog->GetReturnCode(), 0);
    EXPECT_TRUE(dialog->IsShown());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message, Dialog::SaveFailedText());
    EXPECT_EQ(Global::DatabaseInstance, open);
    EXPECT_TRUE(SynchronizationLockIsFree());
    EXPECT_TRUE(SameBytes(ReadFile(Global::DatabasePath), file));

    // Save may be pressed again: the removals are still in the working copy.
    EXPECT_EQ(dialog->GetWorkingCopy()->GetNumberOfCredentials(), 3);
    Press(dialog.get(), wxT("Save"));
    EXPECT_EQ(boxes.shown.size(), 2u);
    EXPECT_TRUE(SynchronizationLockIsFree());
    Press(dialog.get(), wxT("Cancel"));
    EXPECT_TRUE(SameBytes(ReadFile(Global::DatabasePath), file));

    Open();
    Remove(3);
    Press(dialog.get(), wxT("Save"));
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_EQ(UsersOnDisk(), (std::vector<wxString>{wxT("alice"), wxT("bob"), wxT("carol")}));
}

// The list of users ends above Save and Cancel, and everything shows whole, also where no window
// manager's frame takes a part of the dialog's 280 pixels (a bare X server, as here): its client area's
// height less 80 reached 15 pixels over the buttons. At the desktop's font and (the test below) at fonts
// 1.25 times as large.
TEST_F(CredentialsDialogTest, TheListStandsClearOfSaveAndCancel)
{
    Open();
    wxTheApp->ProcessIdle();
    EXPECT_THAT(layout_checks::LayoutProblems(dialog.get()), ::testing::IsEmpty());
    const wxRect list = dialog->GetScrolledPanel()->GetRect();
    EXPECT_LT(list.GetBottom(), Child<wxButton>(dialog.get(), wxT("Save"))->GetPosition().y);
}

TEST(CredentialsDialogAtOneAndAQuarter, TheListStandsClearOfSaveAndCancel)
{
    std::string output;
    EXPECT_TRUE(RunAtFontScale("CredentialsDialogTest.TheListStandsClearOfSaveAndCancel", "1.25", output)) << output;
}

TEST_F(CredentialsDialogTest, ManyUsersScrollInRowSteps)
{
    for (int i = 4; i < 20; i++)
        ASSERT_EQ(Global::DatabaseInstance->AddUserAccount(wxString::Format(wxT("user%d"), i), wxT("pw"), wxT("")), 0);
    Open();
    ASSERT_EQ(dialog->GetRows().size(), 20u);
    int stepX = 0, stepY = 0;
    auto* panel = static_cast<wxScrolled<wxPanel>*>(dialog->GetScrolledPanel());
    panel->GetScrollPixelsPerUnit(&stepX, &stepY);
    EXPECT_EQ(stepY, CredentialsDialog::RowHeight);
    EXPECT_EQ(panel->GetVirtualSize().GetHeight(), 20 * CredentialsDialog::RowHeight);
}
}  // namespace
