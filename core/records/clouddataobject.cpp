/*
 * Holds the record changes that a cloud merge hands over, and frees whatever the receiver left
 * behind. Each CloudDataObject carries a record whose type only dataType tells. The list deletes
 * objects together with their records in DeleteAll, which its destructor calls, while MoveTo
 * passes the objects on without deleting any.
 */
#include "core/records/clouddataobject.h"

#include "core/records/account.h"
#include "core/records/contact.h"
#include "core/records/financial.h"
#include "core/records/product.h"

CloudDataObject::CloudDataObject(int operation, CloudDataTypeEnum dataType, int index, void* record)
    : operation(operation), dataType(dataType), index(index), record(record)
{
}

CloudDataObject::~CloudDataObject() = default;

void CloudDataObject::DeleteRecord()
{
    switch (dataType) {
    case CloudDataTypeAccounts:
        // The cast to the type that dataType names is what runs that type's destructor.
        delete static_cast<Account*>(record);
        break;
    case CloudDataTypeFinancials:
        delete static_cast<Financial*>(record);
        break;
    case CloudDataTypeContacts:
        delete static_cast<Contact*>(record);
        break;
    case CloudDataTypeProducts:
        delete static_cast<Product*>(record);
        break;
    default:
        break;
    }
    record = nullptr;
}

CloudDataList::~CloudDataList()
{
    DeleteAll();
}

void CloudDataList::Add(CloudDataObject* change)
{
    if (change != nullptr)
        Append(change);
}

CloudDataObject* CloudDataList::ObjectOf(wxObjectList::compatibility_iterator node)
{
    return node ? dynamic_cast<CloudDataObject*>(node->GetData()) : nullptr;
}

void CloudDataList::MoveTo(CloudDataList& other)
{
    for (auto node = GetFirst(); node; node = node->GetNext())
        other.Append(node->GetData());
    // Every object now also sits in other, and only this list's nodes are dropped here, so its
    // destructor later finds nothing to delete.
    Clear();
}

void CloudDataList::DeleteAll()
{
    for (auto node = GetFirst(); node; node = node->GetNext()) {
        wxObject* object = node->GetData();
        // A node holding some other wxObject is still deleted, but it has no record to free.
        CloudDataObject* change = ObjectOf(node);
        if (change != nullptr)
            change->DeleteRecord();
        delete object;
    }
    Clear();
}
