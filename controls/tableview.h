#ifndef BRIMLOCK_CONTROLS_TABLEVIEW_H
#define BRIMLOCK_CONTROLS_TABLEVIEW_H

// The program's own list widget: a grid of cells at fixed pixel positions inside a vertically
// scrolling child window. The list scrolls by dragging (as on a touch screen) and shows no scroll
// bars; a click highlights the cell and is reported to the owner as a wxTableViewEvent.
//
// Cells are drawn, not windows: a list of ten thousand rows holds ten thousand small records and
// one native window, and only the visible cells are painted. Each cell still has its "GridButton"
// face object, and the labels and pictures placed on a cell (TableCellControl: StaticText,
// StaticBitmap) are window objects without a native peer that the table paints and feeds with mouse
// events. Any other control attached to a cell is a real child window that the table keeps over
// its cell while the list scrolls.
//
// An owner with a cell filler (SetCellFiller) attaches a cell's controls only when they are first
// needed: when the cell is painted, hit by the mouse or its controls are asked for. A long list
// then costs a face per row and controls only for the rows shown so far.
//
// The code is filed by concern: tableview.cpp holds the grid (cells, layouts, attached controls,
// selection, scrolling), tableview_painting.cpp the drawing, tableview_mouse.cpp the pointer, and
// tableviewevent.cpp the event; the controls painted on cells are TableCellControl
// (tablecellcontrol.h).

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/event.h>
#include <wx/graphics.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <functional>
#include <vector>

class TableView;
class TableScrolledWindow;
class TableCellControl;
struct Cell;

// One kind of cell. The owner creates it; after AddCellLayout the table owns it.
struct CellLayout {
    int width = 0;
    int height = 0;
    bool selectable = true;  // false: clicks neither highlight the cell nor send an event
    wxBitmap normalBitmap;
    wxBitmap selectedBitmap;
    wxBitmap extraBitmap;  // for the owner; the table never reads it
};

typedef std::vector<CellLayout*> CellLayoutList;
typedef std::vector<wxControl*> ControlList;

// The face of one cell: its place in the list, its background bitmap and whether it can be
// clicked. It carries its cell as client data, as every control placed on the cell does.
class GridButton : public wxObject {
public:
    wxString GetName() const { return wxS("GridButton"); }
    // Rectangle in content coordinates (independent of scrolling).
    const wxRect& GetRect() const { return rect; }
    const wxBitmap& GetBitmap() const { return bitmap; }
    bool IsEnabled() const { return enabled; }
    Cell* GetClientData() const { return cell; }

private:
    friend class TableView;
    wxRect rect;
    wxBitmap bitmap;
    bool enabled = true;
    Cell* cell = nullptr;
};

// The table's record of one grid cell.
struct Cell {
    int layout = -1;
    wxSize size;
    GridButton* button = nullptr;
    ControlList controls;  // attached controls, in the order attached
    void* data = nullptr;  // the owner's; never freed by the table
    int row = 0;
    int column = 0;
    bool filled = false;  // its controls were attached (or the cell filler was asked for them)
};

// Reported to the table's owner when a selectable cell was clicked.
class wxTableViewEvent : public wxCommandEvent {
public:
    wxTableViewEvent(wxEventType type = wxEVT_NULL);
    explicit wxTableViewEvent(wxWindow* window);
    wxTableViewEvent(const wxTableViewEvent& other) = default;
    wxEvent* Clone() const override { return new wxTableViewEvent(*this); }

    int row;
    int column;

private:
    wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(wxTableViewEvent);
};

wxDECLARE_EVENT(wxEVT_TABLEVIEW, wxTableViewEvent);

typedef void (wxEvtHandler::*wxTableViewEventFunction)(wxTableViewEvent&);
#define wxTableViewEventHandler(func) wxEVENT_HANDLER_CAST(wxTableViewEventFunction, func)
#define EVT_TABLEVIEW(id, fn) wx__DECLARE_EVT1(wxEVT_TABLEVIEW, id, wxTableViewEventHandler(fn))

class TableView : public wxWindow {
public:
    TableView(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = wxS("TableView"));
    ~TableView() override;

    virtual void AddCellLayout(CellLayout* layout);
    virtual void SetGridSize(int rows, int columns);
    virtual void SetCellSeparator(int columnGap, int rowGap);
    virtual void ClearCell(Cell* cell);
    virtual void SetCell(int row, int column, int layoutIndex, void* data);
    virtual void* GetCellData(int row, int column);
    // Control n of a cell, in the order attached; asks the cell filler first if the cell has none yet.
    virtual wxControl* GetCellControl(int row, int column, int n);
    virtual void AddControl(int row, int column, wxControl* control);
    // Called with a cell's row and column when its controls are first needed, at most once per cell
    // (AddControl on a cell counts as filling it). The filler attaches them with AddControl.
    using CellFiller = std::function<void(int row, int column)>;
    void SetCellFiller(CellFiller filler);
    // True when the cell exists and its controls were attached or asked for.
    bool IsCellFilled(int row, int column);
    virtual void SelectCell(int row, int column);
    virtual wxSize GetCellSize(ControlList* controls);
    virtual wxSize GetCellSize(int row, int column);
    virtual void OnMouseButtonEvent(wxMouseEvent& event);
    virtual void OnMouseMotionEvent(wxMouseEvent& event);
    virtual void OnMouseWheelEvent(wxMouseEvent& event);
    virtual void OnMouseLeaveEvent(wxMouseEvent& event);

