#include "web/exchange/windows/importdialog.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/generic/statbmpg.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/dialog.h"
#include "controls/filechooser.h"
#include "controls/fittingtext.h"
#include "controls/placement.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "web/exchange/importexportfile.h"

namespace {

// The width a list column needs to show its header text whole (the header cell's margins included).
int HeaderWidth(wxListCtrl* list, const wxString& text)
{
    wxClientDC dc(list);
    dc.SetFont(list->GetFont());
    return dc.GetTextExtent(text).GetWidth() + 16;
}

// Widens the columns whose header text does not fit (a desktop with larger fonts than the layout was
// drawn for), taking the room from the last column as long as its own header still fits.
void FitColumnHeaders(wxListCtrl* list)
{
    auto need = [list](int column) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        return list->GetColumn(column, item) ? HeaderWidth(list, item.GetText()) : 0;
    };
    const int last = list->GetColumnCount() - 1;
    for (int column = 0; column < last; ++column) {
        const int missing = need(column) - list->GetColumnWidth(column);
        if (missing <= 0)
            continue;
        list->SetColumnWidth(column, list->GetColumnWidth(column) + missing);
        const int spare = list->GetColumnWidth(last) - need(last);
        if (spare > 0)
            list->SetColumnWidth(last, list->GetColumnWidth(last) - std::min(spare, missing));
    }
}

const wxColour RequiredColour(0, 0, 255);
const wxColour MappedColour(160, 160, 160);
const int GridColumnWidth = 160;

// The label that follows the pointer while a field is dragged. It has a window of its own, so it can
// stand above the lists it moves over.
class DraggedFieldLabel : public wxWindow {
public:
    explicit DraggedFieldLabel(wxWindow* parent)
        : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(1, 1), wxBORDER_NONE, wxT("Label_DraggedField"))
    {
        wxFont font(wxFontInfo(0).Bold());
        SetFont(font);
        SetForegroundColour(*wxRED);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.SetFont(GetFont());
            dc.SetTextForeground(GetForegroundColour());
            dc.DrawText(text, 0, 0);
        });
        Hide();
    }
    void SetText(const wxString& value)
    {
        text = value;
        wxClientDC dc(this);
        dc.SetFont(GetFont());
        SetSize(dc.GetTextExtent(text.empty() ? wxString(wxT(" ")) : text));
        Refresh();
    }
    const wxString& GetText() const { return text; }

private:
    wxString text;
};

