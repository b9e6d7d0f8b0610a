// The table's grid: construction and teardown, the cells and their layouts, the controls attached
// to cells (and the filler that attaches them on demand), selection, and the scroll range and
// position. Painting is in tableview_painting.cpp, the mouse in tableview_mouse.cpp.
#include "controls/tableview.h"

#include <algorithm>
#include <climits>

#include "controls/tablecellcontrol.h"
#include "controls/tablescrolledwindow.h"

TableView::TableView(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                     const wxString& name)
    : wxWindow(parent, id, pos, size, style, name),
      cellCount(0),
      rows(0),
      columns(0),
      rowGap(0),
      columnGap(0),
      selectedButton(nullptr),
      mousePressed(false),
      pressX(0),
      pressY(0),
      buryPending(false),
      passingOn(false)
{
    // The cells are drawn in this child, which fills the table's client area. Mouse buttons are
    // therefore caught on the child and handled by the table.
    scrolledWindow = new TableScrolledWindow(this, GetClientSize());
    scrolledWindow->SetBackgroundColour(GetBackgroundColour());
    for (const wxEventTypeTag<wxMouseEvent>& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK,
                                                     wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_RIGHT_DCLICK})
        scrolledWindow->Bind(type, &TableView::OnMouseButtonEvent, this);
    // The cells are drawn inside the child, so motion and leaving are watched there as well.
    scrolledWindow->Bind(wxEVT_MOTION, &TableView::OnMouseMotionEvent, this);
    scrolledWindow->Bind(wxEVT_LEAVE_WINDOW, &TableView::OnMouseLeaveEvent, this);
}

TableView::~TableView()
{
    // Hosted controls point back at the table: detach them before freeing them.
    auto destroyHosted = [this](wxWindow* window) {
        if (auto* hosted = dynamic_cast<TableCellControl*>(window)) {
            if (hosted->host == this) {
                hosted->host = nullptr;
                hosted->cell = nullptr;
                delete hosted;
                return true;
            }
        }
        return false;
    };
    for (Cell* cell : cells) {
        if (!cell)
            continue;
        for (wxControl* control : cell->controls)
            destroyHosted(control);
        delete cell->button;
        delete cell;
    }
    cells.clear();
    // The loop walks a copy of the list.
    for (TableCellControl* hosted : std::vector<TableCellControl*>(unplacedHosted))
        destroyHosted(hosted);
    unplacedHosted.clear();
    // The weak references are null for windows already gone. Hosted ones are deleted outright, and
    // real ones are destroyed through the toolkit.
    for (wxWeakRef<wxWindow>& window : deadWindows)
        if (window && !destroyHosted(window.get()))
            window->Destroy();
    deadWindows.clear();
    for (Cell* cell : deadCells) {
        delete cell->button;
        delete cell;
    }
    deadCells.clear();
    // The table owns the layouts given to AddCellLayout and frees them here.
    for (CellLayout* layout : cellLayouts)
        delete layout;
    cellLayouts.clear();
    nativeControls.clear();
    // The child and the real controls on it go now, while the table is still whole.
    delete scrolledWindow;
    scrolledWindow = nullptr;
}

void TableView::AddCellLayout(CellLayout* layout)
{
    cellLayouts.push_back(layout);
}

