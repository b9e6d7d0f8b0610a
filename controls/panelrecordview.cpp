/*
 * Shows a page's rows in a one-column table on the left of a panel, each cell holding a picture
 * and a title and a subtitle label. The panel owns the row list and every descriptor in it,
 * deleting them in ClearRows and in the destructor. Callers change the list with AddRow, UpdateRow
 * and DeleteRow, then call UpdateTableView or UpdateTableViewRows to size the grid and refresh the
 * cells. Cells not filled yet get their controls later from the filler that Init installs. Before
 * Init the table methods do nothing, and clicks select a row only while selectionEnabled is set.
 */
#include "controls/panelrecordview.h"

#include <algorithm>

#include "controls/staticbitmap.h"
#include "controls/statictext.h"
#include "core/app/global.h"

namespace {
// The height of every cell; the picture is centred vertically within it.
constexpr int kRowHeight = 50;
// Both labels are this wide and start 10 pixels right of the picture's column.
constexpr int kLabelWidth = 256;
// The title's line takes the row's upper half and a little more, the subtitle's the rest: each box is
// as high as a line of its font with its descenders (controls/fittingtext.h, the fonts' sizes).
constexpr int kTitleTop = 1;
// The title spans 1 to 26 and the subtitle 27 to 49, inside the 50-pixel row.
constexpr int kTitleHeight = 25;
constexpr int kSubtitleTop = 27;
constexpr int kSubtitleHeight = 22;
}  // namespace

wxBEGIN_EVENT_TABLE(PanelRecordView, wxPanel)
    EVT_TABLEVIEW(wxID_ANY, PanelRecordView::OnTableViewCellSelected)
    EVT_SIZE(PanelRecordView::OnSize)
wxEND_EVENT_TABLE()

PanelRecordView::PanelRecordView(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                 long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name),
      editMode(EditModeView),
      clientWidth(0),
      clientHeight(0),
      controlEventsEnabled(false),
      selectionEnabled(false),
      selectedRow(nullptr),
      rows(new ItemDescriptorList),
      tableView(nullptr),
      addButton(nullptr),
      editButton(nullptr),
      saveButton(nullptr),
      cancelButton(nullptr),
      positionHint(-1)
{
}

// The list never deletes its entries, so the panel deletes each descriptor here.
PanelRecordView::~PanelRecordView()
{
    // The table outlives this body (children go with the base class): it must not fill a cell from
    // rows that are gone.
    if (tableView != nullptr)
        tableView->SetCellFiller(nullptr);
    for (ItemDescriptor* row : *rows)
        delete row;
    delete rows;
    // Any later call that checks rows for null then does nothing.
    rows = nullptr;
}

bool PanelRecordView::Init()
{
    // The stored size lets OnSize skip events that leave the client area unchanged.
    GetClientSize(&clientWidth, &clientHeight);
    // The table starts 10 pixels down and is 20 pixels shorter than the client area; with a client
    // height of 15, max gives 0 instead of -5.
    tableView = new TableView(this, 10201, wxPoint(0, 10), wxSize(330, std::max(0, clientHeight - 20)),
                              wxCLIP_CHILDREN, wxS("TableView"));
    tableView->SetBackgroundColour(GetBackgroundColour());
    // On the table itself, so the page's handler takes each click first and only once.
    tableView->Bind(wxEVT_TABLEVIEW, &PanelRecordView::OnTableViewCellSelected, this);
    // A row's picture and labels are made when the table first needs them (shown, clicked, asked
    // for), from the row at that position: a page of ten thousand rows makes them for the few seen.
    tableView->SetCellFiller([this](int position, int) {
        // A position beyond the list or a null entry is ignored, for instance when the grid has
        // more rows than the list.
        if (rows != nullptr && position >= 0 && position < static_cast<int>(rows->size()) && (*rows)[position])
            ShowRowInCell(position, (*rows)[position]);
    });
    return true;
}

void PanelRecordView::OnSize(wxSizeEvent& event)
{
    // Skip lets the panel's default size handling run as well.
    event.Skip();
    if (tableView == nullptr)
        return;  // before Init nothing is laid out yet
    int width = 0, height = 0;
    GetClientSize(&width, &height);
    if (width == clientWidth && height == clientHeight)
        return;
    clientWidth = width;
    clientHeight = height;
    LayoutClientArea();
}

