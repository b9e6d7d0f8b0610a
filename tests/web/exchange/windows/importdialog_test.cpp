// The import and export dialog under Xvfb: files chosen through the chooser seam, header matching,
// mapping by a header click and by a real drag, the import saved to disk, the export written, and the
// messages of a refused commit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "tests/dialogs/dialog_test_support.h"
#include "tests/support/answering_file_chooser.h"
#include "tests/support/serve_events.h"
#include "web/exchange/windows/importdialog.h"

namespace {

using namespace dialogtest;

class ImportDialogTest : public DialogTest {
protected:
    MessageBoxes boxes;
    AnsweringFileChooser chooser;
    std::unique_ptr<ImportDialog, void (*)(ImportDialog*)> dialog{nullptr, [](ImportDialog* d) { d->Destroy(); }};

    void SetUp() override
    {
        DialogTest::SetUp();
        ASSERT_TRUE(MakeDatabaseFile(Global::DatabasePath, wxT("user"), wxT("pass")));
        OpenSignedIn(Global::DatabasePath, wxT("user"), wxT("pass"));
    }

    void Open(DataOperation operation, DataSet set, int highestContactId = 0)
    {
        dialog.reset(new ImportDialog(operation, set, highestContactId));
        dialog->Show();  // the controls are made at initialisation
        dialog->InitDialog();
        wxYield();
    }

    wxString Write(const wxString& name, const std::string& bytes)
    {
        const wxString path = PathOf(name);
        std::ofstream(path.ToStdString(), std::ios::binary) << bytes;
        return path;
    }

    // Chooses a file through the dialog's "Open file" (or "Output file") button.
    void Choose(const wxString& path)
    {
        chooser.answers.push_back(path);
        Press(dialog.get(), wxT("ImportButtonFileDialog"));
    }

    wxString Header(int column)
    {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        dialog->GetDataGrid()->GetColumn(column, item);
        return item.GetText();
    }

    int Mapped(const wxString& name)
    {
        for (const ColumnDefinition& entry : dialog->GetColumns())
            if (entry.name == name)
                return entry.column;
        return -2;
    }

    long FieldRow(const wxString& name)
    {
        return dialog->GetFieldList()->FindItem(-1, name);
    }