void TableView::SetGridSize(int newRows, int newColumns)
{
    if (newRows < 0 || newColumns < 0)
        return;
    // Negative sizes, and grids of more than INT_MAX/2 cells (for example 50,000 by 50,000), are
    // ignored.
    if (static_cast<long long>(newRows) * newColumns > INT_MAX / 2)
        return;
    if (newRows != rows || newColumns != columns) {
        // Cells keep their row and column in the new row-major grid, and those outside it are
        // cleared. For example, going from 3x2 to 2x2 clears row 2's two cells, and cell (1,1)
        // moves from index 3 to index 3 (1*2+1).
        std::vector<Cell*> grid(static_cast<size_t>(newRows) * newColumns, nullptr);
        const int maxRows = std::max(newRows, rows), maxColumns = std::max(newColumns, columns);
        // The cells that go are drawn again once, all together: a list of 100,000 rows emptied at
        // sign-out asked the toolkit to redraw each one's place, a twentieth of a second.
        bool cleared = false;
        // While set, ClearCell skips its per-cell refresh. One Refresh(false) below covers them
        // all.
        clearingMany = true;
        if (static_cast<long long>(rows) * columns > static_cast<long long>(newRows) * newColumns)
            deadCells.reserve(deadCells.size() + static_cast<size_t>(rows) * columns - static_cast<size_t>(newRows) * newColumns);
        for (int r = 0; r < maxRows; ++r) {
            for (int c = 0; c < maxColumns; ++c) {
                Cell* old = (r < rows && c < columns) ? cells[static_cast<size_t>(r) * columns + c] : nullptr;
                if (r < newRows && c < newColumns) {
                    grid[static_cast<size_t>(r) * newColumns + c] = old;
                } else if (old) {
                    ClearCell(old);
                    cleared = true;
                }
            }
        }
        clearingMany = false;
        if (cleared)
            Refresh(false);
        cells.swap(grid);
        cellCount = newRows * newColumns;
        rows = newRows;
        columns = newColumns;
    }
    // This runs even when the size is unchanged, since the last cell may have been set since.
    SetScrollWindowVirtualSize();
}

void TableView::SetCellSeparator(int newColumnGap, int newRowGap)
{
    columnGap = newColumnGap;
    rowGap = newRowGap;
}

void TableView::ClearCell(Cell* cell)
{
    // Controls and records are not freed here, only moved to deadWindows and deadCells.
    // EmptyGraveyard frees them after the current event.
    if (!cell)
        return;
    if (cell->button && cell->button == selectedButton)
        selectedButton = nullptr;
    // The cell may be the one whose click is being reported right now: hide it at once, free it
    // once the current event is over.
    for (wxControl* control : cell->controls) {
        auto* hosted = dynamic_cast<TableCellControl*>(control);
        if (hosted && hosted->host == this) {
            // With cell null, a hosted control no longer paints or refreshes.
            hosted->cell = nullptr;
        } else if (cell->button) {
            // A real window leaves the list of placed native controls and is hidden at once.
            nativeControls.erase(std::remove_if(nativeControls.begin(), nativeControls.end(),
                                                [control](const NativeControl& n) { return n.control == control; }),
                                 nativeControls.end());
            control->Hide();
        }
        deadWindows.emplace_back(control);
    }
    cell->controls.clear();
    if (!clearingMany)
        RefreshCell(cell);
    // The button loses its cell, so a selected button left in selectedButton elsewhere will not
    // reach a freed cell.
    if (cell->button)
        cell->button->cell = nullptr;
    deadCells.push_back(cell);
    // One CallAfter serves every cell cleared before it runs.
    if (!buryPending) {
        buryPending = true;
        CallAfter(&TableView::EmptyGraveyard);
    }
}

void TableView::EmptyGraveyard()
{
    // The flag is reset and both lists are swapped out first, so any cell cleared while these
    // windows are destroyed starts a new batch and a new call.
    buryPending = false;
    std::vector<wxWeakRef<wxWindow>> windows;
    windows.swap(deadWindows);
    std::vector<Cell*> deadRecords;
    deadRecords.swap(deadCells);
    for (wxWeakRef<wxWindow>& window : windows) {
        if (!window)
            continue;
        if (auto* hosted = dynamic_cast<TableCellControl*>(window.get()); hosted && hosted->host == this)
            hosted->host = nullptr;
        window->Destroy();
    }
    for (Cell* cell : deadRecords) {
        delete cell->button;
        delete cell;
    }
}

void TableView::SetCell(int row, int column, int layoutIndex, void* data)
{
    const int index = GetGridIndex(row, column);
    // Indexes out of range, and places already holding a cell, are ignored.
    if (index < 0 || cells[index])
        return;
    Cell* cell = new Cell;
    cell->row = row;
    cell->column = column;
    cells[index] = cell;
    CellLayout* layout = GetCellLayout(layoutIndex);
    // Without a valid layout the cell exists but has no button. It is not filled, and its controls
    // are not placed.
    if (!layout)
        return;
    auto* button = new GridButton;
    // Cells are laid out on a regular grid: with a 100x40 layout, a column gap of 4 and a row gap
    // of 2, cell (3,1) sits at x=1*(4+100)=104, y=3*(2+40)=126.
    button->rect = wxRect(column * (columnGap + layout->width), row * (rowGap + layout->height), layout->width,
                          layout->height);
    button->bitmap = layout->normalBitmap;
    button->cell = cell;
    const Geometry geometry{layout->width, layout->height, columnGap, rowGap};
    // Each distinct combination of cell size and gaps is recorded once.
    if (std::find(geometries.begin(), geometries.end(), geometry) == geometries.end())
        geometries.push_back(geometry);
    cell->layout = layoutIndex;
    cell->size = wxSize(layout->width, layout->height);
    cell->button = button;
    cell->data = data;
    RefreshCell(cell);
    // The scroll range is taken from the last cell, so it is updated only when that cell is set.
    if (index == cellCount - 1)
        SetScrollWindowVirtualSize();
}

