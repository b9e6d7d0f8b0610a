/*
 * Builds the welcome dialog as a one-column table of choices and closes it with the id of the row
 * the user clicks. OnInitDialog hides the save and cancel buttons, sets the info text and
 * registers one selectable row layout. It then fills `items` with one descriptor per choice and
 * sets rows and columns from that list. UpdateTableViewCell makes a row's picture and two labels
 * on its first call and afterwards only updates them. OnTableViewCellSelected maps the row back to
 * its descriptor, and the destructor deletes the descriptors and the list the dialog allocated.
 */
#include "dialogs/welcome.h"

#include <wx/button.h>
#include <wx/image.h>
#include <wx/stattext.h>

#include "controls/staticbitmap.h"
#include "controls/statictext.h"
#include "controls/tableview.h"
#include "core/app/global.h"
#include "core/desktop/builtinimages.h"

namespace {
// Shared by the cell layout, the row backgrounds, the picture's vertical centring and the label
// boxes, which end at 49 (27 + 22).
const int RowHeight = 50;

const wxChar* const WelcomeInfoText =
    wxT("     Welcome to Brim Lock password manager! This dialog allows you to create database, load existing "
        "database copied from another computer/mobile device (this edition has no cloud service to download one "
        "from). If you are "
        "first time user, select 'Create New Database' and set your user name and password. Welcome dialog can "
        "be re-opened from main menu by selecting 'Help -> Show Welcome Dialog'.");

// A plain row background: the toolkit's greyed look of a black picture, lighter for the normal state and
// darker for the highlighted one.
wxBitmap RowBitmap(int width, unsigned char brightness)
{
    wxImage blank(width, RowHeight, true);
    return wxBitmap(blank.ConvertToDisabled(brightness));
}
}  // namespace

wxBEGIN_EVENT_TABLE(WelcomeDialog, Dialog)
wxEND_EVENT_TABLE()

WelcomeDialog::WelcomeDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
    const wxSize& size, long style, const wxString& name)
    : Dialog(parent, id, title, pos, size, style, name)
{
}

WelcomeDialog::~WelcomeDialog()
{
    // items stays null when the dialog was never initialised; otherwise each descriptor allocated
    // in OnInitDialog is deleted before the list that holds them.
    if (items != nullptr) {
        for (ItemDescriptor* item : *items)
            delete item;
        delete items;
    }
}

void WelcomeDialog::OnInitDialog(wxInitDialogEvent& event)
{
    // Both are set before the base call, so they are already in place when Dialog::OnInitDialog
    // runs.
    infoHeight = 120;
    bottomMargin = 0;
    Dialog::OnInitDialog(event);

    // The dialog ends only through a row click, so the form buttons the base dialog made are
    // hidden.
    saveButton->Hide();
    cancelButton->Hide();
    SetInfoText(WelcomeInfoText);

    CellLayout* layout = new CellLayout();
    layout->width = clientWidth;
    layout->height = RowHeight;
    layout->selectable = true;
    layout->normalBitmap = RowBitmap(clientWidth, 192);
    layout->selectedBitmap = RowBitmap(clientWidth, 128);
    tableView->AddCellLayout(layout);

    // Either icon may fail to load; UpdateTableViewCell then shows an empty picture for that row.
    wxBitmap padIcon, cloudIcon;
    Global::LoadBitmap(giPadIcon.data, giPadIcon.length, 32, 32, 32, 32, padIcon);
    Global::LoadBitmap(giCloudIcon.data, giCloudIcon.length, 32, 32, 32, 32, cloudIcon);

    struct Choice {
        int id;
        wxString title;
        wxString subtitle;
        wxBitmap image;
    };
    // Array order is row order: row 0 creates, row 1 loads the local file, row 2 is the cloud
    // choice.
    const Choice choices[] = {
        {ID_WELCOME_CREATE_DATABASE, wxT("Create New Database"), wxT("Initialize new database and encryption key"),
            Global::BitmapAccounts},
        {ID_WELCOME_LOAD_DATABASE, wxT("Load existing database"), wxT("Load database from ") + Global::DatabasePath,
            padIcon},
        {ID_WELCOME_LOAD_CLOUD_DATABASE, wxT("Load database from the Cloud"),
            wxT("Not in this edition: it has no cloud service and synchronises nothing"), cloudIcon},
    };
    items = new ItemDescriptorList();
    for (const Choice& choice : choices) {
        ItemDescriptor* item = new ItemDescriptor();
        item->id = choice.id;
        item->title = choice.title;
        item->subtitle = choice.subtitle;
        item->image = choice.image;
        // The picture column's width; the row's text starts 10 pixels to its right.
        item->imageWidth = pictureWidth;
        items->Append(item);
    }
    // Three choices give three rows in a single column.
    rows = static_cast<int>(items->GetCount());
    columns = 1;
}

