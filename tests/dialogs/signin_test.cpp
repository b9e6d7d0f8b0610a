/*
 * Tests the sign-in dialog against a database file made in SetUp that holds the user alice. Each
 * test drives the dialog through its UserId and Password fields and its SignIn button. It then
 * reads the outcome from the dialog's return code and attempt count, the fields' text and
 * background colours, the message boxes recorded in boxes, and whether the global database is
 * signed in. The table test rebuilds a shown dialog for each row, while the modal tests hand
 * RunModal a step function that returns true once its last press is made.
 */
#include "dialogs/signin.h"

#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <string>

#include <gmock/gmock.h>

#include "controls/passwordtext.h"
#include "controls/placement.h"
#include "tests/dialogs/dialog_test_support.h"
#include "tests/support/layout_checks.h"
#include "tests/support/window_manager.h"

using namespace dialogtest;

namespace {
// Compared whole against each recorded box, so any change to the dialog's wording must be made
// here too.
const wxString InvalidText = wxT("Invalid User Id or Password.\n\nTry again, please. Check Caps Lock status.");

class SignInDialogTest : public DialogTest {
protected:
    // Records every message box the dialog shows, with caption, message and style; tests clear
    // shown so that they count only their own boxes.
    MessageBoxes boxes;
    std::unique_ptr<SignInDialog> dialog;

    void SetUp() override
    {
        DialogTest::SetUp();
        ASSERT_TRUE(MakeDatabaseFile(Global::DatabasePath, wxT("alice"), wxT("s3cret word")));
        ASSERT_EQ(Database::Load(Global::DatabaseInstance, Global::DatabasePath), 0);
        // Built after Database::Load, so it starts against a loaded database; tests that need
        // another state change Global::DatabaseInstance afterwards.
        dialog.reset(new SignInDialog(nullptr, wxID_ANY, Global::AppTitle + wxT(": Sign In"), wxDefaultPosition,
            wxSize(450, 150), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, wxT("SignIn")));
    }
    void TearDown() override
    {
        // The dialog is destroyed before the base class's own teardown runs.
        dialog.reset();
        DialogTest::TearDown();
    }

    wxTextCtrl* UserId() { return Child<wxTextCtrl>(dialog.get(), wxT("UserId")); }
    PasswordTextCtrl* Password() { return Child<PasswordTextCtrl>(dialog.get(), wxT("Password")); }

    // SetValue replaces the whole text, so blanks and tabs reach the dialog exactly as given, and
    // trimming can be checked.
    void Attempt(const wxString& userId, const wxString& password)
    {
        UserId()->SetValue(userId);
        Password()->SetValue(password);
        Press(dialog.get(), wxT("SignIn"));
    }

