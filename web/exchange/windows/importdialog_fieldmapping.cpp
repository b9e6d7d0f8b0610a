// The import dialog's field list and the mapping of its fields to grid columns: a field selected and
// then a column header clicked, or a field dragged onto a column with its label following the
// pointer; each field's row is coloured by whether it is mapped or required.
#include "web/exchange/windows/importdialog.h"

#include <wx/utils.h>

#include "web/exchange/windows/importdialog_internal.h"

using namespace ImportDialogInternal;

namespace {

const wxColour RequiredColour(0, 0, 255);

}  // namespace

namespace ImportDialogInternal {

const wxColour MappedColour(160, 160, 160);

}  // namespace ImportDialogInternal

long ImportDialog::FieldRow(int entry) const
{
    if (fieldList == nullptr)
        return -1;
    for (long row = 0; row < fieldList->GetItemCount(); ++row)
        if (fieldList->GetItemData(row) == static_cast<wxUIntPtr>(entry))
            return row;
    return -1;
}

void ImportDialog::ColourField(int entry)
{
    const long row = FieldRow(entry);
    if (row < 0)
        return;
    const ColumnDefinition& field = columns[static_cast<size_t>(entry)];
    fieldList->SetItemTextColour(row, field.column >= 0 ? MappedColour
                                      : field.required  ? RequiredColour
                                                        : *wxBLACK);
}

void ImportDialog::MapField(int entry, int column)
{
    columns[static_cast<size_t>(entry)].column = column;
    SetColumnHeader(column, columns[static_cast<size_t>(entry)].name);
    ColourField(entry);
}

void ImportDialog::UnmapField(int entry)
{
    ColumnDefinition& field = columns[static_cast<size_t>(entry)];
    if (field.column >= 0)
        SetColumnHeader(field.column, wxEmptyString);
    field.column = -1;
    ColourField(entry);
}

void ImportDialog::SelectDataGridColumn(int column)
{
    if (selectedField < 0 || static_cast<size_t>(selectedField) >= columns.size() ||
        columns[static_cast<size_t>(selectedField)].IsGap())
        return;
    ColumnDefinition& field = columns[static_cast<size_t>(selectedField)];
    if (column != field.column && column >= 0 && column < dataGrid->GetColumnCount()) {
        if (field.column >= 0)
            UnmapField(selectedField);
        for (size_t i = 0; i < columns.size(); ++i) {
            if (static_cast<int>(i) != selectedField && columns[i].column == column) {
                columns[i].column = -1;
                ColourField(static_cast<int>(i));
                break;
            }
        }
        MapField(selectedField, column);
    }
    const long row = FieldRow(selectedField);
    if (row >= 0)
        fieldList->SetItemState(row, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    selectedField = -1;
    EndDrag();
}

void ImportDialog::OnFieldSelected(wxListEvent& event)
{
    selectedField = static_cast<int>(fieldList->GetItemData(event.GetIndex()));
}

void ImportDialog::OnFieldBeginDrag(wxListEvent& event)
{
    selectedField = static_cast<int>(fieldList->GetItemData(event.GetIndex()));
    dragging = true;
    // The list that saw the button go down would get every later mouse event: the dialog takes them,
    // so the release over the grid reaches it.
    if (!HasCapture())
        CaptureMouse();
}

void ImportDialog::OnDataGridColumnClicked(wxListEvent& event)
{
    SelectDataGridColumn(event.GetColumn());
}

void ImportDialog::DropAt(const wxPoint& screenPoint)
{
    if (selectedField < 0) {
        EndDrag();
        return;
    }
    const int column = GridColumnAt(screenPoint);
    if (column >= 0)
        SelectDataGridColumn(column);
    EndDrag();
}

void ImportDialog::OnFieldDropped(wxMouseEvent& event)
{
    event.Skip();
    // A drop ends a drag; a click on a data column maps the field selected before it just as well.
    if (!dragging && selectedField < 0)
        return;
    auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    DropAt(window != nullptr ? window->ClientToScreen(event.GetPosition()) : wxGetMousePosition());
}

void ImportDialog::EndDrag()
{
    dragging = false;
    if (HasCapture())
        ReleaseMouse();
    if (auto* label = dynamic_cast<DraggedFieldLabel*>(draggedFieldLabel)) {
        label->Hide();
        label->SetText(wxEmptyString);
    }
}

void ImportDialog::MoveDraggedLabel(const wxPoint& screenPoint)
{
    auto* label = dynamic_cast<DraggedFieldLabel*>(draggedFieldLabel);
    if (label == nullptr || selectedField < 0)
        return;
    if (!label->IsShown()) {
        label->SetText(columns[static_cast<size_t>(selectedField)].name);
        label->Show();
        label->Raise();
    }
    const wxPoint at = ScreenToClient(screenPoint);
    const wxSize size = label->GetSize();
    label->Move(at.x - size.GetWidth() / 2, at.y - size.GetHeight() - 5);
}

void ImportDialog::OnMouseEvent(wxMouseEvent& event)
{
    event.Skip();
    auto* source = dynamic_cast<wxWindow*>(event.GetEventObject());
    const wxPoint screen = source != nullptr ? source->ClientToScreen(event.GetPosition()) : wxGetMousePosition();
    if (dragging && event.LeftUp()) {
        DropAt(screen);
        return;
    }
    if (dragging && selectedField >= 0 && event.ButtonIsDown(wxMOUSE_BTN_ANY)) {
        MoveDraggedLabel(screen);
        return;
    }
    const bool fromGrid = source == dataGrid || (dataGrid != nullptr && source == RowArea(dataGrid));
    if (dragging && !event.ButtonIsDown(wxMOUSE_BTN_ANY) && !fromGrid && event.GetEventType() != wxEVT_LEFT_UP)
        EndDrag();
}
