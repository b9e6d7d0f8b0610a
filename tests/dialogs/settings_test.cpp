#include "dialogs/settings.h"

#include <cstdlib>
#include <ctime>

#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "controls/dialog.h"
#include "controls/passwordtext.h"
#include "core/records/configuration.h"
#include "tests/dialogs/dialog_test_support.h"

using namespace dialogtest;

namespace {
class SettingsDialogTest : public DialogTest {
protected:
    MessageBoxes boxes;
    std::unique_ptr<SettingsDialog> dialog;

    void SetUp() override
    {
        DialogTest::SetUp();
        ASSERT_TRUE(MakeDatabaseFile(Global::DatabasePath, wxT("alice"), wxT("alice pw")));
        OpenSignedIn(Global::DatabasePath, wxT("alice"), wxT("alice pw"));
    }
    void TearDown() override
    {
        dialog.reset();
        DialogTest::TearDown();
    }

    void Open()
    {
        dialog.reset(new SettingsDialog(nullptr, wxID_ANY, wxT("Brim Lock: Settings"), wxDefaultPosition,
            wxSize(540, 430), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, wxT("SettingsDialog")));
        dialog->SetReturnCode(0);
        dialog->Show();
    }

    wxRadioButton* Radio(const wxString& name) { return Child<wxRadioButton>(dialog.get(), name); }
    wxTextCtrl* Field(const wxString& name) { return Child<wxTextCtrl>(dialog.get(), name); }
    // The information text as one line (the label breaks it at its width).
    wxString Info()
    {
        wxString text = Child<wxStaticText>(dialog.get(), wxT("Label_CloudInfo"))->GetLabelText();
        text.Replace(wxT("\n"), wxT(" "));
        return text;
    }

    void Pick(const wxString& name) { PickRadio(dialog.get(), name); }

