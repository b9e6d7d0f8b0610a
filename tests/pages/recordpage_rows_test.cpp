// The record list and its rows (recordpage_rows.cpp): loading rows by slot, selection under the
// lock, hiding the shown record, and a list that shows nothing while nobody is signed in.
#include "tests/pages/recordpage_fixture.h"

#include <wx/stattext.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST_F(RecordPageTest, LoadingListsEveryRecordAtItsSlotWithRowsSortedAndRecordsShredded)
{
    Open({wxT("pear"), wxT("apple"), wxT("fig")});
    ASSERT_EQ(3u, page->List()->GetCount());
    EXPECT_EQ((std::vector<wxString>{RecordPage::HideDataTitle, wxT("apple"), wxT("fig"), wxT("pear")}), Titles());
    // Row ids are list positions, and list position i is table slot i.
    const std::vector<wxString> disk = NamesOnDisk();
    for (size_t row = 1; row < 4; ++row) {
        EXPECT_EQ(SlotOfRow(static_cast<int>(row)), page->Rows()->Item(row)->id);
        EXPECT_EQ(disk[SlotOfRow(static_cast<int>(row))], page->Rows()->Item(row)->title);
    }
    EXPECT_EQ(RecordPage::EditModeView, page->GetEditMode());
    EXPECT_EQ(nullptr, page->Current());
    ExpectConsistent();
}

TEST_F(RecordPageTest, AnEmptyTableLeavesOnlyTheHideDataRow)
{
    Open({});
    EXPECT_EQ((std::vector<wxString>{RecordPage::HideDataTitle}), Titles());
    EXPECT_EQ(RecordPage::HideDataSubtitle, page->Rows()->Item(0)->subtitle);
    ExpectConsistent();
}

TEST_F(RecordPageTest, SelectingShowsTheRecordThenShredsItAndTheHideDataRowEmptiesTheForm)
{
    Open({wxT("pear"), wxT("apple")});
    Select(wxT("pear"));
    ASSERT_NE(nullptr, page->Current());
    EXPECT_EQ(0, page->List()->IndexOf(page->Current()));
    EXPECT_EQ(wxT("pear"), page->Input("Name")->GetValue());
    EXPECT_EQ(wxT("note pear"), page->Input("Note")->GetValue());
    EXPECT_EQ(wxT("pear"), static_cast<wxWindow*>(page->FindWindow(wxT("Label_Title")))->GetLabel());
    EXPECT_TRUE(page->FindWindow(wxT("Edit"))->IsShown());
    ExpectConsistent();

    page->Click(0);
    EXPECT_EQ(nullptr, page->Current());
    EXPECT_EQ(wxEmptyString, page->Input("Name")->GetValue());
    EXPECT_FALSE(page->FindWindow(wxT("Edit"))->IsShown());
    // Edit and delete without a shown record do nothing.
    page->Press(NotesPage::Facts.editId);
    page->Delete();
    EXPECT_EQ(RecordPage::EditModeView, page->GetEditMode());
    EXPECT_TRUE(shell.Messages().empty());
    ExpectConsistent();
}

TEST_F(RecordPageTest, AClickWhileTheLockIsBusyWarnsAndPutsTheSelectionBack)
{
    Open({wxT("pear"), wxT("apple")});
    Select(wxT("apple"));
    Product* shown = page->Current();
    Global::SynchronizationLock->Lock();
    Select(wxT("pear"));
    Global::SynchronizationLock->Unlock();
    ASSERT_EQ(1u, shell.Messages().size());
    EXPECT_EQ(wxT("Cloud synchronization is in progress. Please try again in a few seconds."), shell.Messages()[0].text);
    EXPECT_EQ(shown, page->Current());
    EXPECT_EQ(page->Rows()->Item(page->RowOf(wxT("apple"))), page->Selected());
    EXPECT_EQ(wxT("apple"), page->Input("Name")->GetValue());
    ExpectConsistent();
}

TEST_F(RecordPageTest, HideDataKeepsTheRowsAndResetsTheDetailView)
{
    Open({wxT("pear"), wxT("apple")});
    Select(wxT("apple"));
    page->Press(NotesPage::Facts.editId);
    page->Type("Name", wxT("typed"));
    const std::vector<wxString> titles = Titles();
    page->HideData();  // as at a later sign-in, sign-out or minimising
    EXPECT_EQ(titles, Titles());
    EXPECT_EQ(nullptr, page->Current());
    EXPECT_EQ(RecordPage::EditModeView, page->GetEditMode());
    EXPECT_EQ(wxEmptyString, page->Input("Name")->GetValue());
    EXPECT_EQ((std::vector<wxString>{wxT("pear"), wxT("apple")}), NamesOnDisk());
    ExpectConsistent();
}

