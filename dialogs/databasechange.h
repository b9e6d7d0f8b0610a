#ifndef BRIMLOCK_DIALOGS_DATABASECHANGE_H
#define BRIMLOCK_DIALOGS_DATABASECHANGE_H

#include <memory>

#include <wx/string.h>

class Database;
class wxWindow;

// Ends a change made on a clone of the open database while the synchronisation lock is held. A refused
// change (refusal is the reason, non-empty) is never written; otherwise the clone is written and, only
// when that worked, replaces the open database. The lock is released in every case, before the user is
// told (over parent) why nothing was saved. True when the clone became the open database.
bool CommitDatabaseClone(wxWindow* parent, std::unique_ptr<Database>& clone, const wxString& refusal);

#endif
