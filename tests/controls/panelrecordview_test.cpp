// The record page base, driven through a small page of the test's own.
#include <memory>
#include <vector>

#include "controls/panelrecordview.h"
#include "controls/staticbitmap.h"
#include "controls/statictext.h"
#include "tests/controls/controls_test_support.h"
#include "tests/support/layout_checks.h"

#include <gmock/gmock.h>

#include <wx/weakref.h>

using namespace controls_test;

namespace {

// Rows point at these through object, so the vector handed to Load must not grow or move while the
// page shows its rows.
struct Record {
    const char* group;
    const char* title;
    const char* subtitle;
};

// A page as the real ones build it: one selectable 330 x 50 layout, gaps of 1, and a row without
// a record at position 0.
class TestPage : public PanelRecordView {
public:
    // The page is 660 wide, and Init places the 330-wide table in its left half.
    explicit TestPage(wxWindow* parent) : PanelRecordView(parent, wxID_ANY, wxPoint(0, 0), wxSize(660, 500)) {}

    // The base Init creates tableView. This page adds its only cell layout, 330 x 50, with a
    // 1-pixel gap, so each row takes 51 pixels.
    bool Init() override
    {
        PanelRecordView::Init();
        auto* layout = new CellLayout;
        layout->width = 330;
        layout->height = 50;
        layout->normalBitmap = SolidBitmap(330, 50, wxColour(40, 40, 90));
        layout->selectedBitmap = SolidBitmap(330, 50, wxColour(200, 120, 0));
        tableView->AddCellLayout(layout);
        tableView->SetCellSeparator(1, 1);
        Unload();
        return true;
    }
    void Unload()
    {
        // The rows are cleared before the hide row is added, so that row sits at position 0.
        ClearRows();
        auto* hide = new ItemDescriptor;
        hide->title = "<Hide Data>";
        hide->subtitle = "Clear fields and shred memory";
        hide->imageWidth = 44;
        AddRow(hide, false);
        UpdateTableView();
        // A null selection highlights the first row without setting a selected row.
        SelectRow(nullptr);
    }
    void Load(std::vector<Record>& records, const wxBitmap& picture)
    {
        for (size_t i = 0; i < records.size(); ++i) {
            auto* row = new ItemDescriptor;
            row->group = records[i].group;
            row->title = records[i].title;
            row->subtitle = records[i].subtitle;
            // This is the address of the caller's element, which is why Load takes the vector by
            // reference.
            row->object = &records[i];
            // The index as id keeps rows with equal texts in load order after sorting.
            row->id = static_cast<int>(i);
            row->imageWidth = 44;
            row->image = picture;
            AddRow(row, false);
        }
        // Sorting by group keeps the row without a record first, ahead of every loaded record.
        ItemDescriptor::SortByGroup(rows);
        UpdateTableView();
    }
    // This override only counts the calls; the tests show it runs only when selectionEnabled is
    // set.
    void OnRecordSelectorChanged(wxCommandEvent&) override
    {
        ++selectionChanges;
        if (onChange)
            onChange();
    }

    int selectionChanges = 0;
    std::function<void()> onChange;
};

class PanelRecordViewTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        page = new TestPage(panel);
        page->Init();
        picture = SolidBitmap(32, 32, *wxGREEN);
        Pump();
    }
    // n picks the cell's control: 0 is the picture, 1 the title and 2 the subtitle.
    wxControl* Control(int row, int n) { return page->tableView->GetCellControl(row, 0, n); }
    wxString Title(int row) { return Control(row, 1)->GetLabel(); }
    void ClickRow(int row)
    {
        wxWindow* sw = page->tableView->GetScrolledWindow();
        // The point (300, 40) lies inside the 330 x 50 cell. The down and up events go straight to
        // the scrolled window that receives real clicks.
        const wxPoint p = page->tableView->GetCellRect(row, 0).GetPosition() + wxPoint(300, 40);
        for (const wxEventTypeTag<wxMouseEvent>* type : {&wxEVT_LEFT_DOWN, &wxEVT_LEFT_UP}) {
            wxMouseEvent event(*type);
            event.SetPosition(p);
            event.SetEventObject(sw);
            sw->GetEventHandler()->ProcessEvent(event);
        }
    }
    bool Highlighted(int row)
    {
        // A row counts as highlighted when the table's selected button is that row's cell button.
        return page->tableView->GetSelectedButton() == page->tableView->GetCell(row, 0)->button;
    }

    TestPage* page = nullptr;
    wxBitmap picture;
    // Sorted, these show as hide (0), bank (1), Mail (2) and Zoo (3), so row 3 points at
    // records[2].
    std::vector<Record> records{{"", "Mail", "ann@example.com"}, {"", "bank", "Savings"}, {"", "Zoo", ""}};
};