    // Caption(3), for example, gives "Brim Lock: Sign In attempt 3 of 8", the caption expected
    // after the third counted failure.
    static wxString Caption(int attempt)
    {
        return wxString::Format(wxT("Brim Lock: Sign In attempt %d of 8"), attempt);
    }
};

TEST_F(SignInDialogTest, OnePressTable)
{
    const wxColour edit = Global::ColourInputBackgroundEdit, error = Global::ColourInputBackgroundError;
    // Each row gives the input, whether it signs in, how many failures it counts, what the fields
    // show after the press, and which fields get the error colour.
    const struct {
        const wxChar* userId;
        const wxChar* password;
        bool signedIn;
        int attemptsCounted;
        const wxChar* userIdShown;
        const wxChar* passwordShown;
        bool userIdError;
        bool passwordError;
    } cases[] = {
        {wxT("alice"), wxT("s3cret word"), true, 0, wxT("alice"), wxT("s3cret word"), false, false},
        {wxT("  alice\t"), wxT(" s3cret word  "), true, 0, wxT("alice"), wxT("s3cret word"), false, false},
        {wxT("alice"), wxT("S3cret word"), false, 1, wxT("alice"), wxT("S3cret word"), false, false},
        {wxT("bob"), wxT("s3cret word"), false, 1, wxT("bob"), wxT("s3cret word"), false, false},
        {wxT("   "), wxT("s3cret word"), false, 0, wxT(""), wxT("s3cret word"), true, false},
        {wxT("alice"), wxT(" \t "), false, 0, wxT("alice"), wxT(""), false, true},
        {wxT(""), wxT(""), false, 0, wxT(""), wxT(""), true, true},
    };
    // Each row starts from a fresh dialog, a zero return code, no recorded boxes and a signed-out
    // database, so no row's result leaks into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(wxString(c.userId) + wxT("/") + c.password);
        dialog.reset(new SignInDialog(nullptr, wxID_ANY, wxT("Brim Lock: Sign In"), wxDefaultPosition,
            wxSize(450, 150), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, wxT("SignIn")));
        // With the code at 0, a wxID_OK afterwards can only come from this row's press.
        dialog->SetReturnCode(0);
        dialog->Show();
        boxes.shown.clear();
        // Without this, a success in an earlier row would still show as signed in.
        Global::DatabaseInstance->SignOut();

        // For example, "  alice\t" shows as "alice" and still signs in, while "   " as user id
        // becomes empty, is marked with the error colour, and is neither counted nor answered with
        // a box.
        Attempt(c.userId, c.password);
        EXPECT_EQ(Global::DatabaseInstance->IsSignedIn(), c.signedIn);
        EXPECT_EQ(dialog->GetReturnCode(), c.signedIn ? wxID_OK : 0);
        EXPECT_EQ(dialog->GetSignInAttempts(), c.attemptsCounted);
        EXPECT_EQ(UserId()->GetValue(), c.userIdShown);
        EXPECT_EQ(Password()->GetValue(), c.passwordShown);
        EXPECT_EQ(UserId()->GetBackgroundColour(), c.userIdError ? error : edit);
        EXPECT_EQ(Password()->GetBackgroundColour(), c.passwordError ? error : edit);
        // ASSERT rather than EXPECT, because the checks below index shown[0].
        ASSERT_EQ(boxes.shown.size(), size_t(c.attemptsCounted));
        if (c.attemptsCounted == 1) {
            EXPECT_EQ(boxes.shown[0].caption, Caption(1));
            EXPECT_EQ(boxes.shown[0].message, InvalidText);
            EXPECT_EQ(boxes.shown[0].style & (wxOK | wxICON_ERROR), wxOK | wxICON_ERROR);
        }
    }
}

// Eight wrong passwords in a row must end the modal loop with wxID_EXIT; the step function returns
// true on the eighth press so that RunModal makes no further press.
TEST_F(SignInDialogTest, EighthFailureEndsWithExitAndNothingElse)
{
    int pressed = 0;
    const int result = RunModal(dialog.get(), [&]() {
        // This check runs before the eighth press, while seven failures have been counted.
        if (pressed == 7) {
            // After seven failures the dialog is still open and waiting.
            EXPECT_TRUE(dialog->IsModal());
            EXPECT_EQ(dialog->GetSignInAttempts(), 7);
        }
        // The passwords "wrong 0" to "wrong 7" all differ, so each press is a new wrong attempt.
        Attempt(wxT("alice"), wxString::Format(wxT("wrong %d"), pressed));
        return ++pressed == 8;
    });
    EXPECT_EQ(result, wxID_EXIT);
    ASSERT_EQ(boxes.shown.size(), 8u);
    // The boxes number the attempts 1 to 8 in order.
    for (int n = 0; n < 8; n++)
        EXPECT_EQ(boxes.shown[n].caption, Caption(n + 1));
    // Ending the program is the caller's business: the database is still there, signed out.
    ASSERT_NE(Global::DatabaseInstance, nullptr);
    EXPECT_FALSE(Global::DatabaseInstance->IsSignedIn());
}

