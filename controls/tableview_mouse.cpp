// The table's mouse handling: which cell or control a pointer event lands on, press and release
// judged as a click (reported as a wxTableViewEvent), dragging that scrolls the list, and handing
// events on to the controls placed on cells.
#include "controls/tableview.h"

#include <cstdlib>

#include "controls/tablecellcontrol.h"
#include "controls/tablescrolledwindow.h"

namespace {
// The test is per axis: a press at (100, 200) and a release at (104, 196) is a click, while a
// release at (106, 200) is not.
constexpr int kClickSlop = 5;      // a release further than this from the press is no click
// Movement of 6 to 9 pixels neither scrolls nor leaves a click, since the release is then beyond
// kClickSlop.
constexpr int kDragThreshold = 9;  // motion further than this from the press scrolls
}  // namespace

// Cells lie at multiples of their geometry's step, so each geometry finds its candidate cell by
// division. With width 100 and gap 10, x 215 gives column 1, but that face spans 110 to 210, so
// the point lies in the gap.
TableView::Source TableView::HitTest(const wxPoint& content, bool insideWindow)
{
    Source source;
    if (!insideWindow)
        return source;
    for (const Geometry& g : geometries) {
        const int rowStep = g.height + g.rowGap, columnStep = g.width + g.columnGap;
        // A zero or negative step would divide by zero or give nonsense, so that geometry is
        // skipped.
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
    // Filling can run the owner's filler, which may replace the cell through SetCell; a replaced
    // cell is stale, so the hit is dropped.
    Fill(source.cell);
    if (GetCell(source.cell->row, source.cell->column) != source.cell)
        return Source();  // the filler replaced the cell
    // Hosted rectangles are relative to the cell, while real windows sit in the scrolled window's
    // visible coordinates and are shifted by the scroll offset to compare in content coordinates.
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

// Events of the scrolled window are hit-tested. Events a real control got itself already name
// their control, and its cell comes from nativeControls; it stays null when the control is not
// listed.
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

// When the control got the event itself, Skip lets the toolkit carry on. Otherwise a copy is sent
// to the control's handlers.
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
    // The control's handlers may destroy the table; the weak reference then turns null, and the
    // flag is not written.
    wxWeakRef<TableView> self(this);
    passingOn = true;
    source.control->GetEventHandler()->ProcessEvent(copy);
    if (self)
        passingOn = false;
}

// Any event type besides motion and leave, such as presses, releases and double clicks, is judged
// as a button event.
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

// Only one press is tracked at a time: a second button going down while one is held is ignored. A
// press on a face or the background is neither passed on nor skipped.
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
        // Too far from the press: the end of a drag, not a click.
        if (std::abs(p.x - pressX) > kClickSlop || std::abs(p.y - pressY) > kClickSlop)
            return;
        if (!IsSelectable(source.cell) && sourceIsTarget)
            return;
        // A focusable control, such as a text field, takes the release itself, and the cell is not
        // selected.
        if (source.control && source.control->IsFocusable()) {
            PassOn(event, source);
            return;
        }
        // A release on the background uses the scrolled window as the object, which
        // OnButtonClicked ignores because it is no GridButton. The owner's handler may delete the
        // table, so the release reaches the control only if the table still exists.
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

// Disabled faces, faces without a cell, and cells no longer at their own row and column are
// ignored. Otherwise the cell is selected and the owner is told through the table's own handler.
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
        // The drag keeps the pressed content point under the pointer. With offset y 300, a press
        // at content y 500 and the pointer now at 520, dy is 20, and the list scrolls to (300 -
        // 20) / 10 = 28 units, that is 280 pixels.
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

// Unlike the other handlers, this one ignores passingOn, the enabled state and hidden content.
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
    // Without an origin window, the pointer's current screen position is used.
    const wxPoint screen = origin ? origin->ClientToScreen(event.GetPosition()) : wxGetMousePosition();
    if (GetScreenRect().Contains(screen))
        return;  // moving between cells of the table
    // Only leaving the whole table ends a press, so a later release outside cannot count as a
    // click.
    mousePressed = false;
    event.Skip();
}
