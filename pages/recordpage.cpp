#include "pages/recordpage.h"

#include <algorithm>
#include <memory>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "controls/fittingtext.h"
#include "controls/tableview.h"
#include "core/calendartime.h"
#include "core/records/clouddataobject.h"
#include "core/global.h"
#include "core/desktop/secretinput.h"
#include "core/shellservices.h"
#include "pages/actionbutton.h"
#include "web/web.h"
#include "web/cache/webbatch.h"

wxDEFINE_EVENT(EVT_RECORDS_CHANGED, wxCommandEvent);

const wxString RecordPage::HideDataTitle = wxT("<Hide Data>");
const wxString RecordPage::HideDataSubtitle = wxT("Clear fields and shred memory");
const wxString RecordPage::SignedOutNotice = wxT("Signed out");
const wxString RecordPage::UpdateRefusedText =
    wxT("Cannot store the changed record: it is too long for the database.\nPlease shorten it and try again.");
const wxString RecordPage::AddTooLongText =
    wxT("Cannot add the record: it is too long for the database.\nPlease shorten it and try again.");
const wxString RecordPage::SaveChangesQuestion = wxT("Save changes?");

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

ImageRequest::~ImageRequest()
{
    CryptoHelper::ShredString(iconSource);
    for (auto& pair : icons) {
        CryptoHelper::ShredString(pair.first);
        CryptoHelper::ShredString(pair.second);
    }
    CryptoHelper::ShredString(photoUrl);
    CryptoHelper::ShredString(contactId);
}

namespace {

// One position's downloads, with texts of its own for the worker thread; shredded when it goes.
struct ImageFetch {
    std::vector<std::pair<wxString, wxString>> icons;
    wxString photoUrl;
    wxString contactId;
    unsigned long photoMark = 0;
    std::shared_ptr<std::array<std::atomic<int>, 4>> tally;

    ~ImageFetch()
    {
        for (auto& pair : icons) {
            CryptoHelper::ShredString(pair.first);
            CryptoHelper::ShredString(pair.second);
        }
        CryptoHelper::ShredString(photoUrl);
        CryptoHelper::ShredString(contactId);
    }
    // The record's result: stored when every picture it names is stored; otherwise whether any site
    // of the failed ones answered.
    bool operator()() const
    {
        Web::Fetched worst = Web::Stored;
        bool any = false;
        const auto add = [&](Web::Fetched result) {
            if (result == Web::NothingToFetch)
                return;
            any = true;
            if (result != Web::Stored && (worst == Web::Stored || result == Web::NoPicture))
                worst = result;
        };
        if (!photoUrl.empty() && !contactId.empty())
            add(Web::FetchPhoto(photoUrl, contactId, photoMark));
        for (const auto& pair : icons)
            add(Web::FetchIcons(pair.first, pair.second));
        const Web::Fetched result = any ? worst : Web::NothingToFetch;
        if (tally)
            ++(*tally)[result];
        return result == Web::Stored;
    }
};

// A deep copy: wxString copies may share their buffer, and the worker must not touch the main
// thread's.
wxString Own(const wxString& text)
{
    return wxString(text.wc_str());
}

}  // namespace

bool RecordPage::StartImageDownload(std::function<void()> progress, std::function<void()> finished)
{
    if (imageBatch)
        return false;
    std::vector<WebBatch::Task> tasks;
    tasks.reserve(imageRequests.size());
    auto tally = std::make_shared<std::array<std::atomic<int>, 4>>();
    for (std::atomic<int>& count : *tally)
        count = 0;
    imageTally = tally;
    for (const ImageRequest& request : imageRequests) {
        auto fetch = std::make_shared<ImageFetch>();
        if (request.present) {
            for (const auto& pair : request.icons) {
                if (!pair.first.empty() || !pair.second.empty())
                    fetch->icons.emplace_back(Own(pair.first), Own(pair.second));
            }
            fetch->photoUrl = Own(request.photoUrl);
            fetch->contactId = Own(request.contactId);
            fetch->photoMark = request.photoMark;
        }
        fetch->tally = tally;
        tasks.push_back([fetch] { return (*fetch)(); });
    }
    imageProgress = std::move(progress);
    imagesFinished = std::move(finished);
    imageBatch = std::make_unique<WebBatch>();
    const unsigned download = ++imageDownload;
    // The batch's callbacks run on its workers: they only hand over to the main thread.
    imageBatch->Start(
        std::move(tasks),
        [this, download](size_t position, bool) { CallAfter([this, download, position] { ImageArrived(download, position); }); },
        [this, download] { CallAfter([this, download] { ImagesDone(download); }); });
    return true;
}

RecordPage::ImageTally& RecordPage::ImageTally::operator+=(const ImageTally& other)
{
    stored += other.stored;
    noAnswer += other.noAnswer;
    noPicture += other.noPicture;
    return *this;
}

RecordPage::ImageTally RecordPage::GetImageTally() const
{
    ImageTally tally;
    if (imageTally) {
        tally.stored = (*imageTally)[Web::Stored];
        tally.noAnswer = (*imageTally)[Web::NoAnswer];
        tally.noPicture = (*imageTally)[Web::NoPicture];
    }
    return tally;
}