TEST_F(PanelRecordViewTest, InitCreatesTheTableAtTheLeftOfThePage)
{
    TableView* table = page->tableView;
    EXPECT_EQ(table->GetId(), 10201);
    EXPECT_EQ(table->GetName(), "TableView");
    // The table is 330 wide, starts 10 below the top and is 20 shorter than the client area.
    EXPECT_EQ(table->GetRect(), wxRect(0, 10, 330, page->clientHeight - 20));
    EXPECT_EQ(page->clientWidth, 660);
    EXPECT_EQ(page->editMode, PanelRecordView::EditModeView);
    EXPECT_FALSE(page->selectionEnabled);
    EXPECT_FALSE(page->controlEventsEnabled);
    ASSERT_EQ(page->GetRecords()->size(), 1u);
    EXPECT_TRUE(Highlighted(0));
    EXPECT_EQ(page->GetSelectedRow(), nullptr);
}

TEST_F(PanelRecordViewTest, RowsShowPictureTitleAndSubtitle)
{
    page->Load(records, picture);
    ASSERT_EQ(page->tableView->GetRows(), 4);
    // Sorted without regard to case, the row without a record first.
    EXPECT_EQ(Title(0), "<Hide Data>");
    EXPECT_EQ(Title(1), "bank");
    EXPECT_EQ(Title(2), "Mail");
    EXPECT_EQ(Control(2, 2)->GetLabel(), "ann@example.com");
    EXPECT_EQ(Control(2, 0)->GetName(), "Bitmap_Record_Image");
    EXPECT_EQ(Control(2, 1)->GetName(), "Label_Record_Title");
    EXPECT_EQ(Control(2, 2)->GetName(), "Label_Record_Subtitle");
    // The labels start at x 54, 10 past the 44-wide picture column, and end at 310. The title
    // spans y 1 to 26 and the subtitle y 27 to 49, both inside the 50-high row.
    EXPECT_EQ(Control(2, 1)->GetRect(), wxRect(54, 1, 256, 25));
    EXPECT_EQ(Control(2, 2)->GetRect(), wxRect(54, 27, 256, 22));
    // Both lines show whole in their row, descenders included.
    std::vector<std::string> problems;
    layout_checks::CheckTableRows(page->tableView, problems);
    EXPECT_THAT(problems, ::testing::IsEmpty());
    EXPECT_TRUE(Control(2, 1)->HasFlag(wxST_ELLIPSIZE_END));
    // A 32 x 32 picture is centred in the 44 x 50 picture column; no picture is a 0 x 0 dot.
    EXPECT_EQ(Control(2, 0)->GetRect(), wxRect(6, 9, 32, 32));
    EXPECT_EQ(Control(0, 0)->GetRect(), wxRect(22, 25, 0, 0));
    EXPECT_TRUE(static_cast<StaticBitmap*>(Control(2, 0))->GetBitmap().IsSameAs(picture));
    EXPECT_EQ(page->tableView->GetCellData(1, 0), (*page->rows)[1]);
}

