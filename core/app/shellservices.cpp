/*
 * Holds the process-wide slot behind Get and Install as an atomic pointer, so Install swaps it in
 * one step. While the slot is null, Get falls back to a do-nothing object whose ShowMessage
 * answers wxOK whatever the style.
 */
#include "core/app/shellservices.h"

#include <wx/defs.h>

#include <atomic>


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

ShellServices& ShellServices::Get()
{
    ShellServices* services = installed.load();
    return services != nullptr ? *services : silentServices;
}

ShellServices* ShellServices::Install(ShellServices* services)
{
    return installed.exchange(services);
}
