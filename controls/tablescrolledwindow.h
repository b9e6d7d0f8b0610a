#ifndef BRIMLOCK_CONTROLS_TABLESCROLLEDWINDOW_H
#define BRIMLOCK_CONTROLS_TABLESCROLLEDWINDOW_H

// Inside the table control: the child window that a TableView scrolls and paints its cells in,
// and the scroll step that the table's layout, painting and dragging all count in. Only the
// table's own files (tableview*.cpp, tablecellcontrol.cpp) include this header.

#include <wx/dcclient.h>

#include <algorithm>

#include "controls/tableview.h"

inline constexpr int kScrollUnit = 10;  // pixels per scroll unit, on both axes
inline constexpr int kWheelLinesPerNotch = 3;

// The child window: scrolls itself by whole 10-pixel units without scroll bars and paints the
// visible cells. It never takes the focus: the table is driven by the mouse only.
class TableScrolledWindow : public wxWindow {
public:
    TableScrolledWindow(TableView* table, const wxSize& size)
        : wxWindow(table, wxID_ANY, wxPoint(0, 0), size, wxCLIP_CHILDREN | wxBORDER_NONE, wxS("ScrolledWindow")),
          table(table)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &TableScrolledWindow::OnPaint, this);
        Bind(wxEVT_MOUSEWHEEL, &TableScrolledWindow::OnWheel, this);
    }

    bool AcceptsFocus() const override { return false; }

    wxPoint Offset() const { return wxPoint(0, unitY * kScrollUnit); }
    int ViewStartY() const { return unitY; }

    int MaxUnitY() const
    {
        const int client = GetClientSize().y;
        if (client <= 0 || client >= virtualHeight)
            return 0;
        const int units = (virtualHeight + kScrollUnit - 1) / kScrollUnit;
        return std::max(0, units - std::max(1, client / kScrollUnit));
    }

    // Scrolls to a unit position, kept within range; horizontal scrolling is disabled.
    void ScrollToUnits(int /*ux*/, int uy)
    {
        const int clamped = std::max(0, std::min(uy, MaxUnitY()));
        if (clamped == unitY)
            return;
        const int delta = (clamped - unitY) * kScrollUnit;
        unitY = clamped;
        // Moves the drawn content and the real child windows; only the uncovered strip repaints.
        ScrollWindow(0, -delta);
    }

    void SetContentHeight(int height)
    {
        virtualHeight = height;
        ScrollToUnits(0, unitY);
    }

private:
    void OnPaint(wxPaintEvent&)
    {
        wxPaintDC dc(this);
        wxRect area = GetUpdateRegion().GetBox();
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(GetBackgroundColour()));
        dc.DrawRectangle(area);
        area.Offset(Offset());
        table->PaintCells(dc, area);
    }

    void OnWheel(wxMouseEvent& event)
    {
        if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetWheelDelta() == 0) {
            event.Skip();
            return;
        }
        wheelRotation += event.GetWheelRotation();
        const int notches = wheelRotation / event.GetWheelDelta();
        wheelRotation -= notches * event.GetWheelDelta();
        ScrollToUnits(0, unitY - notches * kWheelLinesPerNotch);
    }

    TableView* table;
    int unitY = 0;
    int virtualHeight = 0;
    int wheelRotation = 0;
};

#endif
