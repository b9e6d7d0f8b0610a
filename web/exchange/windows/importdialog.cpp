// The import and export dialog itself: its entry operations, its construction for a set, the
// layout of its controls, the separator and header choices, its messages, and closing and sizing.
// The grid, the field mapping, the file loading and the two runs live in importdialog_*.cpp beside it.
#include "web/exchange/windows/importdialog.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/generic/statbmpg.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/dialog.h"
#include "controls/fittingtext.h"
#include "controls/placement.h"
#include "controls/progresswindow.h"
#include "controls/statusline.h"
#include "core/app/global.h"
#include "web/exchange/windows/importdialog_internal.h"

namespace ImportDialogInternal {

// The width a list column needs to show its header text whole (the header cell's margins included).
int HeaderWidth(wxListCtrl* list, const wxString& text)
{
    wxClientDC dc(list);
    dc.SetFont(list->GetFont());
    return dc.GetTextExtent(text).GetWidth() + 16;
}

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

}  // namespace ImportDialogInternal

using namespace ImportDialogInternal;

namespace {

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
    // An import dialog left without importing says so where the main window tells what just happened.
    if (operation == DataOperationImport && result != wxID_OK && wxTheApp != nullptr &&
        wxTheApp->GetTopWindow() != nullptr)
        StatusLine::Show(wxTheApp->GetTopWindow(), CancelledText);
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
    // As wide as the field list under it: 20 pixels wider would reach past the client area; and a
    // pixel higher, so that it ends where the list begins. An export maps nothing: its grid is what
    // the file will hold.
    infoLabel = Dialog::CreateFittingLabel(
        this,
        exporting ? wxT("Choose the separator and the output file, then press Export.")
                  : wxT("Select Brim Lock field and click on data column (or Drag && Drop)."),
        wxPoint(240, 38), wxSize(W - 260, 22), wxST_NO_AUTORESIZE, wxT("Label_ImportInfo"));
    // It ends 4 pixels before the radio buttons begin (100 wide, it lay under "Comma"); a text that needs
    // more moves them right, keeping the gap (Dialog::MakeRoomForTexts).
    separatorLabel = Dialog::CreateFittingLabel(this, wxT("Separator"), wxPoint(10, 64), wxSize(76, 22),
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
    // Empty until a file is read: it names the encoding the file was read in, so that a guess is seen.
    encodingLabel = new wxStaticText(this, wxID_ANY, wxEmptyString, wxPoint(10, H - 27), wxSize(W / 2 - 150, 18),
                                     wxST_NO_AUTORESIZE, wxT("Label_Encoding"));
    for (wxButton* button : {fileButton, reloadButton, saveButton, cancelButton})
        button->SetClientSize(120, 24);
    // A desktop with larger fonts than the layout was drawn for still shows every text whole: the
    // dialog grows where its texts need it.
    Dialog::MakeRoomForTexts(this);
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
    // An export maps nothing: its list only names the fields, and the grid is what matters there.
    if (!exporting)
        ShowEveryField();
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
        FillExportGrid();
        // The export writes the set's whole table: the grid's headers are its field names.
        const ColumnTable exported = ImportExportFields::BuildColumns(ImportExportFields::ExportSet(dataSet));
        for (size_t i = 0; i < exported.size(); ++i)
            SetColumnHeader(static_cast<int>(i), exported[i].name);
    }
    initialised = true;
    Resize();
}

