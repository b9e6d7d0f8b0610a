// The synchronisation lock: serialises changes of the open database against cloud synchronisation.

#include <wx/thread.h>
#include <wx/utils.h>

#include "core/app/global.h"
#include "core/app/shellservices.h"
#include "core/store/lockwait.h"

namespace {

const long long TryLockPatience = 200;  // ms before the user is told to try again
const long long TryLockRetryPause = 20;

// Tries the lock repeatedly for about 200 ms without telling anyone.
bool TryLockQuietly()
{
    return LockWait::TryFor([] { return Global::SynchronizationLock->TryLock() == wxMUTEX_NO_ERROR; },
                            TryLockPatience, TryLockRetryPause);
}

wxString Caption(const wxString& word)
{
    return wxString::Format(wxT("%s: %s"), Global::AppTitle, word);
}

// Takes the lock for saving: refused (lock released, user alerted) when the cloud changed the data
// being edited. The flag stays set: only a new start of editing clears it.
bool StartSaving(bool volatile* changed, const wxString& alert)
{
    if (!Global::CloudSynchronization_TryLock())
        return false;
    if (!*changed)
        return true;
    Global::SynchronizationLock->Unlock();
    ShellServices::Get().ShowMessage(alert, Caption(wxT("Alert")), wxOK | wxICON_EXCLAMATION);
    return false;
}

bool StartEditing(bool volatile* changed)
{
    if (!Global::CloudSynchronization_TryLock())
        return false;
    *changed = false;
    Global::SynchronizationLock->Unlock();
    return true;
}

// A detached worker that only runs one callback, so the request reaches the cloud worker off the main
// thread.
class CallbackThread : public wxThread {
public:
    explicit CallbackThread(void (*callback)()) : wxThread(wxTHREAD_DETACHED), callback(callback) {}

protected:
    ExitCode Entry() override
    {
        if (callback != nullptr)
            callback();
        return 0;
    }

private:
    void (*callback)();
};

// The callback of that thread: already off the main thread, so it asks the worker directly (it does
// not go through the main-thread test again, which cannot tell threads apart before the toolkit starts).
void RequestFromWorker()
{
    if (Global::CloudInstance != nullptr)
        ShellServices::Get().RequestCloudSynchronization();
}

}  // namespace

bool Global::CloudSynchronization_TryLock()
{
    if (TryLockQuietly())
        return true;
    ShellServices::Get().ShowMessage(
        wxT("Cloud synchronization is in progress. Please try again in a few seconds."), Caption(wxT("Warning")),
        wxOK | wxICON_ERROR);
    return false;
}

void Global::CloudSynchronization_Unlock()
{
    SynchronizationLock->Unlock();
}

bool Global::CloudSynchronization_RecordStartEditing(bool volatile* changed)
{
    return StartEditing(changed);
}

bool Global::CloudSynchronization_CredetialsStartEditing()
{
    return StartEditing(&CloudCredentialsUpdated);
}

bool Global::CloudSynchronization_RecordStartSavingData(bool volatile* changed)
{
    return StartSaving(changed, wxT("Cloud synchronization updated currently selected database record. Please cancel "
                                    "editing operation, review the changes, and try again."));
}

bool Global::CloudSynchronization_CredetialsStartSavingData()
{
    return StartSaving(&CloudCredentialsUpdated,
                       wxT("Cloud synchronization updated database credentials. Please cancel editing operation "
                           "and reopen the dialog."));
}

void Global::CloudSynchronizationRequest()
{
    if (CloudInstance == nullptr)
        return;
    if (!wxThread::IsMain()) {
        ShellServices::Get().RequestCloudSynchronization();
        return;
    }
    // Never block the main thread on the cloud worker: hand the request to a short-lived thread.
    CallbackThread* thread = new CallbackThread(&RequestFromWorker);
    if (thread->Create() != wxTHREAD_NO_ERROR || thread->Run() != wxTHREAD_NO_ERROR)
        delete thread;  // dropped without a message
}

bool Global::LockAcquire(wxMutex* mutex, double timeoutSeconds, double intervalSeconds)
{
    if (mutex == nullptr)
        return false;
    // Milliseconds, so that a timeout of a fifth of a second waits a fifth of a second: counted in
    // whole seconds it would wait anywhere from almost nothing to a second.
    const long long timeout = static_cast<long long>((timeoutSeconds > 0 ? timeoutSeconds : 0) * 1000.0 + 0.5);
    const long long interval = static_cast<long long>((intervalSeconds > 0 ? intervalSeconds : 0.02) * 1000.0 + 0.5);
    return LockWait::TryFor([mutex] { return mutex->TryLock() == wxMUTEX_NO_ERROR; }, timeout, interval);
}
