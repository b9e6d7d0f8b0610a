// Changing the records (recordpage_editing.cpp): add and edit through a saved clone, the delete
// question, failed and refused saves that leave everything as it was, and records shredded after
// each step.
#include "tests/pages/recordpage_fixture.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/store/atomicfilewriter.h"

namespace {

const wxString CannotSave = wxT("Cannot save the database. Please verify you have\n'write' permission for the folder \n'");

std::vector<char> ReadBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(RecordPageTest, SavingAnAddAppendsToTheFileAndSortsTheRowIn)
{
    frame->CreateStatusBar();
    Open({wxT("pear"), wxT("apple")});
    PretendCloudWorker();
    page->Press(NotesPage::Facts.addId);
    EXPECT_EQ(RecordPage::EditModeAdd, page->GetEditMode());
    page->Type("Name", wxT("  banana "));
    page->Press(NotesPage::Facts.saveId);

    EXPECT_TRUE(shell.Messages().empty());
    EXPECT_EQ((std::vector<wxString>{wxT("pear"), wxT("apple"), wxT("banana")}), NamesOnDisk());
    EXPECT_EQ((std::vector<wxString>{RecordPage::HideDataTitle, wxT("apple"), wxT("banana"), wxT("pear")}), Titles());
    EXPECT_EQ(RecordPage::EditModeView, page->GetEditMode());
    ASSERT_NE(nullptr, page->Current());
    EXPECT_EQ(2, page->List()->IndexOf(page->Current()));
    EXPECT_EQ(page->Rows()->Item(2), page->Selected());
    EXPECT_EQ(2, page->Selected()->id);
    EXPECT_EQ(wxT("banana"), page->Input("Name")->GetValue());
    EXPECT_EQ(wxT("Product \"banana\" added and saved"), frame->GetStatusBar()->GetStatusText(0));
    EXPECT_EQ(1, page->recordsChanged);
    EXPECT_EQ(1u, SynchronisationRequests(std::chrono::seconds(5)));
    ExpectConsistent();
}

TEST_F(RecordPageTest, SavingAnEditKeepsTheSlotAndTheFieldsTheFormDoesNotShow)
{
    frame->CreateStatusBar();
    Open({wxT("pear"), wxT("apple"), wxT("fig")});
    {
        // A field the form does not show must survive the edit.
        Product stored;
        Global::DatabaseInstance->LoadProduct(1, &stored);
        stored.productCode = wxT("CODE-1");
        ASSERT_EQ(1, Global::DatabaseInstance->UpdateProduct(&stored, 1));
    }
    Select(wxT("apple"));
    page->Press(NotesPage::Facts.editId);
    ASSERT_EQ(RecordPage::EditModeEdit, page->GetEditMode());
    page->Type("Name", wxT("zucchini"));
    page->Press(NotesPage::Facts.saveId);

    EXPECT_TRUE(shell.Messages().empty());
    EXPECT_EQ(wxT("Product \"zucchini\" saved"), frame->GetStatusBar()->GetStatusText(0));
    EXPECT_EQ((std::vector<wxString>{wxT("pear"), wxT("zucchini"), wxT("fig")}), NamesOnDisk());
    std::unique_ptr<Database> disk = Reopen();
    Product saved;
    disk->LoadProduct(1, &saved);
    EXPECT_EQ(wxT("CODE-1"), saved.productCode);
    EXPECT_EQ(wxT("note apple"), saved.note);
    EXPECT_EQ(19u, saved.lastUpdate.length());
    EXPECT_EQ(1, page->List()->IndexOf(page->Current()));
    EXPECT_EQ(1, page->Selected()->id);
    EXPECT_EQ((std::vector<wxString>{RecordPage::HideDataTitle, wxT("fig"), wxT("pear"), wxT("zucchini")}), Titles());
    ExpectConsistent();
}

// A slot damaged in the step after its record's text: the list shows the record, a click shows the
// same in the form, and an edit writes it back with the change instead of an empty record over it.
TEST_F(RecordPageTest, ASlotDamagedAfterItsTextShowsInTheFormAsInTheListAndSurvivesAnEdit)
{
    Product apple;
    apple.productName = wxT("apple");
    apple.note = wxT("note apple");
    {
        std::unique_ptr<Database> created = CreatePageDatabase(path);
        Product pear;
        pear.productName = wxT("pear");
        ASSERT_EQ(0, created->AddProduct(&pear));
        ASSERT_EQ(1, created->AddProduct(&apple));
        ASSERT_TRUE(created->Save(true, true));
    }
    std::vector<char> image;
    {
        std::ifstream in(path, std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t textLength = apple.GetCombinedString().utf8_str().length();
    const size_t products = Database::HeaderLength + 2 * Database::EncryptedKeyLength + 4 * 4;
    const size_t damage = products + Table::RecordSize + KeyedCascade::IvBlockLength + (textLength + 63) / 64 * 64 + 10;
    ASSERT_LT(damage, image.size());
    image[damage] = static_cast<char>(image[damage] ^ 0x5a);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(image.data(), static_cast<std::streamsize>(image.size()));
    LoadPageFromFile();

    EXPECT_EQ((std::vector<wxString>{RecordPage::HideDataTitle, wxT("apple"), wxT("pear")}), Titles());
    Select(wxT("apple"));
    EXPECT_EQ(wxT("apple"), page->Input("Name")->GetValue());
    EXPECT_EQ(wxT("note apple"), page->Input("Note")->GetValue());
    page->Press(NotesPage::Facts.editId);
    ASSERT_EQ(RecordPage::EditModeEdit, page->GetEditMode());
    page->Type("Note", wxT("ripe"));
    page->Press(NotesPage::Facts.saveId);
    EXPECT_TRUE(shell.Messages().empty());
    EXPECT_EQ((std::vector<wxString>{wxT("pear"), wxT("apple")}), NamesOnDisk());
    std::unique_ptr<Database> disk = Reopen();
    Product saved;
    disk->LoadProduct(1, &saved);
    EXPECT_EQ(wxT("ripe"), saved.note);
    ExpectConsistent();
}

// A save whose database copy cannot be written, or whose file its owner made read-only since it was
// opened, in add and in edit mode.
class FailedSaveTest : public RecordPageTest, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(FailedSaveTest, LeavesDatabaseListRowsAndModeAsTheyWereAndTellsTheUser)
{
    const bool editing = std::get<0>(GetParam());
    const bool madeReadOnly = std::get<1>(GetParam());
    Open({wxT("pear"), wxT("apple")});
    if (editing) {
        Select(wxT("apple"));
        page->Press(NotesPage::Facts.editId);
    } else {
        page->Press(NotesPage::Facts.addId);
    }
    if (madeReadOnly) {
        // No save replaces a file its owner made read-only, whoever runs the test.
        std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    } else {
        // The database's folder is a regular file, so writing the copy fails whoever runs the test.
        const std::string blocker = folder + "/blocker";
        std::ofstream(blocker) << "x";
        Global::DatabaseInstance->SetDatabasePath(wxString::FromUTF8((blocker + "/notes.edb").c_str()));
    }
    Database* open = Global::DatabaseInstance;
    const std::vector<Product*> list(page->List()->begin(), page->List()->end());
    const std::vector<wxString> titles = Titles();
    const int mode = page->GetEditMode();
    PretendCloudWorker();

    page->Type("Name", wxT("kiwi"));
    page->Press(NotesPage::Facts.saveId);

    ASSERT_EQ(1u, shell.Messages().size());
    EXPECT_EQ(madeReadOnly ? RecordPage::SaveFailedText(DatabaseSave_ReadOnly) : CannotSave + Global::AppDataPath + wxT("'."),
              shell.Messages()[0].text);
    EXPECT_EQ(Global::AppTitle + wxT(": Alert"), shell.Messages()[0].caption);
    EXPECT_EQ(wxOK | wxICON_ERROR, shell.Messages()[0].style);
    EXPECT_EQ(open, Global::DatabaseInstance);
    EXPECT_EQ(list, std::vector<Product*>(page->List()->begin(), page->List()->end()));
    EXPECT_EQ(titles, Titles());
    EXPECT_EQ(mode, page->GetEditMode());
    EXPECT_EQ(wxT("kiwi"), page->Input("Name")->GetValue());
    EXPECT_TRUE(page->ControlEvents());
    EXPECT_EQ(0, page->recordsChanged);
    EXPECT_EQ(0u, SynchronisationRequests(std::chrono::milliseconds(300)));
    EXPECT_EQ((std::vector<wxString>{wxT("pear"), wxT("apple")}), NamesOnDisk());
    ExpectConsistent();
}

INSTANTIATE_TEST_SUITE_P(AddAndEdit, FailedSaveTest, ::testing::Combine(::testing::Bool(), ::testing::Bool()));

// The save's file operations, of which the folder's sync or a write can be made to fail.
class FailingFolderSync : public AtomicFileWriter::FileOperations {
public:
    bool failFolderSync = false;
    int writeError = 0;
    int Open(const char* path, int flags, mode_t mode) override
    {
        const int fd = ::open(path, flags, mode);
        if (fd >= 0 && (flags & O_DIRECTORY))
            folder = fd;
        return fd;
    }
    ssize_t Write(int fd, const void* data, size_t n) override
    {
        if (writeError != 0) {
            errno = writeError;
            return -1;
        }
        return ::write(fd, data, n);
    }
    // The folder's descriptor is forgotten when closed: its number is given to the next file opened
    // (the next save's new file, whose sync must not fail), at a moment that depends on the save's
    // background closing of the old file.
    int Close(int fd) override
    {
        if (fd == folder)
            folder = -1;
        return ::close(fd);
    }
    int Fsync(int fd) override
    {
        if (failFolderSync && fd == folder) {
            errno = EIO;
            return -1;
        }
        return ::fsync(fd);
    }
    int folder = -1;
};

class SaveProblemTest : public RecordPageTest {
protected:
    void SetUp() override
    {
        RecordPageTest::SetUp();
        AtomicFileWriter::SetFileOperations(&operations);
    }
    void TearDown() override
    {
        AtomicFileWriter::SetFileOperations(nullptr);
        RecordPageTest::TearDown();
    }
    void Add(const wxString& name)
    {
        page->Press(NotesPage::Facts.addId);
        page->Type("Name", name);
        page->Press(NotesPage::Facts.saveId);
    }
    FailingFolderSync operations;
};

// The database file was moved away by another program: the save writes nothing, says so and asks;
// No keeps the typed record in the form, Yes writes the database again at its place. The moved file
// is never touched.
TEST_F(SaveProblemTest, AFileMovedAwayIsWrittenAgainAtItsPlaceOnlyOnYes)
{
    Open({wxT("pear"), wxT("apple")});
    const std::string moved = folder + "/moved.edb";
    ASSERT_EQ(0, std::rename(path.c_str(), moved.c_str()));
    const std::vector<char> movedBytes = ReadBytes(moved);
    Database* open = Global::DatabaseInstance;
    shell.answer = wxNO;
    Add(wxT("kiwi"));
    ASSERT_EQ(1u, shell.Messages().size());
    EXPECT_NE(wxNOT_FOUND, shell.Messages()[0].text.Find(wxT("no longer in the folder"))) << shell.Messages()[0].text;
    EXPECT_NE(0, shell.Messages()[0].style & wxYES_NO);
    EXPECT_NE(0, shell.Messages()[0].style & wxNO_DEFAULT);
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is written at the old path";
    EXPECT_EQ(open, Global::DatabaseInstance);
    EXPECT_EQ(RecordPage::EditModeAdd, page->GetEditMode());
    EXPECT_EQ(wxT("kiwi"), page->Input("Name")->GetValue());

    shell.answer = wxYES;
    page->Press(NotesPage::Facts.saveId);
    EXPECT_EQ(2u, shell.Messages().size());
    EXPECT_EQ(RecordPage::EditModeView, page->GetEditMode());
    EXPECT_EQ((std::vector<wxString>{wxT("pear"), wxT("apple"), wxT("kiwi")}), NamesOnDisk());
    EXPECT_EQ(movedBytes, ReadBytes(moved));
    ExpectConsistent();
}

// The folder could not be synced after the new file took the database's place: the record is saved
// and shown, with a warning, and the next save goes on from it instead of overwriting it.
TEST_F(SaveProblemTest, AFolderThatCannotBeSyncedIsASaveWithAWarningAndTheNextSaveKeepsIt)
{
    Open({wxT("pear"), wxT("apple")});
    operations.failFolderSync = true;
    Add(wxT("kiwi"));
    operations.failFolderSync = false;
    ASSERT_EQ(1u, shell.Messages().size());
    EXPECT_EQ(Global::AppTitle + wxT(": Warning"), shell.Messages()[0].caption);
    EXPECT_NE(wxNOT_FOUND, shell.Messages()[0].text.Find(wxT("was saved"))) << shell.Messages()[0].text;
    EXPECT_EQ(RecordPage::EditModeView, page->GetEditMode());
    EXPECT_NE(wxNOT_FOUND, page->RowOf(wxT("kiwi")));
    EXPECT_EQ((std::vector<wxString>{wxT("pear"), wxT("apple"), wxT("kiwi")}), NamesOnDisk());

    Add(wxT("lime"));
    EXPECT_EQ(1u, shell.Messages().size());
    EXPECT_EQ((std::vector<wxString>{wxT("pear"), wxT("apple"), wxT("kiwi"), wxT("lime")}), NamesOnDisk());
    ExpectConsistent();
}

// A full disk is told as a full disk, not as a missing permission; the file stays as it was.
TEST_F(SaveProblemTest, AFullDiskIsToldAsAFullDisk)
{
    Open({wxT("pear")});
    const std::vector<char> before = ReadBytes(path);
    operations.writeError = ENOSPC;
    Add(wxT("kiwi"));
    ASSERT_EQ(1u, shell.Messages().size());
    EXPECT_NE(wxNOT_FOUND, shell.Messages()[0].text.Find(wxT("is full"))) << shell.Messages()[0].text;
    EXPECT_EQ(wxNOT_FOUND, shell.Messages()[0].text.Find(wxT("permission"))) << shell.Messages()[0].text;
    EXPECT_EQ(RecordPage::EditModeAdd, page->GetEditMode());
    EXPECT_EQ(before, ReadBytes(path));
}

// A save keeps the permissions the owner gave the file (shared with a group); a file its owner made
// read-only is never replaced, and the user is told why.
TEST_F(SaveProblemTest, ASaveKeepsTheFileModeAndAReadOnlyFileIsNotReplaced)
{
    Open({wxT("pear")});
    ASSERT_EQ(0, chmod(path.c_str(), 0640));
    Add(wxT("kiwi"));
    EXPECT_TRUE(shell.Messages().empty());
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ((std::vector<wxString>{wxT("pear"), wxT("kiwi")}), NamesOnDisk());

    ASSERT_EQ(0, chmod(path.c_str(), 0440));
    const std::vector<char> before = ReadBytes(path);
    Add(wxT("lime"));
    ASSERT_EQ(1u, shell.Messages().size());
    EXPECT_NE(wxNOT_FOUND, shell.Messages()[0].text.Find(wxT("read-only"))) << shell.Messages()[0].text;
    EXPECT_EQ(RecordPage::EditModeAdd, page->GetEditMode());
    EXPECT_EQ(before, ReadBytes(path));
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0440u, st.st_mode & 07777);
}

TEST_F(RecordPageTest, RefusedSavesKeepTheFormInItsMode)
{
    Open({wxT("pear")});
    // Missing required input: no message, nothing saved.
    page->Press(NotesPage::Facts.addId);
    page->Type("Name", wxT("   "));
    page->Press(NotesPage::Facts.saveId);
    EXPECT_TRUE(shell.Messages().empty());
    EXPECT_EQ(RecordPage::EditModeAdd, page->GetEditMode());
    EXPECT_EQ(wxEmptyString, page->Input("Name")->GetValue());
    page->Press(NotesPage::Facts.cancelId);
    EXPECT_EQ(RecordPage::EditModeView, page->GetEditMode());
    EXPECT_EQ(nullptr, page->Current());

    // An edit that no longer fits its slot is refused rather than stored cut.
    Select(wxT("pear"));
    page->Press(NotesPage::Facts.editId);
    page->Type("Note", wxString(wxT('n'), 5000));
    page->Press(NotesPage::Facts.saveId);
    ASSERT_EQ(1u, shell.Messages().size());
    EXPECT_EQ(RecordPage::UpdateRefusedText, shell.Messages()[0].text);
    EXPECT_EQ(RecordPage::EditModeEdit, page->GetEditMode());
    EXPECT_EQ(5000u, page->Input("Note")->GetValue().length());
    ExpectConsistent();

    // Cancelling the edit shows the record as stored.
    page->Press(NotesPage::Facts.cancelId);
    EXPECT_EQ(wxT("note pear"), page->Input("Note")->GetValue());
    EXPECT_EQ((std::vector<wxString>{wxT("pear")}), NamesOnDisk());
}

TEST_F(RecordPageTest, DeleteAsksWithNoAsDefaultAndNoKeepsEverything)
{
    Open({wxT("pear"), wxT("apple")});
    Select(wxT("pear"));
    shell.answer = wxNO;
    page->Delete();
    ASSERT_EQ(1u, shell.Messages().size());
    EXPECT_EQ(wxT("You are trying to delete current product. This action is not reversible!\n\nDelete product?"),
              shell.Messages()[0].text);
    EXPECT_EQ(Global::AppTitle + wxT(": Warning"), shell.Messages()[0].caption);
    EXPECT_EQ(wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, shell.Messages()[0].style);
    EXPECT_EQ((std::vector<wxString>{wxT("pear"), wxT("apple")}), NamesOnDisk());
    EXPECT_EQ(3u, page->Rows()->GetCount());
    EXPECT_EQ(0, page->List()->IndexOf(page->Current()));
    ExpectConsistent();
}

TEST_F(RecordPageTest, AfterADeleteLaterRecordsAreAddressedByTheirNewSlots)
{
    frame->CreateStatusBar();
    Open({wxT("pear"), wxT("apple"), wxT("fig")});
    Select(wxT("pear"));  // slot 0
    shell.answer = wxYES;
    page->Delete();
    EXPECT_EQ(wxT("Product \"pear\" deleted"), frame->GetStatusBar()->GetStatusText(0));
    EXPECT_EQ((std::vector<wxString>{wxT("apple"), wxT("fig")}), NamesOnDisk());
    EXPECT_EQ((std::vector<wxString>{RecordPage::HideDataTitle, wxT("apple"), wxT("fig")}), Titles());
    EXPECT_EQ(nullptr, page->Current());
    EXPECT_EQ(1, page->recordsChanged);
    ExpectConsistent();

    // "fig" stood in slot 2 and now stands in slot 1: showing and saving it must use slot 1.
    Select(wxT("fig"));
    EXPECT_EQ(wxT("note fig"), page->Input("Note")->GetValue());
    page->Press(NotesPage::Facts.editId);
    page->Type("Name", wxT("grape"));
    page->Press(NotesPage::Facts.saveId);
    EXPECT_EQ((std::vector<wxString>{wxT("apple"), wxT("grape")}), NamesOnDisk());

    // Deleting it removes slot 1, not slot 0.
    page->Delete();
    EXPECT_EQ((std::vector<wxString>{wxT("apple")}), NamesOnDisk());
    EXPECT_EQ((std::vector<wxString>{RecordPage::HideDataTitle, wxT("apple")}), Titles());
    ExpectConsistent();
}

TEST_F(RecordPageTest, ADeleteThatCannotBeSavedKeepsTheRecordAndItsRow)
{
    frame->CreateStatusBar();
    Open({wxT("pear"), wxT("apple")});
    Select(wxT("apple"));
    Product* shown = page->Current();
    const std::string blocker = folder + "/blocker";
    std::ofstream(blocker) << "x";
    Global::DatabaseInstance->SetDatabasePath(wxString::FromUTF8((blocker + "/notes.edb").c_str()));
    shell.answer = wxYES;
    page->Delete();
    ASSERT_EQ(2u, shell.Messages().size());
    EXPECT_EQ(CannotSave + Global::AppDataPath + wxT("'."), shell.Messages()[1].text);
    EXPECT_EQ(shown, page->Current());
    EXPECT_EQ(3u, page->Rows()->GetCount());
    EXPECT_EQ(2, Global::DatabaseInstance->GetNumberOfProducts());
    EXPECT_EQ(wxEmptyString, frame->GetStatusBar()->GetStatusText(0));  // nothing claims a delete
    ExpectConsistent();
}

}  // namespace