// Returns null for a negative or too large row or before initialisation, and every caller then
// does nothing.
ItemDescriptor* WelcomeDialog::ItemAt(int row) const
{
    if (items == nullptr || row < 0 || row >= static_cast<int>(items->GetCount()))
        return nullptr;
    return items->Item(static_cast<size_t>(row));
}

void WelcomeDialog::UpdateTableViewCell(int row, int column, int layout, void*)
{
    ItemDescriptor* item = ItemAt(row);
    if (item == nullptr)
        return;
    // The descriptor found here is passed on as the data, so the incoming pointer is never used.
    Dialog::UpdateTableViewCell(row, column, layout, item);

    // For example, a client width of 400 and a picture width of 50 give 330, so labels placed at x
    // 60 end at 390, leaving 10 pixels on the right.
    const int textWidth = clientWidth - item->imageWidth - 20;
    // Control index 0 is the picture and 1 and 2 are the title and subtitle, which the line table
    // below relies on.
    StaticBitmap* picture = dynamic_cast<StaticBitmap*>(tableView->GetCellControl(row, column, 0));
    if (picture == nullptr) {
        picture = new StaticBitmap(tableView, wxID_ANY, wxEmptyString, wxPoint(0, 0),
            wxSize(item->imageWidth, RowHeight), wxALIGN_CENTRE_HORIZONTAL | wxALIGN_CENTRE_VERTICAL,
            wxDefaultValidator, wxT("Bitmap_Record_Image"));
        tableView->AddControl(row, column, picture);
    }
    picture->SetBitmap(item->image);
    if (item->image.IsOk()) {
        const int w = item->image.GetWidth();
        const int h = item->image.GetHeight();
        // The bitmap is centred in the picture column; a 32 by 32 icon in a 50 wide column on a 50
        // high row lands at (9, 9).
        picture->Move((item->imageWidth - w) / 2, (RowHeight - h) / 2);
        picture->SetClientSize(w, h);
    } else {
        // An invalid image shrinks the control to nothing at the column's centre.
        picture->Move(item->imageWidth / 2, RowHeight / 2);
        picture->SetClientSize(0, 0);
    }

    // As the record lists lay out a row: each line's box as high as a line of its font.
    struct Line {
        int position;
        const wxString& text;
        int y;
        int height;
        const wxChar* name;
        const wxColour& colour;
        const wxFont& font;
    };
    const Line lines[] = {
        {1, item->title, 1, 25, wxT("Label_Record_Title"), Global::ColourRecordTableTitle,
            Global::FontRecordTableTitle},
        {2, item->subtitle, 27, 22, wxT("Label_Record_Subtitle"), Global::ColourRecordTableSubtitle,
            Global::FontRecordTableSubtitle},
    };
    for (const Line& line : lines) {
        StaticText* label = dynamic_cast<StaticText*>(tableView->GetCellControl(row, column, line.position));
        // A reused label only gets its text again, because colour and font were set when it was
        // created.
        if (label != nullptr) {
            label->SetLabel(line.text);
            continue;
        }
        label = new StaticText(tableView, wxID_ANY, line.text, wxPoint(item->imageWidth + 10, line.y),
            wxSize(textWidth, line.height), wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END, line.name);
        label->SetForegroundColour(line.colour);
        label->SetFont(line.font);
        tableView->AddControl(row, column, label);
    }
}

// An unknown row is ignored; otherwise the row's ID_WELCOME_* id goes to Finish.
void WelcomeDialog::OnTableViewCellSelected(wxTableViewEvent& event)
{
    ItemDescriptor* item = ItemAt(event.row);
    if (item != nullptr)
        Finish(item->id);
}