wxString RecordPage::DescribeImageTally(const ImageTally& tally)
{
    wxString text = wxString::Format(wxT("%d of %d downloaded"), tally.stored,
                                     tally.stored + tally.noAnswer + tally.noPicture);
    if (tally.noAnswer > 0)
        text += wxString::Format(tally.noAnswer == 1 ? wxT("; %d site did not answer") : wxT("; %d sites did not answer"),
                                 tally.noAnswer);
    if (tally.noPicture > 0)
        text += wxString::Format(tally.noPicture == 1 ? wxT("; %d site sent no usable picture")
                                                      : wxT("; %d sites sent no usable picture"),
                                 tally.noPicture);
    return text;
}

bool RecordPage::DownloadAllImages(std::function<void()> progress, std::function<void()> finished)
{
    if (imageBatch)
        return false;
    PrepareImageDownload();
    return StartImageDownload(std::move(progress), std::move(finished));
}

void RecordPage::ImageArrived(unsigned download, size_t position)
{
    if (download != imageDownload || !imageBatch || position >= imageRequests.size())
        return;
    const ImageRequest& request = imageRequests[position];
    if (request.present && preparedListVersion == recordListVersion)
        ShowDownloadedImages(position, request);
    if (imageProgress)
        imageProgress();
}

void RecordPage::ImagesDone(unsigned download)
{
    if (download != imageDownload || !imageBatch)
        return;
    imageBatch.reset();
    imageRequests.clear();
    imageProgress = nullptr;
    UpdateTableView();
    Refresh();
    std::function<void()> finished;
    finished.swap(imagesFinished);
    if (finished)
        finished();
}

void RecordPage::DropImageDownload()
{
    ++imageDownload;
    if (imageBatch) {
        imageBatch->Stop();
        imageBatch.reset();
    }
    imageRequests.clear();
    imageProgress = nullptr;
    imagesFinished = nullptr;
}

