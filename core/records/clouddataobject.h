#ifndef BRIMLOCK_CORE_CLOUDDATAOBJECT_H
#define BRIMLOCK_CORE_CLOUDDATAOBJECT_H

#include <wx/list.h>
#include <wx/object.h>

// The list a cloud change was made to.
// Fixed to int: a list from a worker may carry any value, and an unknown kind must be a value the
// receiver can look at and skip.
enum CloudDataTypeEnum : int {
    CloudDataTypeCredentials = 1,
    CloudDataTypeAccounts = 2,
    CloudDataTypeFinancials = 3,
    CloudDataTypeContacts = 4,
    CloudDataTypeProducts = 5,
};

// One change that cloud synchronisation made to a list of the receiving database.
class CloudDataObject : public wxObject {
public:
    enum Operation { Added = 1, Changed = 2, Removed = 3 };

    int operation;
    CloudDataTypeEnum dataType;
    // The slot in the receiving table: the new slot for an addition, the removed one for a removal;
    // -1 for credentials.
    int index;
    // The decrypted record (Account, Financial, Contact or Product, as dataType says), or null for
    // credentials. It travels on to the receiver, so the destructor leaves it alone: a receiver that
    // keeps it sets this to null, and the CloudDataList that carries the object frees it otherwise.
    void* record;

    CloudDataObject(int operation, CloudDataTypeEnum dataType, int index, void* record);
    virtual ~CloudDataObject();

    // Deletes (and so shreds) the record as the type its dataType names, and forgets it. A record
    // of an unknown kind cannot be deleted safely: it is only forgotten.
    void DeleteRecord();
};

// The changes one merge made, as it hands them to the main window: a list of CloudDataObject that
// owns its objects. Deleting it deletes every object and every record that no record page took.
class CloudDataList : public wxObjectList {
public:
    CloudDataList() = default;
    ~CloudDataList() override;
    CloudDataList(const CloudDataList&) = delete;
    CloudDataList& operator=(const CloudDataList&) = delete;

    // Takes ownership of change.
    void Add(CloudDataObject* change);
    // The object of a node (null for an entry that is not a CloudDataObject).
    static CloudDataObject* ObjectOf(wxObjectList::compatibility_iterator node);
    // Moves every object to the end of other, in order; this list is left empty.
    void MoveTo(CloudDataList& other);
    // Deletes every object with its record and empties the list.
    void DeleteAll();

    // Global::OpenDatabaseGeneration when the changes were made to the open database.
    unsigned generation = 0;
};

#endif
