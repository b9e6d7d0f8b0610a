// The table control driven by mouse events: synthetic events with positions sent through the child
// window's event handler (exact thresholds), and real pointer input through XTest.
#include <wx/filename.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "controls/statictext.h"
#include "controls/tableview.h"
#include "tests/controls/controls_test_support.h"
#include "tests/support/command_output.h"

using namespace controls_test;

namespace {

constexpr int kRowStep = 51;  // 50-pixel cells and a 1-pixel row gap

class TableViewTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        normal = SolidBitmap(330, 50, *wxRED);
        selected = SolidBitmap(330, 50, *wxBLUE);
        Build(20);
    }

    // A fresh 330 x 200 table of `count` one-column rows; row r carries data r + 1.
    void Build(int count, bool lastSelectable = true)
    {
        if (table)
            table->Destroy();
        table = new TableView(panel, 10201, wxPoint(0, 10), wxSize(330, 200), wxCLIP_CHILDREN, wxS("TableView"));
        auto* layout = new CellLayout;
        layout->width = 330;
        layout->height = 50;
        layout->normalBitmap = normal;
        layout->selectedBitmap = selected;
        table->AddCellLayout(layout);
        auto* fixed = new CellLayout(*layout);
        fixed->selectable = false;
        table->AddCellLayout(fixed);
        table->SetCellSeparator(1, 1);
        table->SetGridSize(count, 1);
        for (int r = 0; r < count; ++r)
            table->SetCell(r, 0, (r == count - 1 && !lastSelectable) ? 1 : 0, reinterpret_cast<void*>(intptr_t(r + 1)));
        clicks.clear();
        table->Bind(wxEVT_TABLEVIEW, [this](wxTableViewEvent& e) {
            clicks.emplace_back(e.row, e.column);
            if (onClick)
                onClick(e);
        });
        sw = table->GetScrolledWindow();
        Pump();
    }

    void Mouse(const wxEventTypeTag<wxMouseEvent>& type, wxPoint p, wxWindow* target = nullptr)
    {
        wxWindow* window = target ? target : sw;
        wxMouseEvent event(type);
        event.SetPosition(p);
        event.SetEventObject(window);
        event.SetId(window->GetId());
        window->GetEventHandler()->ProcessEvent(event);
    }
    void Click(wxPoint p)
    {
        Mouse(wxEVT_LEFT_DOWN, p);
        Mouse(wxEVT_LEFT_UP, p);
    }
    // Centre of a row in the child's visible coordinates.
    wxPoint RowCentre(int row) { return table->GetCellRect(row, 0).GetPosition() + wxPoint(165, 25); }
    int OffsetY() { return table->GetScrollOffset().y; }
    bool IsHighlighted(int row) { return table->GetCell(row, 0)->button->GetBitmap().IsSameAs(selected); }

    using Clicks = std::vector<std::pair<int, int>>;

    wxBitmap normal, selected;
    TableView* table = nullptr;
    wxWindow* sw = nullptr;
    Clicks clicks;
    std::function<void(wxTableViewEvent&)> onClick;
};

TEST_F(TableViewTest, ConstructionMakesOneScrolledChildOfTheTablesSize)
{
    EXPECT_EQ(table->GetName(), "TableView");
    EXPECT_EQ(table->GetId(), 10201);
    ASSERT_EQ(table->GetChildren().size(), 1u);
    EXPECT_EQ(sw->GetName(), "ScrolledWindow");
    EXPECT_EQ(sw->GetSize(), wxSize(330, 200));
    EXPECT_EQ(table->GetCell(3, 0)->button->GetName(), "GridButton");
    EXPECT_EQ(table->GetCellRect(3, 0), wxRect(0, 3 * kRowStep, 330, 50));
    EXPECT_EQ(table->GetCellData(3, 0), reinterpret_cast<void*>(4));
    EXPECT_EQ(table->GetCellSize(3, 0), wxSize(330, 50));
    EXPECT_EQ(table->GetCellSize(20, 0), wxSize(0, 0));
    EXPECT_EQ(table->GetCellData(-1, 0), nullptr);
}