    void SelectField(const wxString& name)
    {
        dialog->GetFieldList()->SetItemState(FieldRow(name), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wxYield();
    }

    std::unique_ptr<Database> Reloaded()
    {
        Database* loaded = nullptr;
        EXPECT_EQ(Database::Load(loaded, Global::DatabasePath), 0);
        std::unique_ptr<Database> database(loaded);
        EXPECT_TRUE(database && database->SignIn(wxT("user"), wxT("pass")));
        return database;
    }
};

TEST_F(ImportDialogTest, AHeaderLineMapsItsColumnsAndTheImportIsSavedToDisk)
{
    Open(DataOperationImport, DataSetOnlineAccounts);
    EXPECT_EQ(dialog->GetTitle(), Global::AppTitle + wxT(": Import - Online Accounts"));
    // A byte-order mark before the header, a TAB in the first line, a quoted cell with the separator.
    Choose(Write(wxT("accounts.txt"), "\xEF\xBB\xBFProvider\tid (user name, email)\tPassword\tNotes\r\n"
                                      "example.com\tmilo\t\"p\tw\"\tx\r\n\r\nexample.org\tann\t-pw\ty\r\n"));
    EXPECT_TRUE(Child<wxRadioButton>(dialog.get(), wxT("SeparatorTab"))->GetValue());
    EXPECT_EQ(dialog->GetCells().GetRowCount(), 3u);
    EXPECT_EQ(dialog->GetDataGrid()->GetColumnCount(), 4);
    EXPECT_EQ(dialog->GetDataGrid()->GetItemCount(), 3);
    EXPECT_EQ(Header(0), wxT("Provider"));
    EXPECT_EQ(Header(1), wxT("Id (user name, email)"));
    EXPECT_EQ(Header(3), wxT(""));
    EXPECT_EQ(Mapped(wxT("Password")), 2);
    EXPECT_TRUE(Child<wxCheckBox>(dialog.get(), wxT("SkipHeader"))->GetValue());
    EXPECT_EQ(dialog->GetFieldList()->GetItemTextColour(FieldRow(wxT("Provider"))), wxColour(160, 160, 160));
    EXPECT_EQ(dialog->GetFieldList()->GetItemTextColour(FieldRow(wxT("Variation"))), *wxBLACK);

    Database* before = Global::DatabaseInstance;
    Press(dialog.get(), wxT("Save"));
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_NE(Global::DatabaseInstance, before);
    EXPECT_TRUE(SynchronizationLockIsFree());

    std::unique_ptr<Database> saved = Reloaded();
    AccountList* list = saved->GetAccountList();
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(list->Item(0)->GetData()->signInId, wxT("milo"));
    EXPECT_EQ(list->Item(0)->GetData()->password, wxT("p\tw"));
    EXPECT_EQ(list->Item(1)->GetData()->password, wxT("-pw"));
    EXPECT_EQ(list->Item(1)->GetData()->passwordLength, wxT("12"));
    for (auto node = list->GetFirst(); node; node = node->GetNext())
        delete node->GetData();
    delete list;
}

TEST_F(ImportDialogTest, FieldsAreMappedByAHeaderClickAndByARealDrag)
{
    Open(DataOperationImport, DataSetProducts);
    Choose(Write(wxT("products.csv"), "Security,Lock,Maker\nTools,Saw,Acme\n"));
    EXPECT_FALSE(Child<wxCheckBox>(dialog.get(), wxT("SkipHeader"))->GetValue());
    wxListCtrl* grid = dialog->GetDataGrid();
    wxListCtrl* fields = dialog->GetFieldList();
    // The grid's header is the list's shorter inner window; its columns are 160 pixels wide.
    wxWindow* header = nullptr;
    wxWindow* rows = nullptr;
    for (wxWindow* child : grid->GetChildren())
        (rows == nullptr || child->GetSize().GetHeight() > rows->GetSize().GetHeight() ? rows : header) = child;
    if (header == nullptr || (rows != nullptr && header->GetSize().GetHeight() > rows->GetSize().GetHeight()))
        std::swap(header, rows);
    ASSERT_NE(header, nullptr);

    wxUIActionSimulator mouse;
    // A click on the header of column 1 maps the selected field there.
    SelectField(wxT("Product name"));
    mouse.MouseMove(header->ClientToScreen(wxPoint(160 + 40, header->GetSize().GetHeight() / 2)));
    wxYield();
    mouse.MouseClick();
    ServeEventsUntil([&] { return Mapped(wxT("Product name")) == 1; });
    EXPECT_EQ(Mapped(wxT("Product name")), 1);
    EXPECT_EQ(Header(1), wxT("Product name"));
    EXPECT_EQ(fields->GetSelectedItemCount(), 0);

    // A drag of "Company/Provider" from the field list onto column 2.
    wxRect item;  // in the list's own client coordinates
    ASSERT_TRUE(fields->GetItemRect(FieldRow(wxT("Company/Provider")), item));
    const wxPoint from = fields->ClientToScreen(item.GetPosition() + wxPoint(30, item.GetHeight() / 2));
    const wxPoint to = rows->ClientToScreen(wxPoint(2 * 160 + 50, 10));
    mouse.MouseMove(from);
    wxYield();
    mouse.MouseDown();
    wxYield();
    for (int step = 1; step <= 10; ++step) {
        mouse.MouseMove(from + (to - from) * step / 10);
        wxMilliSleep(5);
        wxYield();
    }
    mouse.MouseUp();
    ServeEventsUntil([&] { return Mapped(wxT("Company/Provider")) == 2; });
    EXPECT_EQ(Mapped(wxT("Company/Provider")), 2);
    EXPECT_EQ(Header(2), wxT("Company/Provider"));
    EXPECT_FALSE(Descendant(dialog.get(), wxT("Label_DraggedField"))->IsShown());

    // Clicking a column that carries another field moves the selected one there and frees the other.
    SelectField(wxT("Category"));
    wxListEvent click(wxEVT_LIST_COL_CLICK, grid->GetId());
    click.m_col = 2;
    click.SetEventObject(grid);
    grid->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(Mapped(wxT("Category")), 2);
    EXPECT_EQ(Mapped(wxT("Company/Provider")), -1);
    EXPECT_EQ(fields->GetItemTextColour(FieldRow(wxT("Company/Provider"))), wxColour(0, 0, 255));

    // The commit lists what is missing and stays open.
    Press(dialog.get(), wxT("Save"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message,
              wxT("Brim Lock cannot import data. Following import fields are missing:\n\nCompany/Provider\n"));
    EXPECT_EQ(boxes.shown[0].caption, Global::AppTitle + wxT(": Data Import"));
    EXPECT_EQ(Global::DatabaseInstance->GetNumberOfProducts(), 0);
}

TEST_F(ImportDialogTest, BadFilesAndRefusedRowsLeaveTheGridAndTheDatabaseAsTheyWere)
{
    Open(DataOperationImport, DataSetOnlineAccounts);
    Press(dialog.get(), wxT("Save"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].message.StartsWith(wxT("No data available for import.")));

    Choose(Write(wxT("ok.csv"), "Provider,\"Id (user name, email)\",Password\na,b," + std::string(101, 'x') + "\n"));
    ASSERT_EQ(dialog->GetCells().GetRowCount(), 2u);
    const struct {
        std::string bytes;
        const char* message;
    } bad[] = {
        {std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "does not hold text"},
        {std::string(2000, ',') + "\n", "has more than 1024 cells"},
    };
    for (const auto& b : bad) {
        boxes.shown.clear();
        Choose(Write(wxT("bad.csv"), b.bytes));
        ASSERT_EQ(boxes.shown.size(), 1u) << b.message;
        EXPECT_NE(boxes.shown[0].message.Find(b.message), wxNOT_FOUND) << boxes.shown[0].message;
        EXPECT_EQ(dialog->GetCells().GetRowCount(), 2u);
    }
    boxes.shown.clear();
    // A pipe is no file to read: the dialog must not wait for a writer.
    ASSERT_EQ(::mkfifo(PathOf(wxT("pipe")).fn_str(), 0600), 0);
    Choose(PathOf(wxT("pipe")));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].message.Find(wxT("only regular files")), wxNOT_FOUND);

