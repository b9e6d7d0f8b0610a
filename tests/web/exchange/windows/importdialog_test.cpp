// The import and export dialog under Xvfb: files chosen through the chooser seam, header matching,
// mapping by a header click and by a real drag, the import saved to disk, the export written, and the
// messages of a refused commit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <fstream>
#include <sstream>
#include <thread>

#include <xcb/xcb.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/numformatter.h>
#include <wx/uiaction.h>

#include "controls/statusline.h"
#include "controls/progresswindow.h"
#include "core/desktop/nativecall.h"
#include "core/passwords/common.h"
#include "tests/dialogs/dialog_test_support.h"
#include "tests/support/answering_file_chooser.h"
#include "tests/support/command_output.h"
#include "tests/support/delivered_input.h"
#include "tests/support/serve_events.h"
#include "web/exchange/windows/importdialog.h"
#include "core/records/accountsettings.h"

namespace {

using namespace dialogtest;

// Calls step every 20 ms from whatever event loop runs (a modal window's, the progress window's)
// until it returns true.
class Stepper : public wxTimer {
public:
    explicit Stepper(std::function<bool()> step) : step(std::move(step)) { Start(20); }
    ~Stepper() override { Stop(); }
    void Notify() override
    {
        if (!done)
            done = step();
    }
    bool done = false;

private:
    std::function<bool()> step;
};

// The window manager's ping (_NET_WM_PING), sent from a connection of its own as a window manager
// sends it: a window answers it only while its program's event loop turns.
class Pinger {
public:
    Pinger() : connection(xcb_connect(nullptr, nullptr))
    {
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // The answer goes to the root window, to whoever listens to its children.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        protocols = Atom("WM_PROTOCOLS");
        ping = Atom("_NET_WM_PING");
        xcb_flush(connection);
    }
    ~Pinger() { xcb_disconnect(connection); }

    // The X window of a toplevel of this program (asked on the main thread).
    static uint32_t WindowOf(wxWindow* window)
    {
        void* (*widgetWindow)(void*) = nullptr;
        unsigned long (*xid)(void*) = nullptr;
        FindNativeCall(widgetWindow, "gtk_widget_get_window");
        FindNativeCall(xid, "gdk_x11_window_get_xid");
        if (widgetWindow == nullptr || xid == nullptr || window->GetHandle() == nullptr)
            return 0;
        void* gdkWindow = widgetWindow(window->GetHandle());
        return gdkWindow != nullptr ? static_cast<uint32_t>(xid(gdkWindow)) : 0;
    }

    // Sends a ping to window and waits for its answer up to milliseconds; true when it came.
    bool Ping(uint32_t window, int milliseconds)
    {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = protocols;
        event.data.data32[0] = ping;
        event.data.data32[1] = ++serial;
        event.data.data32[2] = window;
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(connection);
        for (int waited = 0; waited < milliseconds; waited += 2) {
            while (xcb_generic_event_t* got = xcb_poll_for_event(connection)) {
                const bool answer = (got->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                                    reinterpret_cast<xcb_client_message_event_t*>(got)->data.data32[0] == ping &&
                                    reinterpret_cast<xcb_client_message_event_t*>(got)->data.data32[1] == serial;
                free(got);
                if (answer)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    xcb_atom_t Atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        free(reply);
        return atom;
    }

    xcb_connection_t* connection;
    xcb_window_t root = 0;
    xcb_atom_t protocols = XCB_ATOM_NONE, ping = XCB_ATOM_NONE;
    uint32_t serial = 0;
};

// A real click in the middle of a window, as the user makes it.
void ClickOn(wxWindow* window)
{
    wxUIActionSimulator mouse;
    mouse.MouseMove(window->GetScreenRect().GetPosition() + window->GetSize() / 2);
    mouse.MouseClick();
}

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

    // A real click on a field's row in the field list, then one on a data cell of a grid column: the
    // way the dialog's hint says to map a field.
    void MapByClicks(const wxString& name, int column)
    {
        wxListCtrl* fields = dialog->GetFieldList();
        const long row = FieldRow(name);
        ASSERT_GE(row, 0) << name;
        fields->EnsureVisible(row);
        wxYield();
        wxRect item;
        ASSERT_TRUE(fields->GetItemRect(row, item));
        wxUIActionSimulator mouse;
        mouse.MouseMove(fields->ClientToScreen(item.GetPosition() + wxPoint(30, item.GetHeight() / 2)));
        wxYield();
        mouse.MouseClick();
        ServeEventsUntil([&] { return fields->GetItemState(row, wxLIST_STATE_SELECTED) != 0; });
        // The grid scrolls sideways to show the column; the point is its middle as now drawn.
        wxListCtrl* grid = dialog->GetDataGrid();
        auto* scroll = dynamic_cast<wxScrollHelperBase*>(static_cast<wxWindow*>(grid));
        ASSERT_NE(scroll, nullptr);
        int unitX = 1, unitY = 1;
        scroll->GetScrollPixelsPerUnit(&unitX, &unitY);
        scroll->Scroll(column * 160 / std::max(unitX, 1), 0);
        wxYield();
        wxWindow* rows = RowArea();
        const int x = column * 160 + 80 - scroll->CalcUnscrolledPosition(wxPoint(0, 0)).x;
        mouse.MouseMove(rows->ClientToScreen(wxPoint(std::min(x, rows->GetClientSize().GetWidth() - 5), 10)));
        wxYield();
        mouse.MouseClick();
        ServeEventsUntil([&] { return Mapped(name) == column; });
        ASSERT_EQ(Mapped(name), column) << name;
    }

    // The grid's inner window that draws its rows (the taller of its two children).
    wxWindow* RowArea()
    {
        wxWindow* rows = dialog->GetDataGrid();
        int height = -1;
        for (wxWindow* child : dialog->GetDataGrid()->GetChildren())
            if (child->GetSize().GetHeight() > height)
                height = child->GetSize().GetHeight(), rows = child;
        return rows;
    }

    template <class R, class L>
    static std::vector<R> Records(L* list)
    {
        std::vector<R> records;
        for (auto node = list->GetFirst(); node; node = node->GetNext()) {
            records.emplace_back();
            R::Copy(node->GetData(), &records.back());
            delete node->GetData();
        }
        delete list;
        return records;
    }

    std::vector<Account> StoredAccounts()
    {
        std::unique_ptr<Database> saved = Reloaded();
        return saved ? Records<Account>(saved->GetAccountList()) : std::vector<Account>();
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

    // The Notes column carries no field: it is named before the import, which goes on when told to.
    Database* before = Global::DatabaseInstance;
    boxes.answers = {wxID_YES};
    Press(dialog.get(), wxT("Save"));
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_TRUE(boxes.shown[0].message.StartsWith(wxT("Not imported: Notes\n"))) << boxes.shown[0].message;
    EXPECT_EQ(boxes.shown[1].message, wxT("2 online accounts imported; 1 header row skipped."));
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

    Choose(Write(wxT("ok.csv"), "Provider,\"Id (user name, email)\",Password\na,b," + std::string(5000, 'x') + "\n"));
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
        EXPECT_EQ(dialog->GetCells().GetRowCount(), 0u);
    }
    boxes.shown.clear();
    // A pipe is no file to read: the dialog must not wait for a writer.
    ASSERT_EQ(::mkfifo(PathOf(wxT("pipe")).fn_str(), 0600), 0);
    Choose(PathOf(wxT("pipe")));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].message.Find(wxT("only regular files")), wxNOT_FOUND);

