#ifndef BRIMLOCK_SHELL_CLOUDBASE_H
#define BRIMLOCK_SHELL_CLOUDBASE_H

// The base of a cloud worker: the object that keeps the open database in step with a copy kept by a
// cloud service. This edition has no cloud service and creates no worker, so Global::CloudInstance
// stays null; the shell is written against this base so that a worker can be added without touching
// it.
//
// The base owns a loop on a thread of its own that calls ProcessCloud (one synchronisation step,
// empty here) at once, then every 1.1 seconds while the service is available and every 5.1 seconds
// while it is not, and at once after RequestSynchronization. A worker reports to the main window only
// through the two queued events below.
//
// Stopping is cooperative: Stop asks the loop to end and waits a bounded time; it never kills the
// thread (a killed step could leave the synchronisation lock taken or a database half written). A step
// sees the request through StopRequested without any lock, and a step that waits for the
// synchronisation lock does so through LockSynchronization, which gives up when a stop is requested
// (the main window holds that lock while it stops the worker). A worker is deleted with
// CloudBase::Delete: while its loop is still in a step, the worker stays alive until the thread ends.

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <wx/datetime.h>
#include <wx/event.h>
#include <wx/object.h>
#include <wx/string.h>
#include <wx/thread.h>

#include "core/desktop/desktopservices.h"

enum CloudStatusEnum {
    CloudStatusMismatch = -1,
    CloudStatusNotConfigured = 0,
    CloudStatusConfigured = 1,
    CloudStatusConnecting = 2,
    CloudStatusNotAvailable = 3,
    CloudStatusAvailable = 4,
    CloudStatusUploading = 5,
    CloudStatusDownloading = 6,
    CloudStatusDataUploaded = 7,
    CloudStatusDataDownloaded = 8,
    CloudStatusSyncStarted = 9,
    CloudStatusLocalDataUpdated = 10,
    CloudStatusCloudDataUpdated = 11,
    CloudStatusDataSynchronized = 12,
};

// Reports of a cloud worker to the main window, always queued: a status (the event's integer) and
// a list of record changes (the event's client data, a CloudDataList that the receiver deletes).
wxDECLARE_EVENT(EVT_CLOUD_STATUS_CHANGED, wxCommandEvent);
wxDECLARE_EVENT(EVT_CLOUD_DATA_UPDATED, wxCommandEvent);

class CloudBase : public wxObject {
public:
    CloudBase();
    ~CloudBase() override;
    CloudBase(const CloudBase&) = delete;
    CloudBase& operator=(const CloudBase&) = delete;

    // Starts the loop (one thread at most; a stopped worker can be started again).
    virtual void Start();
    // Asks the loop to end and waits for it at most about a second; clears cloudAvailable. A step
    // that is still running ends by itself and its loop then ends.
    virtual void Stop();
    // The loop, on the worker's thread.
    virtual void CloudLoop();
    // One synchronisation step; empty in the base. Runs on the worker's thread with the state mutex
    // held.
    virtual void ProcessCloud();
    // Asks a loop thread that is still alive to end; never kills it. The thread forgets itself when it
    // ends.
    virtual void ReleaseCloudThread();
    // The next pass of the loop runs ProcessCloud; nothing while the loop does not run. Never waits.
    virtual void RequestSynchronization();
    // The file's last modification time (left as it was when the file's times cannot be read);
    // false when the file does not exist or the path is not valid.
    virtual bool GetModificationDateOfFile(wxString path, wxDateTime& date);
    // Queue EVT_CLOUD_STATUS_CHANGED or EVT_CLOUD_DATA_UPDATED to the event target; without one a
    // status is dropped and a list deleted.
    virtual void SendCloudStatus(CloudStatusEnum status);
    virtual void SendCloudDataUpdate(wxObjectList* list);
    // Read without waiting for a running step.
    virtual bool IsCloudAvailable();

    // Where the two events go (the main window); null stops them. Safe from any thread.
    void SetEventTarget(wxEvtHandler* target);
    wxEvtHandler* GetEventTarget();

    // Deletes a worker after Stop: at once when its loop thread has ended, otherwise by that thread
    // when it ends, so a step that is still running never runs on a deleted worker.
    static void Delete(CloudBase* worker);

    // True while a loop thread exists.
    bool IsLoopRunning();

    // Name of the cloud service, shown by the main window's status view.
    wxString serviceName;

protected:
    // True once Stop (or ReleaseCloudThread) asked the loop to end; read without any lock.
    bool StopRequested() const { return stopRequested.load(); }
    // Takes Global::SynchronizationLock for a step, waiting as long as it takes unless a stop is
    // requested (also one requested while it waited): then false and the lock is not held.
    bool LockSynchronization();

    wxMutex* stateMutex;
    std::atomic<bool> cloudAvailable{false};
    std::atomic<bool> synchronizationRequested{false};
    // Seconds until the loop next calls ProcessCloud; guarded by stateMutex.
    double secondsToNextRun = 0;

private:
    // Waits up to the given time for a wake-up (a stop or a request); the loop's sleep.
    void Pause(int milliseconds);
    // The end of the loop thread: forgets it and, when the worker was deleted meanwhile, deletes it.
    void LoopEnded();

    std::atomic<bool> loopRunning{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> runSoon{false};

    // Guards the thread's existence, the deferred deletion and the event target; never held across
    // a step.
    std::mutex threadMutex;
    std::condition_variable threadChanged;
    // A loop thread exists (a detached thread of its own, unknown to the toolkit, so that a thread
    // still ending never holds up or trips the toolkit's shutdown).
    bool loopAlive = false;
    bool deleteWhenLoopEnds = false;
    bool wakeUp = false;
    wxEvtHandler* eventTarget = nullptr;
};

// The desktop services, plus what only the shell can give: reaching the cloud worker
// (Global::CloudInstance) with synchronisation requests, and handing it what the merge reports.
class CloudShellServices : public DesktopShellServices {
public:
    void RequestCloudSynchronization() override;
    void SendCloudStatus(int status) override;
    void SendCloudDataUpdate(CloudDataList* changes) override;

    // Replaces Global::CloudInstance while no request or report is using the old one; returns it.
    static CloudBase* ExchangeInstance(CloudBase* worker);
};

#endif