    // A secret longer than its field refuses the import, naming the line; nothing is saved.
    Choose(PathOf(wxT("ok.csv")));
    boxes.shown.clear();
    const wxMemoryBuffer before = ReadFile(Global::DatabasePath);
    Press(dialog.get(), wxT("Save"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message, wxT("The Password in line 2 of the file is longer than Brim Lock can store, and "
                                          "a shortened one would no longer work.\n\nNothing was imported."));
    EXPECT_TRUE(SameBytes(ReadFile(Global::DatabasePath), before));
    EXPECT_TRUE(SynchronizationLockIsFree());
    EXPECT_TRUE(dialog->IsShown());

    // A reload of a file that is gone says so.
    boxes.shown.clear();
    wxRemoveFile(PathOf(wxT("ok.csv")));
    Press(dialog.get(), wxT("ImportButtonLoadFile"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message, wxT("File '") + PathOf(wxT("ok.csv")) + wxT("' does not exist!\n\n"));
}

std::string Contents(const wxString& path)
{
    std::ifstream in(path.ToStdString(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(ImportDialogTest, ExportWritesTheGridAndAsksBeforeReplacingAFile)
{
    Product product;
    product.productName = wxT("Lock, \"Pro\"");
    product.provider = wxT("+1 Maker");
    ASSERT_EQ(Global::DatabaseInstance->AddProduct(&product), 0);
    Open(DataOperationExport, DataSetProducts);
    EXPECT_TRUE(Child<wxRadioButton>(dialog.get(), wxT("SeparatorTab"))->GetValue());
    EXPECT_FALSE(Descendant(dialog.get(), wxT("ImportButtonLoadFile"))->IsShown());
    EXPECT_EQ(dialog->GetDataGrid()->GetItemCount(), 2);
    EXPECT_EQ(Header(1), wxT("Product name"));

    Press(dialog.get(), wxT("Save"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].message.StartsWith(wxT("No output file specified for export.")));

    // A folder that cannot be made: the file cannot be created.
    boxes.shown.clear();
    Write(wxT("plain"), "x");
    Choose(PathOf(wxT("plain/out.csv")));
    Press(dialog.get(), wxT("Save"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].message.StartsWith(wxT("Cannot create file '") + PathOf(wxT("plain/out.csv"))));

    const wxString out = Write(wxT("out.csv"), "old");
    Choose(out);
    boxes.shown.clear();
    boxes.answers = {wxID_NO};
    Press(dialog.get(), wxT("Save"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message, wxT("File '") + out + wxT("' already exists.\n\nOverwrite?"));
    EXPECT_EQ(Contents(out), "old");
    EXPECT_TRUE(dialog->IsShown());

    // A custom separator left empty would run the cells together: refused, the file left alone.
    boxes.shown.clear();
    PickRadio(dialog.get(), wxT("SeparatorCustom"));
    Child<wxTextCtrl>(dialog.get(), wxT("Separator"))->ChangeValue(wxT(""));
    Press(dialog.get(), wxT("Save"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].message.StartsWith(wxT("No separator specified for export.")));
    EXPECT_EQ(Contents(out), "old");
    EXPECT_TRUE(dialog->IsShown());

    boxes.answers = {wxID_YES};
    PickRadio(dialog.get(), wxT("SeparatorComma"));
    Child<wxCheckBox>(dialog.get(), wxT("SkipHeader"))->SetValue(true);
    Press(dialog.get(), wxT("Save"));
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_EQ(Contents(out), ",\"Lock, \"\"Pro\"\"\",,+1 Maker,,,,,,,,,,,,,,,,\r\n");
    struct stat st;
    ASSERT_EQ(::stat(out.fn_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The grid's texts are wiped as the dialog goes.
    ImportDialog* ending = dialog.release();
    ending->Destroy();
    EXPECT_EQ(ending->GetCells().GetRowCount(), 0u);
    wxYield();
}

}  // namespace