TEST_F(PanelRecordViewTest, ClicksSelectRowsOnlyWhileSelectionIsEnabled)
{
    page->Load(records, picture);
    // Row 2 is Mail. With selection off, the table moves its highlight but the page neither
    // records a selection nor reports a change.
    ClickRow(2);
    EXPECT_TRUE(Highlighted(2));  // the table still highlights
    EXPECT_EQ(page->GetSelectedRow(), nullptr);
    EXPECT_EQ(page->selectionChanges, 0);
    page->selectionEnabled = true;
    ClickRow(3);
    EXPECT_EQ(page->GetSelectedRow(), (*page->rows)[3]);
    EXPECT_EQ(page->selectionChanges, 1);
    EXPECT_EQ(page->GetSelectedRow()->object, &records[2]);
}

TEST_F(PanelRecordViewTest, SelectRowHighlightsWithoutReportingAChange)
{
    page->Load(records, picture);
    ItemDescriptor* mail = page->GetRowForObject(&records[0]);
    ASSERT_NE(mail, nullptr);
    page->SelectRow(mail);
    EXPECT_TRUE(Highlighted(2));
    EXPECT_EQ(page->GetSelectedRow(), mail);
    page->SelectRow(nullptr);  // highlights the first row, keeps the selection
    EXPECT_TRUE(Highlighted(0));
    EXPECT_EQ(page->GetSelectedRow(), mail);
    ItemDescriptor stranger;
    // A row outside the list is still stored as selected, but the table has no cell to highlight
    // for it.
    page->SelectRow(&stranger);  // not in the list: selected, but nothing new is highlighted
    EXPECT_EQ(page->GetSelectedRow(), &stranger);
    EXPECT_TRUE(Highlighted(0));
    EXPECT_EQ(page->selectionChanges, 0);
    // The hide row's null object matches a lookup for null.
    EXPECT_EQ(page->GetRowForObject(nullptr), (*page->rows)[0]);
    EXPECT_EQ(page->GetRowForObject(&stranger), nullptr);
}

TEST_F(PanelRecordViewTest, DeleteRowNeverRemovesTheFirstRow)
{
    std::vector<Record> one{{"", "Only", ""}};
    page->Load(one, picture);
    ItemDescriptor* hide = (*page->rows)[0];
    // DeleteRow only takes the row out of the list, so the test owns and frees it.
    std::unique_ptr<ItemDescriptor> only((*page->rows)[1]);  // the caller keeps a deleted row
    // Neither the first row nor null is removed.
    page->DeleteRow(hide);
    page->DeleteRow(nullptr);
    EXPECT_EQ(page->rows->size(), 2u);
    page->DeleteRow(only.get());
    ASSERT_EQ(page->rows->size(), 1u);
    EXPECT_EQ((*page->rows)[0], hide);
    page->SelectRow(hide);
    // ClearRows empties the list, hide row included, and drops the selection.
    page->ClearRows();
    EXPECT_TRUE(page->rows->empty());
    EXPECT_EQ(page->GetSelectedRow(), nullptr);
}

TEST_F(PanelRecordViewTest, RebuildKeepsCellsAndRefreshesTheirTexts)
{
    std::vector<Record> five{{"", "e", ""}, {"", "d", ""}, {"", "c", ""}, {"", "b", ""}, {"", "a", ""}};
    // Sorted, the rows are hide, a, b, c, d, e, so positions 4 and 5 hold d and e.
    page->Load(five, picture);
    ASSERT_EQ(page->tableView->GetRows(), 6);
    wxControl* keptTitle = Control(1, 1);
    ItemDescriptor* a = (*page->rows)[1];
    std::unique_ptr<ItemDescriptor> d((*page->rows)[4]), e((*page->rows)[5]);
    page->DeleteRow(d.get());
    page->DeleteRow(e.get());
    a->title = "Tom & Jerry";
    // "Tom & Jerry" sorts after "c", ignoring case, so the rows become hide, b, c, Tom & Jerry.
    page->UpdateRow(a);  // re-sorts: the renamed row moves to the end
    page->UpdateTableView();
    EXPECT_EQ(page->tableView->GetRows(), 4);
    EXPECT_EQ(page->tableView->GetCell(4, 0), nullptr);
    // Cells are reused: the label that showed "a" now shows "b".
    EXPECT_EQ(Control(1, 1), keptTitle);  // the same label, new text
    EXPECT_EQ(Title(1), "b");
    EXPECT_EQ(Title(3), "Tom & Jerry");
    // A rebuild leaves exactly three controls per cell.
    EXPECT_EQ(page->tableView->GetCellControl(3, 0, 3), nullptr);  // no controls added twice
}