TEST_F(TableViewTest, ReleaseWithinFivePixelsOfThePressClicks)
{
    struct Case {
        int dx, dy;
        bool clicks;
    } cases[] = {{0, 0, true}, {5, 0, true}, {0, -5, true}, {5, 5, true}, {6, 0, false}, {0, 6, false}, {-6, -6, false}};
    for (const Case& c : cases) {
        clicks.clear();
        const wxPoint press = RowCentre(1);
        Mouse(wxEVT_LEFT_DOWN, press);
        Mouse(wxEVT_LEFT_UP, press + wxPoint(c.dx, c.dy));
        EXPECT_EQ(clicks.size(), c.clicks ? 1u : 0u) << "release moved by " << c.dx << "," << c.dy;
    }
}

TEST_F(TableViewTest, ClickHighlightsTheCellAndReportsRowAndColumn)
{
    Click(RowCentre(1));
    EXPECT_TRUE(IsHighlighted(1));
    Click(RowCentre(2));
    EXPECT_FALSE(IsHighlighted(1));
    EXPECT_TRUE(IsHighlighted(2));
    EXPECT_EQ(table->GetSelectedButton(), table->GetCell(2, 0)->button);
    EXPECT_EQ(clicks, (Clicks{{1, 0}, {2, 0}}));
}

TEST_F(TableViewTest, ClickOnTheBackgroundOrBetweenCellsSendsNothing)
{
    Build(2);
    Click(wxPoint(100, 50));   // the 1-pixel gap between rows 0 and 1
    Click(wxPoint(100, 150));  // below the last row
    EXPECT_TRUE(clicks.empty());
}

TEST_F(TableViewTest, DragBeyondNinePixelsScrollsInWholeUnits)
{
    struct Case {
        int dy, offset;
    } cases[] = {{-9, 0}, {-10, 10}, {-19, 10}, {-25, 20}, {9, 0}, {30, 0}, {-140, 140}};
    for (const Case& c : cases) {
        Build(20);  // 19 * 51 + 50 = 1019 pixels of content in a 200-pixel view
        const wxPoint press(100, 150);
        Mouse(wxEVT_LEFT_DOWN, press);
        Mouse(wxEVT_MOTION, press + wxPoint(0, c.dy));
        EXPECT_EQ(OffsetY(), c.offset) << "moved by " << c.dy;
    }
}

TEST_F(TableViewTest, DraggedContentFollowsThePointer)
{
    const wxPoint press(100, 150);
    Mouse(wxEVT_LEFT_DOWN, press);
    Mouse(wxEVT_MOTION, wxPoint(100, 120));
    EXPECT_EQ(OffsetY(), 30);  // the grabbed point is under the pointer again
    Mouse(wxEVT_MOTION, wxPoint(100, 119));
    EXPECT_EQ(OffsetY(), 30);  // within the threshold of the grabbed point
    Mouse(wxEVT_MOTION, wxPoint(100, 95));
    EXPECT_EQ(OffsetY(), 50);
    // Released with the grabbed point within 5 pixels of the pointer: a click on the row below it.
    Mouse(wxEVT_LEFT_UP, wxPoint(100, 98));
    EXPECT_EQ(clicks, (Clicks{{2, 0}}));
    EXPECT_TRUE(IsHighlighted(2));
}

TEST_F(TableViewTest, ReleaseAfterDraggingPastTheEndIsNoClick)
{
    table->SelectCell(19, 0);
    ASSERT_EQ(OffsetY(), 820);
    Mouse(wxEVT_LEFT_DOWN, wxPoint(100, 150));
    Mouse(wxEVT_MOTION, wxPoint(100, 50));  // the list cannot follow
    EXPECT_EQ(OffsetY(), 820);
    Mouse(wxEVT_LEFT_UP, wxPoint(100, 50));
    EXPECT_TRUE(clicks.empty());
}

TEST_F(TableViewTest, MoveOfSevenPixelsNeitherScrollsNorClicks)
{
    Mouse(wxEVT_LEFT_DOWN, wxPoint(100, 150));
    Mouse(wxEVT_MOTION, wxPoint(100, 143));
    Mouse(wxEVT_LEFT_UP, wxPoint(100, 143));
    EXPECT_EQ(OffsetY(), 0);
    EXPECT_TRUE(clicks.empty());
}