// The rows to export, read from the open database on a worker (every record decrypted, every
// automatic password made) while a window shows how far it has come. The synchronisation lock keeps
// the open database in place meanwhile. Cancelled, or refused by a synchronisation that runs, the
// export ends before it is shown.
void ImportDialog::FillExportGrid()
{
    bool filled = false;
    if (Global::CloudSynchronization_TryLock()) {
        Database* database = Global::DatabaseInstance;
        ProgressWindow::Run(this, GetTitle(),
                            {{wxT("Reading the records..."), true}, {wxT("Preparing: %s of %s rows"), true}},
                            [&](ProgressWindow::Progress& progress) {
                                bool entered = false;
                                filled = ImportExportFields::ExportRows(
                                    database, dataSet, cells, [&](size_t done, size_t total) {
                                        if (!entered)
                                            progress.Enter(1, total);
                                        entered = true;
                                        return progress.Tell(done, total);
                                    });
                            });
        Global::CloudSynchronization_Unlock();
    }
    ShowGrid();
    if (!filled) {
        saveButton->Enable(false);
        // Ended from the event loop: the dialog's own modal loop may not run yet.
        CallAfter([this] { Dialog::Finish(this, wxID_CANCEL); });
    }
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

// ---- messages ----

int ImportDialog::Tell(const wxString& text, long style, wxWindow* parent)
{
    return Dialog::Tell(parent, text, operation == DataOperationExport ? wxT("Data Export") : wxT("Data Import"),
                        style);
}

// ---- commit ----

void ImportDialog::OnSave(wxCommandEvent&)
{
    if (operation == DataOperationImport)
        ProcessImport();
    else
        ProcessExport();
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

void ImportDialog::ShowEveryField()
{
    const int GridLeastHeight = 150;
    // The list is as tall as its rows need, so that no field hides below its edge: the dialog grows by
    // what it needs beyond its first height, as far as the screen has room (the window's frame and a
    // margin kept), and the grid gives the rest down to a few rows.
    wxRect last;
    const long count = fieldList->GetItemCount();
    if (count == 0 || !fieldList->GetItemRect(count - 1, last))
        return;
    const int border = fieldList->GetSize().GetHeight() - fieldList->GetClientSize().GetHeight();
    const int needed = last.GetBottom() + 1 + border + 2;
    const int display = wxDisplay::GetFromWindow(this) != wxNOT_FOUND ? wxDisplay::GetFromWindow(this) : 0;
    const wxRect screen = wxDisplay(static_cast<unsigned>(display)).GetClientArea();
    const int room = std::max(0, screen.GetHeight() - 48 - GetSize().GetHeight());
    const int wanted = std::max(0, needed - fieldListHeight);
    const int by = std::min(wanted, room);
    // What the screen cannot give, the grid gives, down to a height that still shows a few rows.
    const int fromGrid = std::min(wanted - by, std::max(0, dataGrid->GetSize().GetHeight() - GridLeastHeight));
    fieldListHeight += by + fromGrid;
    if (by == 0)
        return;
    SetMinSize(wxSize(GetMinSize().GetWidth(), GetMinSize().GetHeight() + by));
    const wxRect frame = GetRect();
    SetSize(frame.x, std::max(screen.GetTop(), frame.y - by / 2), frame.width, frame.height + by);
    GetClientSize(&clientWidth, &clientHeight);
    initialClientHeight = clientHeight;
}

void ImportDialog::Resize()
{
    if (!initialised)
        return;
    GetClientSize(&clientWidth, &clientHeight);
    const int W = clientWidth, H = clientHeight;
    // What the dialog grows beyond its first height goes half to the field list, half to the grid.
    const int extra = std::max(0, H - initialClientHeight) / 2;
    fieldList->SetSize(240, 60, W - 260, fieldListHeight + extra);
    // The hint keeps the width its text needs where a desktop's larger text made the dialog wider for
    // it (the dialog makes room for its texts once more when shown), inside the client area.
    wxClientDC hintDc(infoLabel);
    hintDc.SetFont(infoLabel->GetFont());
    const int hintWidth = hintDc.GetTextExtent(infoLabel->GetLabelText()).GetWidth();
    infoLabel->SetSize(std::max(W - 260, std::min(hintWidth, W - 250)), 22);
    if (hintWidth + 260 > W) {
        // Too narrow for the hint (its size once shown can differ from the first measure, and a frame
        // the window manager gives may undo a widening): the dialog grows to it and keeps that width as
        // its least, so the window manager cannot make it narrower again.
        const int grow = hintWidth + 260 - W;
        SetMinSize(wxSize(std::max(GetMinSize().GetWidth(), GetSize().GetWidth() + grow), GetMinSize().GetHeight()));
        SetClientSize(W + grow, H);
    }
    filePathText->SetSize(W - 220, 22);
    const int top = 70 + fieldListHeight + extra;
    // The buttons take the 45 pixels below the grid; the name of the encoding a file was read in stands
    // left of them, and where it takes two lines of a large font the grid gives the few pixels more.
    const int labelWidth = std::max(60, W / 2 - 150);
    const int labelHeight = LayOutEncodingLabel(labelWidth);
    dataGrid->SetSize(10, top, W - 20, H - top - std::max(45, labelHeight + 6));
    saveButton->Move(W / 2 - 130, H - 30);
    cancelButton->Move(W / 2 + 10, H - 30);
    encodingLabel->SetSize(10, std::min(H - 18 - labelHeight / 2, H - 3 - labelHeight), labelWidth, labelHeight);
}

void ImportDialog::ShowEncoding(const wxString& text)
{
    encodingLabel->SetLabelText(text);
    Resize();
}

int ImportDialog::LayOutEncodingLabel(int width)
{
    // One line, or two broken after the comma where one line has too little room left of the buttons.
    wxString text = encodingLabel->GetLabelText();
    text.Replace(wxT("\n"), wxT(" "));
    wxClientDC dc(encodingLabel);
    dc.SetFont(encodingLabel->GetFont());
    const int lineHeight = dc.GetTextExtent(wxT("Ag")).GetHeight();
    int lines = 1;
    if (dc.GetTextExtent(text).GetWidth() > width && text.Find(wxT(", ")) != wxNOT_FOUND) {
        text.Replace(wxT(", "), wxT(",\n"), false);
        lines = 2;
    }
    if (text != encodingLabel->GetLabelText())
        encodingLabel->SetLabelText(text);
    return lines * lineHeight + 2;
}