// A long page makes the picture and labels of the rows shown, not of every row; a row asked for later
// gets them from the row at its place then, also after the list was rebuilt.
TEST_F(PanelRecordViewTest, RowsGetTheirControlsWhenFirstShownOrAskedFor)
{
    std::vector<Record> many;
    for (int i = 0; i < 300; ++i)
        many.push_back({"", "Site", "user"});
    page->Load(many, picture);
    page->tableView->GetScrolledWindow()->Refresh();
    // At 51 pixels per row, 300 rows run far past the table's height. Only the painted rows get
    // controls, so the test waits for the paint.
    ASSERT_TRUE(WaitFor([&] { return page->tableView->IsCellFilled(1, 0); }));
    EXPECT_FALSE(page->tableView->IsCellFilled(250, 0));
    (*page->rows)[250]->title = "Renamed";
    page->UpdateTableView();
    // A rebuild does not fill rows off screen. Asking for a control below fills row 250 from the
    // row now at that place.
    EXPECT_FALSE(page->tableView->IsCellFilled(250, 0));
    EXPECT_EQ(Title(250), "Renamed");
    EXPECT_EQ(Control(250, 0)->GetName(), "Bitmap_Record_Image");
    EXPECT_EQ(Control(250, 2)->GetLabel(), "user");
    EXPECT_EQ(page->tableView->GetCellControl(250, 0, 3), nullptr);
}

TEST_F(PanelRecordViewTest, LongTitlesEndInAnEllipsis)
{
    std::vector<Record> longOne{{"", "An account with a very long provider name that cannot fit", ""}};
    page->Load(longOne, picture);
    auto* title = static_cast<StaticText*>(Control(1, 1));
    wxBitmap canvas = SolidBitmap(4, 4, *wxWHITE);
    wxMemoryDC dc(canvas);
    // The title is measured on a memory DC: the drawn text ends in an ellipsis while the label
    // keeps the whole title.
    EXPECT_TRUE(title->GetDisplayedText(dc).EndsWith("..."));
    EXPECT_EQ(title->GetLabel(), longOne[0].title);
}

TEST_F(PanelRecordViewTest, PageMayDeleteTheClickedRowWhileHandlingIt)
{
    page->Load(records, picture);
    page->selectionEnabled = true;
    // The weak reference turns null once the clicked title window is destroyed.
    wxWeakRef<wxWindow> clickedTitle(Control(3, 1));
    bool titleAliveDuringHandler = false;
    page->onChange = [&] {
        ItemDescriptor* row = page->GetSelectedRow();
        page->DeleteRow(row);
        // The handler frees the row, so the page's pointer to it is cleared before the table is
        // rebuilt.
        delete row;
        page->selectedRow = nullptr;
        page->UpdateTableView();
        page->SelectRow(nullptr);
        // The title must outlive the handler that deleted its row. The wait below shows it goes
        // away afterwards.
        titleAliveDuringHandler = clickedTitle;
    };
    ClickRow(3);
    EXPECT_EQ(page->selectionChanges, 1);
    EXPECT_TRUE(titleAliveDuringHandler);
    EXPECT_EQ(page->tableView->GetRows(), 3);
    EXPECT_TRUE(WaitFor([&] { return !clickedTitle; }));
    // After the deletion, clicks on the rebuilt table still report changes.
    ClickRow(2);
    EXPECT_EQ(page->selectionChanges, 2);
}

}  // namespace