TEST_F(TableViewTest, DoubleClickGivesTwoClicksOnTheSameCell)
{
    const wxPoint p = RowCentre(2);
    Mouse(wxEVT_LEFT_DOWN, p);
    Mouse(wxEVT_LEFT_UP, p);
    Mouse(wxEVT_LEFT_DCLICK, p);
    Mouse(wxEVT_LEFT_UP, p + wxPoint(2, 2));
    EXPECT_EQ(clicks, (Clicks{{2, 0}, {2, 0}}));
}

TEST_F(TableViewTest, SecondPressWhilePressedIsIgnored)
{
    const wxPoint first = RowCentre(1);
    Mouse(wxEVT_LEFT_DOWN, first);
    Mouse(wxEVT_RIGHT_DOWN, first + wxPoint(0, 30));
    Mouse(wxEVT_LEFT_UP, first);
    Mouse(wxEVT_RIGHT_UP, first + wxPoint(3, 0));  // judged against the first press
    EXPECT_EQ(clicks, (Clicks{{1, 0}, {1, 0}}));
}

TEST_F(TableViewTest, LeavingTheTableEndsTheDrag)
{
    const wxPoint press(100, 150);
    Mouse(wxEVT_LEFT_DOWN, press);
    Mouse(wxEVT_LEAVE_WINDOW, wxPoint(100, 120));  // still over the table: nothing ends
    Mouse(wxEVT_MOTION, wxPoint(100, 130));
    EXPECT_EQ(OffsetY(), 20);
    Build(20);
    Mouse(wxEVT_LEFT_DOWN, press);
    Mouse(wxEVT_LEAVE_WINDOW, wxPoint(100, -40));  // above the table
    Mouse(wxEVT_MOTION, wxPoint(100, 100));
    EXPECT_EQ(OffsetY(), 0);
    // A release back near the stored press still clicks.
    Mouse(wxEVT_LEFT_UP, press + wxPoint(2, 0));
    EXPECT_EQ(clicks, (Clicks{{2, 0}}));
}

TEST_F(TableViewTest, UnselectableOrDisabledCellsSendNothing)
{
    Build(4, /*lastSelectable=*/false);
    Click(RowCentre(1));
    Click(RowCentre(3));  // layout not selectable
    EXPECT_TRUE(IsHighlighted(1));
    EXPECT_FALSE(IsHighlighted(3));
    EXPECT_EQ(clicks, (Clicks{{1, 0}}));

    table->Enable(false);
    EXPECT_FALSE(table->GetCell(2, 0)->button->IsEnabled());
    Click(RowCentre(2));
    EXPECT_EQ(clicks.size(), 1u);
    table->Enable(true);
    Click(RowCentre(2));
    EXPECT_EQ(clicks, (Clicks{{1, 0}, {2, 0}}));
}

TEST_F(TableViewTest, ShrinkingClearsTheSelectionAndGrowingKeepsCells)
{
    Click(RowCentre(3));
    Cell* kept = table->GetCell(1, 0);
    table->SetGridSize(3, 1);
    EXPECT_EQ(table->GetSelectedButton(), nullptr);
    EXPECT_EQ(table->GetCellData(3, 0), nullptr);
    EXPECT_EQ(table->GetCell(1, 0), kept);
    table->SetGridSize(6, 1);
    EXPECT_EQ(table->GetCell(1, 0), kept);
    EXPECT_EQ(table->GetCell(4, 0), nullptr);
    // An existing cell keeps its layout and data.
    table->SetCell(1, 0, 1, nullptr);
    EXPECT_EQ(table->GetCellData(1, 0), reinterpret_cast<void*>(2));
    EXPECT_EQ(table->GetCell(1, 0)->layout, 0);
    table->SetGridSize(-1, 1);
    EXPECT_EQ(table->GetRows(), 6);
}