    // A record too long for its slot refuses its row, naming the line; with no other row nothing is saved.
    Choose(PathOf(wxT("ok.csv")));
    boxes.shown.clear();
    const wxMemoryBuffer before = ReadFile(Global::DatabasePath);
    Press(dialog.get(), wxT("Save"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message, wxT("The record in line 2 of the file is too long for the database (a record "
                                          "holds at most 4096 bytes of text) and cannot be imported.\n\nNothing was "
                                          "imported."));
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

// A failed load in the same dialog leaves nothing of the file loaded before: the grid is empty and
// Import cannot be pressed, so no row of a file the dialog no longer names is imported.
TEST_F(ImportDialogTest, AFailedLoadEmptiesTheGridAndDisablesImport)
{
    Open(DataOperationImport, DataSetOnlineAccounts);
    Choose(Write(wxT("a.csv"), "Provider,\"Id (user name, email)\"\nexample.com,milo\nexample.org,ann\n"));
    ASSERT_EQ(dialog->GetCells().GetRowCount(), 3u);
    wxButton* import = Child<wxButton>(dialog.get(), wxT("Save"));
    EXPECT_TRUE(import->IsEnabled());

    const wxMemoryBuffer before = ReadFile(Global::DatabasePath);
    Choose(Write(wxT("picture.csv"), std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(Child<wxTextCtrl>(dialog.get(), wxT("FilePath"))->GetValue(), PathOf(wxT("picture.csv")));
    EXPECT_EQ(dialog->GetCells().GetRowCount(), 0u);
    EXPECT_EQ(dialog->GetDataGrid()->GetColumnCount(), 0);
    EXPECT_EQ(Mapped(wxT("Provider")), -1);
    EXPECT_FALSE(import->IsEnabled());
    // The user's click on Import does nothing.
    wxUIActionSimulator mouse;
    mouse.MouseMove(import->ClientToScreen(wxPoint(60, 12)));
    wxYield();
    mouse.MouseClick();
    ServeDeliveredInput();
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_TRUE(SameBytes(ReadFile(Global::DatabasePath), before));
    EXPECT_EQ(StoredAccounts().size(), 0u);

    // A good file read again brings Import back.
    Choose(PathOf(wxT("a.csv")));
    EXPECT_TRUE(import->IsEnabled());
    EXPECT_EQ(dialog->GetCells().GetRowCount(), 3u);
}

// A UTF-16 file of odd length (half a character at its end) is refused, naming the line; nothing is
// added.
TEST_F(ImportDialogTest, AUtf16FileOfOddLengthIsRefusedNamingItsLine)
{
    Open(DataOperationImport, DataSetOnlineAccounts);
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("Provider,Id (user name, email)\r\nexample.com,milo\r\n"))
        utf16 += std::string(1, c) + '\0';
    utf16 += 'x';
    const wxMemoryBuffer before = ReadFile(Global::DatabasePath);
    Choose(Write(wxT("odd.csv"), utf16));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].message.StartsWith(wxT("Line 3 of file '") + PathOf(wxT("odd.csv")) +
                                                  wxT("' holds bytes that its encoding")))
        << boxes.shown[0].message;
    EXPECT_EQ(dialog->GetCells().GetRowCount(), 0u);
    Press(dialog.get(), wxT("Save"));
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_TRUE(SameBytes(ReadFile(Global::DatabasePath), before));
    EXPECT_EQ(StoredAccounts().size(), 0u);
}

// A file the program may not read says so, instead of nothing now and "No data available" later.
TEST_F(ImportDialogTest, AnUnreadableFileSaysWhatHappened)
{
    Open(DataOperationImport, DataSetOnlineAccounts);
    // A regular file whose reading fails (tests run as root, for whom permissions never fail).
    Choose(wxT("/proc/self/mem"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].message.StartsWith(wxT("File '/proc/self/mem' cannot be read (")))
        << boxes.shown[0].message;
}

// The hint shows one ampersand; the export shows its own instructions, not the import's.
TEST_F(ImportDialogTest, EachOperationShowsItsOwnInstructions)
{
    Open(DataOperationImport, DataSetOnlineAccounts);
    EXPECT_EQ(Child<wxStaticText>(dialog.get(), wxT("Label_ImportInfo"))->GetLabelText(),
              wxT("Select Brim Lock field and click on data column (or Drag & Drop)."));
    Open(DataOperationExport, DataSetOnlineAccounts);
    EXPECT_EQ(Child<wxStaticText>(dialog.get(), wxT("Label_ImportInfo"))->GetLabelText(),
              wxT("Choose the separator and the output file, then press Export."));
}

// The exports of other password managers and browsers, in their usual column layouts, mapped by
// clicking a field and then a data column, arrive whole; unmapped columns holding data are named
// first; an entry without a password stays without one; the import says what it added.
TEST_F(ImportDialogTest, OtherManagersExportsArriveWhole)
{
    const std::string notes = "line one, \"two\"\n\tthree \xE2\x9C\x93 \xF0\x9F\x94\x91 " + std::string(300, 'n');
    const std::string password = "P@ss \"w,rd\" " + std::string(116, 'x');  // 128 characters
    const std::string cyrillic = "\xD0\xBF\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0";
    struct Layout {
        const char* what;
        std::string file;
        std::vector<std::pair<const char*, int>> mapping;
        const char* unmapped;  // the question's list, or nullptr for none
    };
    auto quoted = [](const std::string& text) {
        std::string q = "\"";
        for (char c : text)
            q += c == '"' ? std::string("\"\"") : std::string(1, c);
        return q + "\"";
    };
    const Layout layouts[] = {
        {"password manager",
         "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last Modified\",\"Created\"\r\n"
         "\"Root/Mail\",\"" + cyrillic + "\",\"milo\"," + quoted(password) + ",\"https://mail.example.com\"," +
             quoted(notes) + ",\"otpauth://totp/x?secret=AB\",\"0\",\"2024-01-02T03:04:05Z\",\"2023-01-02T03:04:05Z\"\r\n"
         "\"Root\",\"Notes only\",\"\",\"\",\"\",\"just a note\",\"\",\"0\",\"2024-01-02T03:04:05Z\",\"2023-01-02T03:04:05Z\"\r\n",
         {{"Provider", 1}, {"Id (user name, email)", 2}, {"Password", 3}, {"Login web page (url)", 4},
          {"Account info", 5}},
         "Not imported: Group, TOTP, Icon, Last Modified, Created"},
        {"browser, name first",
         "name,url,username,password,note\n" + cyrillic + ",https://mail.example.com,milo," + quoted(password) + "," +
             quoted(notes) + "\nNotes only,,,,just a note\n",
         {{"Provider", 0}, {"Login web page (url)", 1}, {"Id (user name, email)", 2}, {"Password", 3},
          {"Account info", 4}},
         nullptr},
        {"browser, fully quoted",
         "\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\",\"timeCreated\",\"timeLastUsed\","
         "\"timePasswordChanged\"\n\"" + cyrillic + "\",\"milo\"," + quoted(password) +
             ",\"\",\"https://mail.example.com\",\"{5e1a}\",\"1700000000000\",\"1700000000001\",\"1700000000002\"\n"
             "\"Notes only\",\"\",\"\",\"\",\"\",\"{5e1b}\",\"1\",\"2\",\"3\"\n",
         {{"Provider", 0}, {"Id (user name, email)", 1}, {"Password", 2}, {"Login web page (url)", 4}},
         "Not imported: guid, timeCreated, timeLastUsed, timePasswordChanged"},
    };
    int fresh = 0;
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        Global::DatabasePath = PathOf(wxString::Format(wxT("fresh%d.edb"), ++fresh));
        ASSERT_TRUE(MakeDatabaseFile(Global::DatabasePath, wxT("user"), wxT("pass")));
        OpenSignedIn(Global::DatabasePath, wxT("user"), wxT("pass"));
        Open(DataOperationImport, DataSetOnlineAccounts);
        boxes.shown.clear();
        Choose(Write(wxT("export.csv"), layout.file));
        ASSERT_TRUE(boxes.shown.empty());
        ASSERT_EQ(dialog->GetCells().GetRowCount(), 3u);
        Child<wxCheckBox>(dialog.get(), wxT("SkipHeader"))->SetValue(true);
        for (const auto& m : layout.mapping)
            MapByClicks(wxString::FromUTF8(m.first), m.second);
        if (layout.unmapped != nullptr)
            boxes.answers = {wxID_YES};
        Press(dialog.get(), wxT("Save"));
        ASSERT_EQ(dialog->GetReturnCode(), wxID_OK);
        ASSERT_EQ(boxes.shown.size(), layout.unmapped != nullptr ? 2u : 1u);
        if (layout.unmapped != nullptr) {
            EXPECT_TRUE(boxes.shown[0].message.StartsWith(wxString::FromUTF8(layout.unmapped) + wxT("\n")))
                << boxes.shown[0].message;
        }
        EXPECT_EQ(boxes.shown.back().message, wxT("2 online accounts imported; 1 header row skipped."));

        const std::vector<Account> stored = StoredAccounts();
        ASSERT_EQ(stored.size(), 2u);
        EXPECT_EQ(stored[0].provider, wxString::FromUTF8(cyrillic.c_str()));
        EXPECT_EQ(stored[0].signInId, wxT("milo"));
        EXPECT_EQ(stored[0].password, wxString::FromUTF8(password.c_str()));
        EXPECT_EQ(stored[0].loginUrl, wxT("https://mail.example.com"));
        if (layout.mapping.size() == 5) {
            EXPECT_EQ(stored[0].accountInfo, wxString::FromUTF8(notes.c_str()));
        }
        // The entry without a password has none: nothing to show, copy or type.
        EXPECT_EQ(stored[1].provider, wxT("Notes only"));
        EXPECT_EQ(stored[1].password, wxT(""));
        EXPECT_EQ(stored[1].passwordLength, AccountSettings::NoPasswordLength);
        EXPECT_EQ(Common::AccountPassword(stored[1]), wxT(""));
        EXPECT_NE(Common::AccountPassword(stored[0]), wxT(""));
    }
}

// A file with one record too long for its slot: every such row is named, and the others are imported
// when the user says so and nothing when the user says no.
TEST_F(ImportDialogTest, AMixedFileImportsTheOthersOnlyWhenTheUserSaysSo)
{
    const std::string tooLong(5000, 'L');
    const std::string file = "Provider,\"Id (user name, email)\",Account info\na,1,x\nb,2," + tooLong + "\nc,3,y\n";
    for (const int answer : {wxID_NO, wxID_YES}) {
        SCOPED_TRACE(answer == wxID_YES ? "yes" : "no");
        Global::DatabasePath = PathOf(answer == wxID_YES ? wxT("yes.edb") : wxT("no.edb"));
        ASSERT_TRUE(MakeDatabaseFile(Global::DatabasePath, wxT("user"), wxT("pass")));
        OpenSignedIn(Global::DatabasePath, wxT("user"), wxT("pass"));
        const wxMemoryBuffer before = ReadFile(Global::DatabasePath);
        Open(DataOperationImport, DataSetOnlineAccounts);
        Choose(Write(wxT("mixed.csv"), file));
        boxes.shown.clear();
        boxes.answers = {answer};
        Press(dialog.get(), wxT("Save"));
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[0].message,
                  wxT("The record in line 3 of the file is too long for the database (a record holds at most 4096 "
                      "bytes of text) and cannot be imported.\n\nImport the other 2 online accounts?"));
        if (answer == wxID_NO) {
            EXPECT_EQ(boxes.shown[1].message, wxT("Nothing was imported."));
            EXPECT_TRUE(dialog->IsShown());
            EXPECT_TRUE(SameBytes(ReadFile(Global::DatabasePath), before));
        } else {
            EXPECT_EQ(boxes.shown[1].message, wxT("2 online accounts imported; 1 header row skipped.\n1 row too "
                                                  "long for the database was left out."));
            const std::vector<Account> stored = StoredAccounts();
            ASSERT_EQ(stored.size(), 2u);
            EXPECT_EQ(stored[0].provider, wxT("a"));
            EXPECT_EQ(stored[1].provider, wxT("c"));
        }
    }
}

