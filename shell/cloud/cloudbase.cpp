/*
 * Runs a cloud worker's synchronisation loop on a detached thread of its own and carries its
 * reports to the main window as queued events. Start creates the thread. CloudLoop counts
 * secondsToNextRun down in 0.1 steps under stateMutex and calls ProcessCloud when it reaches zero.
 * Pause sleeps on threadChanged until a stop or a request sets wakeUp. threadMutex guards
 * loopAlive, the deferred deletion and the event target, so Delete, LoopEnded and the Send methods
 * agree on whether the object lives and whom to tell. CloudShellServices reaches the worker
 * through Global::CloudInstance under instanceMutex, which ExchangeInstance also takes.
 */
#include "shell/cloud/cloudbase.h"

#include <chrono>
#include <thread>

#include <wx/filename.h>

#include "core/records/clouddataobject.h"
#include "core/app/global.h"

wxDEFINE_EVENT(EVT_CLOUD_STATUS_CHANGED, wxCommandEvent);
wxDEFINE_EVENT(EVT_CLOUD_DATA_UPDATED, wxCommandEvent);

namespace {

// How long Stop waits for the loop to end.
const std::chrono::milliseconds StopPatience(1000);
// The loop's step: a stop or a request wakes it at once.
const int LoopPauseMilliseconds = 100;

// Guards every use of Global::CloudInstance off the main thread against its release.
std::mutex instanceMutex;

}  // namespace

CloudBase::CloudBase() : stateMutex(new wxMutex()) {}

CloudBase::~CloudBase()
{
    delete stateMutex;
    stateMutex = nullptr;
}

void CloudBase::Start()
{
    stopRequested = false;
    loopRunning = true;
    std::lock_guard<std::mutex> lock(threadMutex);
    if (loopAlive)
        return;
    try {
        // The thread cannot finish before loopAlive is set, because LoopEnded needs threadMutex,
        // which is held here. When the thread cannot be created, loopAlive stays false, so a later
        // Start tries again.
        std::thread([this] { CloudLoop(); }).detach();
        loopAlive = true;
    } catch (...) {
        // No thread: the request flag still works, and a later Start tries again.
    }
}

void CloudBase::Stop()
{
    loopRunning = false;
    ReleaseCloudThread();
    {
        std::unique_lock<std::mutex> lock(threadMutex);
        // Waits at most StopPatience for LoopEnded to clear loopAlive. A longer step does not hold
        // Stop: it returns, and the thread ends later by itself.
        threadChanged.wait_for(lock, StopPatience, [this] { return !loopAlive; });
    }
    cloudAvailable = false;
}

void CloudBase::ReleaseCloudThread()
{
    stopRequested = true;
    std::lock_guard<std::mutex> lock(threadMutex);
    // wakeUp is set under threadMutex so that Pause's predicate cannot miss it between its check
    // and its wait.
    wakeUp = true;
    threadChanged.notify_all();
}

void CloudBase::CloudLoop()
{
    stateMutex->Lock();
    secondsToNextRun = 0;
    stateMutex->Unlock();
    for (;;) {
        stateMutex->Lock();
        if (!loopRunning || stopRequested) {
            stateMutex->Unlock();
            break;
        }
        // A request zeroes the countdown, so this pass calls ProcessCloud without waiting.
        if (runSoon.exchange(false))
            secondsToNextRun = 0;
        if (secondsToNextRun <= 0) {
            ProcessCloud();
            // With the service available, about ten 100 ms pauses follow before the next step;
            // without it, about fifty.
            secondsToNextRun = cloudAvailable ? 1.0 : 5.0;
            stateMutex->Unlock();
            // Going back to the top checks for a stop before any pause, so a stop seen during
            // ProcessCloud ends the loop at once.
            continue;
        }
        secondsToNextRun -= 0.1;
        stateMutex->Unlock();
        Pause(LoopPauseMilliseconds);
    }
    LoopEnded();
}

void CloudBase::Pause(int milliseconds)
{
    std::unique_lock<std::mutex> lock(threadMutex);
    threadChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return wakeUp; });
    // Consumed after the wait, so a wakeUp set while no pause waits cuts only the next pause
    // short.
    wakeUp = false;
}

void CloudBase::LoopEnded()
{
    std::unique_lock<std::mutex> lock(threadMutex);
    loopAlive = false;
    // Read under the lock that Delete also takes. Once the lock is released and deletion is due,
    // only this thread may touch the object.
    const bool deleteNow = deleteWhenLoopEnds;
    threadChanged.notify_all();
    lock.unlock();
    // Nothing of this object is touched after this.
    if (deleteNow)
        delete this;
}

