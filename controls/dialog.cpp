#include "controls/dialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/generic/statbmpg.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/fittingtext.h"
#include "controls/placement.h"
#include "controls/tableview.h"
#include "core/crypto/bytearray.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "core/desktop/secretinput.h"

wxDEFINE_EVENT(EVT_DIALOG_LOADTABLEVIEW, wxCommandEvent);

namespace {
// The static text bit 0x20 asks for a label of several lines; the toolkit here does not break lines by
// itself, so the long information texts are wrapped to the label's width when they are set.
const long InfoLabelStyle = wxST_NO_AUTORESIZE | 0x20;
}  // namespace

// Every handler goes through its virtual slot, so a subclass's override is the one called.
wxBEGIN_EVENT_TABLE(Dialog, wxDialog)
    EVT_INIT_DIALOG(Dialog::OnInitDialog)
    EVT_CLOSE(Dialog::OnClose)
    EVT_BUTTON(wxID_CANCEL, Dialog::OnCancel)
    EVT_BUTTON(wxID_SAVE, Dialog::OnSave)
    EVT_TABLEVIEW(wxID_ANY, Dialog::OnTableViewCellSelected)
    EVT_COMMAND(wxID_ANY, EVT_DIALOG_LOADTABLEVIEW, Dialog::OnLoadTableView)
wxEND_EVENT_TABLE()

Dialog::Dialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
    long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name)
{
    WindowPlacement::ShowAtOwnGeometry(this);
}

void Dialog::SetMode(DialogMode newMode)
{
    mode = newMode;
}

bool Dialog::Show(bool show)
{
    return wxDialog::Show(show);
}

void Dialog::OnInitDialog(wxInitDialogEvent& event)
{
    wxWindowBase::OnInitDialog(event);

    GetClientSize(&clientWidth, &clientHeight);
    tableTop = headerHeight + infoHeight;
    SetBackgroundColour(wxColour(wxT("DIM GRAY")));
    SetFont(Global::FontDetailLabel);

    const int W = clientWidth;
    const int H = clientHeight;
    // The generic picture control paints the bitmap as it is; the native one is dimmed by some themes
    // whenever the window is active.
    pictureBitmap = new wxGenericStaticBitmap(this, wxID_ANY, Global::ApplicationThumbnail, wxPoint(10, 10),
        wxSize(pictureWidth, pictureHeight), wxALIGN_CENTRE_HORIZONTAL | wxALIGN_CENTRE_VERTICAL,
        wxT("BitmapAppIcon"));

    // The black copy lies 2 pixels right of and below the title and is created first, so it stays behind;
    // it is 2 pixels narrower, so that it ends with the title inside the client area.
    const wxSize titleSize(W - pictureWidth - 20, pictureHeight);
    titleShadowLabel = new wxStaticText(this, wxID_ANY, wxEmptyString, wxPoint(pictureWidth + 22, 12),
        titleSize - wxSize(2, 0), wxALIGN_CENTRE_VERTICAL | wxST_NO_AUTORESIZE, wxT("Label_AppTitle"));
    titleShadowLabel->SetForegroundColour(wxColour(wxT("BLACK")));
    titleLabel = new wxStaticText(this, wxID_ANY, wxEmptyString, wxPoint(pictureWidth + 20, 10), titleSize,
        wxALIGN_CENTRE_VERTICAL | wxST_NO_AUTORESIZE, wxT("Label_AppTitle"));
    titleLabel->SetForegroundColour(Global::ColourDialogTitle);
    for (wxStaticText* label : {titleShadowLabel, titleLabel}) {
        label->SetFont(Global::FontDetailTitle);
        SetFittingText(label, GetTitle(), false);
        // GTK draws a label's text at its top whatever the alignment asks: the label is narrowed to its
        // text's height and moved down, so that the title stands centred beside the picture.
        const int textHeight = std::min(label->GetTextExtent(GetTitle()).GetHeight(), pictureHeight);
        const wxPoint at = label->GetPosition();
        label->SetSize(at.x, at.y + (pictureHeight - textHeight) / 2, label->GetSize().GetWidth(), textHeight);
    }

    infoLabel = new wxStaticText(this, wxID_ANY, wxEmptyString, wxPoint(10, pictureHeight + 20),
        wxSize(W - 20, infoHeight), InfoLabelStyle, wxT("Label_Info"));
    infoLabel->SetForegroundColour(Global::ColourDialogTitle);
    infoLabel->SetFont(Global::FontDetailLabel);

    tableView = new TableView(this, wxID_ANY, wxPoint(0, tableTop), wxSize(W, H - tableTop - bottomMargin),
        wxCLIP_CHILDREN, wxT("TableView"));
    tableView->SetBackgroundColour(GetBackgroundColour());
    tableView->SetCellSeparator(1, 1);

    saveButton = new wxButton(this, wxID_SAVE, wxT("Save"), wxPoint(W / 2 - 130, ButtonTop()), wxSize(120, 24), 0,
        wxDefaultValidator, wxT("Save"));
    cancelButton = new wxButton(this, wxID_CANCEL, wxT("Cancel"), wxPoint(W / 2 + 10, ButtonTop()), wxSize(120, 24), 0,
        wxDefaultValidator, wxT("Cancel"));
    for (wxButton* button : {saveButton, cancelButton}) {
        button->SetClientSize(120, 24);
        button->SetForegroundColour(Global::ColourDialogButton);
    }
    saveButton->SetBitmap(Global::BitmapSave, wxLEFT);
    saveButton->SetBitmapMargins(0, 0);
    cancelButton->SetBitmap(Global::BitmapCancel, wxLEFT);
    cancelButton->SetBitmapMargins(0, 0);

    // The table sends its click event to itself first: connecting here makes the dialog's handler
    // (through its virtual slot) the one that takes it.
    tableView->Bind(wxEVT_TABLEVIEW, &Dialog::OnTableViewCellSelected, this);

    Bind(wxEVT_SIZE, &Dialog::OnClientSizeChanged, this);

    // Filled on a later turn of the event loop, after the subclass has set rows, columns and layouts.
    QueueEvent(new wxCommandEvent(EVT_DIALOG_LOADTABLEVIEW, 0));
}

