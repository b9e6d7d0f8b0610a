// Changing the records: add, edit and cancel, saving through a clone of the open database under the
// synchronisation lock, the delete with its question, leaving an edit before something ends it, and the
// alerts for a change that does not fit or a save that fails.
#include "pages/recordpage.h"

#include <memory>

#include <wx/bookctrl.h>

#include "controls/statusline.h"
#include "core/app/global.h"

const wxString RecordPage::UpdateRefusedText =
    wxT("Cannot store the changed record: it is too long for the database.\nPlease shorten it and try again.");
const wxString RecordPage::AddTooLongText =
    wxT("Cannot add the record: it is too long for the database.\nPlease shorten it and try again.");
const wxString RecordPage::SaveChangesQuestion = wxT("Save changes?");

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

wxString RecordPage::ChangeSavedText(Change change, const wxString& title) const
{
    wxString word = wxString::FromUTF8(facts.deleteWord);
    if (!word.empty())
        word[0] = wxToupper(word[0]);
    const wxChar* const done[] = {wxT("added and saved"), wxT("saved"), wxT("deleted")};
    if (title.empty())
        return wxString::Format(wxT("%s %s"), word, done[change]);
    // A long name is shortened in its middle, so that the note fits the status line whole whatever
    // the font: it says what was done, and the name is in the list.
    const size_t head = 30, tail = 17;
    const wxString shown =
        title.length() > head + 1 + tail ? title.Left(head) + wxT("\u2026") + title.Right(tail) : title;
    return wxString::Format(wxT("%s \"%s\" %s"), word, shown, done[change]);
}

wxString RecordPage::DeleteQuestion() const
{
    const wxString word = wxString::FromUTF8(facts.deleteWord);
    return wxT("You are trying to delete current ") + word + wxT(". This action is not reversible!\n\nDelete ") +
           word + wxT("?");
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
    // Edited, the stand-in's empty fields would be saved over the damaged slot as if they were the record.
    if (RefuseUnreadable())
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
    if (!ValidateInput() || !ConfirmSave()) {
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
    // A damaged database has no key for its records: the user hears that, not that the record is
    // empty or too long, and what was typed stays in the form.
    if (open->IsDamaged()) {
        controlEventsEnabled = true;
        Global::CloudSynchronization_Unlock();
        Tell(SaveFailedText(DatabaseSave_Damaged), wxT("Alert"), wxOK | wxICON_ERROR);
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
    StatusLine::Show(this, ChangeSavedText(adding ? ChangeAdded : ChangeSaved, row->title));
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
    const wxString deleted = ChangeSavedText(ChangeDeleted, row != nullptr ? row->title : wxString());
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
    StatusLine::Show(this, deleted);
    if (unsynced)
        TellSaveWarning(*Global::DatabaseInstance);
    Global::CloudSynchronizationRequest();
}

// The members defined here, for each record kind (recordpage.cpp instantiates the class).
#define RECORDPAGE_EDITING(T) \
    template void RecordPageOf<T>::OnAddRecord(wxCommandEvent&); \
    template void RecordPageOf<T>::OnEditRecord(wxCommandEvent&); \
    template void RecordPageOf<T>::OnCancel(wxCommandEvent&); \
    template void RecordPageOf<T>::OnSave(wxCommandEvent&); \
    template void RecordPageOf<T>::SaveLocked(); \
    template void RecordPageOf<T>::OnDeleteRecord(wxCommandEvent&);
RECORDPAGE_EDITING(Account)
RECORDPAGE_EDITING(Contact)
RECORDPAGE_EDITING(Financial)
RECORDPAGE_EDITING(Product)
#undef RECORDPAGE_EDITING