// Presses 0, 2, …, 12 send a wrong password and presses 1, 3, …, 13 send a blank one, which makes
// 7 of each; press 14 sends the right one. Seven boxes, and no exit, show that blanks neither
// count nor reset the count.
TEST_F(SignInDialogTest, BlanksBetweenFailuresAreNotCounted)
{
    int pressed = 0;
    const int result = RunModal(dialog.get(), [&]() {
        // Seven wrong passwords with a blank entry after each, then the right one.
        if (pressed < 14)
            Attempt(wxT("alice"), pressed % 2 == 0 ? wxT("wrong") : wxT("   "));
        else
            Attempt(wxT("alice"), wxT("s3cret word"));
        return ++pressed == 15;
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(boxes.shown.size(), 7u);
    EXPECT_TRUE(Global::DatabaseInstance->IsSignedIn());
}

TEST_F(SignInDialogTest, CloseAfterFailuresIsCancel)
{
    int pressed = 0;
    // pressed++ makes three wrong attempts, for pressed 0, 1 and 2, then closes the dialog on the
    // fourth call.
    const int result = RunModal(dialog.get(), [&]() {
        if (pressed++ < 3) {
            Attempt(wxT("alice"), wxT("wrong"));
            return false;
        }
        dialog->Close();
        return true;
    });
    // Closing after failures returns wxID_CANCEL, not the wxID_EXIT that the eighth failure gives.
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(boxes.shown.size(), 3u);
}

TEST_F(SignInDialogTest, WithoutDatabaseSaysSoAndCountsNothing)
{
    // With no database loaded, the right credentials must give an alert instead of signing in,
    // count nothing and leave the dialog open.
    delete Global::DatabaseInstance;
    Global::DatabaseInstance = nullptr;
    dialog->Show();
    Attempt(wxT("alice"), wxT("s3cret word"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, wxT("Brim Lock: Alert"));
    EXPECT_EQ(boxes.shown[0].message,
        wxT("Cannot sign in. Database is not loaded.\nPlease close the application and try again."));
    EXPECT_EQ(dialog->GetSignInAttempts(), 0);
    EXPECT_TRUE(dialog->IsShown());
}

TEST_F(SignInDialogTest, EnterMovesOnFromUserIdAndSignsInFromPassword)
{
    int step = 0;
    // The flags start at the failing values, so the test fails if step 2 never runs.
    bool focusMoved = false, signedInEarly = true;
    const int result = RunModal(dialog.get(), [&]() {
        wxUIActionSimulator keys;
        switch (step++) {
        case 0:
            return false;  // let the dialog appear and take the focus
        case 1:
            keys.Text("alice");
            keys.Char(WXK_RETURN);
            return false;
        case 2:
            // Enter in UserId must move the focus to Password and must not yet try to sign in.
            focusMoved = wxWindow::FindFocus() == Password();
            signedInEarly = Global::DatabaseInstance->IsSignedIn();
            keys.Text("s3cret word");
            // Enter in Password signs in and ends the loop with wxID_OK.
            keys.Char(WXK_RETURN);
            return true;
        }
        return true;
    });
    EXPECT_TRUE(focusMoved);
    EXPECT_FALSE(signedInEarly);
    EXPECT_EQ(result, wxID_OK);
    EXPECT_TRUE(Global::DatabaseInstance->IsSignedIn());
}

TEST_F(SignInDialogTest, FieldsTakeAtMostOneHundredCharacters)
{
    dialog->Show();
    ExpectEverythingShows(dialog.get());
    // The hundredth character is taken, the hundred and first is not.
    for (wxTextCtrl* field : {UserId(), static_cast<wxTextCtrl*>(Password())}) {
        // WriteText inserts at the insertion point as if typed, so the field's length limit
        // applies to it.
        field->WriteText(wxString(wxT('x'), 99));
        field->WriteText(wxT("y"));
        EXPECT_EQ(field->GetValue().ToStdString(), std::string(99, 'x') + "y");
        field->WriteText(wxT("z"));
        EXPECT_EQ(field->GetValue().ToStdString(), std::string(99, 'x') + "y");
    }
}
// On a desktop with a window manager, shown as the main window shows it: centred on its point once
// the window manager has framed it, with both buttons and every field inside the client area it got.
TEST_F(SignInDialogTest, OnADesktopItStandsCentredWithEveryControlInside)
{
    // Needs a running window manager, so that the dialog gets real frame decorations.
    ASSERT_TRUE(WindowManager::Start());
    const wxPoint centre(500, 400);
    WindowPlacement::CentreOn(dialog.get(), centre);
    dialog->Show();
    // Geometry is only final once the window manager has framed the window.
    ASSERT_TRUE(WindowManager::WaitUntilFramed(dialog.get()));
    EXPECT_THAT(layout_checks::LayoutProblems(dialog.get()), ::testing::IsEmpty());
    EXPECT_EQ(layout_checks::CentringProblem(dialog.get(), centre), "");
    // The outer height exceeds the client height only when a title bar has been added.
    EXPECT_GT(dialog->GetSize().GetHeight(), dialog->GetClientSize().GetHeight());  // framed
    const wxRect signIn = Child<wxWindow>(dialog.get(), wxT("SignIn"))->GetRect();
    // GetBottom is the last row the button covers, so +1 is the row below it; that row must sit 10
    // pixels above the bottom of the client area.
    EXPECT_EQ(signIn.GetBottom() + 1, dialog->GetClientSize().GetHeight() - 10);
    dialog->Hide();
}

}  // namespace
