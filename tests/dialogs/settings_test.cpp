#include "dialogs/settings.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <gmock/gmock.h>

#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "controls/dialog.h"
#include "controls/passwordtext.h"
#include "core/records/configuration.h"
#include "tests/dialogs/dialog_test_support.h"
#include "tests/support/font_scale.h"
#include "tests/support/layout_checks.h"
#include "tests/support/window_manager.h"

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

// The widest text a time stamp of this locale takes in the field's font: every day of a leap year
// (every month and weekday name a date format can hold, one- and two-digit days) at two times of
// day, then every hour and a few minutes of the widest day (a twelve-hour clock's marks, one- and
// two-digit hours).
wxString WidestStampIn(wxWindow* field)
{
    wxString widest;
    int widestWidth = -1;
    const auto consider = [&](const wxDateTime& utc) {
        const wxString text = SettingsDialog::FormatUpdateTime(utc);
        const int width = layout_checks::TextExtent(field, text).GetWidth();
        if (width > widestWidth) {
            widest = text;
            widestWidth = width;
        }
    };
    wxDateTime widestDay(1, wxDateTime::Jan, 2028, 12, 0, 0);
    for (int day = 0; day < 366; ++day) {
        const wxDateTime date = wxDateTime(1, wxDateTime::Jan, 2028, 12, 0, 0) + wxDateSpan::Days(day);
        for (int hour : {0, 22}) {
            const int before = widestWidth;
            consider(wxDateTime(date.GetDay(), date.GetMonth(), date.GetYear(), hour, 58, 58));
            if (widestWidth > before)
                widestDay = date;
        }
    }
    for (int hour = 0; hour < 24; ++hour)
        for (int minute : {0, 8, 44, 58})
            consider(wxDateTime(widestDay.GetDay(), widestDay.GetMonth(), widestDay.GetYear(), hour, minute, minute));
    return widest;
}

// The two time stamps show whole whatever moment they hold, on a desktop (framed by its window manager,
// measured as the screen draws them): at the desktop's default font in this process, and with fonts 1.25
// times as large in the run below. At 1.25 times the fields were once a few pixels short of a stamp
// in most runs.
TEST_F(SettingsDialogTest, UpdateTimesShowWholeWhateverTheStamp)
{
    ASSERT_TRUE(WindowManager::Start());
    // Narrow and wide moments; the dialog opens on each, then every field must also hold the widest
    // stamp of this locale without being laid out again (a stamp renewed by a save elsewhere).
    const wxDateTime moments[] = {
        wxDateTime(1, wxDateTime::Jan, 2001, 1, 1, 1),
        wxDateTime(28, wxDateTime::Dec, 2026, 22, 58, 58),
        wxDateTime(8, wxDateTime::Aug, 2088, 8, 8, 8),
    };
    for (const wxDateTime& moment : moments) {
        SCOPED_TRACE(moment.FormatISOCombined(' ').ToStdString());
        Global::DatabaseInstance->SetDates(moment, moment - wxTimeSpan::Days(40), wxT("s1"), wxT("s2"));
        Open();
        ASSERT_TRUE(WindowManager::WaitUntilFramed(dialog.get()));
        EXPECT_THAT(layout_checks::LayoutProblems(dialog.get()), ::testing::IsEmpty());
        const wxString widest = WidestStampIn(Field(wxT("LastUpdate")));
        for (const wxChar* name : {wxT("LastUpdate"), wxT("PreviousUpdate")}) {
            wxTextCtrl* field = Field(name);
            field->ChangeValue(widest);
            std::vector<std::string> problems;
            layout_checks::CheckField(field, problems);
            EXPECT_THAT(problems, ::testing::IsEmpty()) << name;
        }
        // Nothing else of the dialog lies under the wider fields, nor outside the window.
        EXPECT_THAT(layout_checks::LayoutProblems(dialog.get()), ::testing::IsEmpty());
        dialog->Hide();
    }
}

// The same test in a process of its own whose fonts are 1.25 times as large (GDK_DPI_SCALE, as a
// desktop's text scaling gives; it is read when the toolkit starts), on this test's display.
TEST(SettingsDialogAtOneAndAQuarter, UpdateTimesShowWholeWhateverTheStamp)
{
    std::string output;
    EXPECT_TRUE(RunAtFontScale("SettingsDialogTest.UpdateTimesShowWholeWhateverTheStamp", "1.25", output)) << output;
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
