// Stored texts in the form's inputs (recordpage_storedtext.cpp): shown whole whatever the typing
// limit, saved unchanged unless edited, trimmed only where the user changed them and not in secrets.
#include "tests/pages/recordpage_fixture.h"

namespace {

// The toolkit empties an input given a text longer than its typing limit; a stored text must show
// whole and survive a save of another field, and only what the user changed is trimmed.
TEST_F(RecordPageTest, StoredTextsShowWholeAndSurviveASaveOfAnotherField)
{
    const wxString longName(wxT('L'), 150);  // "Name" limits typing to 100
    const wxString blanks = wxT("  kept as stored  ");
    Open({longName});
    {
        Product stored;
        Global::DatabaseInstance->LoadProduct(0, &stored);
        stored.note = blanks;
        ASSERT_EQ(0, Global::DatabaseInstance->UpdateProduct(&stored, 0));
    }
    Select(longName);
    EXPECT_EQ(longName, page->Input("Name")->GetValue());
    EXPECT_EQ(0, page->Input("Name")->GetInsertionPoint());
    page->Press(NotesPage::Facts.editId);
    page->Press(NotesPage::Facts.saveId);
    EXPECT_TRUE(shell.Messages().empty());
    {
        std::unique_ptr<Database> disk = Reopen();
        Product saved;
        disk->LoadProduct(0, &saved);
        EXPECT_EQ(longName, saved.productName);
        EXPECT_EQ(blanks, saved.note);
    }

    // A shorter text brings the typing limit back.
    page->Press(NotesPage::Facts.addId);
    page->Type("Name", wxT("short"));
    page->Press(NotesPage::Facts.saveId);
    Select(wxT("short"));
    page->Press(NotesPage::Facts.editId);
    page->Input("Name")->SetFocus();
    page->Input("Name")->SetInsertionPointEnd();
    page->Input("Name")->WriteText(wxString(wxT('x'), 95));
    page->Input("Name")->WriteText(wxT("y"));
    EXPECT_EQ(wxT("short") + wxString(wxT('x'), 95), page->Input("Name")->GetValue());
    page->Press(NotesPage::Facts.cancelId);

    // An edited field is trimmed, one marked as a secret is kept as typed.
    page->KeepNoteUntrimmed();
    Select(wxT("short"));
    page->Press(NotesPage::Facts.editId);
    page->Type("Note", wxT(" secret "));
    page->Type("Name", wxT(" named "));
    page->Press(NotesPage::Facts.saveId);
    std::unique_ptr<Database> disk = Reopen();
    Product saved;
    disk->LoadProduct(1, &saved);
    EXPECT_EQ(wxT("named"), saved.productName);
    EXPECT_EQ(wxT(" secret "), saved.note);
    ExpectConsistent();
}

}  // namespace
