/*
 * Tests the welcome dialog: its table stays empty after Show until pending events run, then holds
 * three rows with ids 8002 to 8004. Clicking a row ends the modal loop with that row's id, without
 * creating or loading a database, and closing the dialog gives wxID_CANCEL. Make builds each
 * dialog with the same title, size and style, and CellText reads the label of one control in a
 * row's only column.
 */
#include "dialogs/welcome.h"

#include <wx/app.h>
#include <wx/uiaction.h>

#include "controls/statictext.h"
#include "controls/tableview.h"
#include "tests/dialogs/dialog_test_support.h"
#include "tests/support/layout_checks.h"

#include <gmock/gmock.h>

#include <algorithm>

using namespace dialogtest;

namespace {
class WelcomeDialogTest : public DialogTest {
protected:
    WelcomeDialog* Make()
    {
        return new WelcomeDialog(nullptr, wxID_ANY, Global::AppTitle + wxT(": Welcome"), wxDefaultPosition,
            wxSize(720, 480), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, wxT("Welcome"));
    }

    static wxString CellText(TableView* table, int row, int control)
    {
        wxControl* label = table->GetCellControl(row, 0, control);
        return label != nullptr ? label->GetLabel() : wxString(wxT("<none>"));
    }
};

TEST_F(WelcomeDialogTest, FillsItsTableOneTurnAfterItIsShown)
{
    std::unique_ptr<WelcomeDialog> dialog(Make());
    dialog->Show();
    TableView* table = dialog->GetTableView();
    ASSERT_NE(table, nullptr);
    // Still empty right after Show: the fill waits for a later turn of the event loop.
    EXPECT_EQ(table->GetCellData(0, 0), nullptr) << "filled during initialisation";
    EXPECT_FALSE(dialog->GetSaveButton()->IsShown());
    EXPECT_FALSE(dialog->GetCancelButton()->IsShown());
    int clientWidth, clientHeight;
    dialog->GetClientSize(&clientWidth, &clientHeight);
    // Where the layout puts it (74 + 120), or lower when the introduction's lines need more room: the
    // table never covers the text's last line.
    wxStaticText* info = Child<wxStaticText>(dialog.get(), wxT("Label_Info"));
    ASSERT_NE(info, nullptr);
    // For example, an introduction ending at y 199 gives 200 as the top; the table may start up to
    // 6 pixels below it.
    const int top = std::max(194, info->GetRect().GetBottom() + 1);
    EXPECT_GE(table->GetRect().y, top);
    EXPECT_LE(table->GetRect().y, top + 6);
    // The table runs from its top to the bottom of the client area, across the full width.
    EXPECT_EQ(table->GetRect(), wxRect(0, table->GetRect().y, clientWidth, clientHeight - table->GetRect().y));
    ExpectEverythingShows(dialog.get());
    EXPECT_THAT(layout_checks::LayoutProblems(dialog.get()), ::testing::IsEmpty());

    // Runs the queued fill.
    wxTheApp->ProcessPendingEvents();
    const struct {
        int id;
        wxString title;
        wxString subtitle;
    } rows[] = {
        {8002, wxT("Create New Database"), wxT("Initialize new database and encryption key")},
        {8003, wxT("Load existing database"), wxT("Load database from ") + Global::DatabasePath},
        // The cloud choice says where it stands, in its own row.
        {8004, wxT("Load database from the Cloud"), wxT("Not in this edition: it has no cloud service and synchronises nothing")},
    };
    ASSERT_EQ(dialog->GetRows(), 3);
    for (int row = 0; row < 3; row++) {
        SCOPED_TRACE(row);
        ItemDescriptor* item = static_cast<ItemDescriptor*>(table->GetCellData(row, 0));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->id, rows[row].id);
        EXPECT_EQ(CellText(table, row, 1), rows[row].title);
        EXPECT_EQ(CellText(table, row, 2), rows[row].subtitle);
        // Every row is as wide as the client area and 50 pixels high.
        EXPECT_EQ(table->GetCellSize(row, 0), wxSize(clientWidth, 50));
    }
    // Exactly three rows: there is no data in the fourth.
    EXPECT_EQ(table->GetCellData(3, 0), nullptr);

    // A second build refreshes the same three controls of each cell instead of adding new ones.
    wxControl* before[3] = {table->GetCellControl(0, 0, 0), table->GetCellControl(0, 0, 1), table->GetCellControl(0, 0, 2)};
    // Building again must keep the same control pointers and add no fourth control.
    dialog->UpdateTableView();
    for (int n = 0; n < 3; n++)
        EXPECT_EQ(table->GetCellControl(0, 0, n), before[n]);
    EXPECT_EQ(table->GetCellControl(0, 0, 3), nullptr);
}

TEST_F(WelcomeDialogTest, ClickOnARowEndsWithItsIdWithoutActing)
{
    // No database file exists: choosing "Load existing database" still just ends the dialog.
    for (int row = 0; row < 3; row++) {
        SCOPED_TRACE(row);
        std::unique_ptr<WelcomeDialog> dialog(Make());
        dialog->Centre();
        const int result = RunModal(dialog.get(), [&]() {
            TableView* table = dialog->GetTableView();
            // Returning false keeps RunModal calling until the table is filled and on screen.
            if (table->GetCellData(row, 0) == nullptr || !table->IsShownOnScreen())
                return false;
            // Into the row's cell, between its two labels.
            const wxRect cell = table->GetCellRect(row, 0);
            // Cell rectangles are taken in the scrolled window's coordinates, so the point is
            // converted through it; 25 is halfway down a 50-pixel row.
            const wxPoint at = table->GetScrolledWindow()->ClientToScreen(cell.GetPosition() + wxPoint(200, 25));
            wxUIActionSimulator mouse;
            mouse.MouseMove(at);
            mouse.MouseClick();
            return true;
        });
        // Row n ends the dialog with 8002 + n.
        EXPECT_EQ(result, 8002 + row);
        // Choosing a row neither creates the file nor loads a database.
        EXPECT_FALSE(wxFileName::FileExists(Global::DatabasePath));
        EXPECT_EQ(Global::DatabaseInstance, nullptr);
    }
}

TEST_F(WelcomeDialogTest, ClosingItIsCancel)
{
    std::unique_ptr<WelcomeDialog> dialog(Make());
    const int result = RunModal(dialog.get(), [&]() {
        dialog->Close();
        return true;
    });
    EXPECT_EQ(result, wxID_CANCEL);
}
}  // namespace