TEST_F(TableViewTest, SelectCellScrollsOnlyWhenTheCellIsNotFullyVisible)
{
    table->SelectCell(2, 0);
    EXPECT_EQ(OffsetY(), 0);
    EXPECT_TRUE(IsHighlighted(2));
    table->SelectCell(3, 0);  // 153..203 is cut by the 200-pixel view
    EXPECT_EQ(OffsetY(), 150);
    table->SelectCell(10, 0);
    EXPECT_EQ(OffsetY(), 510);
    EXPECT_FALSE(IsHighlighted(2));
    table->SelectCell(19, 0);
    EXPECT_EQ(OffsetY(), 820);  // as far as the content goes
    EXPECT_TRUE(clicks.empty());
}

TEST_F(TableViewTest, ScrollRangeFollowsTheLastCellOnly)
{
    table->SetGridSize(30, 1);  // the last cell does not exist yet: the range stays
    for (int r = 20; r < 29; ++r)
        table->SetCell(r, 0, 0, nullptr);
    table->SelectCell(28, 0);
    EXPECT_EQ(OffsetY(), 820);
    table->SetCell(29, 0, 0, nullptr);
    table->SelectCell(28, 0);
    EXPECT_EQ(OffsetY(), 1330);  // 28 * 51 = 1428, clamped to 1529 - 200 rounded up
}

TEST_F(TableViewTest, WheelScrollsThreeUnitsPerNotch)
{
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.SetEventObject(sw);
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    sw->GetEventHandler()->ProcessEvent(wheel);
    EXPECT_EQ(OffsetY(), 30);
}

TEST_F(TableViewTest, LabelsOnACellActAsPartOfTheCell)
{
    auto* label = new StaticText(table, wxID_ANY, wxS("Title"), wxPoint(54, 2), wxSize(256, 22));
    table->AddControl(1, 0, label);
    std::vector<wxPoint> labelPresses;
    label->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent& e) { labelPresses.push_back(e.GetPosition()); });
    EXPECT_EQ(table->GetCellControl(1, 0, 0), label);
    EXPECT_EQ(table->GetCellControl(1, 0, 1), nullptr);
    EXPECT_EQ(label->GetHandle(), nullptr);  // painted by the table, no native window
    EXPECT_EQ(label->GetClientData(), table->GetCell(1, 0));

    const wxPoint onLabel = table->GetCellRect(1, 0).GetPosition() + wxPoint(60, 10);
    Click(onLabel);
    EXPECT_EQ(clicks, (Clicks{{1, 0}}));
    EXPECT_EQ(labelPresses, (std::vector<wxPoint>{wxPoint(6, 8)}));  // in the label's own coordinates
    label->Hide();
    Click(onLabel);
    EXPECT_EQ(labelPresses.size(), 1u);
    EXPECT_EQ(clicks.size(), 2u);
}

// Pixels of a window as the X server shows them (read back with ImageMagick's import).
wxImage OnScreen(wxWindow* window)
{
    ServeRepaint(window);
    const wxRect rect = window->GetScreenRect();
    const std::string path = std::string(wxFileName::CreateTempFileName(wxS("brimlock-shot")).utf8_str()) + ".png";
    CommandOutput("import -window root -crop " + std::to_string(rect.width) + "x" + std::to_string(rect.height) + "+" +
                  std::to_string(rect.x) + "+" + std::to_string(rect.y) + " +repage " + path);
    wxImage image(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG);
    wxRemoveFile(wxString::FromUTF8(path.c_str()));
    return image;
}

int PixelsOf(const wxImage& image, const wxColour& colour)
{
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            n += image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
                 image.GetBlue(x, y) == colour.Blue();
    return n;
}

