#include "dialogs/databasechange.h"

#include <wx/msgdlg.h>

#include "controls/dialog.h"
#include "core/store/database.h"
#include "core/global.h"

bool CommitDatabaseClone(wxWindow* parent, std::unique_ptr<Database>& clone, const wxString& refusal)
{
    const bool saved = clone != nullptr && refusal.empty() && clone->Save(true, false);
    const int saveResult = clone != nullptr ? clone->GetLastSaveResult() : int(DatabaseSave_Failed);
    if (saved) {
        Global::ReplaceDatabaseInstance(clone.release());
    } else {
        clone.reset();
    }
    Global::CloudSynchronization_Unlock();
    if (!saved)
        Dialog::Tell(parent, refusal.empty() ? Dialog::SaveFailedText(saveResult) : refusal, wxT("Alert"),
            wxOK | wxICON_ERROR);
    return saved;
}
