/*
 * Defines the configuration record's list, its field table and, through the shared macro,
 * construction, shredding, copying and encoding; decoding walks the same table.
 */
#include "core/records/configuration.h"

#include <wx/listimpl.cpp>

#include "core/records/recordfields.h"

WX_DEFINE_LIST(ConfigurationList);

// Moving an entry here changes which setting each position of already stored text fills.
const std::array<wxString Configuration::*, 7> Configuration::Fields = {{
    &Configuration::lastUpdate,
    &Configuration::previousUpdate,
    &Configuration::lastUpdateSignature,
    &Configuration::previousUpdateSignature,
    &Configuration::cloudServiceName,
    &Configuration::cloudUserId,
    &Configuration::cloudPassword,
}};

BRIMLOCK_DEFINE_RECORD_OPERATIONS(Configuration)

Configuration* Configuration::GetObjectFromCombinedString(const wxString& text, bool& upgraded)
{
    upgraded = false;
    return RecordText::Read(text, Fields);
}