void CloudBase::Delete(CloudBase* worker)
{
    if (worker == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(worker->threadMutex);
        if (worker->loopAlive) {
            // While the thread lives, deletion passes to LoopEnded. Clearing the target means the
            // remaining step queues no more events.
            worker->deleteWhenLoopEnds = true;
            worker->eventTarget = nullptr;
            return;
        }
    }
    delete worker;
}

bool CloudBase::IsLoopRunning()
{
    std::lock_guard<std::mutex> lock(threadMutex);
    return loopAlive;
}

void CloudBase::ProcessCloud() {}

void CloudBase::RequestSynchronization()
{
    if (!loopRunning)
        return;
    synchronizationRequested = true;
    runSoon = true;
    std::lock_guard<std::mutex> lock(threadMutex);
    wakeUp = true;
    threadChanged.notify_all();
}

bool CloudBase::LockSynchronization()
{
    wxMutex* lock = Global::SynchronizationLock;
    while (!StopRequested()) {
        // Takes the lock in short timed attempts, so a stop requested while it waits is seen
        // between them.
        if (!Global::LockAcquire(lock, 0.05, 0.01))
            continue;
        if (!StopRequested())
            return true;
        // A stop seen just after the lock was taken releases it again, so false never leaves the
        // caller holding it.
        lock->Unlock();
    }
    return false;
}

bool CloudBase::GetModificationDateOfFile(wxString path, wxDateTime& date)
{
    if (!wxFileName::FileExists(path))
        return false;
    wxFileName name(path);
    if (!name.IsOk())
        return false;
    wxDateTime modified = wxInvalidDateTime;
    name.GetTimes(nullptr, &modified, nullptr);
    date = modified;
    return true;
}

void CloudBase::SetEventTarget(wxEvtHandler* target)
{
    std::lock_guard<std::mutex> lock(threadMutex);
    eventTarget = target;
}

wxEvtHandler* CloudBase::GetEventTarget()
{
    std::lock_guard<std::mutex> lock(threadMutex);
    return eventTarget;
}

void CloudBase::SendCloudStatus(CloudStatusEnum status)
{
    // The event is queued under the lock, so a target cleared meanwhile (the main window going away)
    // never receives it.
    std::lock_guard<std::mutex> lock(threadMutex);
    if (eventTarget == nullptr)
        return;
    auto* event = new wxCommandEvent(EVT_CLOUD_STATUS_CHANGED, 0);
    event->SetInt(status);
    eventTarget->QueueEvent(event);
}

void CloudBase::SendCloudDataUpdate(wxObjectList* list)
{
    {
        std::lock_guard<std::mutex> lock(threadMutex);
        if (eventTarget != nullptr) {
            auto* event = new wxCommandEvent(EVT_CLOUD_DATA_UPDATED, 0);
            event->SetClientData(list);
            eventTarget->QueueEvent(event);
            return;
        }
    }
    // Nobody will apply the changes.
    delete list;
    // Cleared here, as the receiver of the event would clear it after applying the list, so that
    // the flag does not stay set.
    Global::CloudUpdateInProgress = false;
}

bool CloudBase::IsCloudAvailable()
{
    return cloudAvailable;
}

// ---- the shell's services towards the worker ----

void CloudShellServices::RequestCloudSynchronization()
{
    std::lock_guard<std::mutex> lock(instanceMutex);
    if (Global::CloudInstance != nullptr)
        Global::CloudInstance->RequestSynchronization();
}

void CloudShellServices::SendCloudStatus(int status)
{
    std::lock_guard<std::mutex> lock(instanceMutex);
    if (Global::CloudInstance != nullptr)
        Global::CloudInstance->SendCloudStatus(static_cast<CloudStatusEnum>(status));
}

void CloudShellServices::SendCloudDataUpdate(CloudDataList* changes)
{
    std::lock_guard<std::mutex> lock(instanceMutex);
    if (Global::CloudInstance != nullptr)
        Global::CloudInstance->SendCloudDataUpdate(changes);
    else
        ShellServices::SendCloudDataUpdate(changes);
}

CloudBase* CloudShellServices::ExchangeInstance(CloudBase* worker)
{
    // Taking instanceMutex makes the exchange wait for any request or report that is still using
    // the old worker.
    std::lock_guard<std::mutex> lock(instanceMutex);
    CloudBase* previous = Global::CloudInstance;
    Global::CloudInstance = worker;
    return previous;
}