// The inner window that draws a list's rows and gets the mouse over them (the tallest child; the other
// one is the header), or the list itself.
wxWindow* RowArea(wxListCtrl* list)
{
    wxWindow* area = list;
    int height = -1;
    for (wxWindow* child : list->GetChildren()) {
        if (child->GetSize().GetHeight() > height) {
            height = child->GetSize().GetHeight();
            area = child;
        }
    }
    return area;
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(ImportDialog, wxDialog)
    EVT_MOUSE_EVENTS(ImportDialog::OnMouseEvent)
    EVT_BUTTON(ImportDialog::ID_FILE_DIALOG, ImportDialog::OnFileDialog)
    EVT_BUTTON(ImportDialog::ID_LOAD_FILE, ImportDialog::OnLoadFile)
    EVT_BUTTON(wxID_SAVE, ImportDialog::OnSave)
    EVT_BUTTON(wxID_CANCEL, ImportDialog::OnCancel)
    EVT_RADIOBUTTON(ImportDialog::ID_SEPARATOR_COMMA, ImportDialog::OnRadioSeparatorChanged)
    EVT_RADIOBUTTON(ImportDialog::ID_SEPARATOR_SEMICOLON, ImportDialog::OnRadioSeparatorChanged)
    EVT_RADIOBUTTON(ImportDialog::ID_SEPARATOR_TAB, ImportDialog::OnRadioSeparatorChanged)
    EVT_RADIOBUTTON(ImportDialog::ID_SEPARATOR_CUSTOM, ImportDialog::OnRadioSeparatorChanged)
    EVT_CHECKBOX(ImportDialog::ID_SKIP_HEADER, ImportDialog::OnSkipHeaderChanged)
    EVT_INIT_DIALOG(ImportDialog::OnInitDialog)
    EVT_CLOSE(ImportDialog::OnClose)
    EVT_SIZE(ImportDialog::OnSize)
wxEND_EVENT_TABLE()
// clang-format on

// ---- entry operations ----

bool ImportDialog::ImportAccounts()
{
    return ShowDialog(DataOperationImport, DataSetOnlineAccounts, 0);
}

bool ImportDialog::ImportFinancials(DataSet set)
{
    return ShowDialog(DataOperationImport, set, 0);
}

bool ImportDialog::ImportContacts(int highestContactId)
{
    return ShowDialog(DataOperationImport, DataSetContacts, highestContactId);
}

bool ImportDialog::ImportProducts()
{
    return ShowDialog(DataOperationImport, DataSetProducts, 0);
}

bool ImportDialog::ExportAccounts()
{
    return ShowDialog(DataOperationExport, DataSetOnlineAccounts, 0);
}

bool ImportDialog::ExportFinancials()
{
    return ShowDialog(DataOperationExport, DataSetAllFinancials, 0);
}

bool ImportDialog::ExportContacts()
{
    return ShowDialog(DataOperationExport, DataSetContacts, 0);
}

bool ImportDialog::ExportProducts()
{
    return ShowDialog(DataOperationExport, DataSetProducts, 0);
}

bool ImportDialog::ShowDialog(DataOperation operation, DataSet set, int highestContactId)
{
    if (!Global::IsSignedIn())
        return false;
    auto* dialog = new ImportDialog(operation, set, highestContactId);
    const int result = dialog->ShowModal();
    dialog->Destroy();
    return result == wxID_OK;
}

// ---- construction ----

ImportDialog::ImportDialog(DataOperation operation, DataSet set, int highestContactId)
    : wxDialog(nullptr, wxID_ANY, wxEmptyString,
               wxPoint((Global::ScreenWidth - 720) / 2, (Global::ScreenHeight - 460) / 2), wxSize(720, 460),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER, wxT("ImportExportDialog"))
{
    WindowPlacement::ShowAtOwnGeometry(this);
    SetMinSize(wxSize(720, 460));
    switch (set) {
    case DataSetOnlineAccounts:
        ConfigureAccounts(operation);
        break;
    case DataSetAllFinancials:
    case DataSetBankAccounts:
    case DataSetPaymentCards:
        ConfigureFinancials(operation, set);
        break;
    case DataSetContacts:
        ConfigureContacts(operation, highestContactId);
        break;
    case DataSetProducts:
        ConfigureProducts(operation);
        break;
    }
    SetTitle(Global::AppTitle + wxT(": ") + (operation == DataOperationExport ? wxT("Export") : wxT("Import")) +
             wxT(" - ") + ImportExportFields::DataSetName(dataSet));
    WindowPlacement::CentreOn(this, WindowPlacement::ScreenCentre());
}

ImportDialog::~ImportDialog()
{
    cells.Clear();
}

bool ImportDialog::Destroy()
{
    // The grid's texts (every password, for an export) are wiped before the window goes.
    cells.Clear();
    columns.clear();
    if (dataGrid != nullptr)
        dataGrid->SetItemCount(0);
    return wxDialog::Destroy();
}

void ImportDialog::ConfigureAccounts(DataOperation op)
{
    operation = op;
    dataSet = DataSetOnlineAccounts;
    columns = ImportExportFields::BuildColumns(dataSet);
}

void ImportDialog::ConfigureFinancials(DataOperation op, DataSet set)
{
    operation = op;
    dataSet = set == DataSetBankAccounts || set == DataSetPaymentCards ? set : DataSetAllFinancials;
    columns = ImportExportFields::BuildColumns(dataSet);
}

void ImportDialog::ConfigureContacts(DataOperation op, int highestContactId)
{
    operation = op;
    dataSet = DataSetContacts;
    nextContactId = highestContactId;
    columns = ImportExportFields::BuildColumns(dataSet);
}

void ImportDialog::ConfigureProducts(DataOperation op)
{
    operation = op;
    dataSet = DataSetProducts;
    columns = ImportExportFields::BuildColumns(dataSet);
}

ImportDialog::DataGrid::DataGrid(ImportDialog* owner, wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : wxListCtrl(parent, ID_DATA_GRID, pos, size, wxLC_REPORT | wxLC_VIRTUAL | wxLC_HRULES | wxLC_VRULES,
                 wxDefaultValidator, wxT("DataGrid")),
      owner(owner)
{
    greyRow.SetTextColour(MappedColour);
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

void ImportDialog::OnInitDialog(wxInitDialogEvent& event)
{
    event.Skip();
    if (fieldList != nullptr)
        return;  // built once
    GetClientSize(&clientWidth, &clientHeight);
    initialClientHeight = clientHeight;
    const int W = clientWidth, H = clientHeight;
    const bool exporting = operation == DataOperationExport;

    const wxBitmap* pictures[] = {&Global::BitmapAccounts, &Global::BitmapFinancials, &Global::BitmapFinancials,
                                  &Global::BitmapFinancials, &Global::BitmapContacts, &Global::BitmapProducts};
    const int setIndex = dataSet >= 1 && dataSet <= 6 ? dataSet - 1 : 0;
    bitmap = new wxGenericStaticBitmap(this, wxID_ANY, *pictures[setIndex], wxPoint(10, 10), wxSize(32, 32), 0,
                                       wxT("BitmapOnlineAccount"));
    bitmap->SetClientSize(32, 32);
    fileButton = new wxButton(this, ID_FILE_DIALOG, exporting ? wxT("Output file") : wxT("Open file"), wxPoint(60, 10),
                              wxSize(120, 24), 0, wxDefaultValidator, wxT("ImportButtonFileDialog"));
    filePathText = new wxTextCtrl(this, ID_FILE_PATH, wxEmptyString, wxPoint(200, 11), wxSize(W - 220, 22),
                                  wxTE_READONLY, wxDefaultValidator, wxT("FilePath"));
    reloadButton = new wxButton(this, ID_LOAD_FILE, wxT("Reload file"), wxPoint(60, 35), wxSize(120, 24), 0,
                                wxDefaultValidator, wxT("ImportButtonLoadFile"));
    // As wide as the field list under it: 20 pixels wider would reach past the client area. An export
    // maps nothing: its grid is what the file will hold.
    infoLabel = Dialog::CreateFittingLabel(
        this,
        exporting ? wxT("Choose the separator and the output file, then press Export.")
                  : wxT("Select Brim Lock field and click on data column (or Drag && Drop)."),
        wxPoint(240, 39), wxSize(W - 260, 22), wxST_NO_AUTORESIZE, wxT("Label_ImportInfo"));
    separatorLabel = Dialog::CreateFittingLabel(this, wxT("Separator"), wxPoint(10, 64), wxSize(100, 22),
                                                wxST_NO_AUTORESIZE, wxT("Label_Separator"));
    commaRadio = new wxRadioButton(this, ID_SEPARATOR_COMMA, wxT("Comma"), wxPoint(90, 61), wxSize(100, 22),
                                   wxRB_GROUP, wxDefaultValidator, wxT("SeparatorComma"));
    semicolonRadio = new wxRadioButton(this, ID_SEPARATOR_SEMICOLON, wxT("Semicolon"), wxPoint(90, 86),
                                       wxSize(100, 22), 0, wxDefaultValidator, wxT("SeparatorSemicolon"));
    tabRadio = new wxRadioButton(this, ID_SEPARATOR_TAB, wxT("Tab"), wxPoint(90, 111), wxSize(100, 22), 0,
                                 wxDefaultValidator, wxT("SeparatorTab"));
    customRadio = new wxRadioButton(this, ID_SEPARATOR_CUSTOM, wxT("Custom"), wxPoint(90, 136), wxSize(100, 22), 0,
                                    wxDefaultValidator, wxT("SeparatorCustom"));
    separatorText = new wxTextCtrl(this, ID_SEPARATOR, wxEmptyString, wxPoint(200, 136), wxSize(20, 22), 0,
                                   wxDefaultValidator, wxT("Separator"));
    skipHeaderCheck = new wxCheckBox(this, ID_SKIP_HEADER, wxT("Skip header (first row)"), wxPoint(10, 161),
                                     wxSize(180, 22), wxCHK_2STATE, wxDefaultValidator, wxT("SkipHeader"));
    fieldList = new wxListCtrl(this, ID_FIELDS, wxPoint(240, 60), wxSize(W - 260, 120),
                               wxLC_REPORT | wxLC_SINGLE_SEL, wxDefaultValidator, wxT("Fields"));
    dataGrid = new DataGrid(this, this, wxPoint(10, 190), wxSize(W - 20, H - 235));
    saveButton = new wxButton(this, wxID_SAVE, exporting ? wxT("Export") : wxT("Import"), wxPoint(W / 2 - 130, H - 30),
                              wxSize(120, 24), 0, wxDefaultValidator, wxT("Save"));
    cancelButton = new wxButton(this, wxID_CANCEL, wxT("Cancel"), wxPoint(W / 2 + 10, H - 30), wxSize(120, 24), 0,
                                wxDefaultValidator, wxT("Cancel"));
    for (wxButton* button : {fileButton, reloadButton, saveButton, cancelButton})
        button->SetClientSize(120, 24);
    // A desktop with larger fonts than the layout was drawn for still shows every choice whole.
    FitControlsToText(this);
    // Created last, so that it stands above every other control while it follows the pointer.
    draggedFieldLabel = new DraggedFieldLabel(this);

    reloadButton->Show(!exporting);
    commaRadio->SetValue(true);
    separatorText->SetMaxLength(1);
    separatorText->ChangeValue(wxT(","));
    separatorText->Enable(false);

    fieldList->AppendColumn(wxT("Brim Lock field"), wxLIST_FORMAT_LEFT, 160);
    fieldList->AppendColumn(wxT("Field required"), wxLIST_FORMAT_LEFT, 100);
    fieldList->AppendColumn(wxT("Example"), wxLIST_FORMAT_LEFT, 160);
    FitColumnHeaders(fieldList);
    long row = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnDefinition& entry = columns[i];
        if (entry.IsGap())
            continue;
        fieldList->InsertItem(row, entry.name);
        fieldList->SetItem(row, 1, entry.required ? wxT("YES") : wxT("No"));
        fieldList->SetItem(row, 2, entry.example);
        fieldList->SetItemData(row, static_cast<long>(i));
        ++row;
        ColourField(static_cast<int>(i));
    }
    fieldList->Bind(wxEVT_LIST_ITEM_SELECTED, &ImportDialog::OnFieldSelected, this);
    fieldList->Bind(wxEVT_LIST_BEGIN_DRAG, &ImportDialog::OnFieldBeginDrag, this);
    dataGrid->Bind(wxEVT_LIST_COL_CLICK, &ImportDialog::OnDataGridColumnClicked, this);
    // The list's rows are drawn by an inner window, which is the one that gets the mouse.
    for (wxWindow* window : {static_cast<wxWindow*>(fieldList), RowArea(fieldList), static_cast<wxWindow*>(dataGrid),
                             RowArea(dataGrid)})
        window->Bind(wxEVT_MOTION, &ImportDialog::OnMouseEvent, this);
    RowArea(dataGrid)->Bind(wxEVT_LEFT_UP, &ImportDialog::OnFieldDropped, this);
    reloadButton->SetToolTip(
        wxT("Reload current file and split data into columns using currently selected separator."));

    if (exporting) {
        tabRadio->SetValue(true);
        separatorText->ChangeValue(wxT("\t"));
        ImportExportFields::ExportRows(Global::DatabaseInstance, dataSet, cells);
        ShowGrid();
        // The export writes the set's whole table: the grid's headers are its field names.
        const ColumnTable exported = ImportExportFields::BuildColumns(ImportExportFields::ExportSet(dataSet));
        for (size_t i = 0; i < exported.size(); ++i)
            SetColumnHeader(static_cast<int>(i), exported[i].name);
    }
    initialised = true;
    Resize();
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

// ---- field list and grid headers ----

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

// ---- separator and header ----

void ImportDialog::OnRadioSeparatorChanged(wxCommandEvent&)
{
    separatorText->Enable(customRadio->GetValue());
    if (commaRadio->GetValue())
        separatorText->ChangeValue(wxT(","));
    else if (semicolonRadio->GetValue())
        separatorText->ChangeValue(wxT(";"));
    else if (tabRadio->GetValue())
        separatorText->ChangeValue(wxT("\t"));
}

void ImportDialog::OnSkipHeaderChanged(wxCommandEvent&)
{
    if (dataGrid->GetColumnCount() > 0) {
        if (dataGrid->GetItemCount() > 0) {
            dataGrid->RefreshItem(0);
            dataGrid->SetItemState(0, 0, wxLIST_STATE_SELECTED);
        }
    }
}

wchar_t ImportDialog::Separator() const
{
    const wxString text = separatorText != nullptr ? separatorText->GetValue() : wxString();
    return text.empty() ? 0 : static_cast<wchar_t>(text[0].GetValue());
}

bool ImportDialog::SkipHeader() const
{
    return skipHeaderCheck != nullptr && skipHeaderCheck->GetValue();
}

// ---- files ----

void ImportDialog::OnFileDialog(wxCommandEvent&)
{
    const bool exporting = operation == DataOperationExport;
    FileChooser::Request request;
    request.parent = this;
    request.message = exporting ? wxT("Choose file path for export") : wxT("Open file for import");
    request.wildcard = wxT("CSV files (*.csv)|*.csv|TXT files (*.txt)|*.txt|All files (*.*)|*.*");
    request.style = exporting ? wxFD_SAVE : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    request.name = wxT("FileDialog");
    wxString chosen;
    if (!FileChooser::Get().ChooseFile(request, chosen))
        return;
    filePath = chosen;
    filePathText->ChangeValue(chosen);
    if (!exporting) {
        detectTab = true;
        wxCommandEvent load;
        OnLoadFile(load);
    }
}

int ImportDialog::Tell(const wxString& text, long style, wxWindow* parent)
{
    return Dialog::Tell(parent, text, operation == DataOperationExport ? wxT("Data Export") : wxT("Data Import"),
                        style);
}

void ImportDialog::TellFileProblem(int result, size_t line, int error)
{
    wxString text;
    switch (result) {
    case ImportExportFile::CannotOpen:
        text = wxString::Format(wxT("File '%s' cannot be read (%s) and cannot be imported."), filePath,
                                wxString::FromUTF8(std::strerror(error != 0 ? error : EIO)));
        break;
    case ImportExportFile::BadEncoding:
        text = wxString::Format(wxT("Line %zu of file '%s' holds bytes that its encoding (given by the byte-order "
                                    "mark at its start) cannot read; the file is damaged or not in that encoding. "
                                    "Nothing was loaded."),
                                line, filePath);
        break;
    case ImportExportFile::NotFound:
        text = wxString::Format(wxT("File '%s' does not exist!\n\n"), filePath);
        break;
    case ImportExportFile::NotRegularFile:
        text = wxString::Format(wxT("'%s' is not a file that can be imported: only regular files are read."),
                                filePath);
        break;
    case ImportExportFile::TooLarge:
        text = wxString::Format(wxT("File '%s' is larger than %d MiB and cannot be imported."), filePath,
                                int(ImportFileLimits().maxBytes >> 20));
        break;
    case ImportExportFile::NotText:
        text = wxString::Format(wxT("File '%s' does not hold text (it contains NUL characters, as pictures and "
                                    "other binary files do) and cannot be imported."),
                                filePath);
        break;
    case ImportExportFile::TooManyCellsInLine:
        text = wxString::Format(wxT("Line %zu of file '%s' has more than %zu cells. Please check the separator, "
                                    "or split the file."),
                                line, filePath, ImportFileLimits().maxCellsPerLine);
        break;
    case ImportExportFile::TooManyCells:
        text = wxString::Format(wxT("File '%s' has more than %zu cells (at line %zu) and cannot be imported. "
                                    "Please split the file."),
                                filePath, ImportFileLimits().maxCells, line);
        break;
    default:
        return;
    }
    Tell(text, wxOK | wxICON_ERROR);
}

void ImportDialog::ClearGrid()
{
    cells.Clear();
    for (size_t i = 0; i < columns.size(); ++i) {
        columns[i].column = -1;
        ColourField(static_cast<int>(i));
    }
    ShowGrid();
    saveButton->Enable(false);
}

wxString ImportDialog::ColumnName(int column) const
{
    const std::wstring_view header = cells.GetCell(0, static_cast<size_t>(column));
    if (SkipHeader() && !header.empty())
        return wxString(header.data(), header.size());
    return wxString::Format(wxT("column %d"), column + 1);
}

void ImportDialog::OnLoadFile(wxCommandEvent&)
{
    if (filePath.empty())
        return;
    const bool lookForTab = detectTab;
    detectTab = false;
    CellTable read;
    const ImportExportFile::Outcome outcome =
        ImportExportFile::ReadFile(filePath, Separator(), lookForTab, read);
    if (outcome.result != ImportExportFile::Read) {
        ClearGrid();
        TellFileProblem(outcome.result, outcome.line, outcome.error);
        return;
    }
    // A mapping made by hand stays with its column when the file read again has the same first cell
    // there (or in one other column): a corrected file or a reload need not be mapped anew.
    std::vector<std::pair<size_t, wxString>> kept;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].column >= 0)
            kept.emplace_back(i, cells.GetCellString(0, static_cast<size_t>(columns[i].column)));
        columns[i].column = -1;
        ColourField(static_cast<int>(i));
    }
    if (outcome.tabDetected) {
        tabRadio->SetValue(true);
        separatorText->ChangeValue(wxT("\t"));
        separatorText->Enable(false);
    }
    cells.Swap(read);
    read.Clear();
    ShowGrid();
    saveButton->Enable(true);

    std::vector<char> taken(cells.GetColumnCount(), 0);
    for (const auto& [entry, header] : kept) {
        int found = -1;
        for (size_t c = 0; c < cells.GetColumnCount() && found < 0; ++c)
            if (!taken[c] && cells.GetCellString(0, c) == header)
                found = static_cast<int>(c);
        if (found >= 0) {
            taken[static_cast<size_t>(found)] = 1;
            columns[entry].column = found;
        }
    }

    // The first row may be a header: cells equal to field names map their columns, unless a kept
    // mapping has the column.
    ColumnTable byName = columns;
    const std::vector<int> matched = ImportExportFields::MatchHeader(byName, cells);
    for (size_t i = 0; i < columns.size(); ++i) {
        const int c = byName[i].column;
        if (columns[i].column < 0 && c >= 0 && !taken[static_cast<size_t>(c)]) {
            taken[static_cast<size_t>(c)] = 1;
            columns[i].column = c;
        }
    }
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].column >= 0)
            MapField(static_cast<int>(i), columns[i].column);
    }
    if (!matched.empty()) {
        if (!skipHeaderCheck->GetValue())
            skipHeaderCheck->SetValue(true);
        dataGrid->RefreshItem(0);
        dataGrid->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    }
}