    bool Enable(bool enable = true) override;
    bool SetBackgroundColour(const wxColour& colour) override;

    // While the content is hidden the table draws only its background and the notice, takes no
    // clicks and hides the windows placed on its cells; the cells themselves stay, so showing the
    // content again costs nothing. Used while nobody is signed in.
    void SetContentHidden(bool hidden, const wxString& notice = wxString());
    bool IsContentHidden() const { return contentHidden; }

    int GetGridIndex(int row, int column);
    CellLayout* GetCellLayout(int index);
    void SelectButton(GridButton* button);
    void OnButtonClicked(wxCommandEvent& event);
    void SetScrollWindowVirtualSize();

    // Read access for owners and tests.
    int GetRows() const { return rows; }
    int GetColumns() const { return columns; }
    Cell* GetCell(int row, int column);
    GridButton* GetSelectedButton() const { return selectedButton; }
    wxWindow* GetScrolledWindow() const;
    // Scroll position of the child in pixels (always a multiple of the 10-pixel scroll unit).
    wxPoint GetScrollOffset() const;
    // A cell's rectangle in the child window's visible coordinates; empty when there is none.
    wxRect GetCellRect(int row, int column);
    // Draws a bitmap (with its mask or alpha) through a per-bitmap cache of the converted pixels:
    // the toolkit would convert them again on every paint.
    void DrawBitmap(wxDC& dc, const wxBitmap& bitmap, int x, int y);

private:
    friend class TableCellControl;
    friend class TableScrolledWindow;

    // Where a mouse event lands: a cell's face (control null), a control on a cell, or the
    // background (cell null).
    struct Source {
        Cell* cell = nullptr;
        wxWindow* control = nullptr;
        bool hosted = false;  // control is a TableCellControl painted by the table
    };

    struct NativeControl {
        wxWindow* control;
        Cell* cell;
    };
    struct ConvertedBitmap {
        wxBitmap source;
        wxGraphicsBitmap converted;
    };
    struct DisabledBitmap {
        wxBitmap source;
        wxBitmap disabled;
    };
    // Distinct cell geometries in use, so that painting and hit-testing visit only the cells near
    // a point instead of the whole grid.
    struct Geometry {
        int width, height, columnGap, rowGap;
        bool operator==(const Geometry& o) const
        {
            return width == o.width && height == o.height && columnGap == o.columnGap && rowGap == o.rowGap;
        }
    };

    void PaintCells(wxDC& dc, const wxRect& area);
    // Visits every cell with a face that intersects area (content coordinates).
    void ForEachCellIn(const wxRect& area, const std::function<void(Cell*)>& visit);
    Source HitTest(const wxPoint& content, bool insideWindow);
    Source SourceOf(wxMouseEvent& event, wxPoint* content);
    void PassOn(wxMouseEvent& event, const Source& source);
    void OnNativeControlMouse(wxMouseEvent& event);
    void RefreshContentRect(const wxRect& content);
    void RefreshCell(const Cell* cell);
    wxRect HostedContentRect(const TableCellControl* control) const;
    void ForgetHosted(TableCellControl* control);
    void EmptyGraveyard();
    // Asks the cell filler for the cell's controls unless it was filled already.
    void Fill(Cell* cell);
    bool IsSelectable(const Cell* cell) const;
    const wxBitmap& DisabledBitmapOf(const GridButton* button);

    TableScrolledWindow* scrolledWindow;
    CellLayoutList cellLayouts;
    std::vector<Cell*> cells;
    int cellCount;
    int rows;
    int columns;
    int rowGap;
    int columnGap;
    GridButton* selectedButton;
    bool mousePressed;
    int pressX;
    int pressY;

    wxSize contentSize;
    std::vector<Geometry> geometries;
    std::vector<TableCellControl*> unplacedHosted;  // hosted controls not yet on a cell
    std::vector<NativeControl> nativeControls;      // real windows placed on cells
    std::vector<DisabledBitmap> disabledBitmaps;    // greyed faces, made on first use
    std::vector<ConvertedBitmap> convertedBitmaps;  // ready to draw, see DrawBitmap
    // Cleared cells and their controls, freed once the current event is over.
    std::vector<wxWeakRef<wxWindow>> deadWindows;
    std::vector<Cell*> deadCells;
    bool clearingMany = false;  // SetGridSize clears the cells that go, and redraws once
    bool buryPending;
    bool passingOn;  // an event is being handed to a control's own handlers
    bool contentHidden = false;
    wxString hiddenNotice;
    CellFiller cellFiller;
    bool painting = false;  // cells filled while they are painted need no repaint
};

#endif
