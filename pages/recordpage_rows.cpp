// The record list and its rows: filling them from the open database and emptying them again, the
// HideDataRow, a row's texts and pictures, selecting a row and showing its record (reloaded by position
// and shredded again), and hiding it.
#include "pages/recordpage.h"

#include <map>

#include "controls/tableview.h"
#include "core/crypto/bytearray.h"
#include "core/app/global.h"
#include "web/web.h"

const wxString RecordPage::HideDataTitle = wxT("<Hide Data>");
const wxString RecordPage::HideDataSubtitle = wxT("Clear fields and shred memory");
const wxString RecordPage::SignedOutNotice = wxT("Signed out");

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
    if (record->unreadable) {
        row->title = UnreadableTitle;
        row->subtitle = UnreadableSubtitle;
        return;
    }
    DescribeRecord(row, record);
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

    // Many rows share a site: load each icon once. The keys are the records' fields (an account's
    // name): wiped before the map goes.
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
    for (const auto& icon : icons)
        CryptoHelper::ShredString(const_cast<wxString&>(icon.first));
    icons.clear();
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
    // A row's texts name its record (a provider, a sign-in id): wiped before the rows are freed, so
    // nothing of them stays in memory once the page was emptied at sign-out.
    if (rows != nullptr) {
        for (ItemDescriptor* row : *rows) {
            if (row == nullptr)
                continue;
            for (wxString* text : {&row->title, &row->subtitle, &row->subtitlePrefix, &row->subtitleSuffix, &row->group})
                CryptoHelper::ShredString(*text);
        }
    }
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
    if (currentRecord->unreadable) {
        // The stand-in's empty fields are not the record: the form stays empty and says why.
        ShowHeader(UnreadableTitle, UnreadableSubtitle);
        rowIcon = LoadRowIcon(wxEmptyString);
        FillForm(nullptr);
        return;
    }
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

// The members defined here, for each record kind (recordpage.cpp instantiates the class).
#define RECORDPAGE_ROWS(T) \
    template void RecordPageOf<T>::DeleteRecords(); \
    template int RecordPageOf<T>::PositionOf(T*) const; \
    template wxBitmap RecordPageOf<T>::LoadRowIcon(const wxString&); \
    template wxBitmap RecordPageOf<T>::LoadLargeIcon(const wxString&); \
    template void RecordPageOf<T>::SetRowPictures(ItemDescriptor*, T*, bool); \
    template void RecordPageOf<T>::UpdateItemDescriptor(ItemDescriptor*, T*); \
    template ItemDescriptor* RecordPageOf<T>::NewRow(T*, int); \
    template void RecordPageOf<T>::LoadData(); \
    template void RecordPageOf<T>::UnloadData(); \
    template void RecordPageOf<T>::HideData(); \
    template void RecordPageOf<T>::LoadControls(); \
    template void RecordPageOf<T>::LoadObject(T*); \
    template void RecordPageOf<T>::OnRecordSelectorChanged(wxCommandEvent&);
RECORDPAGE_ROWS(Account)
RECORDPAGE_ROWS(Contact)
RECORDPAGE_ROWS(Financial)
RECORDPAGE_ROWS(Product)
#undef RECORDPAGE_ROWS