// ---- commit ----

void ImportDialog::OnSave(wxCommandEvent&)
{
    if (operation == DataOperationImport)
        ProcessImport();
    else
        ProcessExport();
}

void ImportDialog::ProcessImport()
{
    if (dataGrid->GetColumnCount() == 0) {
        Tell(wxT("No data available for import. Please select CSV or TXT file for import by pressing 'Open file' "
                 "button and locating file on your computer/network."),
             wxOK | wxICON_WARNING);
        return;
    }
    wxString missing;
    for (const ColumnDefinition& entry : columns)
        if (!entry.IsGap() && entry.required && entry.column < 0)
            missing += entry.name + wxT("\n");
    if (!missing.empty()) {
        Tell(wxString::Format(wxT("Brim Lock cannot import data. Following import fields are missing:\n\n%s"), missing),
             wxOK | wxICON_ERROR);
        return;
    }
    if (Global::DatabaseInstance == nullptr)
        return;
    const size_t firstRow = SkipHeader() ? 1 : 0;
    if (!ConfirmUnmappedColumns(firstRow))
        return;
    bool leaveOutRefused = false;
    const int contactsFrom = nextContactId;
    for (;;) {
        // Like every other writer, the import waits for no cloud synchronisation.
        if (!Global::CloudSynchronization_TryLock())
            return;
        std::unique_ptr<Database> clone(Global::DatabaseInstance->Clone());
        if (clone == nullptr) {
            Global::CloudSynchronization_Unlock();
            Tell(Dialog::SaveFailedText(), wxOK | wxICON_ERROR, this);
            return;
        }
        const ImportOutcome outcome =
            ImportExportFields::ImportRows(*clone, dataSet, columns, cells, firstRow, nextContactId, leaveOutRefused);
        if (outcome.problem != ImportDone) {
            clone.reset();
            Global::CloudSynchronization_Unlock();
            if (!outcome.refused.empty() && !leaveOutRefused) {
                // Rows too long for their slots: all are named, and the user may import the others.
                const size_t rows = cells.GetRowCount() > firstRow ? cells.GetRowCount() - firstRow : 0;
                const size_t others = rows - outcome.refused.size();
                wxString lines;
                for (size_t i = 0; i < outcome.refused.size(); ++i) {
                    if (i > 0)
                        lines += i + 1 == outcome.refused.size() ? wxT(" and ") : wxT(", ");
                    lines += wxString::Format(wxT("%zu"), outcome.refused[i].line);
                }
                wxString text = wxString::Format(
                    outcome.refused.size() == 1
                        ? wxT("The record in line %s of the file is too long for the database (a record holds at "
                              "most %d bytes of text) and cannot be imported.")
                        : wxT("The records in lines %s of the file are too long for the database (a record holds "
                              "at most %d bytes of text) and cannot be imported."),
                    lines, int(Database::RecordTextLength));
                if (others == 0) {
                    Tell(text + wxT("\n\nNothing was imported."), wxOK | wxICON_ERROR);
                    return;
                }
                text += wxString::Format(wxT("\n\nImport the other %s?"),
                                         ImportExportFields::CountOf(dataSet, others));
                if (Tell(text, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES) {
                    Tell(wxT("Nothing was imported."), wxOK | wxICON_INFORMATION);
                    return;
                }
                leaveOutRefused = true;
                // The refused attempt stored nothing: its contact numbers are free again.
                nextContactId = contactsFrom;
                continue;
            }
            wxString text;
            switch (outcome.problem) {
            case ImportRecordTooLong:
                text = wxString::Format(wxT("The database cannot grow by the record in line %zu of the file: it "
                                            "would become longer than Brim Lock can load."),
                                        outcome.line);
                break;
            case ImportTableFull:
                text = wxString::Format(wxT("The database has no room for the record in line %zu of the file."),
                                        outcome.line);
                break;
            case ImportNoContactNumber:
                text = wxString::Format(wxT("No contact number is left for the contact in line %zu of the file."),
                                        outcome.line);
                break;
            default:
                text = wxString::Format(wxT("The record in line %zu of the file cannot be stored."), outcome.line);
                break;
            }
            Tell(text + wxT("\n\nNothing was imported."), wxOK | wxICON_ERROR);
            return;
        }
        if (!clone->Save(true, false)) {
            const int result = clone->GetLastSaveResult();
            clone.reset();
            Global::CloudSynchronization_Unlock();
            Tell(Dialog::SaveFailedText(result), wxOK | wxICON_ERROR, this);
            return;
        }
        Global::ReplaceDatabaseInstance(clone.release());
        Global::CloudSynchronization_Unlock();
        Global::CloudSynchronizationRequest();
        TellImported(outcome);
        Dialog::Finish(this, wxID_OK);
        return;
    }
}

bool ImportDialog::ConfirmUnmappedColumns(size_t firstRow)
{
    const std::vector<int> unmapped = ImportExportFields::UnmappedColumnsWithData(columns, cells, firstRow);
    if (unmapped.empty())
        return true;
    wxString names;
    for (int column : unmapped)
        names += (names.empty() ? wxT("") : wxT(", ")) + ColumnName(column);
    return Tell(wxString::Format(wxT("Not imported: %s\n\nThese columns hold data but no Brim Lock field is mapped "
                                     "to them. Import without them?"),
                                 names),
                wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) == wxYES;
}

void ImportDialog::TellImported(const ImportOutcome& outcome)
{
    wxString text;
    if (dataSet == DataSetAllFinancials && outcome.added > 0) {
        wxString parts;
        if (outcome.bankAccounts > 0)
            parts = ImportExportFields::CountOf(DataSetBankAccounts, outcome.bankAccounts);
        if (outcome.paymentCards > 0)
            parts += (parts.empty() ? wxT("") : wxT(" and ")) +
                     ImportExportFields::CountOf(DataSetPaymentCards, outcome.paymentCards);
        const size_t other = outcome.added - outcome.bankAccounts - outcome.paymentCards;
        if (other > 0)
            parts += (parts.empty() ? wxT("") : wxT(" and ")) +
                     wxString::Format(wxT("%zu of no known kind"), other);
        text = ImportExportFields::CountOf(dataSet, outcome.added) + wxT(" imported: ") + parts + wxT(".");
    } else {
        text = ImportExportFields::CountOf(dataSet, outcome.added) +
               (outcome.added == 1 ? wxT(" was imported.") : wxT(" were imported."));
    }
    if (!outcome.refused.empty())
        text += wxString::Format(wxT("\n%zu %s too long for the database %s left out."), outcome.refused.size(),
                                 outcome.refused.size() == 1 ? wxT("row") : wxT("rows"),
                                 outcome.refused.size() == 1 ? wxT("was") : wxT("were"));
    Tell(text, wxOK | wxICON_INFORMATION);
}

void ImportDialog::ProcessExport()
{
    filePath = filePathText->GetValue();
    if (filePath.empty()) {
        Tell(wxT("No output file specified for export. Please select path and file name for export. Press 'Output "
                 "file' button, locate destination folder on your computer/network and enter file name."),
             wxOK | wxICON_WARNING);
        return;
    }
    if (Global::DatabaseInstance != nullptr && ExportData())
        Dialog::Finish(this, wxID_OK);
}

bool ImportDialog::ExportData()
{
    wchar_t separator = Separator();
    if (commaRadio->GetValue())
        separator = L',';
    else if (semicolonRadio->GetValue())
        separator = L';';
    else if (tabRadio->GetValue())
        separator = L'\t';
    if (separator == L'"') {
        Tell(wxT("A double quote cannot separate the cells of an exported file: cells holding one could not be "
                 "read back.\nPlease choose another separator."),
             wxOK | wxICON_ERROR);
        return false;
    }
    // Without a separator the cells of a line would run together, and the file could not be read back.
    if (separator == 0 && cells.GetColumnCount() > 1) {
        Tell(wxT("No separator specified for export.\nPlease enter the character that separates the cells."),
             wxOK | wxICON_ERROR);
        return false;
    }
    if (wxFileName::Exists(filePath) &&
        Tell(wxString::Format(wxT("File '%s' already exists.\n\nOverwrite?"), filePath),
             wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES)
        return false;
    if (!ImportExportFile::WriteFile(filePath, cells, SkipHeader() ? 1 : 0, separator)) {
        Tell(wxString::Format(wxT("Cannot create file '%s'. \nPlease verify you have 'write' permission for the "
                                  "destination folder."),
                              filePath),
             wxOK | wxICON_ERROR);
        return false;
    }
    return true;
}

// ---- closing and sizing ----

void ImportDialog::OnCancel(wxCommandEvent&)
{
    EndDrag();
    Dialog::Finish(this, wxID_CANCEL);
}

void ImportDialog::OnClose(wxCloseEvent&)
{
    wxCommandEvent cancel;
    OnCancel(cancel);
}

void ImportDialog::OnSize(wxSizeEvent& event)
{
    Resize();
    event.Skip();
}

void ImportDialog::Resize()
{
    if (!initialised)
        return;
    GetClientSize(&clientWidth, &clientHeight);
    const int W = clientWidth, H = clientHeight;
    // What the dialog grows beyond its first height goes half to the field list, half to the grid.
    const int extra = std::max(0, H - initialClientHeight) / 2;
    fieldList->SetSize(240, 60, W - 260, 120 + extra);
    infoLabel->SetSize(W - 260, 22);
    filePathText->SetSize(W - 220, 22);
    const int top = 190 + extra;
    dataGrid->SetSize(10, top, W - 20, H - top - 45);
    saveButton->Move(W / 2 - 130, H - 30);
    cancelButton->Move(W / 2 + 10, H - 30);
}
