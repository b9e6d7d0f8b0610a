#include "controls/tableview.h"

#include <wx/dc.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "controls/tablecellcontrol.h"
#include "controls/tablescrolledwindow.h"

wxDEFINE_EVENT(wxEVT_TABLEVIEW, wxTableViewEvent);
wxIMPLEMENT_DYNAMIC_CLASS(wxTableViewEvent, wxCommandEvent);

namespace {
constexpr int kClickSlop = 5;      // a release further than this from the press is no click
constexpr int kDragThreshold = 9;  // motion further than this from the press scrolls
}  // namespace

wxTableViewEvent::wxTableViewEvent(wxEventType type)
    : wxCommandEvent(type == wxEVT_NULL ? wxEventType(wxEVT_TABLEVIEW) : type), row(-1), column(-1)
{
}

wxTableViewEvent::wxTableViewEvent(wxWindow* window) : wxCommandEvent(wxEVT_TABLEVIEW), row(-1), column(-1)
{
    SetEventObject(window);
}

// ---------------------------------------------------------------------------------------------
// TableView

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
    for (TableCellControl* hosted : std::vector<TableCellControl*>(unplacedHosted))
        destroyHosted(hosted);
    unplacedHosted.clear();
    for (wxWeakRef<wxWindow>& window : deadWindows)
        if (window && !destroyHosted(window.get()))
            window->Destroy();
    deadWindows.clear();
    for (Cell* cell : deadCells) {
        delete cell->button;
        delete cell;
    }
    deadCells.clear();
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
    if (static_cast<long long>(newRows) * newColumns > INT_MAX / 2)
        return;
    if (newRows != rows || newColumns != columns) {
        std::vector<Cell*> grid(static_cast<size_t>(newRows) * newColumns, nullptr);
        const int maxRows = std::max(newRows, rows), maxColumns = std::max(newColumns, columns);
        for (int r = 0; r < maxRows; ++r) {
            for (int c = 0; c < maxColumns; ++c) {
                Cell* old = (r < rows && c < columns) ? cells[static_cast<size_t>(r) * columns + c] : nullptr;
                if (r < newRows && c < newColumns)
                    grid[static_cast<size_t>(r) * newColumns + c] = old;
                else if (old)
                    ClearCell(old);
            }
        }
        cells.swap(grid);
        cellCount = newRows * newColumns;
        rows = newRows;
        columns = newColumns;
    }
    SetScrollWindowVirtualSize();
}

void TableView::SetCellSeparator(int newColumnGap, int newRowGap)
{
    columnGap = newColumnGap;
    rowGap = newRowGap;
}

void TableView::ClearCell(Cell* cell)
{
    if (!cell)
        return;
    if (cell->button && cell->button == selectedButton)
        selectedButton = nullptr;
    // The cell may be the one whose click is being reported right now: hide it at once, free it
    // once the current event is over.
    for (wxControl* control : cell->controls) {
        auto* hosted = dynamic_cast<TableCellControl*>(control);
        if (hosted && hosted->host == this) {
            hosted->cell = nullptr;
        } else if (cell->button) {
            nativeControls.erase(std::remove_if(nativeControls.begin(), nativeControls.end(),
                                                [control](const NativeControl& n) { return n.control == control; }),
                                 nativeControls.end());
            control->Hide();
        }
        deadWindows.emplace_back(control);
    }
    cell->controls.clear();
    RefreshCell(cell);
    if (cell->button)
        cell->button->cell = nullptr;
    deadCells.push_back(cell);
    if (!buryPending) {
        buryPending = true;
        CallAfter(&TableView::EmptyGraveyard);
    }
}