int Dialog::ButtonTop() const
{
    // The buttons stand at 420 in the client areas the dialogs were drawn for; a client area that the
    // window manager's frame made shorter still shows them whole.
    return std::max(0, std::min(420, clientHeight - 24 - 6));
}

void Dialog::OnClientSizeChanged(wxSizeEvent& event)
{
    event.Skip();
    int width = 0, height = 0;
    GetClientSize(&width, &height);
    if (width == clientWidth && height == clientHeight)
        return;
    clientWidth = width;
    clientHeight = height;
    if (tableView != nullptr)
        tableView->SetSize(clientWidth, std::max(0, clientHeight - tableTop - bottomMargin));
    if (saveButton != nullptr)
        saveButton->Move(clientWidth / 2 - 130, ButtonTop());
    if (cancelButton != nullptr)
        cancelButton->Move(clientWidth / 2 + 10, ButtonTop());
}

void Dialog::SetInfoText(const wxString& text)
{
    if (infoLabel == nullptr)
        return;
    SetFittingText(infoLabel, text, true);
    // The label holds every line, and the table starts below the last, so that no line stands half
    // behind it.
    const int lines = LineHeightOf(infoLabel) * static_cast<int>(wxSplit(infoLabel->GetLabelText(), '\n', '\0').size());
    if (lines > infoLabel->GetSize().GetHeight())
        infoLabel->SetSize(infoLabel->GetSize().GetWidth(), lines);
    const int below = infoLabel->GetRect().GetBottom() + 1 + 4;
    if (tableView != nullptr && below > tableTop) {
        tableTop = below;
        tableView->SetSize(0, tableTop, clientWidth, std::max(0, clientHeight - tableTop - bottomMargin));
    }
}

void Dialog::MakeRoomForTexts(wxWindow* dialog)
{
    // Once shown, the texts are measured again as the screen draws them.
    AgainOnceShown(dialog, [dialog] { MakeRoomForTexts(dialog); });
    const wxSize used = FitControlsToText(dialog);
    const wxSize client = dialog->GetClientSize();
    const wxSize want(std::max(client.GetWidth(), used.GetWidth() + 10),
                      std::max(client.GetHeight(), used.GetHeight() + 6));
    if (want != client)
        dialog->SetClientSize(want);
}

void Dialog::SetFittingText(wxStaticText* label, const wxString& text, bool wrap)
{
    ::SetFittingText(label, text, wrap);
}

void Dialog::Finish(wxDialog* dialog, int code)
{
    dialog->SetReturnCode(code);
    if (dialog->IsModal())
        dialog->EndModal(code);
    else
        dialog->Hide();
}

wxStaticText* Dialog::CreateFittingLabel(wxWindow* parent, const wxString& text, const wxPoint& pos,
    const wxSize& size, long style, const wxString& name)
{
    wxStaticText* label = new wxStaticText(parent, wxID_ANY, wxEmptyString, pos, size, style, name);
    // The text is a label as the toolkit takes one ("&&" for an ampersand); the fitting shows its text
    // literally, so it is given the text the label stands for, not escaped a second time.
    SetFittingText(label, wxControl::RemoveMnemonics(text), false);
    return label;
}