void PanelRecordView::LayoutClientArea()
{
    if (tableView != nullptr)
        tableView->SetSize(330, std::max(0, clientHeight - 20));
}

void PanelRecordView::OnAddRecord(wxCommandEvent&) {}
void PanelRecordView::OnEditRecord(wxCommandEvent&) {}
void PanelRecordView::OnDeleteRecord(wxCommandEvent&) {}
void PanelRecordView::OnRecordSelectorChanged(wxCommandEvent&) {}
void PanelRecordView::OnSave(wxCommandEvent&) {}
void PanelRecordView::OnCancel(wxCommandEvent&) {}

ItemDescriptorList* PanelRecordView::GetRecords()
{
    return rows;
}

void PanelRecordView::OnTableViewCellSelected(wxTableViewEvent& event)
{
    // Positions outside the list are ignored.
    if (!selectionEnabled || !rows)
        return;
    if (event.row < 0 || event.row >= static_cast<int>(rows->size()))
        return;
    // selectedRow is set before the hook runs, so the hook sees the new row.
    selectedRow = (*rows)[event.row];
    OnRecordSelectorChanged(event);
}

void PanelRecordView::AddRow(ItemDescriptor* row, bool sort)
{
    if (!row || !rows)
        return;
    // With sort, only the appended last row is out of order, so SortList moves it into place.
    // Adding group C to A,B,D gives A,B,C,D.
    rows->Append(row);
    if (sort)
        ItemDescriptor::SortByGroup(rows);
}

// The row's title or group may have changed, so the whole list is sorted again.
void PanelRecordView::UpdateRow(ItemDescriptor* row)
{
    if (row)
        ItemDescriptor::SortByGroup(rows);
}

void PanelRecordView::DeleteRow(ItemDescriptor* row)
{
    if (!row || !rows)
        return;
    // The descriptor leaves the list but is not deleted; the caller keeps it.
    const int position = rows->IndexOf(row);
    if (position > 0)
        rows->erase(rows->begin() + position);
}

void PanelRecordView::ClearRows()
{
    if (rows) {
        for (ItemDescriptor* row : *rows)
            delete row;
        rows->Clear();
    }
    // The selection pointed at a descriptor that has just been deleted.
    selectedRow = nullptr;
}

void PanelRecordView::SelectRow(ItemDescriptor* row)
{
    if (!row) {
        // A null row selects the table's first cell and leaves selectedRow as it was.
        if (tableView)
            tableView->SelectCell(0, 0);
        return;
    }
    const int position = rows ? rows->IndexOf(row) : wxNOT_FOUND;
    // A row not in the list still becomes selectedRow, but the table's selection stays unchanged.
    if (position >= 0 && tableView)
        tableView->SelectCell(position, 0);
    selectedRow = row;
}

ItemDescriptor* PanelRecordView::GetSelectedRow()
{
    return selectedRow;
}

ItemDescriptor* PanelRecordView::GetRowForObject(void* object)
{
    if (!rows)
        return nullptr;
    for (ItemDescriptor* row : *rows)
        if (row && row->object == object)
            return row;
    return nullptr;
}

void PanelRecordView::UpdateTableViewCell(ItemDescriptor* row)
{
    if (!row || !rows || !tableView)
        return;
    // UpdateTableView sets positionHint to its loop index, which saves a linear search per row.
    // With 10000 rows, searching every time would be quadratic. A hint naming another row falls
    // back to IndexOf.
    int i = positionHint;
    if (i < 0 || i >= static_cast<int>(rows->size()) || (*rows)[i] != row)
        i = rows->IndexOf(row);
    if (i < 0)
        return;
    tableView->SetCell(i, 0, 0, row);
    // A cell whose controls are not made yet makes them from its row when it is first needed.
    if (tableView->IsCellFilled(i, 0))
        ShowRowInCell(i, row);
}