// Mappings made by hand survive Reload and the corrected file opened again, for the columns whose
// first cells are unchanged.
TEST_F(ImportDialogTest, ManualMappingsSurviveReload)
{
    Open(DataOperationImport, DataSetOnlineAccounts);
    const wxString path = Write(wxT("pm.csv"), "Title,User,Secret,Site\na,b,c,d\n");
    Choose(path);
    MapByClicks(wxT("Provider"), 0);
    MapByClicks(wxT("Id (user name, email)"), 1);
    MapByClicks(wxT("Password"), 2);
    MapByClicks(wxT("Login web page (url)"), 3);
    Press(dialog.get(), wxT("ImportButtonLoadFile"));
    EXPECT_EQ(Mapped(wxT("Provider")), 0);
    EXPECT_EQ(Mapped(wxT("Id (user name, email)")), 1);
    EXPECT_EQ(Mapped(wxT("Password")), 2);
    EXPECT_EQ(Header(2), wxT("Password"));
    // The corrected file: a column added in front, one header renamed.
    Write(wxT("pm.csv"), "Group,Title,User,Pass,Site\ng,a,b,c,d\n");
    Choose(path);
    EXPECT_EQ(Mapped(wxT("Provider")), 1);
    EXPECT_EQ(Mapped(wxT("Id (user name, email)")), 2);
    EXPECT_EQ(Mapped(wxT("Password")), -1);
    EXPECT_EQ(Mapped(wxT("Login web page (url)")), 4);
    EXPECT_EQ(Header(4), wxT("Login web page (url)"));
    EXPECT_EQ(Header(3), wxT(""));
}