Cell* TableView::GetCell(int row, int column)
{
    const int index = GetGridIndex(row, column);
    return index < 0 ? nullptr : cells[index];
}

void* TableView::GetCellData(int row, int column)
{
    Cell* cell = GetCell(row, column);
    return cell ? cell->data : nullptr;
}

wxControl* TableView::GetCellControl(int row, int column, int n)
{
    Cell* cell = GetCell(row, column);
    if (cell) {
        // Controls are made on demand: the first request for a cell runs the filler.
        Fill(cell);
        cell = GetCell(row, column);  // the filler may have cleared or replaced it
    }
    if (!cell || n < 0 || n >= static_cast<int>(cell->controls.size()))
        return nullptr;
    return cell->controls[n];
}

void TableView::SetCellFiller(CellFiller filler)
{
    cellFiller = std::move(filler);
}

bool TableView::IsCellFilled(int row, int column)
{
    Cell* cell = GetCell(row, column);
    return cell && cell->filled;
}

void TableView::Fill(Cell* cell)
{
    // Each cell with a button is filled at most once. The flag is set before the call, so a filler
    // asking for this cell's controls does not run again.
    if (cell->filled || !cellFiller || !cell->button)
        return;
    cell->filled = true;
    // The filler may clear cells or grow the grid: hold nothing of the grid across the call.
    cellFiller(cell->row, cell->column);
}

void TableView::AddControl(int row, int column, wxControl* control)
{
    Cell* cell = GetCell(row, column);
    if (!control || !cell)
        return;
    // A cell given controls directly counts as filled, so the filler will not add to it later.
    cell->filled = true;
    cell->controls.push_back(control);
    // In a cell without a button, the control is listed but not placed: a hosted one stays
    // unplaced, and a real one is not reparented.
    if (!cell->button)
        return;
    auto* hosted = dynamic_cast<TableCellControl*>(control);
    if (hosted && hosted->host) {
        if (hosted->host != this)
            return;  // painted by another table; it cannot move here
        unplacedHosted.erase(std::remove(unplacedHosted.begin(), unplacedHosted.end(), hosted), unplacedHosted.end());
        hosted->cell = cell;
        hosted->SetClientData(cell);
        hosted->Refresh();
        return;
    }
    // A real window: it becomes a child of the scrolled window, over its cell.
    const wxPoint relative = control->GetPosition();
    control->Reparent(scrolledWindow);
    // The control's earlier position is taken as relative to its cell. Cell (3,1) at (104,126)
    // with an offset of 120 and a relative position of (5,5) moves it to (109,11).
    control->Move(cell->button->rect.GetPosition() - GetScrollOffset() + relative);
    nativeControls.push_back(NativeControl{control, cell});
    // Focusable controls handle their own mouse. The others forward their mouse events to the
    // table, with the cell in their client data.
    if (control->IsFocusable())
        return;
    control->SetClientData(cell);
    for (const wxEventTypeTag<wxMouseEvent>& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_RIGHT_DOWN,
                                                     wxEVT_RIGHT_UP, wxEVT_MOTION, wxEVT_LEAVE_WINDOW})
        control->Bind(type, &TableView::OnNativeControlMouse, this);
}

void TableView::ForgetHosted(TableCellControl* control)
{
    unplacedHosted.erase(std::remove(unplacedHosted.begin(), unplacedHosted.end(), control), unplacedHosted.end());
    if (Cell* cell = control->cell) {
        // Refreshing while still on the cell repaints its area without it.
        control->Refresh();
        cell->controls.erase(std::remove(cell->controls.begin(), cell->controls.end(), control), cell->controls.end());
    }
}