// Hidden content (nobody signed in): nothing of the cells is drawn or clickable, a window placed on a
// cell is hidden, and showing the content again brings back the same cells.
TEST_F(TableViewTest, HiddenContentDrawsNothingOfTheCellsAndTakesNoClicks)
{
    table->SetBackgroundColour(*wxGREEN);
    auto* title = new StaticText(table, wxID_ANY, wxS("secret title"), wxPoint(54, 2), wxSize(256, 22));
    title->SetForegroundColour(*wxBLUE);
    table->AddControl(1, 0, title);
    auto* caption = new wxStaticText(table, wxID_ANY, wxS("caption"), wxPoint(10, 5), wxSize(100, 20));
    table->AddControl(2, 0, caption);
    ASSERT_GT(PixelsOf(OnScreen(sw), *wxRED), 330 * 50);

    table->SetContentHidden(true, wxS("Signed out"));
    EXPECT_TRUE(table->IsContentHidden());
    const wxImage hidden = OnScreen(sw);
    EXPECT_EQ(PixelsOf(hidden, *wxRED), 0);   // no cell face
    EXPECT_EQ(PixelsOf(hidden, *wxBLUE), 0);  // no label text
    EXPECT_GT(PixelsOf(hidden, *wxGREEN), 330 * 150);
    EXPECT_FALSE(caption->IsShown());
    Click(RowCentre(1));
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(table->GetCellData(3, 0), reinterpret_cast<void*>(4));  // the cells stay

    table->SetContentHidden(false);
    EXPECT_GT(PixelsOf(OnScreen(sw), *wxRED), 330 * 50);
    EXPECT_TRUE(caption->IsShown());
    Click(RowCentre(1));
    EXPECT_EQ(clicks, (Clicks{{1, 0}}));
}

TEST_F(TableViewTest, RealControlsMoveOntoTheirCellAndScrollWithIt)
{
    auto* caption = new wxStaticText(table, wxID_ANY, wxS("caption"), wxPoint(10, 5), wxSize(100, 20));
    auto* field = new wxTextCtrl(table, wxID_ANY, wxS(""), wxPoint(120, 5), wxSize(100, 24));
    table->AddControl(2, 0, caption);
    table->AddControl(2, 0, field);
    EXPECT_EQ(caption->GetParent(), sw);
    EXPECT_EQ(caption->GetPosition(), wxPoint(10, 2 * kRowStep + 5));
    EXPECT_EQ(caption->GetClientData(), table->GetCell(2, 0));
    EXPECT_EQ(field->GetClientData(), nullptr);  // focusable: keeps its own mouse behaviour

    Click(caption->GetPosition() + wxPoint(3, 3));
    EXPECT_EQ(clicks, (Clicks{{2, 0}}));
    Click(field->GetPosition() + wxPoint(3, 3));
    EXPECT_EQ(clicks.size(), 1u);

    table->SelectCell(12, 0);
    EXPECT_EQ(caption->GetPosition(), wxPoint(10, 2 * kRowStep + 5 - OffsetY()));
}

TEST_F(TableViewTest, HandlerThatClearsTheTableDoesNotDestroyTheClickedCellUnderIt)
{
    auto* label = new StaticText(table, wxID_ANY, wxS("Row"), wxPoint(54, 2), wxSize(256, 22));
    table->AddControl(1, 0, label);
    wxWeakRef<wxWindow> watched(label);
    bool aliveInHandler = false;
    int releasesSeenByLabel = 0;
    label->Bind(wxEVT_LEFT_UP, [&](wxMouseEvent& e) {
        ++releasesSeenByLabel;
        e.Skip();
    });
    onClick = [&](wxTableViewEvent&) {
        table->SetGridSize(0, 0);  // a page deleting its rows
        aliveInHandler = watched && !watched->IsShownOnScreen();
    };
    Click(table->GetCellRect(1, 0).GetPosition() + wxPoint(60, 10));
    EXPECT_EQ(clicks, (Clicks{{1, 0}}));
    EXPECT_TRUE(aliveInHandler);
    EXPECT_EQ(releasesSeenByLabel, 1);  // the release still reaches the label after the click
    EXPECT_EQ(table->GetCellControl(1, 0, 0), nullptr);
    EXPECT_TRUE(WaitFor([&] { return !watched; }));
}

TEST_F(TableViewTest, HandlerThatDestroysTheTableIsSurvived)
{
    onClick = [&](wxTableViewEvent&) {
        table->Destroy();
        table = nullptr;
    };
    Click(RowCentre(1));
    EXPECT_EQ(table, nullptr);
}

