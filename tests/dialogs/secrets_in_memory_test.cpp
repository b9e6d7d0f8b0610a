// The dialogs that take or show a password leave no copy of it: once a password typed into a password
// field was used (sign-in, a new database, a new user, the cloud settings) and the dialog and the
// database are gone, the heap holds none. A password field is never drawn as text, so nothing at all
// may stay; the users' ids, which the credentials list shows in clear, leave no wide copy (GTK's own
// drawing copies are UTF-8 and beyond reach). Freed blocks are kept aside meanwhile, so that a copy freed
// unwiped is found however soon the allocator would have reused its block.
#include <functional>
#include <memory>

#include <wx/app.h>
#include <wx/textctrl.h>

#include "controls/dialog.h"
#include "core/records/configuration.h"
#include "core/desktop/secretinput.h"
#include "dialogs/admin.h"
#include "dialogs/credentials.h"
#include "dialogs/settings.h"
#include "dialogs/signin.h"
#include "dialogs/useraccount.h"
#include "tests/dialogs/dialog_test_support.h"
#include "tests/support/heap_scan.h"

using namespace dialogtest;

namespace {

class DialogSecrets : public DialogTest {
protected:
    MessageBoxes boxes;

    // Puts the secret into a field as typing does, without copies of the test's own.
    static void Type(wxWindow* dialog, const wxString& name, const HeapScan::Secret& secret)
    {
        auto* field = Child<wxTextCtrl>(dialog, name);
        ASSERT_NE(nullptr, field) << name;
        wxString text = secret.Text();
        SecretInput::Show(field, text);
        CryptoHelper::ShredString(text);
        field->MarkDirty();
    }
    static void TypePlain(wxWindow* dialog, const wxString& name, const wxString& text)
    {
        auto* field = Child<wxTextCtrl>(dialog, name);
        ASSERT_NE(nullptr, field) << name;
        field->ChangeValue(text);
        field->MarkDirty();
    }
    // A database file with the user alice and this password, open and signed in.
    void OpenAlice(const HeapScan::Secret& password)
    {
        wxString text = password.Text();
        ASSERT_TRUE(MakeDatabaseFile(Global::DatabasePath, wxT("alice"), text));
        OpenSignedIn(Global::DatabasePath, wxT("alice"), text);
        CryptoHelper::ShredString(text);
    }
};

TEST_F(DialogSecrets, PasswordsTypedOrShownLeaveNoCopy)
{
    if (!HeapScan::Available())
        GTEST_SKIP() << "the sanitizers' allocator keeps freed blocks on purpose";
    const HeapScan::Secret alicePassword;
    const struct Case {
        const char* name;
        // Makes the dialog on the open database (if any), puts the secret in and uses it; true when
        // the dialog did its work.
        std::function<bool(const HeapScan::Secret&)> run;
        bool drawn;
    } cases[] = {
        {"sign-in",
         [&](const HeapScan::Secret& secret) {
             OpenAlice(secret);
             Global::DatabaseInstance->SignOut();
             SignInDialog dialog(nullptr, wxID_ANY, wxT("Brim Lock: Sign In"), wxDefaultPosition, wxSize(450, 150),
                 wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, wxT("SignIn"));
             dialog.Show();
             TypePlain(&dialog, wxT("UserId"), wxT("alice"));
             Type(&dialog, wxT("Password"), secret);
             Press(&dialog, wxT("SignIn"));
             return Global::DatabaseInstance->IsSignedIn();
         },
         false},
        {"a new database",
         [&](const HeapScan::Secret& secret) {
             AdminDialog dialog(nullptr, wxID_ANY, wxT("Brim Lock: Database Initialization"), wxDefaultPosition,
                 wxSize(660, 480), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, wxT("DatabaseInitialization"));
             dialog.Show();
             TypePlain(&dialog, wxT("UserId"), wxT("alice"));
             Type(&dialog, wxT("Password"), secret);
             Type(&dialog, wxT("RepeatPassword"), secret);
             Press(&dialog, wxT("Save"));
             return wxFileExists(Global::DatabasePath);
         },
         false},
        {"a new user",
         [&](const HeapScan::Secret& secret) {
             OpenAlice(alicePassword);
             UserAccountDialog dialog(nullptr, wxID_ANY, wxT("Brim Lock: Add User and/or Computer"),
                 wxDefaultPosition, wxSize(520, 300), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX,
                 wxT("AddUserOrComputer"));
             dialog.SetMode(UserAccountDialog::ModeAddUserOrComputer);
             dialog.Show();
             TypePlain(&dialog, wxT("UserId"), wxT("bob"));
             Type(&dialog, wxT("Password"), secret);
             Type(&dialog, wxT("RepeatPassword"), secret);
             Press(&dialog, wxT("Save"));
             return dialog.GetReturnCode() == wxID_OK;
         },
         false},
        {"the stored cloud password",
         [&](const HeapScan::Secret& secret) {
             OpenAlice(alicePassword);
             wxString cloud = secret.Text();
             const bool stored = Global::DatabaseInstance->UpdateConfiguration(wxT("Dropbox"), wxT("me"), cloud);
             CryptoHelper::ShredString(cloud);
             SettingsDialog dialog(nullptr, wxID_ANY, wxT("Brim Lock: Settings"), wxDefaultPosition,
                 wxSize(540, 430), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, wxT("SettingsDialog"));
             dialog.Show();
             Press(&dialog, wxT("Save"));
             return stored && dialog.GetReturnCode() == wxID_OK;
         },
         false},
        {"a user id in the users list",
         [&](const HeapScan::Secret& secret) {
             OpenAlice(alicePassword);
             wxString id = secret.Text();
             const bool added = Global::DatabaseInstance->AddUserAccount(id, wxT("pw"), wxString()) >= 0;
             CryptoHelper::ShredString(id);
             CredentialsDialog dialog(nullptr, wxID_ANY, wxT("Brim Lock: Edit Database Credentials"),
                 wxDefaultPosition, wxSize(680, 280), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX,
                 wxT("EditCredentials"));
             dialog.Show();
             return added && Child<wxTextCtrl>(&dialog, wxT("UserId")) != nullptr;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HeapScan::Secret secret;
        HeapScan::KeptFreedBlocks kept;
        const bool done = c.run(secret);
        wxTheApp->ProcessIdle();
        delete Global::DatabaseInstance;
        Global::DatabaseInstance = nullptr;
        wxRemoveFile(Global::DatabasePath);
        EXPECT_TRUE(done);
        boxes.shown.clear();
        EXPECT_EQ("", HeapScan::Describe(c.drawn ? HeapScan::FindWide(secret) : HeapScan::Find(secret)));
    }
}

}  // namespace
