// The record page lifecycle, driven through a small page of the test's own against real .edb files:
// loading rows by slot, selection under the lock, add and edit through a saved clone, the delete
// question, failed saves that leave everything as it was, and records shredded after each step.
#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/tableview.h"
#include "core/records/clouddataobject.h"
#include "core/store/atomicfilewriter.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "pages/recordpage.h"
#include "tests/support/local_zone.h"
#include "tests/support/page_database.h"
#include "tests/support/recording_shell_services.h"

namespace {

const wxString CannotSave = wxT("Cannot save the database. Please verify you have\n'write' permission for the folder \n'");

std::vector<char> ReadBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A page with two text fields over products: enough form for the whole lifecycle.
class NotesPage : public RecordPageOf<Product> {
public:
    static const RecordPageFacts Facts;

    NotesPage(wxWindow* parent) : RecordPageOf<Product>(Facts, parent, wxID_ANY, wxPoint(0, 0), wxSize(1000, 640), 0,
                                                        wxT("NotesPage"))
    {
    }

    int recordsChanged = 0;

    ProductList* List() { return recordList; }
    Product* Current() { return currentRecord; }
    ItemDescriptorList* Rows() { return rows; }
    ItemDescriptor* Selected() { return selectedRow; }
    bool ControlEvents() const { return controlEventsEnabled; }
    wxTextCtrl* Input(const char* name) { return static_cast<wxTextCtrl*>(FindWindow(wxString::FromUTF8(name))); }
    // Puts a text into an input as typing does: the input is marked as changed by the user.
    void Type(const char* name, const wxString& text)
    {
        Input(name)->ChangeValue(text);
        Input(name)->MarkDirty();
    }
    void Press(int id)
    {
        wxCommandEvent event(wxEVT_BUTTON, id);
        wxWindow* button = FindWindow(id);
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }
    // A click on table row n, as the table reports it.
    void Click(int n)
    {
        wxTableViewEvent event(wxEVT_TABLEVIEW);
        event.row = n;
        event.column = 0;
        OnTableViewCellSelected(event);
    }
    void KeepNoteUntrimmed() { KeepUntrimmed(Input("Note")); }
    void Delete()
    {
        wxCommandEvent event(wxEVT_MENU, 11603);
        OnDeleteRecord(event);
    }
    int RowOf(const wxString& title)
    {
        for (size_t i = 0; i < rows->GetCount(); ++i)
            if (rows->Item(i)->title == title)
                return static_cast<int>(i);
        return -1;
    }

protected:
    void CreateForm() override
    {
        static const TextField fields[] = {
            {"Name", 20001, "Name", wxPoint(510, 61), wxSize(430, 22), 100, &Product::productName, true},
            {"Note", 20002, "Note", wxPoint(510, 86), wxSize(430, 22), 0, &Product::note, false},
        };
        CreateHeader();
        CreateAddEditButtons();
        CreateTextFields(fields, WXSIZEOF(fields));
        CreateSaveCancelButtons();
    }
    void DescribeRecord(ItemDescriptor* row, Product* record) override
    {
        row->title = record->productName;
        row->subtitle = record->note;
    }
    void RecordsChanged() override { ++recordsChanged; }
};

const RecordPageFacts NotesPage::Facts = {20101, 20102, 20103, 20104, "Add", "Edit", 44,
                                          &Global::BitmapRowProducts, &Global::BitmapRowProductsSelected, 20001,
                                          nullptr, "product", "Cannot add empty product information."};

bool Shredded(const Product& record)
{
    for (auto field : Product::Fields)
        if (!(record.*field).empty())
            return false;
    return true;
}

class RecordPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/brimlock-pages-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/notes.edb";
        Global::AppDataPath = wxString::FromUTF8(folder.c_str());
        frame = new wxFrame(nullptr, wxID_ANY, wxT("pages"), wxPoint(0, 0), wxSize(1120, 705));
        frame->Show();
    }
    void TearDown() override
    {
        Global::CloudInstance = nullptr;
        frame->Destroy();
        delete Global::DatabaseInstance;
        Global::DatabaseInstance = nullptr;
        std::filesystem::remove_all(folder);
    }

    // Writes a database whose product slots hold the given names (note "note <name>"), opens it
    // from the file, signs in, and loads the page as the first sign-in does.
    void Open(const std::vector<wxString>& names)
    {
        std::unique_ptr<Database> created = CreatePageDatabase(path);
        ASSERT_NE(nullptr, created);
        for (const wxString& name : names) {
            Product product;
            product.productName = name;
            product.note = wxT("note ") + name;
            ASSERT_GE(created->AddProduct(&product), 0);
        }
        ASSERT_TRUE(created->Save(true, true));
        LoadPageFromFile();
    }
    // Opens the file, signs in, and loads the page as the first sign-in does.
    void LoadPageFromFile()
    {
        Global::DatabaseInstance = Reopen().release();
        page = new NotesPage(frame);
        page->Init();
        Global::SynchronizationLock->Lock();
        page->LoadData();
        Global::SynchronizationLock->Unlock();
    }
    std::unique_ptr<Database> Reopen()
    {
        std::unique_ptr<Database> database = OpenPageDatabase(path);
        EXPECT_NE(nullptr, database);
        return database;
    }
    // The product names slot by slot, as the file on disk holds them.
    std::vector<wxString> NamesOnDisk()
    {
        std::vector<wxString> names;
        std::unique_ptr<Database> database = Reopen();
        if (database == nullptr)
            return names;
        std::unique_ptr<ProductList> list(database->GetProductList());
        for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext()) {
            names.push_back(node->GetData()->productName);
            delete node->GetData();
        }
        return names;
    }
    // Every record the page holds is shredded and every row points at one of them (row 0 at none).
    void ExpectConsistent()
    {
        ProductList* list = page->List();
        for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext())
            EXPECT_TRUE(Shredded(*node->GetData()));
        ItemDescriptorList* rows = page->Rows();
        ASSERT_EQ(list->GetCount() + 1, rows->GetCount());
        EXPECT_EQ(nullptr, rows->Item(0)->object);
        EXPECT_EQ(RecordPage::HideDataTitle, rows->Item(0)->title);
        for (size_t i = 1; i < rows->GetCount(); ++i)
            EXPECT_NE(wxNOT_FOUND, list->IndexOf(static_cast<Product*>(rows->Item(i)->object)));
        // The lock is free again.
        ASSERT_EQ(wxMUTEX_NO_ERROR, Global::SynchronizationLock->TryLock());
        Global::SynchronizationLock->Unlock();
    }
    // The slot a row's record stands in.
    int SlotOfRow(int row) { return page->List()->IndexOf(static_cast<Product*>(page->Rows()->Item(row)->object)); }
    void Select(const wxString& title)
    {
        const int row = page->RowOf(title);
        ASSERT_GT(row, 0);
        page->Click(row);
    }
    // Makes synchronisation requests observable: the lock code only asks whether a cloud worker
    // exists and then hands the request to the shell services, which record it.
    void PretendCloudWorker() { Global::CloudInstance = reinterpret_cast<CloudBase*>(&shell); }
    size_t SynchronisationRequests(std::chrono::milliseconds wait)
    {
        return shell.WaitForRequests(1, wait).size();
    }
    std::vector<wxString> Titles()
    {
        std::vector<wxString> titles;
        for (size_t i = 0; i < page->Rows()->GetCount(); ++i)
            titles.push_back(page->Rows()->Item(i)->title);
        return titles;
    }

    RecordingShellServices shell;
    std::string folder;
    std::string path;
    wxFrame* frame = nullptr;
    NotesPage* page = nullptr;
};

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