// The field list and the grid grow with the dialog.
TEST_F(ImportDialogTest, TheListsGrowWithTheDialog)
{
    Open(DataOperationImport, DataSetOnlineAccounts);
    const wxSize fields = dialog->GetFieldList()->GetSize();
    const wxSize grid = dialog->GetDataGrid()->GetSize();
    dialog->SetSize(dialog->GetSize() + wxSize(200, 300));
    ServeEventsUntil([&] { return dialog->GetFieldList()->GetSize().GetHeight() > fields.GetHeight(); });
    EXPECT_GE(dialog->GetFieldList()->GetSize().GetHeight(), fields.GetHeight() + 100);
    EXPECT_EQ(dialog->GetFieldList()->GetSize().GetWidth(), fields.GetWidth() + 200);
    EXPECT_GE(dialog->GetDataGrid()->GetSize().GetHeight(), grid.GetHeight() + 100);
    const wxRect gridRect = dialog->GetDataGrid()->GetRect();
    EXPECT_GT(gridRect.GetTop(), dialog->GetFieldList()->GetRect().GetBottom());
    EXPECT_LE(gridRect.GetBottom(), dialog->GetClientSize().GetHeight() - 40);
}

// The shades (0 black to 255 white) the screen shows in a rectangle of screen coordinates, row after
// row, read back from the X server as the user would see them; empty when they cannot be read.
std::vector<int> ShadesOnScreen(const wxRect& rect)
{
    std::vector<int> shades;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<int16_t>(rect.x),
                      static_cast<int16_t>(rect.y), static_cast<uint16_t>(rect.width),
                      static_cast<uint16_t>(rect.height), ~0u),
        nullptr);
    if (image != nullptr && image->depth == 24 && xcb_get_image_data_length(image) >= 4 * rect.width * rect.height) {
        const uint8_t* data = xcb_get_image_data(image);
        for (int i = 0; i < rect.width * rect.height; ++i)  // B, G, R, unused
            shades.push_back((data[4 * i] + data[4 * i + 1] + data[4 * i + 2]) / 3);
    }
    free(image);
    xcb_disconnect(connection);
    return shades;
}

// How many dark pixels the screen shows in a rectangle of screen coordinates (text drawn there); -1
// when the screen cannot be read.
int DarkPixelsOnScreen(const wxRect& rect)
{
    const std::vector<int> shades = ShadesOnScreen(rect);
    if (shades.empty())
        return -1;
    return static_cast<int>(std::count_if(shades.begin(), shades.end(), [](int shade) { return shade < 110; }));
}