void TableView::EmptyGraveyard()
{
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
    if (index < 0 || cells[index])
        return;
    Cell* cell = new Cell;
    cell->row = row;
    cell->column = column;
    cells[index] = cell;
    CellLayout* layout = GetCellLayout(layoutIndex);
    if (!layout)
        return;
    auto* button = new GridButton;
    button->rect = wxRect(column * (columnGap + layout->width), row * (rowGap + layout->height), layout->width,
                          layout->height);
    button->bitmap = layout->normalBitmap;
    button->cell = cell;
    const Geometry geometry{layout->width, layout->height, columnGap, rowGap};
    if (std::find(geometries.begin(), geometries.end(), geometry) == geometries.end())
        geometries.push_back(geometry);
    cell->layout = layoutIndex;
    cell->size = wxSize(layout->width, layout->height);
    cell->button = button;
    cell->data = data;
    RefreshCell(cell);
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
    cell->filled = true;
    cell->controls.push_back(control);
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
    control->Move(cell->button->rect.GetPosition() - GetScrollOffset() + relative);
    nativeControls.push_back(NativeControl{control, cell});
    if (control->IsFocusable())
        return;
    control->SetClientData(cell);
    for (const wxEventTypeTag<wxMouseEvent>& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_RIGHT_DOWN,
                                                     wxEVT_RIGHT_UP, wxEVT_MOTION, wxEVT_LEAVE_WINDOW})
        control->Bind(type, &TableView::OnNativeControlMouse, this);
}

void TableView::SelectButton(GridButton* button)
{
    if (!button)
        return;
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
    if (visible.x >= 0 && visible.y >= 0 && visible.x + visible.width <= client.x &&
        visible.y + visible.height <= client.y)
        return;
    scrolledWindow->ScrollToUnits(std::max(0, content.x / kScrollUnit), std::max(0, content.y / kScrollUnit));
}

wxSize TableView::GetCellSize(ControlList*)
{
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
    if (!cell || cell->layout < 0 || cell->layout >= static_cast<int>(cellLayouts.size()) ||
        !cellLayouts[cell->layout])
        return true;
    return cellLayouts[cell->layout]->selectable;
}

void TableView::SetScrollWindowVirtualSize()
{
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
    for (Cell* cell : cells)
        if (cell && cell->button)
            cell->button->enabled = enable;
    const bool result = wxWindow::Enable(enable);
    scrolledWindow->Refresh(false);
    return result;
}

bool TableView::SetBackgroundColour(const wxColour& colour)
{
    scrolledWindow->SetBackgroundColour(colour);
    scrolledWindow->Refresh(false);
    return wxWindow::SetBackgroundColour(colour);
}

// ---- painting ----

const wxBitmap& TableView::DisabledBitmapOf(const GridButton* button)
{
    auto it = std::find_if(disabledBitmaps.begin(), disabledBitmaps.end(), [button](const DisabledBitmap& d) {
        return d.source.IsSameAs(button->bitmap);
    });
    if (it == disabledBitmaps.end()) {
        disabledBitmaps.push_back(DisabledBitmap{button->bitmap, button->bitmap.ConvertToDisabled()});
        return disabledBitmaps.back().disabled;
    }
    return it->disabled;
}

void TableView::DrawBitmap(wxDC& dc, const wxBitmap& bitmap, int x, int y)
{
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    if (!gc || !bitmap.IsOk()) {
        if (bitmap.IsOk())
            dc.DrawBitmap(bitmap, x, y, true);
        return;
    }
    auto it = std::find_if(convertedBitmaps.begin(), convertedBitmaps.end(),
                           [&bitmap](const ConvertedBitmap& c) { return c.source.IsSameAs(bitmap); });
    if (it == convertedBitmaps.end()) {
        if (convertedBitmaps.size() >= 256)  // many different row pictures: start over
            convertedBitmaps.clear();
        convertedBitmaps.push_back(ConvertedBitmap{bitmap, gc->CreateBitmap(bitmap)});
        it = convertedBitmaps.end() - 1;
    }
    gc->DrawBitmap(it->converted, x, y, bitmap.GetWidth(), bitmap.GetHeight());
}