TEST_F(RecordPageTest, SavingAnAddAppendsToTheFileAndSortsTheRowIn)
{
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
    EXPECT_EQ(1, page->recordsChanged);
    EXPECT_EQ(1u, SynchronisationRequests(std::chrono::seconds(5)));
    ExpectConsistent();
}

TEST_F(RecordPageTest, SavingAnEditKeepsTheSlotAndTheFieldsTheFormDoesNotShow)
{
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

// A save whose database copy cannot be written, or whose file another program has changed since it
// was opened, in add and in edit mode.
class FailedSaveTest : public RecordPageTest, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(FailedSaveTest, LeavesDatabaseListRowsAndModeAsTheyWereAndTellsTheUser)
{
    const bool editing = std::get<0>(GetParam());
    const bool changedElsewhere = std::get<1>(GetParam());
    Open({wxT("pear"), wxT("apple")});
    if (editing) {
        Select(wxT("apple"));
        page->Press(NotesPage::Facts.editId);
    } else {
        page->Press(NotesPage::Facts.addId);
    }
    if (changedElsewhere) {
        // A sync tool restores a copy of the file over it.
        std::filesystem::copy_file(path, path + ".restored");
        std::filesystem::rename(path + ".restored", path);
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
    EXPECT_EQ(changedElsewhere ? RecordPage::SaveChangedElsewhereText : CannotSave + Global::AppDataPath + wxT("'."),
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
    Open({wxT("pear"), wxT("apple"), wxT("fig")});
    Select(wxT("pear"));  // slot 0
    shell.answer = wxYES;
    page->Delete();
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

TEST_F(RecordPageTest, ACloudRemovalOfTheEditedRecordDropsTheFormAndRefusesNothingElse)
{
    Open({wxT("pear"), wxT("apple"), wxT("fig")});
    Select(wxT("apple"));  // slot 1
    page->Press(NotesPage::Facts.editId);
    page->Type("Name", wxT("typed"));
    CloudDataObject removal(CloudDataObject::Removed, CloudDataTypeProducts, 1, nullptr);
    EXPECT_FALSE(page->CloudUpdate(&removal));
    page->CloudUpdateComplete();
    EXPECT_EQ(nullptr, page->Current());
    EXPECT_EQ(RecordPage::EditModeView, page->GetEditMode());
    EXPECT_EQ(wxEmptyString, page->Input("Name")->GetValue());
    EXPECT_EQ((std::vector<wxString>{RecordPage::HideDataTitle, wxT("fig"), wxT("pear")}), Titles());

    auto* added = new Product();
    added->productName = wxT("melon");
    CloudDataObject addition(CloudDataObject::Added, CloudDataTypeProducts, 2, added);
    page->CloudUpdate(&addition);
    page->CloudUpdateComplete();
    EXPECT_EQ((std::vector<wxString>{RecordPage::HideDataTitle, wxT("fig"), wxT("melon"), wxT("pear")}), Titles());
    ExpectConsistent();
}

// A record's time stamp names UTC calendar fields, whatever the local zone: also in the hour that a
// zone skips in spring or repeats in autumn. Anything but a whole, real time stamp is refused.
TEST(RecordPageTimeStamps, ReadAsUtcFieldsInAnyLocalZone)
{
    const LocalZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const struct {
        const char* stamp;
        long long seconds;  // -1: refused
    } cases[] = {
        {"2021-03-28T02:30:00", 1616898600}, {"2021-10-31T02:30:00", 1635647400},
        {"2013-12-31T23:59:59", 1388534399}, {"2020-02-29T12:00:00", 1582977600},
        {"2013-01-31T17:51", -1},            {"2013-02-30T00:00:00", -1},
        {"2013-01-31T24:00:00", -1},         {"2013-01-31 17:51:00", -1},
        {"2013-01-31T17:51:00Z", -1},        {"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stamp);
        wxDateTime moment(static_cast<time_t>(7));
        const bool read = RecordPage::ReadTimeStamp(wxString::FromUTF8(c.stamp), moment);
        EXPECT_EQ(c.seconds >= 0, read);
        EXPECT_EQ(c.seconds >= 0 ? c.seconds : 7, static_cast<long long>(moment.GetTicks()));
        if (read) {
            EXPECT_EQ(wxString::FromUTF8(c.stamp), RecordPage::FormatTimeStamp(moment));
        }
    }
}

}  // namespace
