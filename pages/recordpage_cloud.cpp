// Changes that cloud synchronisation found, applied to the record list and its rows: an added
// record gets its row, a removed one loses it (and leaves the form when it was shown).
#include "pages/recordpage.h"

#include "core/records/clouddataobject.h"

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

// The members defined here, for each record kind (recordpage.cpp instantiates the class).
#define RECORDPAGE_CLOUD(T) \
    template bool RecordPageOf<T>::CloudUpdate(CloudDataObject*); \
    template void RecordPageOf<T>::CloudUpdateComplete();
RECORDPAGE_CLOUD(Account)
RECORDPAGE_CLOUD(Contact)
RECORDPAGE_CLOUD(Financial)
RECORDPAGE_CLOUD(Product)
#undef RECORDPAGE_CLOUD
