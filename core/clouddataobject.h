#ifndef BRIMLOCK_CORE_CLOUDDATAOBJECT_H
#define BRIMLOCK_CORE_CLOUDDATAOBJECT_H

#include <wx/object.h>

// The list a cloud change was made to.
enum CloudDataTypeEnum {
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
    // credentials. It travels on to the receiver, so the destructor leaves it alone.
    void* record;

    CloudDataObject(int operation, CloudDataTypeEnum dataType, int index, void* record);
    virtual ~CloudDataObject();
};

#endif
