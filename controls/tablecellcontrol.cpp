// The labels and pictures that sit on a table cell: hosted by a TableView (no native window; the
// table paints them and hands them their mouse events) or, on any other parent, ordinary
// self-painted windows.
#include "controls/tablecellcontrol.h"

#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/settings.h>

#include <algorithm>

#include "controls/tablescrolledwindow.h"
#include "controls/tableview.h"

TableCellControl::~TableCellControl()
{
    // ForgetHosted takes it off the table's unplaced list and off its cell, so the table never
    // paints or forwards events to a freed control. The table's own teardown clears host first, so
    // this call is skipped then.
    if (host)
        host->ForgetHosted(this);
}

bool TableCellControl::CreateCellControl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                         long style, const wxValidator& validator, const wxString& name)
{
    // No native window is created on this path: the id, name, style and rectangle are all the
    // control's state.
    if (TableView* table = dynamic_cast<TableView*>(parent)) {
        host = table;
        SetId(id);  // no automatic id: a long list would drain the toolkit's small pool of them
        SetName(name);
        m_windowStyle = style;
        // Default coordinates become 0, so wxDefaultPosition with wxDefaultSize gives an empty
        // rectangle at (0,0) until it is sized or placed.
        hostedRect = wxRect(pos.x == wxDefaultCoord ? 0 : pos.x, pos.y == wxDefaultCoord ? 0 : pos.y,
                            size.x == wxDefaultCoord ? 0 : size.x, size.y == wxDefaultCoord ? 0 : size.y);
        // It stays on this list until AddControl puts it on a cell, or it is destroyed.
        table->unplacedHosted.push_back(this);
        return true;
    }
    if (!wxControl::Create(parent, id, pos, size, style, validator, name))
        return false;
    // The paint handler fills every pixel itself, so the toolkit does not erase first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &TableCellControl::OnPaintWindow, this);
    return true;
}

void TableCellControl::OnPaintWindow(wxPaintEvent&)
{
    wxPaintDC dc(this);
    // A native child window cannot show its parent through; paint the parent's colour instead.
    wxColour background = GetParent() ? GetParent()->GetBackgroundColour() : GetBackgroundColour();
    // An explicitly set background colour of the control wins over the parent's.
    if (UseBackgroundColour())
        background = GetBackgroundColour();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(background));
    dc.DrawRectangle(wxPoint(0, 0), GetClientSize());
    PaintContent(dc, wxPoint(0, 0));
}

void TableCellControl::MoveHosted(const wxRect& rect)
{
    // Refreshing both before and after the change repaints the old area and the new one. For
    // example, moving from x=0 to x=20 clears the old place and draws the new.
    if (rect == hostedRect)
        return;
    const bool resized = rect.GetSize() != hostedRect.GetSize();
    Refresh();
    hostedRect = rect;
    // A new size can change the drawing, for example StaticText's shortened text.
    if (resized)
        ContentChanged();
    Refresh();
}

bool TableCellControl::Show(bool show)
{
    if (!host)
        return wxControl::Show(show);
    // False when nothing changes, matching wxWindow::Show.
    if (hostedShown == show)
        return false;
    hostedShown = show;
    // Refresh does nothing while hostedShown is false. It is forced true for one call, so hiding
    // still repaints the area the control leaves.
    if (host->IsShown()) {
        hostedShown = true;
        Refresh();
        hostedShown = show;
    }
    return true;
}

bool TableCellControl::IsShown() const
{
    return host ? hostedShown : wxControl::IsShown();
}

bool TableCellControl::IsShownOnScreen() const
{
    if (!host)
        return wxControl::IsShownOnScreen();
    // A hosted control is never on screen before it is placed on a cell.
    return hostedShown && cell && host->IsShownOnScreen();
}

bool TableCellControl::Reparent(wxWindowBase* newParent)
{
    // A hosted control stays with its table. AddControl reparents only real windows.
    return host ? false : wxControl::Reparent(newParent);
}

void TableCellControl::Refresh(bool eraseBackground, const wxRect* rect)
{
    if (!host) {
        wxControl::Refresh(eraseBackground, rect);
        return;
    }
    if (!cell || !hostedShown)
        return;
    wxRect area = host->HostedContentRect(this);
    // rect is in the control's own coordinates. With the content at (100,40), a rect (5,5,10,10)
    // becomes (105,45,10,10), clipped to the control.
    if (rect)
        area.Intersect(wxRect(area.GetPosition() + rect->GetPosition(), rect->GetSize()));
    host->RefreshContentRect(area);
}

void TableCellControl::Update()
{
    if (!host)
        wxControl::Update();
}

bool TableCellControl::SetFont(const wxFont& font)
{
    // The wxWindowBase versions only store the attribute, since a hosted control has no native
    // window to pass it to.
    const bool changed = host ? wxWindowBase::SetFont(font) : wxControl::SetFont(font);
    if (changed) {
        ContentChanged();
        Refresh();
    }
    return changed;
}

bool TableCellControl::SetForegroundColour(const wxColour& colour)
{
    const bool changed = host ? wxWindowBase::SetForegroundColour(colour) : wxControl::SetForegroundColour(colour);
    if (changed)
        Refresh();
    return changed;
}