// The x positions (in screen coordinates) of the vertical lines the screen shows in a rectangle:
// columns of pixels that differ from the rectangle's background in nearly all of its height, as the
// grid's column rules and its header's separators do (letters are shorter).
std::vector<int> VerticalLinesOnScreen(const wxRect& rect)
{
    std::vector<int> lines;
    const std::vector<int> shades = ShadesOnScreen(rect);
    if (shades.empty())
        return lines;
    std::map<int, int> counts;
    for (int shade : shades)
        ++counts[shade];
    const int background =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    for (int x = 0; x < rect.width; ++x) {
        int marked = 0;
        for (int y = 0; y < rect.height; ++y)
            marked += std::abs(shades[static_cast<size_t>(y * rect.width + x)] - background) > 20 ? 1 : 0;
        if (marked * 10 >= rect.height * 9)
            lines.push_back(rect.x + x);
    }
    return lines;
}

// A field mapped by clicks (its row in the list, then a cell of the column) names itself in the
// column's header on the screen at once, without the grid being scrolled or touched again.
TEST_F(ImportDialogTest, AFieldMappedByClicksShowsInItsColumnHeaderAtOnce)
{
    Open(DataOperationImport, DataSetProducts);
    Choose(Write(wxT("products.csv"), "1,2,3\n4,5,6\n"));
    wxListCtrl* grid = dialog->GetDataGrid();
    wxWindow* header = nullptr;
    for (wxWindow* child : grid->GetChildren())
        if (child != RowArea())
            header = child;
    ASSERT_NE(header, nullptr);
    // The header as drawn: its drawing has reached the X server, which the pixels are read from.
    ServeRepaint(header);
    // The header cells, inside their borders: column c is 160 pixels wide from 160 * c.
    auto cell = [&](int column) {
        return wxRect(header->GetScreenPosition() + wxPoint(column * 160 + 6, 3),
                      wxSize(140, header->GetSize().GetHeight() - 6));
    };
    ASSERT_EQ(DarkPixelsOnScreen(cell(1)), 0);
    MapByClicks(wxT("Product name"), 1);
    ServeEventsUntil([&] { return DarkPixelsOnScreen(cell(1)) > 20; });
    EXPECT_GT(DarkPixelsOnScreen(cell(1)), 20);
    EXPECT_EQ(DarkPixelsOnScreen(cell(0)), 0);
    EXPECT_EQ(Header(1), wxT("Product name"));
}

// The field list of the accounts shows every field, "Password" and the last one included, without
// being scrolled; the grid keeps room for its rows below it.
TEST_F(ImportDialogTest, TheFieldListShowsEveryAccountFieldWithoutScrolling)
{
    Open(DataOperationImport, DataSetOnlineAccounts);
    wxListCtrl* fields = dialog->GetFieldList();
    ASSERT_GT(fields->GetItemCount(), 10);
    for (const wxString& name : {wxString(wxT("Password")), fields->GetItemText(fields->GetItemCount() - 1)}) {
        wxRect item;
        ASSERT_TRUE(fields->GetItemRect(FieldRow(name), item)) << name;
        EXPECT_LE(item.GetBottom(), fields->GetClientSize().GetHeight()) << name;
    }
    EXPECT_EQ(fields->GetTopItem(), 0);
    EXPECT_GE(dialog->GetDataGrid()->GetSize().GetHeight(), 150);
    EXPECT_LE(dialog->GetDataGrid()->GetRect().GetBottom(), dialog->GetClientSize().GetHeight() - 40);
}

