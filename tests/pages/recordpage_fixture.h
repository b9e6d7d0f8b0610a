#ifndef BRIMLOCK_TESTS_PAGES_RECORDPAGE_FIXTURE_H
#define BRIMLOCK_TESTS_PAGES_RECORDPAGE_FIXTURE_H

// The record page lifecycle, driven through a small page of the test's own (NotesPage) against real
// .edb files: the fixture writes a database, opens it from the file, signs in and loads the page as
// the first sign-in does, and checks that the records stay shredded and the rows point at them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "controls/tableview.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "pages/recordpage.h"
#include "tests/support/page_database.h"
#include "tests/support/recording_shell_services.h"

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

inline const RecordPageFacts NotesPage::Facts = {20101, 20102, 20103, 20104, "Add", "Edit", 44,
                                                 &Global::BitmapRowProducts, &Global::BitmapRowProductsSelected, 20001,
                                                 nullptr, "product", "Cannot add empty product information."};

inline bool Shredded(const Product& record)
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

#endif