bool TableCellControl::SetBackgroundColour(const wxColour& colour)
{
    return host ? wxWindowBase::SetBackgroundColour(colour) : wxControl::SetBackgroundColour(colour);
}

wxVisualAttributes TableCellControl::GetDefaultAttributes() const
{
    if (!host)
        return wxControl::GetDefaultAttributes();
    // A hosted control has no native widget to ask, so its defaults come from the system settings.
    wxVisualAttributes attributes;
    attributes.font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    attributes.colFg = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    attributes.colBg = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    return attributes;
}

int TableCellControl::GetCharHeight() const
{
    if (!host)
        return wxControl::GetCharHeight();
    int h = 0;
    // "Xy" covers both an ascender and a descender, so the height is a full line.
    DoGetTextExtent(wxS("Xy"), nullptr, &h);
    return h;
}

int TableCellControl::GetCharWidth() const
{
    if (!host)
        return wxControl::GetCharWidth();
    int w = 0;
    DoGetTextExtent(wxS("x"), &w, nullptr);
    return w;
}

void TableCellControl::DoGetPosition(int* x, int* y) const
{
    if (!host)
        return wxControl::DoGetPosition(x, y);
    if (x)
        *x = hostedRect.x;
    if (y)
        *y = hostedRect.y;
}

void TableCellControl::DoGetSize(int* width, int* height) const
{
    if (!host)
        return wxControl::DoGetSize(width, height);
    if (width)
        *width = hostedRect.width;
    if (height)
        *height = hostedRect.height;
}

void TableCellControl::DoGetClientSize(int* width, int* height) const
{
    if (!host)
        return wxControl::DoGetClientSize(width, height);
    DoGetSize(width, height);
}

void TableCellControl::DoSetSize(int x, int y, int width, int height, int sizeFlags)
{
    if (!host)
        return wxControl::DoSetSize(x, y, width, height, sizeFlags);
    wxRect rect = hostedRect;
    // With wxSIZE_ALLOW_MINUS_ONE, -1 is a real coordinate. Otherwise wxDefaultCoord keeps the
    // current value, and negative sizes become 0.
    const bool allowMinusOne = (sizeFlags & wxSIZE_ALLOW_MINUS_ONE) != 0;
    if (x != wxDefaultCoord || allowMinusOne)
        rect.x = x;
    if (y != wxDefaultCoord || allowMinusOne)
        rect.y = y;
    if (width != wxDefaultCoord)
        rect.width = std::max(0, width);
    if (height != wxDefaultCoord)
        rect.height = std::max(0, height);
    MoveHosted(rect);
}

void TableCellControl::DoSetClientSize(int width, int height)
{
    if (!host)
        return wxControl::DoSetClientSize(width, height);
    MoveHosted(wxRect(hostedRect.GetPosition(), wxSize(std::max(0, width), std::max(0, height))));
}

void TableCellControl::DoMoveWindow(int x, int y, int width, int height)
{
    if (!host)
        return wxControl::DoMoveWindow(x, y, width, height);
    MoveHosted(wxRect(x, y, width, height));
}

void TableCellControl::DoEnable(bool enable)
{
    if (!host)
        return wxControl::DoEnable(enable);
    Refresh();
}

void TableCellControl::DoClientToScreen(int* x, int* y) const
{
    if (!host)
        return wxControl::DoClientToScreen(x, y);
    // Before it is placed, the origin is the scrolled window's corner. After that, the content
    // rect is added and the scroll offset taken off: content at (104,126) with an offset of 120
    // gives the window position plus (104,6).
    wxPoint origin = host->scrolledWindow->GetScreenPosition();
    if (cell)
        origin += host->HostedContentRect(this).GetPosition() - host->GetScrollOffset();
    if (x)
        *x += origin.x;
    if (y)
        *y += origin.y;
}

void TableCellControl::DoScreenToClient(int* x, int* y) const
{
    if (!host)
        return wxControl::DoScreenToClient(x, y);
    // The screen position of client (0,0) is the offset to take away.
    int ox = 0, oy = 0;
    DoClientToScreen(&ox, &oy);
    if (x)
        *x -= ox;
    if (y)
        *y -= oy;
}

void TableCellControl::DoGetTextExtent(const wxString& string, int* x, int* y, int* descent, int* externalLeading,
                                       const wxFont* font) const
{
    if (!host)
        return wxControl::DoGetTextExtent(string, x, y, descent, externalLeading, font);
    // With no window of its own, it measures with a screen DC in the control's font, unless
    // another valid font is given.
    wxScreenDC dc;
    dc.SetFont(font && font->IsOk() ? *font : GetFont());
    wxCoord w = 0, h = 0, d = 0, e = 0;
    dc.GetTextExtent(string, &w, &h, &d, &e);
    if (x)
        *x = w;
    if (y)
        *y = h;
    if (descent)
        *descent = d;
    if (externalLeading)
        *externalLeading = e;
}

void TableCellControl::DoSetToolTip(wxToolTip* tip)
{
    if (!host)
        return wxControl::DoSetToolTip(tip);
    wxWindowBase::DoSetToolTip(tip);
}