void TableView::SetContentHidden(bool hidden, const wxString& notice)
{
    if (hidden == contentHidden && notice == hiddenNotice)
        return;
    contentHidden = hidden;
    hiddenNotice = notice;
    mousePressed = false;
    for (const NativeControl& native : nativeControls)
        native.control->Show(!hidden);
    if (scrolledWindow != nullptr)
        scrolledWindow->Refresh();
}

void TableView::PaintCells(wxDC& dc, const wxRect& area)
{
    if (contentHidden) {
        if (!hiddenNotice.empty()) {
            dc.SetFont(GetFont());
            dc.SetTextForeground(GetForegroundColour());
            const wxSize text = dc.GetTextExtent(hiddenNotice);
            // In the window's own coordinates, whatever the scroll position.
            dc.DrawText(hiddenNotice, (scrolledWindow->GetClientSize().GetWidth() - text.GetWidth()) / 2, 20);
        }
        return;
    }
    const wxPoint offset = GetScrollOffset();
    const bool tableEnabled = IsThisEnabled();
    if (cellFiller) {
        // The cells about to be painted get their controls first; they are painted right after, so
        // the refreshes that attaching asks for are not needed.
        painting = true;
        ForEachCellIn(area, [this](Cell* cell) { Fill(cell); });
        painting = false;
    }
    ForEachCellIn(area, [&](Cell* cell) {
        const GridButton* button = cell->button;
        const wxRect& rect = button->rect;
        const wxPoint origin = rect.GetPosition() - offset;
        wxDCClipper cellClip(dc, wxRect(origin, rect.GetSize()));
        if (button->bitmap.IsOk()) {
            const wxBitmap& bitmap = (tableEnabled && button->enabled) ? button->bitmap : DisabledBitmapOf(button);
            DrawBitmap(dc, bitmap, origin.x, origin.y + (rect.height - bitmap.GetHeight()) / 2);
        }
        for (wxControl* control : cell->controls) {
            auto* hosted = dynamic_cast<TableCellControl*>(control);
            if (!hosted || hosted->host != this || !hosted->hostedShown)
                continue;
            const wxRect box(origin + hosted->hostedRect.GetPosition(), hosted->hostedRect.GetSize());
            wxDCClipper controlClip(dc, box);
            hosted->PaintContent(dc, box.GetPosition());
        }
    });
}

void TableView::ForEachCellIn(const wxRect& area, const std::function<void(Cell*)>& visit)
{
    for (size_t k = 0; k < geometries.size(); ++k) {
        const Geometry g = geometries[k];
        const int rowStep = g.height + g.rowGap, columnStep = g.width + g.columnGap;
        if (rowStep <= 0 || columnStep <= 0 || g.width <= 0 || g.height <= 0)
            continue;
        const int r0 = std::max(0, (area.y - g.height) / rowStep);
        const int r1 = (area.y + area.height) / rowStep;
        const int c0 = std::max(0, (area.x - g.width) / columnStep);
        const int c1 = (area.x + area.width) / columnStep;
        for (int r = r0; r <= r1 && r < rows; ++r) {
            for (int c = c0; c <= c1 && c < columns; ++c) {
                Cell* cell = cells[static_cast<size_t>(r) * columns + c];
                if (!cell || !cell->button)
                    continue;
                const wxRect& rect = cell->button->rect;
                // Visited once, under the geometry it was created with.
                if (rect.width != g.width || rect.height != g.height || rect.x != c * columnStep ||
                    rect.y != r * rowStep || !rect.Intersects(area))
                    continue;
                visit(cell);
            }
        }
    }
}

void TableView::RefreshContentRect(const wxRect& content)
{
    if (!scrolledWindow || content.IsEmpty() || painting)
        return;
    wxRect visible = content;
    visible.Offset(-GetScrollOffset());
    visible.Intersect(wxRect(scrolledWindow->GetClientSize()));
    if (!visible.IsEmpty())
        scrolledWindow->RefreshRect(visible, false);
}

