// How the table draws: the visible cells' faces (greyed while disabled) and the hosted controls on
// them, the notice while the content is hidden, the bitmap caches, and the refresh of a cell or of
// a hosted control's area.
#include "controls/tableview.h"

#include <wx/dc.h>

#include <algorithm>

#include "controls/tablecellcontrol.h"
#include "controls/tablescrolledwindow.h"

// Entries are matched with IsSameAs, so faces sharing one bitmap share one greyed copy, made by
// the first call.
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

// Without a graphics context, the bitmap is drawn through the device context with its mask, and
// nothing is cached.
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
        // When a 257th distinct bitmap arrives, the whole cache is dropped, and later bitmaps are
        // converted afresh.
        if (convertedBitmaps.size() >= 256)  // many different row pictures: start over
            convertedBitmaps.clear();
        convertedBitmaps.push_back(ConvertedBitmap{bitmap, gc->CreateBitmap(bitmap)});
        it = convertedBitmaps.end() - 1;
    }
    gc->DrawBitmap(it->converted, x, y, bitmap.GetWidth(), bitmap.GetHeight());
}

void TableView::SetContentHidden(bool hidden, const wxString& notice)
{
    // Changing only the notice still refreshes the window.
    if (hidden == contentHidden && notice == hiddenNotice)
        return;
    contentHidden = hidden;
    hiddenNotice = notice;
    // A press begun before hiding must not end as a click on content that is no longer shown.
    mousePressed = false;
    // Hosted controls are not windows: skipping their paint hides them, and only real windows need
    // Show.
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
    // Filling is a separate first pass, so that controls attached during Fill are already in their
    // cells when the second pass paints them.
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
        // Content to window coordinates: a face at content y 1000 with scroll offset 950 is drawn
        // at y 50.
        const wxPoint origin = rect.GetPosition() - offset;
        wxDCClipper cellClip(dc, wxRect(origin, rect.GetSize()));
        if (button->bitmap.IsOk()) {
            const wxBitmap& bitmap = (tableEnabled && button->enabled) ? button->bitmap : DisabledBitmapOf(button);
            // The bitmap is centred vertically: cell height 60 and bitmap height 40 give a
            // 10-pixel margin. A taller bitmap starts above the cell and is clipped.
            DrawBitmap(dc, bitmap, origin.x, origin.y + (rect.height - bitmap.GetHeight()) / 2);
        }
        // Painting in attach order puts later controls on top, matching HitTest's reverse search.
        // Real windows paint themselves.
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
        // Taking the height off the top widens the range to a row that starts above the area. With
        // height 50, gap 10, y 130 and area height 100, r0 = 80 / 60 = 1 and r1 = 230 / 60 = 3.
        // Row 1 (60 to 110) is then dropped by the intersection test.
        const int r0 = std::max(0, (area.y - g.height) / rowStep);
        const int r1 = (area.y + area.height) / rowStep;
        const int c0 = std::max(0, (area.x - g.width) / columnStep);
        const int c1 = (area.x + area.width) / columnStep;
        for (int r = r0; r <= r1 && r < rows; ++r) {
            for (int c = c0; c <= c1 && c < columns; ++c) {
                // Cells are stored row-major: row 2, column 1 of a three-column grid is index 7.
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
    // Refreshes asked for while painting are dropped, as the cells are being painted anyway.
    if (!scrolledWindow || content.IsEmpty() || painting)
        return;
    wxRect visible = content;
    visible.Offset(-GetScrollOffset());
    // Only the part inside the client area is refreshed, without erasing the background. A cell
    // scrolled out of view asks for nothing.
    visible.Intersect(wxRect(scrolledWindow->GetClientSize()));
    if (!visible.IsEmpty())
        scrolledWindow->RefreshRect(visible, false);
}

void TableView::RefreshCell(const Cell* cell)
{
    if (cell && cell->button)
        RefreshContentRect(cell->button->rect);
}

// A hosted rectangle relative to the cell is turned into content coordinates; it is empty while
// the control is on no cell or the cell has no face.
wxRect TableView::HostedContentRect(const TableCellControl* control) const
{
    if (!control->cell || !control->cell->button)
        return wxRect();
    return wxRect(control->cell->button->rect.GetPosition() + control->hostedRect.GetPosition(),
                  control->hostedRect.GetSize());
}
