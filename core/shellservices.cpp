/*
 * Routes core requests to the shell through one atomically swapped ShellServices pointer, falling
 * back to a silent implementation while none is installed. Base-class handlers for cloud status,
 * cloud updates and replaced databases only discard what they receive.
 */
#include "core/shellservices.h"

#include <wx/defs.h>

#include <atomic>

#include "core/records/clouddataobject.h"
#include "core/store/database.h"
#include "core/global.h"

namespace {

class SilentShellServices : public ShellServices {
public:
    int ShowMessage(const wxString&, const wxString&, long) override { return wxOK; }
    void StartProcessingTimer(int, bool) override {}
    void RequestCloudSynchronization() override {}
};

SilentShellServices silentServices;
std::atomic<ShellServices*> installed{nullptr};

}  // namespace

ShellServices::~ShellServices() = default;

void ShellServices::SendCloudStatus(int) {}

// Takes ownership of changes; deleting them and clearing the in-progress flag ends the update even
// though nothing receives it.
void ShellServices::SendCloudDataUpdate(CloudDataList* changes)
{
    delete changes;
    Global::CloudUpdateInProgress = false;
}

void ShellServices::ReleaseReplacedDatabase(Database* database)
{
    delete database;
}

ShellServices& ShellServices::Get()
{
    ShellServices* services = installed.load();
    return services != nullptr ? *services : silentServices;
}

ShellServices* ShellServices::Install(ShellServices* services)
{
    return installed.exchange(services);
}