    // The configuration of the file as written, read afresh.
    static std::unique_ptr<Configuration> ConfigurationOnDisk()
    {
        Database* loaded = nullptr;
        if (Database::Load(loaded, Global::DatabasePath) != 0)
            return nullptr;
        std::unique_ptr<Database> database(loaded);
        if (!database->SignIn(wxT("alice"), wxT("alice pw")))
            return nullptr;
        return std::unique_ptr<Configuration>(database->GetConfiguration());
    }
};

TEST_F(SettingsDialogTest, OpensWithTheStoredServiceAndItsFields)
{
    const struct {
        const wxChar* stored;
        const wxChar* selected;
        bool fieldsShown;
        const wxChar* infoStart;
    } cases[] = {
        {wxT("Apple iCloud"), wxT("CloudApple"), false, wxT("The database names Apple iCloud, but this edition")},
        {wxT("Dropbox"), wxT("CloudDropbox"), true, wxT("The database names Dropbox, but this edition")},
        {wxT("Disabled"), wxT("CloudDisabled"), false, wxT("Cloud service is disabled")},
        {wxT(""), wxT("CloudDisabled"), false, wxT("Cloud service is disabled")},
        {wxT("dropbox"), wxT("CloudDisabled"), false, wxT("Cloud service is disabled")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(Global::DatabaseInstance->UpdateConfiguration(c.stored, wxT("cloud user"), wxT("cloud pw")));
        Open();
        ExpectEverythingShows(dialog.get());
        EXPECT_TRUE(Radio(c.selected)->GetValue());
        for (const wxChar* name : {wxT("UserId"), wxT("Password"), wxT("Label_UserId"), wxT("Label_Password")})
            EXPECT_EQ(Descendant(dialog.get(), name)->IsShown(), c.fieldsShown) << name;
        EXPECT_EQ(Field(wxT("UserId"))->GetValue(), wxT("cloud user"));
        EXPECT_EQ(Field(wxT("Password"))->GetValue(), wxT("cloud pw"));
        EXPECT_TRUE(Info().StartsWith(c.infoStart)) << Info();
        // No choice claims a synchronisation this edition does not have: the two services are greyed,
        // say so in their labels, and their fields take no typing.
        if (c.fieldsShown || wxString(c.stored) == wxT("Apple iCloud")) {
            EXPECT_TRUE(Info().Contains(wxT("synchronises nothing"))) << Info();
        }
        EXPECT_FALSE(Info().Contains(wxT("synchronization available"))) << Info();
        EXPECT_TRUE(Radio(wxT("CloudDisabled"))->IsEnabled());
        for (const wxChar* name : {wxT("CloudApple"), wxT("CloudDropbox")}) {
            EXPECT_FALSE(Radio(name)->IsEnabled()) << name;
            EXPECT_TRUE(Radio(name)->GetLabelText().EndsWith(wxT(" (not in this edition)"))) << name;
        }
        EXPECT_FALSE(Field(wxT("UserId"))->IsEnabled());
        EXPECT_FALSE(Field(wxT("Password"))->IsEnabled());
    }
    // The time stamps as stored, shown in local time.
    EXPECT_EQ(Field(wxT("LastUpdate"))->GetValue(),
        SettingsDialog::FormatUpdateTime(Global::DatabaseInstance->GetLastUpdate()));
    EXPECT_EQ(Field(wxT("PreviousUpdate"))->GetValue(),
        SettingsDialog::FormatUpdateTime(Global::DatabaseInstance->GetPreviousUpdate()));
    EXPECT_FALSE(Field(wxT("LastUpdate"))->GetValue().empty());
}

TEST_F(SettingsDialogTest, UpdateTimesAreStoredInUtcAndShownInLocalTime)
{
    const char* saved = std::getenv("TZ");
    const std::string previous = saved != nullptr ? saved : "";
    // Five and a half hours east of UTC, without summer time: the shift is the same all year.
    setenv("TZ", "IST-5:30", 1);
    tzset();
    // 2026-01-02 03:04:05 UTC as the database keeps it: its UTC fields as a wall-clock time.
    const wxDateTime stored(2, wxDateTime::Jan, 2026, 3, 4, 5);
    const wxDateTime local(2, wxDateTime::Jan, 2026, 8, 34, 5);
    EXPECT_EQ(SettingsDialog::FormatUpdateTime(stored), local.Format(wxT("%x, %X")));
    EXPECT_EQ(SettingsDialog::FormatUpdateTime(wxInvalidDateTime), wxT(""));
    if (saved != nullptr)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(SettingsDialogTest, SaveKeepsAStoredServiceUntilDisabledIsChosenAndRenewsTheLastUpdate)
{
    // A service the database names stays as it is through a save: the dialog only shows it.
    ASSERT_TRUE(Global::DatabaseInstance->UpdateConfiguration(wxT("Dropbox"), wxT("someone@example.org"),
                                                              wxT("dropbox pw")));
    const wxDateTime lastBefore = Global::DatabaseInstance->GetLastUpdate();
    Open();
    Press(dialog.get(), wxT("Save"));
    ASSERT_EQ(dialog->GetReturnCode(), wxID_OK);
    std::unique_ptr<Configuration> stored = ConfigurationOnDisk();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->cloudServiceName, wxT("Dropbox"));
    EXPECT_EQ(stored->cloudUserId, wxT("someone@example.org"));
    EXPECT_EQ(stored->cloudPassword, wxT("dropbox pw"));
    EXPECT_GE(Global::DatabaseInstance->GetLastUpdate(), lastBefore);
    EXPECT_EQ(Global::DatabaseInstance->GetPreviousUpdate(), lastBefore);

    // Stored credentials that are empty do not hold up a save: nobody can type them here.
    ASSERT_TRUE(Global::DatabaseInstance->UpdateConfiguration(wxT("Dropbox"), wxT(""), wxT("")));
    Open();
    Press(dialog.get(), wxT("Save"));
    ASSERT_EQ(dialog->GetReturnCode(), wxID_OK);

    // The default name that sign-in puts in place stays too.
    ASSERT_TRUE(Global::DatabaseInstance->UpdateConfiguration(wxT("Apple iCloud"), wxT("someone@example.org"),
                                                              wxT("kept pw")));
    Open();
    Press(dialog.get(), wxT("Save"));
    ASSERT_EQ(dialog->GetReturnCode(), wxID_OK);
    stored = ConfigurationOnDisk();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->cloudServiceName, wxT("Apple iCloud"));
    EXPECT_EQ(stored->cloudPassword, wxT("kept pw"));

    // Turning the cloud off removes its password; the user id stays, as the other texts do.
    Open();
    EXPECT_EQ(Field(wxT("Password"))->GetValue(), wxT("kept pw"));
    Pick(wxT("CloudDisabled"));
    EXPECT_TRUE(Info().StartsWith(wxT("Cloud service is disabled"))) << Info();
    Press(dialog.get(), wxT("Save"));
    ASSERT_EQ(dialog->GetReturnCode(), wxID_OK);
    stored = ConfigurationOnDisk();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->cloudServiceName, Global::CloudServiceName_Disabled);
    EXPECT_EQ(stored->cloudUserId, wxT("someone@example.org"));
    EXPECT_EQ(stored->cloudPassword, wxT(""));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SettingsDialogTest, CancelCloseAndAFailedWriteLeaveTheDatabaseAsItWas)
{
    const wxMemoryBuffer file = ReadFile(Global::DatabasePath);
    Database* open = Global::DatabaseInstance;
    for (const bool close : {false, true}) {
        Open();
        Pick(wxT("CloudDisabled"));
        if (close)
            dialog->Close();
        else
            Press(dialog.get(), wxT("Cancel"));
        EXPECT_EQ(dialog->GetReturnCode(), wxID_CANCEL);
    }
    EXPECT_EQ(Global::DatabaseInstance, open);
    EXPECT_TRUE(SameBytes(ReadFile(Global::DatabasePath), file));

    const wxString blocker = PathOf(wxT("blocker"));
    wxFile(blocker, wxFile::write).Write("x", 1);
    Global::DatabaseInstance->SetDatabasePath(blocker + wxT("/brimlock.edb"));
    Open();
    Pick(wxT("CloudDisabled"));
    Press(dialog.get(), wxT("Save"));
    EXPECT_EQ(dialog->GetReturnCode(), 0);
    EXPECT_TRUE(dialog->IsShown());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message, Dialog::SaveFailedText());
    EXPECT_EQ(Global::DatabaseInstance, open);
    std::unique_ptr<Configuration> configuration(open->GetConfiguration());
    EXPECT_EQ(configuration->cloudServiceName, Global::CloudServiceName_Default);
    EXPECT_TRUE(SynchronizationLockIsFree());
    EXPECT_TRUE(SameBytes(ReadFile(Global::DatabasePath), file));
}
}  // namespace