void TableView::RefreshCell(const Cell* cell)
{
    if (cell && cell->button)
        RefreshContentRect(cell->button->rect);
}

wxRect TableView::HostedContentRect(const TableCellControl* control) const
{
    if (!control->cell || !control->cell->button)
        return wxRect();
    return wxRect(control->cell->button->rect.GetPosition() + control->hostedRect.GetPosition(),
                  control->hostedRect.GetSize());
}

void TableView::ForgetHosted(TableCellControl* control)
{
    unplacedHosted.erase(std::remove(unplacedHosted.begin(), unplacedHosted.end(), control), unplacedHosted.end());
    if (Cell* cell = control->cell) {
        control->Refresh();
        cell->controls.erase(std::remove(cell->controls.begin(), cell->controls.end(), control), cell->controls.end());
    }
}

// ---- mouse ----

TableView::Source TableView::HitTest(const wxPoint& content, bool insideWindow)
{
    Source source;
    if (!insideWindow)
        return source;
    for (const Geometry& g : geometries) {
        const int rowStep = g.height + g.rowGap, columnStep = g.width + g.columnGap;
        if (rowStep <= 0 || columnStep <= 0 || content.x < 0 || content.y < 0)
            continue;
        Cell* cell = GetCell(content.y / rowStep, content.x / columnStep);
        if (cell && cell->button && cell->button->rect.Contains(content)) {
            source.cell = cell;
            break;
        }
    }
    if (!source.cell)
        return source;
    Fill(source.cell);
    if (GetCell(source.cell->row, source.cell->column) != source.cell)
        return Source();  // the filler replaced the cell
    const wxPoint inCell = content - source.cell->button->rect.GetPosition();
    const wxPoint offset = GetScrollOffset();
    // Controls attached later lie on top of earlier ones.
    for (auto it = source.cell->controls.rbegin(); it != source.cell->controls.rend(); ++it) {
        wxControl* control = *it;
        auto* hosted = dynamic_cast<TableCellControl*>(control);
        if (hosted && hosted->host == this) {
            if (hosted->hostedShown && hosted->hostedRect.Contains(inCell)) {
                source.control = hosted;
                source.hosted = true;
                return source;
            }
        } else if (control->IsShown() && control->GetParent() == scrolledWindow) {
            wxRect rect = control->GetRect();
            rect.Offset(offset);
            if (rect.Contains(content)) {
                source.control = control;
                return source;
            }
        }
    }
    return source;
}

TableView::Source TableView::SourceOf(wxMouseEvent& event, wxPoint* content)
{
    auto* origin = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (!origin || origin == scrolledWindow) {
        const wxPoint client = event.GetPosition();
        *content = client + GetScrollOffset();
        return HitTest(*content, wxRect(scrolledWindow->GetClientSize()).Contains(client));
    }
    // A real control on a cell that received the event itself.
    *content = scrolledWindow->ScreenToClient(origin->ClientToScreen(event.GetPosition())) + GetScrollOffset();
    Source source;
    source.control = origin;
    for (const NativeControl& native : nativeControls)
        if (native.control == origin)
            source.cell = native.cell;
    return source;
}

void TableView::PassOn(wxMouseEvent& event, const Source& source)
{
    if (!source.control)
        return;
    if (event.GetEventObject() == source.control) {
        event.Skip();
        return;
    }
    // The control has no window of its own here: give its own handlers the event, in its
    // coordinates, as the toolkit would have.
    wxMouseEvent copy(event);
    copy.SetEventObject(source.control);
    copy.SetId(source.control->GetId());
    copy.SetPosition(source.control->ScreenToClient(scrolledWindow->ClientToScreen(event.GetPosition())));
    wxWeakRef<TableView> self(this);
    passingOn = true;
    source.control->GetEventHandler()->ProcessEvent(copy);
    if (self)
        passingOn = false;
}