void PanelRecordView::ShowRowInCell(int i, ItemDescriptor* row)
{
    // The controls are told apart by the order in which they were attached: picture, title, subtitle.
    auto* picture = dynamic_cast<StaticBitmap*>(tableView->GetCellControl(i, 0, 0));
    // Slot 0 is used for a new picture only when it is empty; a control of another kind there is
    // left alone.
    if (!picture && !tableView->GetCellControl(i, 0, 0)) {
        picture = new StaticBitmap(tableView, wxID_ANY, wxEmptyString, wxPoint(0, 0), wxSize(row->imageWidth, kRowHeight),
                                   wxALIGN_CENTRE_HORIZONTAL | wxALIGN_CENTRE_VERTICAL, wxDefaultValidator,
                                   wxS("Bitmap_Record_Image"));
        tableView->AddControl(i, 0, picture);
    }
    if (picture) {
        picture->SetBitmap(row->image);
        if (row->image.IsOk()) {
            // The image is centred in its column. With imageWidth 60 and a 32x32 image, it sits at
            // (14, 9).
            picture->Move((row->imageWidth - row->image.GetWidth()) / 2, (kRowHeight - row->image.GetHeight()) / 2);
            picture->SetClientSize(row->image.GetSize());
        } else {
            // Without an image, the box shrinks to nothing at the column's centre.
            picture->Move(row->imageWidth / 2, kRowHeight / 2);
            picture->SetClientSize(0, 0);
        }
    }

    // The fields are references: the array lives only during this call, and the strings, colours
    // and fonts it refers to outlive it.
    struct LabelLayout {
        const wxString& text;
        int top;
        int height;
        const wxChar* name;
        const wxColour& colour;
        const wxFont& font;
    } const labels[] = {
        {row->title, kTitleTop, kTitleHeight, wxS("Label_Record_Title"), Global::ColourRecordTableTitle,
         Global::FontRecordTableTitle},
        {row->subtitle, kSubtitleTop, kSubtitleHeight, wxS("Label_Record_Subtitle"), Global::ColourRecordTableSubtitle,
         Global::FontRecordTableSubtitle},
    };
    for (int n = 0; n < 2; ++n) {
        const LabelLayout& layout = labels[n];
        // Labels sit at slots 1 and 2 after the picture. An existing label gets only its new text,
        // keeping its place, colour and font.
        if (wxControl* existing = tableView->GetCellControl(i, 0, n + 1)) {
            existing->SetLabel(layout.text);  // exactly the text: our labels process no mnemonics
            continue;
        }
        // With a fixed size and ellipsizing, a long title is cut with "…" instead of spreading
        // over the cell.
        auto* label = new StaticText(tableView, wxID_ANY, layout.text, wxPoint(row->imageWidth + 10, layout.top),
                                     wxSize(kLabelWidth, layout.height), wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END,
                                     layout.name);
        label->SetForegroundColour(layout.colour);
        label->SetFont(layout.font);
        tableView->AddControl(i, 0, label);
    }
}

void PanelRecordView::UpdateTableView()
{
    if (!tableView || !rows)
        return;
    // Freezing makes the table redraw once after all cells change.
    tableView->Freeze();
    // The grid gets exactly one row per list entry before any cell is set, so positions match list
    // indexes.
    tableView->SetGridSize(static_cast<int>(rows->size()), 1);
    for (size_t i = 0; i < rows->size(); ++i) {
        if (!(*rows)[i])
            continue;
        positionHint = static_cast<int>(i);
        UpdateTableViewCell((*rows)[i]);
    }
    // Later single calls to UpdateTableViewCell must search, not trust a stale index.
    positionHint = -1;
    tableView->Thaw();
}

void PanelRecordView::UpdateTableViewRows(size_t from, size_t to)
{
    if (!tableView || !rows)
        return;
    // The grid is resized only for the batch starting at 0, so chunks such as 0 to 100 and then
    // 100 to 200 resize it once; a to beyond the list is clipped.
    if (from == 0)
        tableView->SetGridSize(static_cast<int>(rows->size()), 1);
    for (size_t i = from; i < to && i < rows->size(); ++i) {
        if (!(*rows)[i])
            continue;
        positionHint = static_cast<int>(i);
        UpdateTableViewCell((*rows)[i]);
    }
    positionHint = -1;
}

bool PanelRecordView::Destroy()
{
    return wxPanel::Destroy();
}

bool PanelRecordView::SetBackgroundColour(const wxColour& colour)
{
    // The table keeps the panel's colour, as Init set it.
    if (tableView)
        tableView->SetBackgroundColour(colour);
    return wxPanel::SetBackgroundColour(colour);
}