// Cancel pressed while an import runs: the import stops, the open database and its file are exactly
// as they were, and the windows answered the window manager's pings all along.
TEST_F(ImportDialogTest, CancelMidImportLeavesTheDatabaseAndItsFileAsTheyWere)
{
    // The open database holds accounts of its own, saved.
    for (const wxChar* provider : {wxT("a.example.com"), wxT("b.example.com"), wxT("c.example.com")}) {
        Account account;
        account.provider = provider;
        account.signInId = wxT("me");
        ASSERT_GE(Global::DatabaseInstance->AddAccount(&account), 0);
    }
    ASSERT_TRUE(Global::DatabaseInstance->Save(true, false));
    Database* open = Global::DatabaseInstance;
    const wxMemoryBuffer before = ReadFile(Global::DatabasePath);

    Open(DataOperationImport, DataSetOnlineAccounts);
    std::string file = "Provider,\"Id (user name, email)\",Password\r\n";
    const int rows = 50000;
    for (int i = 0; i < rows; ++i)
        file += "site" + std::to_string(i) + ".example.com,user" + std::to_string(i) + ",pw" + std::to_string(i) + "\r\n";
    Choose(Write(wxT("many.csv"), file));
    ASSERT_EQ(dialog->GetCells().GetRowCount(), static_cast<size_t>(rows) + 1);
    ASSERT_TRUE(boxes.shown.empty());

    // A window manager's pings go to the dialog from another connection while the import runs.
    const uint32_t window = Pinger::WindowOf(dialog.get());
    ASSERT_NE(window, 0u);
    std::atomic<bool> running{false}, ended{false}, stop{false};
    std::atomic<int> sentWhileRunning{0}, answeredWhileRunning{0};
    std::thread pings([&] {
        Pinger pinger;
        while (!stop) {
            const bool during = running && !ended;
            const bool answered = pinger.Ping(window, 60000);
            if (during) {
                ++sentWhileRunning;
                if (answered && !ended)
                    ++answeredWhileRunning;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    wxString label;
    int gauge = -1;
    Stepper cancel([&] {
        ProgressWindow* progress = ProgressWindow::Current();
        if (progress == nullptr || !progress->IsShown())
            return false;
        running = true;
        // Rows stored, and the window manager answered meanwhile: then the user presses Cancel.
        if (Child<wxGauge>(progress, wxT("Gauge"))->GetValue() == 0 || answeredWhileRunning < 3)
            return false;
        label = Child<wxStaticText>(progress, wxT("Label_Progress"))->GetLabel();
        gauge = Child<wxGauge>(progress, wxT("Gauge"))->GetValue();
        ClickOn(Descendant(progress, wxT("Cancel")));
        return true;
    });
    Press(dialog.get(), wxT("Save"));
    ended = true;
    stop = true;
    pings.join();

    ASSERT_TRUE(cancel.done) << "the import ended before it could be cancelled";
    EXPECT_TRUE(label.StartsWith(wxT("Importing: "))) << label;
    EXPECT_TRUE(label.EndsWith(wxString::Format(wxT(" of %s rows"), wxNumberFormatter::ToString(long(rows)))))
        << label;
    EXPECT_GT(gauge, 0);
    EXPECT_LT(gauge, 1000);
    EXPECT_GE(sentWhileRunning.load(), 3);
    // Every ping sent while the import ran was answered while it ran, but the one in flight at the end.
    EXPECT_GE(answeredWhileRunning.load(), sentWhileRunning.load() - 1);
    EXPECT_EQ(ProgressWindow::Current(), nullptr);

    // Nothing changed, and the dialog says so in words: the same open database, the file byte for byte.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message, wxT("Import cancelled: nothing was imported."));
    EXPECT_EQ(boxes.shown[0].caption, Global::AppTitle + wxT(": Data Import"));
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(Global::DatabaseInstance, open);
    EXPECT_EQ(Global::DatabaseInstance->GetNumberOfAccounts(), 3);
    EXPECT_TRUE(SameBytes(ReadFile(Global::DatabasePath), before));
    EXPECT_EQ(StoredAccounts().size(), 3u);
    EXPECT_TRUE(SynchronizationLockIsFree());

    // The dialog goes on working: a small file imports.
    Choose(Write(wxT("one.csv"), "Provider;Id (user name, email)\nd.example.com;me\n"));
    Press(dialog.get(), wxT("Save"));
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].message, wxT("1 online account imported; 1 header row skipped."));
    EXPECT_EQ(StoredAccounts().size(), 4u);
}

// The import dialog left by its own Cancel button, with a file loaded and nothing imported, says so in
// the main window's status bar; an export left so does not.
TEST_F(ImportDialogTest, LeavingTheImportByCancelSaysNothingWasImported)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("Main"));
    frame->CreateStatusBar();
    frame->Show();
    wxWindow* top = wxTheApp->GetTopWindow();
    wxTheApp->SetTopWindow(frame);
    const wxString path = Write(wxT("two.csv"), "Provider,Password\nd.example.com,pw\n");
    for (DataOperation operation : {DataOperationImport, DataOperationExport}) {
        frame->SetStatusText(wxEmptyString);
        bool chosen = false;
        Stepper cancel([&] {
            ImportDialog* shown = nullptr;
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* import = dynamic_cast<ImportDialog*>(window); import != nullptr && import->IsModal())
                    shown = import;
            if (shown == nullptr)
                return false;
            if (operation == DataOperationImport && !chosen) {
                chooser.answers.push_back(path);
                Press(shown, wxT("ImportButtonFileDialog"));
                chosen = true;
                return false;
            }
            ClickOn(Descendant(shown, wxT("Cancel")));
            return true;
        });
        const bool done = operation == DataOperationImport ? ImportDialog::ImportAccounts()
                                                           : ImportDialog::ExportAccounts();
        EXPECT_FALSE(done);
        ASSERT_TRUE(cancel.done);
        EXPECT_EQ(StatusLine::Current(frame),
                  operation == DataOperationImport ? wxT("Import cancelled: nothing was imported.") : wxT(""));
    }
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(Global::DatabaseInstance->GetNumberOfAccounts(), 0);
    wxTheApp->SetTopWindow(top);
    frame->Destroy();
}

// Each file chosen sets the separator and "Skip header" from its own first line, not from the file
// before it; the count says what was skipped.
TEST_F(ImportDialogTest, EachFileChosenSetsSeparatorAndHeaderFromItsOwnFirstLine)
{
    Open(DataOperationImport, DataSetOnlineAccounts);
    wxCheckBox* skip = Child<wxCheckBox>(dialog.get(), wxT("SkipHeader"));
    const struct {
        const char* what;
        std::string file;
        const wxChar* radio;
        bool header;
        size_t columns;
    } files[] = {
        {"header and TAB", "Provider\tId (user name, email)\nexample.com\tmilo\n", wxT("SeparatorTab"), true, 2},
        {"plain commas", "example.com,milo\nexample.org,ann\n", wxT("SeparatorComma"), false, 2},
        {"header and semicolons", "Provider;Id (user name, email)\nexample.com;milo\n", wxT("SeparatorSemicolon"),
         true, 2},
        {"plain commas again", "example.com,milo\nexample.org,ann\n", wxT("SeparatorComma"), false, 2},
    };
    int n = 0;
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        Choose(Write(wxString::Format(wxT("f%d.csv"), ++n), f.file));
        EXPECT_TRUE(Child<wxRadioButton>(dialog.get(), f.radio)->GetValue());
        EXPECT_EQ(skip->GetValue(), f.header);
        EXPECT_EQ(dialog->GetDataGrid()->GetColumnCount(), static_cast<int>(f.columns));
    }
    // A reload keeps the box the user ticked for a header the fields do not name.
    skip->SetValue(true);
    Press(dialog.get(), wxT("ImportButtonLoadFile"));
    EXPECT_TRUE(skip->GetValue());
    skip->SetValue(false);

    // The plain file imports both rows, and says nothing was skipped.
    MapByClicks(wxT("Provider"), 0);
    MapByClicks(wxT("Id (user name, email)"), 1);
    Press(dialog.get(), wxT("Save"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message, wxT("2 online accounts were imported."));
    EXPECT_EQ(StoredAccounts().size(), 2u);
}

// A note missing its closing quote is named by its line before anything is imported; No loads
// nothing, Yes loads its lines as rows of their own.
TEST_F(ImportDialogTest, AQuoteNeverClosedIsNamedAndTheUserChooses)
{
    Open(DataOperationImport, DataSetOnlineAccounts);
    const wxString path = Write(wxT("note.csv"), "Provider,Id (user name, email),Account info\n"
                                                 "example.com,milo,\"first line of a note\n"
                                                 "second line\n"
                                                 "example.org,ann,\"closed\"\n");
    boxes.answers = {wxID_NO};
    Choose(path);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].message.StartsWith(wxT("Line 2 of file '") + path +
                                                  wxT("' opens a quoted cell (a cell that starts with a double quote) "
                                                      "that is never closed.")))
        << boxes.shown[0].message;
    EXPECT_EQ(boxes.shown[0].style & (wxYES_NO | wxNO_DEFAULT), wxYES_NO | wxNO_DEFAULT);
    EXPECT_EQ(dialog->GetCells().GetRowCount(), 0u);
    EXPECT_FALSE(Child<wxButton>(dialog.get(), wxT("Save"))->IsEnabled());

    boxes.shown.clear();
    boxes.answers = {wxID_YES};
    Choose(path);
    ASSERT_EQ(boxes.shown.size(), 1u);
    ASSERT_EQ(dialog->GetCells().GetRowCount(), 4u);
    EXPECT_EQ(dialog->GetCells().GetCellString(1, 2), wxT("\"first line of a note"));
    EXPECT_EQ(dialog->GetCells().GetCellString(2, 0), wxT("second line"));
    EXPECT_EQ(dialog->GetCells().GetCellString(3, 2), wxT("closed"));
}