// Signed out, the list draws none of the rows (they stay in memory) and the detail view is empty;
// the next sign-in shows the same rows again without loading them.
TEST_F(RecordPageTest, SignedOutTheListShowsNoRecordTextUntilTheNextSignIn)
{
    Open({wxT("pear"), wxT("apple")});
    Select(wxT("apple"));
    ASSERT_EQ(wxT("apple"), page->Input("Name")->GetValue());
    auto* table = static_cast<TableView*>(page->FindWindow(wxT("TableView")));
    EXPECT_FALSE(table->IsContentHidden());
    const std::vector<wxString> titles = Titles();

    for (int round = 0; round < 2; ++round) {
        Global::DatabaseInstance->SignOut();  // as the main window's sign-out does, then the pages hide
        page->HideData();
        EXPECT_TRUE(table->IsContentHidden());
        EXPECT_EQ(titles, Titles());
        EXPECT_EQ(wxEmptyString, page->Input("Name")->GetValue());
        EXPECT_EQ(wxEmptyString, static_cast<wxStaticText*>(page->FindWindow(wxT("Label_Title")))->GetLabel());
        page->Click(page->RowOf(wxT("pear")));  // a click that reached the page anyway shows nothing
        EXPECT_EQ(wxEmptyString, page->Input("Name")->GetValue());

        ASSERT_TRUE(Global::DatabaseInstance->SignIn(wxT("user"), wxT("pass")));
        page->HideData();
        EXPECT_FALSE(table->IsContentHidden());
        EXPECT_EQ(titles, Titles());
    }
    ExpectConsistent();
}

// A record whose slot no longer decrypts (bytes of it changed in the file) is listed and shown in words,
// its form stays empty, and it is not edited (an edit would save the empty stand-in over the slot).
TEST_F(RecordPageTest, ARecordThatDidNotReadIsShownInWordsAndNotEdited)
{
    {
        std::unique_ptr<Database> created = CreatePageDatabase(path);
        ASSERT_NE(nullptr, created);
        for (const wxChar* name : {wxT("pear"), wxT("apple")}) {
            Product product;
            product.productName = name;
            ASSERT_GE(created->AddProduct(&product), 0);
        }
        ASSERT_TRUE(created->Save(true, true));
    }
    // The products' slots end the file: a byte inside the text of the first ("pear").
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bytes[bytes.size() - 2 * Table::RecordSize + 64 + 5] ^= 0x10;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    LoadPageFromFile();

    EXPECT_EQ((std::vector<wxString>{RecordPage::HideDataTitle, wxT("apple"), RecordPage::UnreadableTitle}), Titles());
    const int row = page->RowOf(RecordPage::UnreadableTitle);
    ASSERT_GT(row, 0);
    EXPECT_EQ(RecordPage::UnreadableSubtitle, page->Rows()->Item(static_cast<size_t>(row))->subtitle);
    page->Click(row);
    ASSERT_NE(nullptr, page->Current());
    EXPECT_TRUE(page->ShowsUnreadableRecord());
    EXPECT_EQ(RecordPage::UnreadableTitle, static_cast<wxStaticText*>(page->FindWindow(wxT("Label_Title")))->GetLabel());
    EXPECT_EQ(RecordPage::UnreadableSubtitle,
              static_cast<wxStaticText*>(page->FindWindow(wxT("Label_Subtitle")))->GetLabel());
    EXPECT_EQ(wxEmptyString, page->Input("Name")->GetValue());

    page->Press(NotesPage::Facts.editId);
    EXPECT_EQ(RecordPage::EditModeView, page->GetEditMode());
    ASSERT_EQ(1u, shell.Messages().size());
    EXPECT_EQ(RecordPage::UnreadableText, shell.Messages()[0].text);
    // The intact record is shown and edited as usual.
    Select(wxT("apple"));
    EXPECT_FALSE(page->ShowsUnreadableRecord());
    EXPECT_EQ(wxT("apple"), page->Input("Name")->GetValue());
    ExpectConsistent();
}

}  // namespace