void Dialog::CreateFittingLabels(wxWindow* parent, int x, long style, std::initializer_list<LabelLayout> labels)
{
    for (const LabelLayout& label : labels)
        *label.member = CreateFittingLabel(parent, label.text, wxPoint(x, label.y), wxSize(label.width, 22), style,
                                           label.name);
}

void Dialog::CreateSaveCancelButtons(wxWindow* parent, int y, wxButton*& save, wxButton*& cancel)
{
    save = new wxButton(parent, wxID_SAVE, wxT("Save"), wxDefaultPosition, wxSize(120, 24), 0, wxDefaultValidator,
        wxT("Save"));
    cancel = new wxButton(parent, wxID_CANCEL, wxT("Cancel"), wxDefaultPosition, wxSize(120, 24), 0,
        wxDefaultValidator, wxT("Cancel"));
    save->SetBitmap(Global::BitmapSave, wxLEFT);
    cancel->SetBitmap(Global::BitmapCancel, wxLEFT);
    for (wxButton* button : {save, cancel}) {
        button->SetClientSize(120, 24);
        button->SetBitmapMargins(0, 0);
    }
    // At y in the client area the dialog was drawn for; whole in one that a window manager's frame made
    // shorter, and again whenever the client area changes.
    auto place = [parent, y, save, cancel]() {
        const wxSize client = parent->GetClientSize();
        const int top = std::max(0, std::min(y, client.GetHeight() - 24 - 6));
        save->Move(client.GetWidth() / 2 - 130, top);
        cancel->Move(client.GetWidth() / 2 + 10, top);
    };
    place();
    parent->Bind(wxEVT_SIZE, [place](wxSizeEvent& event) {
        event.Skip();
        place();
    });
}

int Dialog::Tell(wxWindow* parent, const wxString& text, const wxString& word, long style)
{
    return wxMessageBox(text, wxString::Format(wxT("%s: %s"), Global::AppTitle, word), style, parent);
}

wxString Dialog::SaveFailedText()
{
    return wxT("Cannot save the database. Please verify you have\n'write' permission for the folder \n'") +
           Global::AppDataPath + wxT("'.");
}

wxString Dialog::SaveFailedText(int saveResult)
{
    switch (saveResult) {
    case DatabaseSave_OpenElsewhere:
        return wxT("Cannot save the database: it is open in another copy of the program, perhaps by another "
                   "user.\nNothing was saved. Close the database there, then save again.");
    case DatabaseSave_ChangedElsewhere:
        return wxT("Cannot save the database: the file was changed by another program after it was opened "
                   "here.\nSaving now would undo those changes, so nothing was saved. Open the database again "
                   "to see the file as it is now.");
    default: {
        const wxString text = Database::SaveResultText(saveResult, Global::AppDataPath);
        return text.empty() ? SaveFailedText() : text;
    }
    }
}

bool Dialog::TrimField(wxTextCtrl* field)
{
    // The fields hold passwords: read and written back without the toolkit's unwiped copies.
    wxString text = SecretInput::Read(field);
    const size_t length = text.length();
    text.Trim(true).Trim(false);
    if (text.length() != length)
        SecretInput::Show(field, text);
    const bool given = !text.empty();
    CryptoHelper::ShredString(text);
    return given;
}

void Dialog::OnLoadTableView(wxCommandEvent&)
{
    UpdateTableView();
}

void Dialog::OnClose(wxCloseEvent&)
{
    Finish(wxID_CANCEL);
}

void Dialog::OnSave(wxCommandEvent&)
{
    Finish(wxID_SAVE);
}

void Dialog::OnCancel(wxCommandEvent&)
{
    Finish(wxID_CANCEL);
}

void Dialog::OnTableViewCellSelected(wxTableViewEvent&)
{
}

void Dialog::UpdateTableViewCell(int row, int column, int layout, void* data)
{
    if (tableView != nullptr)
        tableView->SetCell(row, column, layout, data);
}

void Dialog::UpdateTableView()
{
    if (tableView == nullptr)
        return;
    tableView->Freeze();
    tableView->SetGridSize(rows, columns);
    // rows and columns are read afresh after each cell: a subclass may change them while it builds.
    for (int row = 0; row < rows; row++)
        for (int column = 0; column < columns; column++)
            UpdateTableViewCell(row, column, 0, nullptr);
    tableView->Thaw();
}