// A thousand rows too long for the database: the question lists them in a list that scrolls, in a
// window that stays on the screen with its buttons; a real click on No imports nothing.
TEST_F(ImportDialogTest, ALongRefusalListScrollsWithItsButtonsOnScreen)
{
    Open(DataOperationImport, DataSetOnlineAccounts);
    std::string file = "Provider,\"Id (user name, email)\",Account info\na,1,x\n";
    for (int i = 0; i < 1000; ++i)
        file += "b,2," + std::string(5000, 'L') + "\n";
    file += "c,3,y\n";
    Choose(Write(wxT("long.csv"), file));
    const wxMemoryBuffer before = ReadFile(Global::DatabasePath);

    wxRect screen, shown, yes, no;
    int lines = 0, listHeight = 0, lineHeight = 0;
    wxString message;
    Stepper answer([&] {
        wxWindow* question = nullptr;
        for (wxWindow* top : wxTopLevelWindows)
            if (top->GetName() == wxT("RefusedRowsDialog") && top->IsShown())
                question = top;
        if (question == nullptr)
            return false;
        screen = wxDisplay(0u).GetClientArea();
        shown = question->GetScreenRect();
        yes = question->FindWindow(wxID_YES)->GetScreenRect();
        no = question->FindWindow(wxID_NO)->GetScreenRect();
        auto* list = Child<wxTextCtrl>(question, wxT("RefusedLines"));
        lines = list->GetNumberOfLines();
        listHeight = list->GetSize().GetHeight();
        lineHeight = list->GetCharHeight();
        message = Child<wxStaticText>(question, wxT("Message"))->GetLabel();
        ClickOn(question->FindWindow(wxID_NO));
        return true;
    });
    Press(dialog.get(), wxT("Save"));
    ASSERT_TRUE(answer.done);
    EXPECT_TRUE(screen.Contains(shown)) << shown.y << "+" << shown.height;
    EXPECT_TRUE(shown.Contains(yes));
    EXPECT_TRUE(shown.Contains(no));
    EXPECT_GE(lines, 1000);
    EXPECT_LT(listHeight, 100 * lineHeight);  // the list scrolls
    EXPECT_TRUE(message.StartsWith(wxT("The records in 1000 lines of the file are too long for the database")))
        << message;
    EXPECT_TRUE(message.EndsWith(wxT("Import the other 2 online accounts?"))) << message;
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message, wxT("Nothing was imported."));
    EXPECT_TRUE(SameBytes(ReadFile(Global::DatabasePath), before));
    EXPECT_TRUE(dialog->IsShown());
}

// A UTF-16 file without byte-order mark, as some programs write it, is read and imported.
TEST_F(ImportDialogTest, AUtf16FileWithoutByteOrderMarkIsImported)
{
    Open(DataOperationImport, DataSetOnlineAccounts);
    std::string utf16;
    for (wchar_t c : std::wstring(L"Provider\tId (user name, email)\r\n\u043F\u043E\u0447\u0442\u0430\tmilo\r\n"))
        utf16 += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    Choose(Write(wxT("utf16.txt"), utf16));
    ASSERT_TRUE(boxes.shown.empty()) << boxes.shown[0].message;
    ASSERT_EQ(dialog->GetCells().GetRowCount(), 2u);
    EXPECT_TRUE(Child<wxRadioButton>(dialog.get(), wxT("SeparatorTab"))->GetValue());
    Press(dialog.get(), wxT("Save"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message, wxT("1 online account imported; 1 header row skipped."));
    const std::vector<Account> stored = StoredAccounts();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].provider, wxString(L"\u043F\u043E\u0447\u0442\u0430"));
}