void TableView::OnNativeControlMouse(wxMouseEvent& event)
{
    if (passingOn) {
        event.Skip();
        return;
    }
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_MOTION)
        OnMouseMotionEvent(event);
    else if (type == wxEVT_LEAVE_WINDOW)
        OnMouseLeaveEvent(event);
    else
        OnMouseButtonEvent(event);
}

void TableView::OnMouseButtonEvent(wxMouseEvent& event)
{
    if (passingOn) {
        event.Skip();
        return;
    }
    if (!IsEnabled() || contentHidden)
        return;
    wxPoint p;
    const Source source = SourceOf(event, &p);
    const bool sourceIsTarget = source.control == nullptr;
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN) {
        if (mousePressed)
            return;
        mousePressed = true;
        pressX = p.x;
        pressY = p.y;
        if (!sourceIsTarget)
            PassOn(event, source);
        return;
    }
    if (type == wxEVT_LEFT_UP || type == wxEVT_RIGHT_UP) {
        mousePressed = false;
        if (std::abs(p.x - pressX) > kClickSlop || std::abs(p.y - pressY) > kClickSlop)
            return;
        if (!IsSelectable(source.cell) && sourceIsTarget)
            return;
        if (source.control && source.control->IsFocusable()) {
            PassOn(event, source);
            return;
        }
        wxCommandEvent click(wxEVT_BUTTON, 0);
        if (source.cell && source.cell->button)
            click.SetEventObject(source.cell->button);
        else
            click.SetEventObject(scrolledWindow);
        wxWeakRef<TableView> self(this);
        OnButtonClicked(click);
        if (self)
            PassOn(event, source);
        return;
    }
    // Double clicks: swallowed; the release that follows is judged against the first press.
}

void TableView::OnButtonClicked(wxCommandEvent& event)
{
    auto* button = dynamic_cast<GridButton*>(event.GetEventObject());
    if (!button || !button->enabled || !button->cell)
        return;
    Cell* cell = button->cell;
    if (GetCell(cell->row, cell->column) != cell || !IsSelectable(cell))
        return;
    SelectButton(button);
    wxTableViewEvent tableEvent(wxEVT_TABLEVIEW);
    tableEvent.SetId(0);
    tableEvent.row = cell->row;
    tableEvent.column = cell->column;
    GetEventHandler()->ProcessEvent(tableEvent);
}

void TableView::OnMouseMotionEvent(wxMouseEvent& event)
{
    if (passingOn) {
        event.Skip();
        return;
    }
    wxPoint p;
    const Source source = SourceOf(event, &p);
    if (!source.cell) {  // over the background between cells
        event.Skip();
        return;
    }
    if (mousePressed) {
        const int dx = p.x - pressX, dy = p.y - pressY;
        if (std::abs(dx) > kDragThreshold || std::abs(dy) > kDragThreshold) {
            const wxPoint offset = GetScrollOffset();
            scrolledWindow->ScrollToUnits((offset.x - dx) / kScrollUnit, (offset.y - dy) / kScrollUnit);
            return;
        }
    }
    if (source.control)
        PassOn(event, source);
    else
        event.Skip();
}

void TableView::OnMouseWheelEvent(wxMouseEvent& event)
{
    if (event.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL)
        scrolledWindow->ScrollToUnits(0, event.GetWheelRotation());
    else if (event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL)
        scrolledWindow->ScrollToUnits(event.GetWheelRotation(), 0);
}

void TableView::OnMouseLeaveEvent(wxMouseEvent& event)
{
    if (passingOn) {
        event.Skip();
        return;
    }
    auto* origin = dynamic_cast<wxWindow*>(event.GetEventObject());
    const wxPoint screen = origin ? origin->ClientToScreen(event.GetPosition()) : wxGetMousePosition();
    if (GetScreenRect().Contains(screen))
        return;  // moving between cells of the table
    mousePressed = false;
    event.Skip();
}
