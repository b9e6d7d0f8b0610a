/*
 * Commits a cloned database, asks once to rewrite a missing file, releases the sync lock, then
 * reports the outcome.
 */
#include "dialogs/databasechange.h"

#include <wx/msgdlg.h>

#include "controls/dialog.h"
#include "core/store/database.h"
#include "core/app/global.h"

bool CommitDatabaseClone(wxWindow* parent, std::unique_ptr<Database>& clone, const wxString& refusal)
{
    // Saved only with a clone, no refusal and a successful write.
    bool saved = clone != nullptr && refusal.empty() && clone->Save(true, false);
    // A file another program removed or moved away is written again at its place only on Yes.
    bool asked = false;
    if (!saved && refusal.empty() && clone != nullptr && clone->GetLastSaveResult() == DatabaseSave_Missing) {
        asked = true;
        if (Dialog::Tell(parent, Database::WriteAgainQuestion(Global::AppDataPath), wxT("Warning"),
                         wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) == wxYES) {
            clone->AllowWritingAgainAtItsPlace();
            saved = clone->Save(true, false);
        }
    }
    // Read before release or reset; without a clone it counts as failed.
    const int saveResult = clone != nullptr ? clone->GetLastSaveResult() : int(DatabaseSave_Failed);
    if (saved) {
        Global::ReplaceDatabaseInstance(clone.release());
    } else {
        clone.reset();
    }
    // Unlocked before any message, so a waiting message box never holds the lock.
    Global::CloudSynchronization_Unlock();
    // A user who answered No about the missing file is not told again.
    if (!saved && !(asked && saveResult == DatabaseSave_Missing))
        Dialog::Tell(parent, refusal.empty() ? Dialog::SaveFailedText(saveResult) : refusal, wxT("Alert"),
            wxOK | wxICON_ERROR);
    // A save that worked but was not synced still earns a warning.
    if (saved && saveResult == DatabaseSave_SavedUnsynced)
        Dialog::Tell(parent, Database::SaveResultText(saveResult, Global::AppDataPath), wxT("Warning"),
                     wxOK | wxICON_EXCLAMATION);
    return saved;
}