void TableView::SelectButton(GridButton* button)
{
    if (!button)
        return;
    // The previously selected button goes back to its layout's normal bitmap.
    if (selectedButton && selectedButton->cell) {
        if (CellLayout* layout = GetCellLayout(selectedButton->cell->layout)) {
            selectedButton->bitmap = layout->normalBitmap;
            RefreshCell(selectedButton->cell);
        }
    }
    if (button->cell) {
        if (CellLayout* layout = GetCellLayout(button->cell->layout)) {
            button->bitmap = layout->selectedBitmap;
            RefreshCell(button->cell);
        }
    }
    selectedButton = button;
}

void TableView::SelectCell(int row, int column)
{
    Cell* cell = GetCell(row, column);
    if (!cell || !cell->button)
        return;
    SelectButton(cell->button);
    const wxRect content = cell->button->rect;
    wxRect visible = content;
    visible.Offset(-GetScrollOffset());
    const wxSize client = scrolledWindow->GetClientSize();
    // A fully visible cell does not scroll. Otherwise the view scrolls so the cell's top is at the
    // top: y=126 gives unit 12, an offset of 120, clamped to the scroll range.
    if (visible.x >= 0 && visible.y >= 0 && visible.x + visible.width <= client.x &&
        visible.y + visible.height <= client.y)
        return;
    scrolledWindow->ScrollToUnits(std::max(0, content.x / kScrollUnit), std::max(0, content.y / kScrollUnit));
}

wxSize TableView::GetCellSize(ControlList*)
{
    // Always an empty size.
    return wxSize(0, 0);
}

wxSize TableView::GetCellSize(int row, int column)
{
    Cell* cell = GetCell(row, column);
    return cell ? cell->size : wxSize(0, 0);
}

int TableView::GetGridIndex(int row, int column)
{
    if (row < 0 || column < 0 || row >= rows || column >= columns)
        return -1;
    // The grid is row-major: in a grid of 5 columns, (2,3) is index 13.
    return row * columns + column;
}

CellLayout* TableView::GetCellLayout(int index)
{
    if (index < 0 || index >= static_cast<int>(cellLayouts.size()))
        return nullptr;
    return cellLayouts[index];
}

bool TableView::IsSelectable(const Cell* cell) const
{
    // A cell with no valid layout counts as selectable.
    if (!cell || cell->layout < 0 || cell->layout >= static_cast<int>(cellLayouts.size()) ||
        !cellLayouts[cell->layout])
        return true;
    return cellLayouts[cell->layout]->selectable;
}

void TableView::SetScrollWindowVirtualSize()
{
    // The content size is the bottom-right corner of the last cell. An empty grid, or a last cell
    // not yet set or without a button, leaves it unchanged.
    if (cellCount < 1)
        return;
    Cell* last = cells[cellCount - 1];
    if (!last || !last->button)
        return;
    const wxRect& rect = last->button->rect;
    contentSize = wxSize(rect.x + rect.width, rect.y + rect.height);
    scrolledWindow->SetContentHeight(contentSize.y);
}

wxWindow* TableView::GetScrolledWindow() const
{
    return scrolledWindow;
}

wxPoint TableView::GetScrollOffset() const
{
    return scrolledWindow ? scrolledWindow->Offset() : wxPoint(0, 0);
}

wxRect TableView::GetCellRect(int row, int column)
{
    Cell* cell = GetCell(row, column);
    if (!cell || !cell->button)
        return wxRect();
    wxRect rect = cell->button->rect;
    rect.Offset(-GetScrollOffset());
    return rect;
}

bool TableView::Enable(bool enable)
{
    // Each button keeps its own enabled flag for painting. The child is refreshed because the
    // cells are drawn there.
    for (Cell* cell : cells)
        if (cell && cell->button)
            cell->button->enabled = enable;
    const bool result = wxWindow::Enable(enable);
    scrolledWindow->Refresh(false);
    return result;
}

bool TableView::SetBackgroundColour(const wxColour& colour)
{
    // The child paints its background in its own colour, so the colour is passed on to it.
    scrolledWindow->SetBackgroundColour(colour);
    scrolledWindow->Refresh(false);
    return wxWindow::SetBackgroundColour(colour);
}