// A CSV export of 41 rows with one stray NUL byte, chosen through "Open file" (beside a comma, where
// a UTF-16 reading takes the NUL and the comma for one comma, in a file of even length: such files
// were imported as one record of CJK-looking garbage). It is refused, naming the NUL's line; nothing
// is loaded or imported. Files that read name the encoding they were read in, shown whole below the
// grid.
TEST_F(ImportDialogTest, AStrayNulByteIsRefusedAndTheEncodingReadIsNamed)
{
    Open(DataOperationImport, DataSetOnlineAccounts);
    std::string file = "Provider,Id (user name, email),Password\r\n";
    for (int r = 1; r <= 40; ++r)
        file += "site" + std::to_string(r) + ".example,user" + std::to_string(r) + ",pw" + std::to_string(r) + "\r\n";
    size_t comma = file.find(',', 60);
    while (comma % 2 != 0)
        comma = file.find(',', comma + 1);
    file.insert(comma + 1, 1, '\0');
    if (file.size() % 2 != 0)
        file.insert(file.size() - 2, "x");  // of odd length it would not decode as UTF-16 at all
    const size_t line =
        static_cast<size_t>(std::count(file.begin(), file.begin() + static_cast<long>(comma), '\n')) + 1;
    const wxMemoryBuffer before = ReadFile(Global::DatabasePath);
    Choose(Write(wxT("stray.csv"), file));
    ASSERT_EQ(boxes.shown.size(), 1u) << dialog->GetCells().GetRowCount() << " rows read";
    EXPECT_TRUE(boxes.shown[0].message.StartsWith(wxString::Format(wxT("Line %zu of file '%s' holds a NUL byte"), line,
                                                                   PathOf(wxT("stray.csv")))))
        << boxes.shown[0].message;
    EXPECT_EQ(dialog->GetCells().GetRowCount(), 0u);
    EXPECT_FALSE(Child<wxButton>(dialog.get(), wxT("Save"))->IsEnabled());
    Press(dialog.get(), wxT("Save"));
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_TRUE(SameBytes(ReadFile(Global::DatabasePath), before));

    auto utf16 = [](const std::wstring& text, bool bigEndian, bool mark) {
        std::string bytes;
        for (wchar_t c : (mark ? L"\uFEFF" : L"") + text) {
            const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    const std::wstring accounts = L"Provider,Password\r\n\u043F\u043E\u0447\u0442\u0430,pw\r\nexample.com,x\r\n";
    const struct {
        std::string bytes;
        const wchar_t* shown;
    } files[] = {
        {"Provider,Password\r\nexample.com,p\xC3\xA9\r\n", L"Encoding: UTF-8"},
        {"Provider,Password\r\nexample.com,p\xE9\r\n", L"Encoding: ISO-8859-1"},
        {utf16(accounts, false, true), L"Encoding: UTF-16 LE, byte-order mark"},
        {utf16(accounts, true, false), L"Encoding: UTF-16 BE, no byte-order mark"},
    };
    wxStaticText* encoding = Child<wxStaticText>(dialog.get(), wxT("Label_Encoding"));
    ASSERT_NE(encoding, nullptr);
    for (const auto& f : files) {
        boxes.shown.clear();
        Choose(Write(wxT("accounts.csv"), f.bytes));
        ASSERT_TRUE(boxes.shown.empty()) << boxes.shown[0].message;
        EXPECT_GE(dialog->GetCells().GetRowCount(), 2u) << f.shown;
        wxString shown = encoding->GetLabelText();
        shown.Replace(wxT("\n"), wxT(" "));
        EXPECT_EQ(shown, f.shown);
        EXPECT_TRUE(encoding->IsShown());
        ExpectEverythingShows(dialog.get());
        EXPECT_FALSE(encoding->GetRect().Intersects(Child<wxButton>(dialog.get(), wxT("Save"))->GetRect()));
        EXPECT_FALSE(encoding->GetRect().Intersects(dialog->GetDataGrid()->GetRect()));
    }
    // A file refused after one that read names no encoding.
    Choose(Write(wxT("stray.csv"), file));
    EXPECT_EQ(encoding->GetLabelText(), wxT(""));
}

// A file wider than the grid, scrolled sideways with the mouse wheel over its rows (real wheel
// clicks of the X server): the header's separators stand over the grid's column rules on the screen
// after every step. The header stood one step (45 pixels) behind the rows.
TEST_F(ImportDialogTest, TheGridsHeadersStayOverTheirColumnsWhenTheWheelScrollsSideways)
{
    Open(DataOperationImport, DataSetOnlineAccounts);
    std::string file;
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 12; ++c)
            file += (c > 0 ? "," : "") + std::string("cell") + std::to_string(c);
        file += "\n";
    }
    Choose(Write(wxT("wide.csv"), file));
    wxListCtrl* grid = dialog->GetDataGrid();
    wxWindow* rows = RowArea();
    wxWindow* header = nullptr;
    for (wxWindow* child : grid->GetChildren())
        if (child != rows)
            header = child;
    ASSERT_NE(header, nullptr);
    auto* scroll = dynamic_cast<wxScrollHelperBase*>(static_cast<wxWindow*>(grid));
    ASSERT_NE(scroll, nullptr);
    wxRect item;
    ASSERT_TRUE(grid->GetItemRect(1, item));
    // The header inside its top and bottom edges; the rows 1 to 3, as far as the rows' window shows.
    const wxRect headerStrip(header->GetScreenPosition() + wxPoint(2, 3),
                             wxSize(header->GetSize().GetWidth() - 4, header->GetSize().GetHeight() - 6));
    const wxRect rowStrip(rows->ClientToScreen(wxPoint(2, item.GetTop() + 2)),
                          wxSize(rows->GetClientSize().GetWidth() - 4, 3 * item.GetHeight() - 4));
    std::vector<int> headerLines, rowLines;
    auto aligned = [&] {
        headerLines = VerticalLinesOnScreen(headerStrip);
        rowLines = VerticalLinesOnScreen(rowStrip);
        auto near = [](const std::vector<int>& lines, int x) {
            return std::any_of(lines.begin(), lines.end(), [x](int line) { return std::abs(line - x) <= 2; });
        };
        if (headerLines.size() < 3 || rowLines.size() < 3)
            return false;
        for (int x : headerLines)
            if (!near(rowLines, x))
                return false;
        for (int x : rowLines)
            if (!near(headerLines, x))
                return false;
        return true;
    };
    auto text = [](const std::vector<int>& lines) {
        std::string joined;
        for (int x : lines)
            joined += std::to_string(x) + " ";
        return joined;
    };
    ServeEventsUntil(aligned);
    ASSERT_TRUE(aligned()) << "header " << text(headerLines) << "/ columns " << text(rowLines);
    const wxPoint over = rows->ClientToScreen(wxPoint(rows->GetClientSize().GetWidth() / 2, item.GetBottom()));
    // X buttons 7 and 6: the wheel tilted right and left.
    for (int button : {7, 7, 6}) {
        const int before = scroll->CalcUnscrolledPosition(wxPoint(0, 0)).x;
        CommandOutput("xdotool mousemove " + std::to_string(over.x) + " " + std::to_string(over.y) +
                      " click " + std::to_string(button));
        ServeEventsUntil([&] { return scroll->CalcUnscrolledPosition(wxPoint(0, 0)).x != before; });
        const int now = scroll->CalcUnscrolledPosition(wxPoint(0, 0)).x;
        ASSERT_NE(now, before) << "the wheel did not scroll the grid";
        ServeEventsUntil(aligned);
        EXPECT_TRUE(aligned()) << "scrolled to " << now << ": header " << text(headerLines) << "/ columns "
                               << text(rowLines);
    }
}

}  // namespace
