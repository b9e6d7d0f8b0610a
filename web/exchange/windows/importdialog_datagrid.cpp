// The import dialog's grid: the virtual list that draws every cell from the dialog's CellTable (the
// header row grey while it is skipped), its columns and their headers, and the column under a point.
#include "web/exchange/windows/importdialog.h"

#include <algorithm>

#include <wx/scrolwin.h>

#include "web/exchange/windows/importdialog_internal.h"

using namespace ImportDialogInternal;

namespace {

const int GridColumnWidth = 160;

}  // namespace

ImportDialog::DataGrid::DataGrid(ImportDialog* owner, wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : wxListCtrl(parent, ID_DATA_GRID, pos, size, wxLC_REPORT | wxLC_VIRTUAL | wxLC_HRULES | wxLC_VRULES,
                 wxDefaultValidator, wxT("DataGrid")),
      owner(owner)
{
    greyRow.SetTextColour(MappedColour);
    // The list draws its header at once when told of a sideways scroll, which is before the scroll
    // is done: after a step of the mouse wheel the header stood a step (45 pixels) behind its
    // columns. It is drawn again once the scroll is done.
    for (const auto& type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
                             wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
                             wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(type, [this](wxScrollWinEvent& event) {
            event.Skip();
            if (event.GetOrientation() == wxHORIZONTAL)
                CallAfter([this] {
                    for (wxWindow* part : GetChildren())
                        if (part != RowArea(this))
                            part->Refresh();
                });
        });
}

wxString ImportDialog::DataGrid::OnGetItemText(long item, long column) const
{
    if (item < 0 || column < 0)
        return wxString();
    return owner->cells.GetCellString(static_cast<size_t>(item), static_cast<size_t>(column));
}

wxListItemAttr* ImportDialog::DataGrid::OnGetItemAttr(long item) const
{
    return item == 0 && owner->SkipHeader() ? &greyRow : nullptr;
}

void ImportDialog::ShowGrid()
{
    dataGrid->Freeze();
    dataGrid->DeleteAllItems();
    dataGrid->DeleteAllColumns();
    for (size_t c = 0; c < cells.GetColumnCount(); ++c)
        dataGrid->AppendColumn(wxEmptyString, wxLIST_FORMAT_LEFT, GridColumnWidth);
    dataGrid->SetItemCount(static_cast<long>(cells.GetRowCount()));
    dataGrid->Thaw();
    dataGrid->Refresh();
}

void ImportDialog::SetColumnHeader(int column, const wxString& text)
{
    if (column < 0 || column >= dataGrid->GetColumnCount())
        return;
    wxListItem item;
    item.SetMask(wxLIST_MASK_TEXT);
    item.SetText(text);
    dataGrid->SetColumn(column, item);
    // The grid scrolls sideways: a field name longer than a column widens its column.
    dataGrid->SetColumnWidth(column, std::max(GridColumnWidth, HeaderWidth(dataGrid, text)));
    // The list marks its header for drawing again only when it is laid out anew (a scroll, a resize):
    // a field mapped by a click would stay unnamed until then. Both of its windows are drawn again now.
    for (wxWindow* part : dataGrid->GetChildren())
        part->Refresh();
}

int ImportDialog::GridColumnAt(const wxPoint& screenPoint) const
{
    wxWindow* area = RowArea(dataGrid);
    const wxPoint client = area->ScreenToClient(screenPoint);
    if (!wxRect(area->GetClientSize()).Contains(client))
        return -1;
    // The list scrolls its row area: the point's place in the whole width of the columns.
    int x = client.x;
    if (auto* scrolled = dynamic_cast<wxScrollHelperBase*>(static_cast<wxWindow*>(dataGrid)))
        x = scrolled->CalcUnscrolledPosition(client).x;
    int start = 0;
    for (int c = 0; c < dataGrid->GetColumnCount(); ++c) {
        const int end = start + dataGrid->GetColumnWidth(c);
        if (x >= start && x <= end)
            return c;
        start = end;
    }
    return -1;
}