TEST_F(TableViewTest, TenThousandRowsMakeNoNativeWindows)
{
    Build(10000);
    for (int r = 0; r < 10000; ++r) {
        table->AddControl(r, 0, new StaticText(table, wxID_ANY, wxString::Format("Row %d", r), wxPoint(54, 2),
                                               wxSize(256, 22)));
        table->AddControl(r, 0, new StaticText(table, wxID_ANY, wxS("sub"), wxPoint(54, 27), wxSize(256, 22)));
    }
    sw->Update();
    EXPECT_TRUE(sw->GetChildren().empty());
    EXPECT_EQ(table->GetChildren().size(), 1u);
    table->SelectCell(9999, 0);
    EXPECT_EQ(table->GetCellRect(9999, 0).GetBottom(), 198);
    Click(RowCentre(9998));
    EXPECT_EQ(clicks, (Clicks{{9998, 0}}));
}

// With a cell filler the table asks for a cell's controls only when they are needed: the cells
// painted, a cell the mouse hits, a cell whose controls are asked for; once per cell.
TEST_F(TableViewTest, CellFillerIsAskedOnlyForCellsThatAreShownHitOrAskedFor)
{
    Build(200);
    // The table outlives this body (the frame goes in TearDown, and a paint may come before): the
    // filler and the labels' handlers hold what they record, never a reference to the body's locals.
    auto askedRows = std::make_shared<std::vector<int>>();
    auto pressedAt = std::make_shared<std::vector<wxPoint>>();
    const std::vector<int>& asked = *askedRows;
    const std::vector<wxPoint>& presses = *pressedAt;
    TableView* const filled = table;
    table->SetCellFiller([filled, askedRows, pressedAt](int row, int column) {
        askedRows->push_back(row);
        auto* label = new StaticText(filled, wxID_ANY, wxString::Format("Row %d", row), wxPoint(54, 2), wxSize(256, 22));
        label->Bind(wxEVT_LEFT_DOWN, [pressedAt](wxMouseEvent& e) { pressedAt->push_back(e.GetPosition()); });
        filled->AddControl(row, column, label);
    });
    sw->Refresh();
    ASSERT_TRUE(WaitFor([&] { return table->IsCellFilled(0, 0); }));
    ServeDeliveredInput();
    // The 200-pixel window shows rows 0 to 3.
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(table->IsCellFilled(row, 0)) << row;
    EXPECT_FALSE(table->IsCellFilled(4, 0));
    EXPECT_EQ(asked.size(), 4u);

    ASSERT_NE(table->GetCellControl(150, 0, 0), nullptr);
    EXPECT_EQ(table->GetCellControl(150, 0, 0)->GetLabel(), "Row 150");
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 150), 1);

    table->SelectCell(120, 0);  // scrolled there; a click comes before any paint
    Click(table->GetCellRect(120, 0).GetPosition() + wxPoint(60, 10));
    EXPECT_EQ(clicks, (Clicks{{120, 0}}));
    EXPECT_EQ(presses, (std::vector<wxPoint>{wxPoint(6, 8)}));
    EXPECT_FALSE(table->IsCellFilled(199, 0));
}

// Real pointer input through the X server: press, release and drag as a user would.
TEST_F(TableViewTest, RealPointerClicksAndDragScrolls)
{
    wxUIActionSimulator sim;
    auto screen = [this](wxPoint p) { return sw->ClientToScreen(p); };
    sim.MouseMove(screen(RowCentre(2)));
    ServeDeliveredInput();
    sim.MouseClick();
    ASSERT_TRUE(WaitFor([this] { return !clicks.empty(); }));
    EXPECT_EQ(clicks, (Clicks{{2, 0}}));

    sim.MouseMove(screen(wxPoint(100, 180)));
    ServeDeliveredInput();
    sim.MouseDown();
    ServeDeliveredInput();
    for (int y = 170; y >= 60; y -= 10) {
        sim.MouseMove(screen(wxPoint(100, y)));
        ServeDeliveredInput();
    }
    sim.MouseUp();
    WaitFor([this] { return clicks.size() > 1; });
    ServeDeliveredInput();
    // The content followed the pointer, so the grabbed point ends under it: that release clicks.
    EXPECT_EQ(OffsetY(), 120);
    EXPECT_EQ(clicks, (Clicks{{2, 0}, {3, 0}}));
}

}  // namespace
