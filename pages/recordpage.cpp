// The record page itself: its construction and teardown, building the rows' layout and the form, the
// edit modes' common rules, the message box every page asks with, and the four record kinds' pages
// (the other members of RecordPageOf<T> are instantiated in the recordpage_*.cpp files that hold them).
#include "pages/recordpage.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include "controls/fittingtext.h"
#include "controls/tableview.h"
#include "core/app/global.h"
#include "core/app/shellservices.h"
#include "web/cache/webbatch.h"

wxDEFINE_EVENT(EVT_RECORDS_CHANGED, wxCommandEvent);

RecordPage::RecordPage(const RecordPageFacts& facts, wxWindow* parent, int id, const wxPoint& pos,
                       const wxSize& size, long style, const wxString& name)
    : PanelRecordView(parent, id, pos, size, style, name),
      facts(facts),
      recordChangedByCloud(false),
      titleLabel(nullptr),
      subtitleLabel(nullptr),
      lastUpdateBox(nullptr)
{
}

RecordPage::~RecordPage()
{
    DropImageDownload();
}

bool RecordPage::Init()
{
    PanelRecordView::Init();
    auto* layout = new CellLayout();
    layout->width = 330;
    layout->height = 50;
    layout->selectable = true;
    layout->normalBitmap = *facts.rowBitmap;
    layout->selectedBitmap = *facts.rowSelectedBitmap;
    tableView->AddCellLayout(layout);
    tableView->SetCellSeparator(1, 1);

    CreateForm();
    // The form's fixed layout was drawn for narrower fonts and smaller controls than a desktop may
    // have: every control shows whole where the form put it.
    FitControlsToText(this);
    AgainOnceShown(this, [this] { FitControlsToText(this); });
    KeepButtonsAtRightEdge();

    UnloadData();
    LoadControls();
    SetEditMode(EditModeView);
    selectionEnabled = true;
    return true;
}

void RecordPage::SetEditMode(EditMode mode)
{
    editMode = mode;
    const bool editing = mode == EditModeAdd || mode == EditModeEdit;
    const bool signedIn = Global::IsSignedIn();
    for (wxWindow* input : inputs) {
        if (auto* text = dynamic_cast<wxTextCtrl*>(input))
            text->SetEditable(editing);
        else
            input->Enable(editing);
        input->SetBackgroundColour(editing ? Global::ColourInputBackgroundEdit : Global::ColourInputBackgroundView);
        input->Refresh();
    }
    if (tableView != nullptr) {
        tableView->Enable(!editing && signedIn);
        // Signed out, the list shows nothing of the records: the rows stay in memory for a quick
        // next sign-in, but no title or sign-in id is drawn for whoever sits down next.
        tableView->SetContentHidden(!signedIn, SignedOutNotice);
    }
    if (saveButton != nullptr)
        saveButton->Show(editing);
    if (cancelButton != nullptr)
        cancelButton->Show(editing);
    if (addButton != nullptr)
        addButton->Enable(!editing && signedIn);
    if (editButton != nullptr) {
        const bool showing = mode == EditModeView && HasCurrentRecord();
        editButton->Show(showing);
        editButton->Enable(showing && signedIn);
    }
    ApplyEditMode(mode);
    // A mode may change what a control holds (a spin control's range), and with it the room it needs.
    FitControlsToText(this, false);
}

int RecordPage::Tell(const wxString& text, const wxString& word, long style)
{
    return ShellServices::Get().ShowMessage(text, wxString::Format(wxT("%s: %s"), Global::AppTitle, word), style);
}

const wxString RecordPage::UnreadableTitle = wxT("This record cannot be read");
const wxString RecordPage::UnreadableSubtitle = wxT("The database file is damaged. Restore it from a backup.");
const wxString RecordPage::UnreadableText =
    wxT("This record cannot be read: the database file is damaged. Restore it from a backup.");
const wxString RecordPage::UnreadableExportText =
    wxT("Nothing was exported: a record cannot be read, the database file is damaged. Restore it from a backup.");

bool RecordPage::RefuseUnreadable()
{
    if (!ShowsUnreadableRecord())
        return false;
    Tell(UnreadableText, wxT("Warning"), wxOK | wxICON_WARNING);
    return true;
}

// ---------------------------------------------------------------------------------------------
// RecordPageOf<T>

template <class T>
RecordPageOf<T>::RecordPageOf(const RecordPageFacts& facts, wxWindow* parent, int id, const wxPoint& pos,
                              const wxSize& size, long style, const wxString& name)
    : RecordPage(facts, parent, id, pos, size, style, name), recordList(new List()), currentRecord(nullptr)
{
}

template <class T>
RecordPageOf<T>::~RecordPageOf()
{
    // A page deleted with its parent is not always sent through Destroy.
    DropImageDownload();
    DeleteRecords();
    delete recordList;
    recordList = nullptr;
}

template <class T>
bool RecordPageOf<T>::Destroy()
{
    DropImageDownload();
    DeleteRecords();
    delete recordList;
    recordList = nullptr;
    return PanelRecordView::Destroy();
}

template <class T>
bool RecordPageOf<T>::HoldsUnreadableRecord() const
{
    if (recordList == nullptr)
        return false;
    for (auto node = recordList->GetFirst(); node != nullptr; node = node->GetNext())
        if (node->GetData() != nullptr && node->GetData()->unreadable)
            return true;
    return false;
}

template <class T>
bool RecordPageOf<T>::RefuseUnreadableExport()
{
    if (!HoldsUnreadableRecord())
        return false;
    Tell(UnreadableExportText, wxT("Export"), wxOK | wxICON_WARNING);
    return true;
}

template class RecordPageOf<Account>;
template class RecordPageOf<Contact>;
template class RecordPageOf<Financial>;
template class RecordPageOf<Product>;
