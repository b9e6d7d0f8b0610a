/*
 * Each override appends to a list of its own under one mutex, so code under test may call it from
 * worker threads while the test reads. The readers return copies, except TakeUpdates, which moves
 * the change lists out. The constructor keeps what ShellServices::Install returned, and the
 * destructor installs it again. Only RequestCloudSynchronization wakes waiters, so WaitForRequests
 * is the one reader that blocks.
 */
#ifndef BRIMLOCK_TESTS_RECORDING_SHELL_SERVICES_H
#define BRIMLOCK_TESTS_RECORDING_SHELL_SERVICES_H

// A test double of the shell's services: records what the code under test asked for and answers
// message boxes with a chosen button. Installed for the lifetime of the object.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <wx/defs.h>

#include "core/records/clouddataobject.h"
#include "core/store/database.h"
#include "core/app/shellservices.h"

class RecordingShellServices : public ShellServices {
public:
    struct Message {
        wxString text;
        wxString caption;
        long style;
    };
    struct TimerStart {
        int milliseconds;
        bool restartIfRunning;
    };

    // Returned by every ShowMessage whatever its style; set it before the code under test shows a
    // box.
    int answer = wxOK;

    RecordingShellServices() { previous = ShellServices::Install(this); }
    ~RecordingShellServices() override { ShellServices::Install(previous); }

    int ShowMessage(const wxString& message, const wxString& caption, long style) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        messages.push_back({message, caption, style});
        return answer;
    }
    void StartProcessingTimer(int milliseconds, bool restartIfRunning) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        timerStarts.push_back({milliseconds, restartIfRunning});
    }
    void RequestCloudSynchronization() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The caller's thread id is kept so a test can check which thread asked for
        // synchronisation.
        requestThreads.push_back(std::this_thread::get_id());
        changed.notify_all();
    }

    void SendCloudStatus(int status) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        statuses.push_back(status);
    }
    void SendCloudDataUpdate(CloudDataList* changes) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The recorder takes ownership of the list; it is freed with the recorder unless
        // TakeUpdates moved it out first.
        updates.emplace_back(changes);
    }
    void ReleaseReplacedDatabase(Database* database) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++replacedDatabases;
        // Counted, then deleted here, so the code under test must not use the database after
        // handing it over.
        delete database;
    }

    std::vector<int> Statuses()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return statuses;
    }
    // The change lists received so far, taken out of the recorder (the caller owns them).
    std::vector<std::unique_ptr<CloudDataList>> TakeUpdates()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::unique_ptr<CloudDataList>> taken;
        taken.swap(updates);
        return taken;
    }
    int ReplacedDatabases()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return replacedDatabases;
    }

    std::vector<Message> Messages()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }
    std::vector<TimerStart> TimerStarts()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return timerStarts;
    }
    // Waits (at most the given time) for a synchronisation request; returns the threads that made them.
    std::vector<std::thread::id> WaitForRequests(size_t count, std::chrono::milliseconds bound)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Gives up after bound even when fewer came: with count 2 and one request in time, the
        // result holds one id, so callers check its size.
        changed.wait_for(lock, bound, [&] { return requestThreads.size() >= count; });
        return requestThreads;
    }

private:
    ShellServices* previous = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Message> messages;
    std::vector<TimerStart> timerStarts;
    std::vector<std::thread::id> requestThreads;
    std::vector<int> statuses;
    std::vector<std::unique_ptr<CloudDataList>> updates;
    int replacedDatabases = 0;
};

#endif