void RecordPage::StopImageDownload()
{
    if (!imageBatch)
        return;
    std::function<void()> finished;
    finished.swap(imagesFinished);
    DropImageDownload();
    if (finished)
        finished();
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

wxString RecordPage::SaveFailedText()
{
    return wxT("Cannot save the database. Please verify you have\n'write' permission for the folder \n'") +
           Global::AppDataPath + wxT("'.");
}

const wxString RecordPage::SaveOpenElsewhereText =
    wxT("Cannot save the database: it is open in another copy of the program, perhaps by another user.\n"
        "Your change is kept here but was not saved. Close the database there, then save again.");
const wxString RecordPage::SaveChangedElsewhereText =
    wxT("Cannot save the database: the file was changed by another program after it was opened here.\n"
        "Saving now would undo those changes, so your change was not saved; it is kept here. Copy what you "
        "changed, then open the database again to see the file as it is now.");

wxString RecordPage::SaveFailedText(int saveResult)
{
    switch (saveResult) {
    case DatabaseSave_OpenElsewhere:
        return SaveOpenElsewhereText;
    case DatabaseSave_ChangedElsewhere:
        return SaveChangedElsewhereText;
    default: {
        const wxString text = Database::SaveResultText(saveResult, Global::AppDataPath);
        return text.empty() ? SaveFailedText() : text;
    }
    }
}

bool RecordPage::SaveCopy(Database& copy)
{
    if (copy.Save(true, false))
        return true;
    if (copy.GetLastSaveResult() != DatabaseSave_Missing ||
        Tell(Database::WriteAgainQuestion(Global::AppDataPath), wxT("Warning"),
             wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES)
        return false;
    copy.AllowWritingAgainAtItsPlace();
    return copy.Save(true, false);
}

void RecordPage::TellSaveWarning(const Database& copy)
{
    if (copy.GetLastSaveResult() == DatabaseSave_SavedUnsynced)
        Tell(Database::SaveResultText(DatabaseSave_SavedUnsynced, Global::AppDataPath), wxT("Warning"),
             wxOK | wxICON_EXCLAMATION);
}

wxString RecordPage::DeleteQuestion() const
{
    const wxString word = wxString::FromUTF8(facts.deleteWord);
    return wxT("You are trying to delete current ") + word + wxT(". This action is not reversible!\n\nDelete ") +
           word + wxT("?");
}

wxString RecordPage::FormatTimeStamp(const wxDateTime& moment)
{
    return CalendarTime::Format(moment, true);
}

bool RecordPage::ReadTimeStamp(const wxString& stamp, wxDateTime& moment)
{
    // The text names UTC calendar fields: read as such, never through the local zone (a local reading
    // moves a stamp in the hour that the zone skips in spring).
    return CalendarTime::Parse(stamp, true, moment);
}

void RecordPage::CreateHeader()
{
    titleLabel = new wxStaticText(this, wxID_ANY, wxEmptyString, wxPoint(510, 5), wxSize(430, 28),
                                  wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END, wxT("Label_Title"));
    titleLabel->SetFont(Global::FontDetailTitle);
    titleLabel->SetForegroundColour(Global::ColourDetailTitle);
    subtitleLabel = new wxStaticText(this, wxID_ANY, wxEmptyString, wxPoint(510, 33), wxSize(430, 22),
                                     wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END, wxT("Label_Subtitle"));
    subtitleLabel->SetFont(Global::FontDetailSubtitle);
    subtitleLabel->SetForegroundColour(Global::ColourDetailSubtitle);
}

void RecordPage::CreateAddEditButtons()
{
    const wxSize size(120, 24);
    addButton = CreateActionButton(this, facts.addId, wxT("Add"), AddButtonPosition(), size,
                                   wxString::FromUTF8(facts.addName), Global::BitmapAdd);
    editButton = CreateActionButton(this, facts.editId, wxT("Edit"), EditButtonPosition(), size,
                                    wxString::FromUTF8(facts.editName), Global::BitmapEdit);
    Bind(wxEVT_BUTTON, &RecordPage::OnAddRecord, this, facts.addId);
    Bind(wxEVT_BUTTON, &RecordPage::OnEditRecord, this, facts.editId);
}

void RecordPage::CreateSaveCancelButtons()
{
    const wxSize size(120, 24);
    saveButton = CreateActionButton(this, facts.saveId, wxT("Save"), SaveButtonPosition(), size, wxT("Save"),
                                    Global::BitmapSave);
    cancelButton = CreateActionButton(this, facts.cancelId, wxT("Cancel"), CancelButtonPosition(), size,
                                      wxT("Cancel"), Global::BitmapCancel);
    Bind(wxEVT_BUTTON, &RecordPage::OnSave, this, facts.saveId);
    Bind(wxEVT_BUTTON, &RecordPage::OnCancel, this, facts.cancelId);
}

void RecordPage::LayoutClientArea()
{
    PanelRecordView::LayoutClientArea();
    wxButton* const buttons[] = {addButton, editButton, saveButton, cancelButton};
    const wxPoint positions[] = {AddButtonPosition(), EditButtonPosition(), SaveButtonPosition(),
                                 CancelButtonPosition()};
    for (size_t i = 0; i < WXSIZEOF(buttons); ++i) {
        if (buttons[i] != nullptr)
            buttons[i]->Move(positions[i]);
    }
}

wxPoint RecordPage::AddButtonPosition() const
{
    return wxPoint(clientWidth - 130, 10);
}

wxPoint RecordPage::EditButtonPosition() const
{
    return wxPoint(clientWidth - 130, 35);
}

wxPoint RecordPage::SaveButtonPosition() const
{
    return wxPoint(clientWidth - 260, clientHeight - 34);
}

wxPoint RecordPage::CancelButtonPosition() const
{
    return wxPoint(clientWidth - 130, clientHeight - 34);
}

wxStaticText* RecordPage::CreateLabel(const wxString& name, const wxString& text, const wxPoint& pos,
                                      const wxSize& size, wxWindow* parent)
{
    auto* label = new wxStaticText(parent != nullptr ? parent : this, wxID_ANY, wxEmptyString, pos, size,
                                   wxALIGN_RIGHT | wxST_NO_AUTORESIZE, name);
    // The whole text shows: in a smaller font where the page's own would cut it off.
    SetFittingText(label, text, false);
    return label;
}

wxTextCtrl* RecordPage::CreateTextInput(const wxString& name, int id, const wxPoint& pos, const wxSize& size,
                                        unsigned long maxLength, wxWindow* parent)
{
    auto* input = new wxTextCtrl(parent != nullptr ? parent : this, id, wxEmptyString, pos, size, 0,
                                 wxTextValidator(wxFILTER_NONE), name);
    SetTypingLimit(input, maxLength);
    input->SetForegroundColour(Global::ColourDetailText);
    RegisterInput(input);
    return input;
}

void RecordPage::RegisterInput(wxWindow* input)
{
    inputs.push_back(input);
}

void RecordPage::TrimTextInputs()
{
    for (wxWindow* input : inputs) {
        auto* text = dynamic_cast<wxTextCtrl*>(input);
        if (text == nullptr || !text->IsModified() || untrimmed.count(text) != 0)
            continue;
        wxString value = SecretInput::Read(text);
        const size_t length = value.length();
        value.Trim(true).Trim(false);
        if (value.length() != length) {
            SecretInput::Show(text, value);
            text->MarkDirty();
        }
        CryptoHelper::ShredString(value);
    }
}

void RecordPage::SetTypingLimit(wxTextCtrl* input, unsigned long maxLength)
{
    if (typingLimits.emplace(input, maxLength).second) {
        input->Bind(wxEVT_TEXT_PASTE, &RecordPage::OnPasteIntoLimitedInput, this);
        input->Bind(wxEVT_TEXT_MAXLEN, &RecordPage::OnLimitReached, this);
    }
    typingLimits[input] = maxLength;
    // A limit under the shown text would cut it: such a text keeps no limit until a shorter one shows.
    if (maxLength == 0 || static_cast<unsigned long>(input->GetLastPosition()) <= maxLength)
        ApplyLimit(input, maxLength);
}

void RecordPage::ApplyLimit(wxTextCtrl* input, unsigned long maxLength)
{
    appliedLimits[input] = maxLength;
    input->SetMaxLength(maxLength);
}

void RecordPage::ShowStoredText(wxTextCtrl* input, const wxString& text)
{
    const auto limit = typingLimits.find(input);
    const unsigned long maxLength = limit != typingLimits.end() ? limit->second : 0;
    ApplyLimit(input, maxLength != 0 && text.length() > maxLength ? 0 : maxLength);
    // Record texts reach the input without the toolkit's unwiped copies.
    SecretInput::Show(input, text);
}

void RecordPage::OnPasteIntoLimitedInput(wxClipboardTextEvent& event)
{
    // The toolkit drops a paste that does not fit whole, without a word: the part that fits goes in
    // here instead, at the caret in place of the selection, and the user is told.
    auto* input = dynamic_cast<wxTextCtrl*>(event.GetEventObject());
    const auto applied = input != nullptr ? appliedLimits.find(input) : appliedLimits.end();
    if (applied == appliedLimits.end() || applied->second == 0 || !input->IsEditable()) {
        event.Skip();
        return;
    }
    const size_t limit = applied->second;
    wxString pasted;
    const bool read = Global::ReadClipboardText(pasted);
    long from = 0, to = 0;
    input->GetSelection(&from, &to);
    wxString value = SecretInput::Read(input);
    const size_t start = static_cast<size_t>(std::min<long>(from, static_cast<long>(value.length())));
    const size_t end = static_cast<size_t>(std::max<long>(std::min<long>(to, static_cast<long>(value.length())),
                                                          static_cast<long>(start)));
    const size_t kept = value.length() - (end - start);
    if (!read || kept + pasted.length() <= limit) {
        CryptoHelper::ShredString(value);
        CryptoHelper::ShredString(pasted);
        event.Skip();
        return;
    }
    const size_t fits = limit > kept ? limit - kept : 0;
    // Put together in room reserved beforehand: a growing text would leave copies freed unwiped.
    wxString result;
    result.reserve(kept + fits);
    result.append(value, 0, start);
    result.append(pasted, 0, fits);
    result.append(value, end, wxString::npos);
    CryptoHelper::ShredString(value);
    SecretInput::Show(input, result);
    CryptoHelper::ShredString(result);
    input->MarkDirty();
    input->SetInsertionPoint(static_cast<long>(start + fits));
    wxCommandEvent changed(wxEVT_TEXT, input->GetId());
    changed.SetEventObject(input);
    input->GetEventHandler()->ProcessEvent(changed);
    Remark(wxString::Format(wxT("Pasted %zu of %zu characters: this field holds at most %zu."), fits,
                            pasted.length(), limit));
    CryptoHelper::ShredString(pasted);
}

void RecordPage::OnLimitReached(wxCommandEvent& event)
{
    event.Skip();
    auto* input = dynamic_cast<wxTextCtrl*>(event.GetEventObject());
    const auto applied = input != nullptr ? appliedLimits.find(input) : appliedLimits.end();
    if (applied != appliedLimits.end() && applied->second != 0)
        Remark(wxString::Format(wxT("This field holds at most %lu characters: the text was not put in."),
                                applied->second));
}

void RecordPage::Remark(const wxString& text)
{
    auto* frame = dynamic_cast<wxFrame*>(wxGetTopLevelParent(this));
    if (frame != nullptr && frame->GetStatusBar() != nullptr)
        frame->SetStatusText(text, 0);
    else
        Tell(text, wxT("Info"), wxOK | wxICON_INFORMATION);
}

bool RecordPage::LeaveEdit()
{
    auto editing = [this] { return editMode == EditModeAdd || editMode == EditModeEdit; };
    if (!editing())
        return true;
    const int answer = Tell(SaveChangesQuestion, wxT("Warning"), wxYES_NO | wxCANCEL | wxICON_QUESTION);
    wxCommandEvent event;
    if (answer == wxYES)
        OnSave(event);  // a refused or failed save has told the user and stays in its mode
    else if (answer == wxNO)
        OnCancel(event);
    return !editing();
}

wxString RecordPage::ReadBackText(const wxTextCtrl* input, const wxString& stored)
{
    // One text on every path: a second return object would be a copy freed unwiped.
    wxString text;
    if (input->IsModified()) {
        wxString typed = SecretInput::Read(const_cast<wxTextCtrl*>(input));
        text.swap(typed);
    } else {
        text = stored;
    }
    return text;
}

void RecordPage::KeepUntrimmed(wxTextCtrl* input)
{
    untrimmed.insert(input);
}

bool RecordPage::CheckRequired(wxTextCtrl* input)
{
    const bool present = !input->IsEmpty();
    input->SetBackgroundColour(present ? Global::ColourInputBackgroundEdit : Global::ColourInputBackgroundError);
    input->Refresh();
    return present;
}

void RecordPage::CreateLastUpdateField()
{
    CreateLabel(wxT("Label_LastDate"), wxT("Last update"), wxPoint(340, 554));
    lastUpdateBox = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxPoint(510, 551), wxSize(180, 22), 0,
                                    wxDefaultValidator, wxT("LastUpdate"));
    lastUpdateBox->SetEditable(false);
    lastUpdateBox->SetForegroundColour(Global::ColourDetailText);
    lastUpdateBox->SetBackgroundColour(Global::ColourInputBackgroundView);
}

void RecordPage::ShowTimeStamp(wxTextCtrl* box, const wxString& stamp, wxDateTime& moment)
{
    if (box == nullptr)
        return;
    box->ChangeValue(wxEmptyString);
    if (ReadTimeStamp(stamp, moment))
        box->ChangeValue(moment.Format(wxT("%x, %X")));
    else
        moment = wxDateTime::Now();
}

void RecordPage::ShowLastUpdate(const wxString& stamp)
{
    ShowTimeStamp(lastUpdateBox, stamp, shownUpdateTime);
}

void RecordPage::ShowHeader(const wxString& title, const wxString& subtitle)
{
    if (titleLabel != nullptr)
        titleLabel->SetLabelText(title);
    if (subtitleLabel != nullptr)
        subtitleLabel->SetLabelText(subtitle);
}

int RecordPage::Tell(const wxString& text, const wxString& word, long style)
{
    return ShellServices::Get().ShowMessage(text, wxString::Format(wxT("%s: %s"), Global::AppTitle, word), style);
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
void RecordPageOf<T>::DeleteRecords()
{
    currentRecord = nullptr;
    if (recordList == nullptr)
        return;
    for (auto node = recordList->GetFirst(); node != nullptr; node = node->GetNext())
        delete node->GetData();  // the record's destructor shreds it
    recordList->Clear();
}

template <class T>
int RecordPageOf<T>::PositionOf(T* record) const
{
    if (record == nullptr || recordList == nullptr)
        return -1;
    return recordList->IndexOf(record);
}

template <class T>
wxBitmap RecordPageOf<T>::LoadRowIcon(const wxString& source)
{
    return Web::LoadSmallIcon(source);
}

template <class T>
wxBitmap RecordPageOf<T>::LoadLargeIcon(const wxString& source)
{
    return Web::LoadLargeIcon(source);
}

template <class T>
void RecordPageOf<T>::SetRowPictures(ItemDescriptor* row, T*, bool)
{
    row->icon = rowIcon;
    row->image = rowIcon;
}

template <class T>
void RecordPageOf<T>::UpdateItemDescriptor(ItemDescriptor* row, T* record)
{
    if (row == nullptr)
        return;
    row->title.clear();
    row->subtitle.clear();
    row->subtitlePrefix.clear();
    row->subtitleSuffix.clear();
    row->group.clear();
    row->object = record;
    if (record == nullptr) {
        row->title = HideDataTitle;
        row->subtitle = HideDataSubtitle;
        return;
    }
    DescribeRecord(row, record);
}

template <class T>
void RecordPageOf<T>::CreateTextFields(const TextField* fields, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const TextField& f = fields[i];
        const wxString name = wxString::FromUTF8(f.name);
        CreateLabel(wxT("Label_") + name, wxString::FromUTF8(f.label), wxPoint(340, f.pos.y + 3));
        BindTextField(CreateTextInput(name, f.id, f.pos, f.size, f.maxLength), f.field, f.required);
    }
}

template <class T>
void RecordPageOf<T>::BindTextField(wxTextCtrl* input, wxString T::*field, bool required)
{
    textFields.push_back({input, field, required});
}

template <class T>
void RecordPageOf<T>::FillForm(T* record)
{
    // Both sides of the choice name a text: a choice between a field and a new empty text would copy
    // the field into a temporary freed unwiped.
    const wxString none;
    for (const BoundField& f : textFields)
        ShowStoredText(f.input, record != nullptr ? record->*f.field : none);
}

template <class T>
T* RecordPageOf<T>::BuildRecord(T* stored, const wxDateTime& savedAt)
{
    auto* record = new T();
    if (stored != nullptr)
        T::Copy(stored, record);
    for (const BoundField& f : textFields) {
        CryptoHelper::ReplaceString(record->*f.field, stored != nullptr ? ReadBackText(f.input, stored->*f.field)
                                                                        : SecretInput::Read(f.input));
    }
    record->lastUpdate = FormatTimeStamp(savedAt);
    return record;
}

template <class T>
bool RecordPageOf<T>::ValidateInput()
{
    TrimTextInputs();
    bool complete = true;
    for (const BoundField& f : textFields) {
        if (f.required && !CheckRequired(f.input))
            complete = false;
    }
    return complete;
}

template <class T>
ItemDescriptor* RecordPageOf<T>::NewRow(T* record, int id)
{
    auto* row = new ItemDescriptor();
    UpdateItemDescriptor(row, record);
    row->id = id;
    row->imageWidth = facts.imageWidth;
    SetRowPictures(row, record, true);
    return row;
}

template <class T>
void RecordPageOf<T>::LoadData()
{
    Database* database = Global::DatabaseInstance;
    if (database == nullptr)
        return;
    UnloadData();
    delete recordList;
    recordList = RecordKind<T>::GetList(*database);

    // Many rows share a site: load each icon once.
    std::map<wxString, wxBitmap> icons;
    int position = 0;
    for (auto node = recordList->GetFirst(); node != nullptr; node = node->GetNext(), ++position) {
        T* record = node->GetData();
        if (record == nullptr)
            continue;
        RecordLoaded(record);
        const wxString& source = RecordKind<T>::IconSource(*record);
        auto icon = icons.find(source);
        if (icon == icons.end())
            icon = icons.emplace(source, LoadRowIcon(source)).first;
        rowIcon = icon->second;
        AddRow(NewRow(record, position), false);
        record->ShredData();
    }
    ItemDescriptor::SortByGroup(rows);
    UpdateTableView();
    HideData();
    if (addButton != nullptr)
        addButton->SetFocus();
}

template <class T>
void RecordPageOf<T>::UnloadData()
{
    // The records go: a download of their pictures ends here.
    StopImageDownload();
    ++recordListVersion;
    currentRecord = nullptr;
    selectedRow = nullptr;
    DeleteRecords();
    rowIcon = LoadRowIcon(wxEmptyString);
    ClearRows();
    AddRow(NewRow(nullptr, 0), false);
    UpdateTableView();
    SelectRow(nullptr);
}

template <class T>
void RecordPageOf<T>::HideData()
{
    controlEventsEnabled = false;
    selectionEnabled = false;
    DropWorkingValues();
    if (currentRecord != nullptr) {
        currentRecord->ShredData();
        currentRecord = nullptr;
        selectedRow = nullptr;
    }
    LoadControls();
    SetEditMode(EditModeView);
    selectionEnabled = true;
    if (Global::IsSignedIn()) {
        if (tableView != nullptr && !tableView->IsEnabled())
            tableView->Enable(true);
        if (recordList->IsEmpty() && addButton != nullptr)
            addButton->SetFocus();
    }
}

template <class T>
void RecordPageOf<T>::LoadControls()
{
    if (currentRecord == nullptr) {
        SelectRow(nullptr);
        ShowHeader(wxEmptyString, wxEmptyString);
        rowIcon = LoadRowIcon(wxEmptyString);
        FillForm(nullptr);
        return;
    }
    const int position = PositionOf(currentRecord);
    if (position >= 0 && Global::DatabaseInstance != nullptr)
        RecordKind<T>::Load(*Global::DatabaseInstance, position, currentRecord);
    if (selectedRow != nullptr) {
        ShowHeader(selectedRow->title, selectedRow->subtitle);
        rowIcon = selectedRow->icon;
    }
    FillForm(currentRecord);
    currentRecord->ShredData();
}

template <class T>
void RecordPageOf<T>::LoadObject(T* record)
{
    if (Global::DatabaseInstance == nullptr || record == nullptr)
        return;
    const int position = PositionOf(record);
    if (position >= 0)
        RecordKind<T>::Load(*Global::DatabaseInstance, position, record);
}

template <class T>
void RecordPageOf<T>::ReadImageRequest(T* record, ImageRequest& request)
{
    request.icons.emplace_back(RecordKind<T>::IconSource(*record), wxString());
}

template <class T>
size_t RecordPageOf<T>::PrepareImageDownload()
{
    imageRequests.clear();
    preparedListVersion = recordListVersion;
    Database* database = Global::DatabaseInstance;
    if (recordList == nullptr)
        return 0;
    imageRequests.resize(recordList->GetCount());
    if (database == nullptr)
        return imageRequests.size();
    // One listing pass decrypts every record on all cores; loading the page's records one by one on
    // this thread froze the window for about a second per thousand records. Position i of the fresh
    // list is slot i, as in the page's list; its records are shredded when it goes.
    std::unique_ptr<List> fresh(RecordKind<T>::GetList(*database));
    if (fresh != nullptr)
        fresh->DeleteContents(true);
    const bool listed = fresh != nullptr && fresh->GetCount() == recordList->GetCount();
    auto freshNode = listed ? fresh->GetFirst() : nullptr;
    int position = 0;
    for (auto node = recordList->GetFirst(); node != nullptr; node = node->GetNext(), ++position) {
        T* record = node->GetData();
        T* source = freshNode != nullptr ? freshNode->GetData() : nullptr;
        if (freshNode != nullptr)
            freshNode = freshNode->GetNext();
        if (record == nullptr)
            continue;
        if (!listed) {
            RecordKind<T>::Load(*database, position, record);
            source = record;
        }
        if (source == nullptr)
            continue;
        ImageRequest& request = imageRequests[static_cast<size_t>(position)];
        request.present = true;
        request.record = record;
        request.iconSource = RecordKind<T>::IconSource(*source);
        ReadImageRequest(source, request);
        source->ShredData();
    }
    return imageRequests.size();
}

template <class T>
void RecordPageOf<T>::ShowDownloadedImages(size_t, const ImageRequest& request)
{
    // Called only while the list is as it was read: the record read is still at its position.
    T* record = static_cast<T*>(const_cast<void*>(request.record));
    if (record == nullptr)
        return;
    // rowIcon is also the shown record's: another record's icon passes through it only for a moment.
    const wxBitmap shown = rowIcon;
    rowIcon = LoadRowIcon(request.iconSource);
    if (ItemDescriptor* row = GetRowForObject(record)) {
        SetRowPictures(row, record, false);
        row->imageWidth = facts.imageWidth;
        UpdateTableViewCell(row);
    }
    if (record == currentRecord)
        ShowCurrentRecordImages(request);
    else
        rowIcon = shown;
}

template <class T>
void RecordPageOf<T>::OnRecordSelectorChanged(wxCommandEvent&)
{
    if (!selectionEnabled || !Global::IsSignedIn())
        return;
    if (!Global::CloudSynchronization_TryLock()) {
        // The lock operation has told the user; the highlight goes back to the record still shown.
        SelectRow(GetRowForObject(currentRecord));
        return;
    }
    currentRecord = selectedRow != nullptr ? static_cast<T*>(selectedRow->object) : nullptr;
    LoadControls();
    SetEditMode(EditModeView);
    Global::CloudSynchronization_Unlock();
}

template <class T>
void RecordPageOf<T>::OnAddRecord(wxCommandEvent&)
{
    if (!Global::IsSignedIn())
        return;
    currentRecord = nullptr;
    selectedRow = nullptr;
    selectionEnabled = false;
    if (facts.notebookName != nullptr) {
        if (auto* notebook = dynamic_cast<wxBookCtrlBase*>(FindWindow(wxString::FromUTF8(facts.notebookName))))
            notebook->ChangeSelection(0);
    }
    LoadControls();
    SetEditMode(EditModeAdd);
    if (wxWindow* focus = FindWindow(facts.addFocusId))
        focus->SetFocus();
    controlEventsEnabled = true;
}

template <class T>
void RecordPageOf<T>::OnEditRecord(wxCommandEvent&)
{
    if (!Global::IsSignedIn())
        return;
    if (!Global::CloudSynchronization_RecordStartEditing(&recordChangedByCloud))
        return;
    if (currentRecord == nullptr)
        return;
    selectionEnabled = false;
    SetEditMode(EditModeEdit);
    controlEventsEnabled = true;
}

template <class T>
void RecordPageOf<T>::OnCancel(wxCommandEvent&)
{
    controlEventsEnabled = false;
    DropWorkingValues();
    LoadControls();
    SetEditMode(EditModeView);
    selectionEnabled = true;
}

template <class T>
void RecordPageOf<T>::OnSave(wxCommandEvent&)
{
    // A Save that arrives outside add and edit mode (the button is hidden then) has nothing to save.
    if (editMode != EditModeAdd && editMode != EditModeEdit)
        return;
    controlEventsEnabled = false;
    if (!ValidateInput()) {
        controlEventsEnabled = true;
        return;
    }
    const bool locked = editMode == EditModeEdit
                            ? Global::CloudSynchronization_RecordStartSavingData(&recordChangedByCloud)
                            : Global::CloudSynchronization_TryLock();
    if (!locked) {
        controlEventsEnabled = true;
        return;
    }
    SaveLocked();
}

template <class T>
void RecordPageOf<T>::SaveLocked()
{
    Database* open = Global::DatabaseInstance;
    const bool adding = currentRecord == nullptr;
    const int position = PositionOf(currentRecord);
    // Without an open database, or with a shown record that has no slot, nothing can be saved.
    if (open == nullptr || (!adding && position < 0)) {
        controlEventsEnabled = true;
        Global::CloudSynchronization_Unlock();
        return;
    }
    if (!adding)
        RecordKind<T>::Load(*open, position, currentRecord);

    // Every failure leaves the open database, the list, the rows and the mode as they were.
    auto fail = [&](const wxString& text) {
        if (currentRecord != nullptr)
            currentRecord->ShredData();
        controlEventsEnabled = true;
        Global::CloudSynchronization_Unlock();
        if (!text.empty())
            Tell(text, wxT("Alert"), wxOK | wxICON_ERROR);
    };

    std::unique_ptr<T> record(BuildRecord(currentRecord, wxDateTime::Now()));
    std::unique_ptr<Database> copy(open->Clone());
    if (record == nullptr || copy == nullptr) {
        fail(SaveFailedText());
        return;
    }
    if (adding) {
        const int added = RecordKind<T>::Add(*copy, record.get());
        if (added == DatabaseChange_TooLong) {
            fail(AddTooLongText);
            return;
        }
        if (added < 0) {
            fail(wxString::FromUTF8(facts.addRefusedText));
            return;
        }
    } else if (RecordKind<T>::Update(*copy, record.get(), position) < 0) {
        // Storing it cut would report a save while losing what was typed.
        fail(UpdateRefusedText);
        return;
    }
    if (!SaveCopy(*copy)) {
        // A refused question (the file is gone) needs no second message.
        fail(copy->GetLastSaveResult() == DatabaseSave_Missing ? wxString() : SaveFailedText(copy->GetLastSaveResult()));
        return;
    }

    const bool unsynced = copy->GetLastSaveResult() == DatabaseSave_SavedUnsynced;
    Global::ReplaceDatabaseInstance(copy.release());
    selectionEnabled = false;

    T* saved = record.release();
    rowIcon = LoadRowIcon(RecordKind<T>::IconSource(*saved));
    RecordSaved(saved);
    ItemDescriptor* row = nullptr;
    if (adding) {
        recordList->Append(saved);
        row = NewRow(saved, static_cast<int>(recordList->GetCount()) - 1);
        AddRow(row, true);
    } else {
        row = GetRowForObject(currentRecord);
        recordList->Insert(static_cast<size_t>(position), saved);
        recordList->DeleteObject(currentRecord);
        delete currentRecord;
        currentRecord = nullptr;
        if (row == nullptr) {  // the shown record always has its row; a lost one is made again
            row = NewRow(saved, position);
            AddRow(row, false);
        }
        UpdateItemDescriptor(row, saved);
        row->id = position;
        row->imageWidth = facts.imageWidth;
        SetRowPictures(row, saved, false);
        UpdateRow(row);
    }
    UpdateTableView();
    SelectRow(row);

    saved->ShredData();
    currentRecord = saved;
    selectedRow = row;
    ShowHeader(row->title, row->subtitle);
    ++recordListVersion;
    RecordsChanged();

    SetEditMode(EditModeView);
    selectionEnabled = true;
    Global::CloudSynchronization_Unlock();
    if (unsynced)
        TellSaveWarning(*Global::DatabaseInstance);
    Global::CloudSynchronizationRequest();
}

template <class T>
void RecordPageOf<T>::OnDeleteRecord(wxCommandEvent&)
{
    if (!Global::IsSignedIn() || currentRecord == nullptr)
        return;
    const int position = PositionOf(currentRecord);
    if (position < 0)
        return;
    if (!Global::CloudSynchronization_TryLock())
        return;
    if (Tell(DeleteQuestion(), wxT("Warning"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES) {
        Global::CloudSynchronization_Unlock();
        return;
    }
    RecordRemoving(position, currentRecord);

    std::unique_ptr<Database> copy(Global::DatabaseInstance->Clone());
    if (copy != nullptr)
        RecordKind<T>::Remove(*copy, position);
    if (copy == nullptr || !SaveCopy(*copy)) {
        const int result = copy != nullptr ? copy->GetLastSaveResult() : int(DatabaseSave_Failed);
        const wxString text = SaveFailedText(result);
        currentRecord->ShredData();
        copy.reset();
        Global::CloudSynchronization_Unlock();
        if (result != DatabaseSave_Missing)  // else the question was the message
            Tell(text, wxT("Alert"), wxOK | wxICON_ERROR);
        return;
    }
    const bool unsynced = copy->GetLastSaveResult() == DatabaseSave_SavedUnsynced;
    Global::ReplaceDatabaseInstance(copy.release());

    // The shown record's own row, whatever the highlight says.
    ItemDescriptor* row = GetRowForObject(currentRecord);
    if (row != nullptr && row->object != nullptr) {
        DeleteRow(row);
        delete row;
    }
    selectedRow = nullptr;
    UpdateTableView();
    ++recordListVersion;
    RecordsChanged();
    RecordRemoved(currentRecord);
    recordList->DeleteObject(currentRecord);
    delete currentRecord;
    currentRecord = nullptr;
    HideData();
    Global::CloudSynchronization_Unlock();
    if (unsynced)
        TellSaveWarning(*Global::DatabaseInstance);
    Global::CloudSynchronizationRequest();
}

template <class T>
bool RecordPageOf<T>::CloudUpdate(CloudDataObject* change)
{
    if (change == nullptr)
        return false;
    ++recordListVersion;
    if (change->operation == CloudDataObject::Added && change->record != nullptr) {
        T* record = static_cast<T*>(change->record);
        rowIcon = LoadRowIcon(RecordKind<T>::IconSource(*record));
        AddRow(NewRow(record, static_cast<int>(recordList->GetCount())), false);
        recordList->Append(record);
        // The page owns the record now: the change list that carried it must not free it.
        change->record = nullptr;
        record->ShredData();
    } else if (change->operation == CloudDataObject::Removed) {
        if (change->index >= 0 && static_cast<size_t>(change->index) < recordList->GetCount()) {
            T* removed = recordList->Item(static_cast<size_t>(change->index))->GetData();
            if (removed != nullptr) {
                ItemDescriptor* row = GetRowForObject(removed);
                if (row != nullptr) {
                    DeleteRow(row);
                    delete row;
                }
                recordList->DeleteObject(removed);
                if (removed == currentRecord) {
                    recordChangedByCloud = true;
                    HideData();
                }
                delete removed;
            }
        }
        delete static_cast<T*>(change->record);
        change->record = nullptr;
    }
    return false;
}

template <class T>
void RecordPageOf<T>::CloudUpdateComplete()
{
    ItemDescriptor::SortByGroup(rows);
    UpdateTableView();
    ItemDescriptor* row = currentRecord != nullptr ? GetRowForObject(currentRecord) : nullptr;
    if (row != nullptr)
        SelectRow(row);
    else
        HideData();
}

template class RecordPageOf<Account>;
template class RecordPageOf<Contact>;
template class RecordPageOf<Financial>;
template class RecordPageOf<Product>;
