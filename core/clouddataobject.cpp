/*
 * Only stores the four fields; the destructor frees nothing, not even record.
 */
#include "core/clouddataobject.h"

CloudDataObject::CloudDataObject(int operation, CloudDataTypeEnum dataType, int index, void* record)
    : operation(operation), dataType(dataType), index(index), record(record)
{
}

CloudDataObject::~CloudDataObject() = default;
