/*
 * Exercises the cloud synchronisation lock from several threads: the try-lock that gives up after
 * about 200 ms with one busy warning, the generic LockAcquire and LockWait::TryFor waits, the
 * record and credentials editors that take the lock only to save, and the hand-off of
 * synchronisation requests away from the main thread. LockHolder keeps the global lock on a thread
 * of its own until released, and LockIsFree probes it from a fresh thread, so a test can see
 * whether anyone holds it without keeping it. RecordingShellServices collects the message boxes
 * and requests, which the tests read back. Each test gives back any lock it took before it ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include <wx/init.h>

#include "core/app/global.h"
#include "core/store/lockwait.h"
#include "tests/support/recording_shell_services.h"
#include "tests/support/thread_count.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The busy warning; the timed-out try-lock and both editors' refusals under a held lock show this
// same text.
const wxString BusyText = wxT("Cloud synchronization is in progress. Please try again in a few seconds.");

// Another thread that holds the synchronisation lock from construction until released (or until the
// given time has passed, when one is given).
class LockHolder {
public:
    // The default of milliseconds::max() means hold until Release; any other value lets the thread
    // unlock by itself after that long, which models a holder that finishes while the other side
    // is still waiting.
    explicit LockHolder(std::chrono::milliseconds holdFor = std::chrono::milliseconds::max())
    {
        // The constructor blocks until the thread really has the lock, so the test's next step
        // sees it held instead of racing the thread's start.
        std::promise<void> locked;
        auto lockedFuture = locked.get_future();
        thread = std::thread([this, holdFor, &locked] {
            Global::SynchronizationLock->Lock();
            locked.set_value();
            // The mutex and condition variable guard only the release flag; the synchronisation
            // lock itself stays with this thread from Lock to Unlock.
            std::unique_lock<std::mutex> lock(mutex);
            if (holdFor == std::chrono::milliseconds::max())
                released.wait(lock, [this] { return release; });
            else
                released.wait_for(lock, holdFor, [this] { return release; });
            // Reached on release or when holdFor runs out, whichever comes first.
            Global::SynchronizationLock->Unlock();
        });
        EXPECT_EQ(std::future_status::ready, lockedFuture.wait_for(60s)) << "the lock was not taken within a minute";
    }
    ~LockHolder() { Release(); }
    // The flag is set under the mutex so the waiting thread cannot test it just before it changes
    // and then sleep past the notify; the join means the lock is free once Release returns. A
    // second call, such as the destructor's after an explicit Release, finds the thread no longer
    // joinable and only sets the flag again.
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        released.notify_all();
        if (thread.joinable())
            thread.join();
    }

private:
    std::thread thread;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
};

// Whether another thread could take the lock right now (it gives it back at once).
bool LockIsFree()
{
    // Tried from a new thread, so the answer also covers a lock held by the calling thread; a
    // success is undone at once, leaving the lock as it was.
    return std::async(std::launch::async, [] {
               if (Global::SynchronizationLock->TryLock() != wxMUTEX_NO_ERROR)
                   return false;
               Global::SynchronizationLock->Unlock();
               return true;
           })
        .get();
}

TEST(SynchronizationLock, FreeLockIsTakenAtOnceWithoutMessage)
{
    RecordingShellServices shell;
    ASSERT_TRUE(Global::CloudSynchronization_TryLock());
    EXPECT_FALSE(LockIsFree());
    Global::CloudSynchronization_Unlock();
    EXPECT_TRUE(LockIsFree());
    EXPECT_TRUE(shell.Messages().empty());
}

TEST(SynchronizationLock, LockHeldElsewhereGivesUpAfter200msWithOneWarning)
{
    RecordingShellServices shell;
    LockHolder holder;
    const auto start = Clock::now();
    // Nothing releases the holder during the wait, so the try must run out its full time, hence
    // the lower bound of 200 ms.
    EXPECT_FALSE(Global::CloudSynchronization_TryLock());
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, 60s);  // a bound only a hang reaches, not a speed check

    const auto messages = shell.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, BusyText);
    EXPECT_EQ(messages[0].caption, wxT("Brim Lock: Warning"));
    EXPECT_EQ(messages[0].style, wxOK | wxICON_ERROR);
}

TEST(SynchronizationLock, LockReleasedWithin200msIsTakenWithoutMessage)
{
    RecordingShellServices shell;
    // Released after 50 ms, well inside the 200 ms the try allows, so the lock is taken without
    // any warning; the holder's destructor then only joins its finished thread.
    LockHolder holder(50ms);
    EXPECT_TRUE(Global::CloudSynchronization_TryLock());
    Global::CloudSynchronization_Unlock();
    EXPECT_TRUE(shell.Messages().empty());
}

TEST(LockAcquire, TakesAFreeMutexAndGivesUpOnAHeldOneAfterItsTimeout)
{
    // A null mutex gives false whatever the timeout.
    EXPECT_FALSE(Global::LockAcquire(nullptr, 1.0, 0.01));
    wxMutex mutex;
    EXPECT_TRUE(Global::LockAcquire(&mutex, 0.0, 0.0));  // free: taken at once, and held
    EXPECT_EQ(wxMUTEX_BUSY, mutex.TryLock());
    mutex.Unlock();

    std::promise<void> locked, release;
    std::thread holder([&] {
        mutex.Lock();
        locked.set_value();
        release.get_future().wait();
        mutex.Unlock();
    });
    if (locked.get_future().wait_for(60s) != std::future_status::ready) {
        // The holder is stuck with this test's locals: the process cannot go on, and ends with a cause.
        std::fputs("LockAcquire: a free mutex was not taken within a minute\n", stderr);
        std::abort();
    }
    // How long it waits is counted below on a clock of the test's own; here only that it waited.
    const auto start = Clock::now();
    // A timeout of 0.2 against the 200 ms checked next: the timeout is read in seconds.
    EXPECT_FALSE(Global::LockAcquire(&mutex, 0.2, 0.01));
    EXPECT_GE(Clock::now() - start, 200ms);
    // A negative timeout still returns, with false, instead of waiting on.
    EXPECT_FALSE(Global::LockAcquire(&mutex, -5.0, 0.01));
    release.set_value();
    // With the holder told to let go, the wait succeeds inside its 10 s even with a negative
    // pause; this thread then owns the mutex, hence the Unlock after the join.
    EXPECT_TRUE(Global::LockAcquire(&mutex, 10.0, -1.0));
    holder.join();
    mutex.Unlock();
}

// The wait on a clock the test moves: each pause moves it by what was asked, plus what a busy machine
// adds.
TEST(LockWait, CountsItsTimeoutInMillisecondsAndTriesOnceMoreAfterEachPause)
{
    // Each case runs TryFor against a clock the test controls: now is read through the clock
    // callback and moves only when the pause callback adds the asked milliseconds plus lateness,
    // so tries and waits are exact counts, not timings.
    struct Case {
        const char* what;
        long long timeout, interval, lateness;  // ms; lateness: what each pause overruns
        // Since tries is pre-incremented from 0, a freeOnTry of 0 never matches and every try
        // fails.
        int freeOnTry;                          // 0: never free
        bool taken;
        int tries;
        long long waited;                       // ms on the clock when it returned
    };
    // Trace of the third case: tries fall at 0, 10, ..., 200 ms, 21 of them, and since 200 does
    // not exceed the 200 ms timeout one more pause to 210 gives a 22nd try. With lateness 95 each
    // pause moves 105 ms, so tries at 0, 105 and 210 make 3. A 0 ms interval counts as 1 ms, so a
    // 5 ms timeout gives tries at 0 through 6, which is 7.
    const Case cases[] = {
        {"free at once", 200, 10, 0, 1, true, 1, 0},
        {"free on the fifth try", 200, 10, 0, 5, true, 5, 40},
        {"a fifth of a second in pauses of 10 ms", 200, 10, 0, 0, false, 22, 210},
        {"a pause of 0 ms is 1 ms", 5, 0, 0, 0, false, 7, 6},
        {"pauses that overrun 95 ms", 200, 10, 95, 0, false, 3, 210},
        {"a timeout of 0 tries once", 0, 10, 0, 0, false, 1, 0},
        {"a negative timeout tries once", -5000, 10, 0, 0, false, 1, 0},
    };
    for (const Case& c : cases) {
        // The start value is arbitrary; every expected wait is measured from it.
        long long now = 1000000;
        int tries = 0;
        const bool taken = LockWait::TryFor([&] { return ++tries == c.freeOnTry; }, c.timeout, c.interval,
                                            [&] { return now; }, [&](long long ms) { now += ms + c.lateness; });
        EXPECT_EQ(c.taken, taken) << c.what;
        EXPECT_EQ(c.tries, tries) << c.what;
        EXPECT_EQ(c.waited, now - 1000000) << c.what;
    }
}

// The record and the credentials editors follow the same protocol with their own flag and alert.
struct EditorCase {
    const char* name;
    // Both operations take a flag pointer so the two editors share one signature; the credentials
    // versions ignore it.
    bool (*startEditing)(bool volatile* flag);
    bool (*startSaving)(bool volatile* flag);
    // Picks the flag the cloud sets for this editor: the per-test page flag for records, the
    // global credentials flag for credentials.
    bool volatile* (*flag)(bool volatile* pageFlag);
    const char* alert;
};

bool volatile* PageFlag(bool volatile* pageFlag) { return pageFlag; }
// Ignores its argument because the credentials editor's flag is the global one.
bool volatile* CredentialsFlag(bool volatile*) { return &Global::CloudCredentialsUpdated; }

// The credentials functions take no flag, so captureless lambdas adapt them to the shared
// function-pointer types.
const EditorCase editorCases[] = {
    {"Record", &Global::CloudSynchronization_RecordStartEditing, &Global::CloudSynchronization_RecordStartSavingData,
     &PageFlag,
     "Cloud synchronization updated currently selected database record. Please cancel editing operation, review "
     "the changes, and try again."},
    {"Credentials", [](bool volatile*) { return Global::CloudSynchronization_CredetialsStartEditing(); },
     [](bool volatile*) { return Global::CloudSynchronization_CredetialsStartSavingData(); }, &CredentialsFlag,
     "Cloud synchronization updated database credentials. Please cancel editing operation and reopen the dialog."},
};

class Editor : public ::testing::TestWithParam<EditorCase> {
protected:
    // Global::CloudCredentialsUpdated outlives the test, so it is cleared for whichever test runs
    // next; the page flag is a fresh fixture member each time.
    void TearDown() override { Global::CloudCredentialsUpdated = false; }
    bool volatile pageFlag = false;
    bool volatile* Flag() { return GetParam().flag(&pageFlag); }
};

TEST_P(Editor, StartEditingClearsTheFlagAndLeavesTheLockFree)
{
    RecordingShellServices shell;
    *Flag() = true;
    // Starting to edit clears the flag and gives the lock back, so nothing is held while editing.
    EXPECT_TRUE(GetParam().startEditing(&pageFlag));
    EXPECT_FALSE(*Flag());
    EXPECT_TRUE(LockIsFree());
    EXPECT_TRUE(shell.Messages().empty());
}

TEST_P(Editor, SavingUnchangedDataHoldsTheLock)
{
    RecordingShellServices shell;
    ASSERT_TRUE(GetParam().startEditing(&pageFlag));
    // A successful start of saving leaves the lock held, so the test must release it itself.
    ASSERT_TRUE(GetParam().startSaving(&pageFlag));
    EXPECT_FALSE(LockIsFree());
    Global::CloudSynchronization_Unlock();
    EXPECT_TRUE(shell.Messages().empty());
}

TEST_P(Editor, SavingDataTheCloudChangedIsRefusedUntilEditingStartsAgain)
{
    RecordingShellServices shell;
    ASSERT_TRUE(GetParam().startEditing(&pageFlag));
    *Flag() = true;  // the cloud changed the data while it was edited
    // Refused twice in a row with the flag still set: a refusal neither clears the flag nor keeps
    // the lock, and each one shows the alert once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(GetParam().startSaving(&pageFlag));
        EXPECT_TRUE(LockIsFree());
        EXPECT_TRUE(*Flag());
    }
    const auto messages = shell.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, wxString::FromUTF8(GetParam().alert));
    EXPECT_EQ(messages[0].caption, wxT("Brim Lock: Alert"));
    EXPECT_EQ(messages[0].style, wxOK | wxICON_EXCLAMATION);

    // Only a new start of editing clears the flag; saving then takes the lock again, released
    // here.
    ASSERT_TRUE(GetParam().startEditing(&pageFlag));
    ASSERT_TRUE(GetParam().startSaving(&pageFlag));
    Global::CloudSynchronization_Unlock();
}

TEST_P(Editor, BusyLockRefusesEditingAndSavingWithTheWarning)
{
    RecordingShellServices shell;
    *Flag() = true;
    {
        // Both attempts run while the holder keeps the lock; each waits out its try and shows the
        // busy warning, which makes two messages.
        LockHolder holder;
        EXPECT_FALSE(GetParam().startEditing(&pageFlag));
        EXPECT_FALSE(GetParam().startSaving(&pageFlag));
    }
    EXPECT_TRUE(*Flag());  // untouched: the lock was never held
    const auto messages = shell.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, BusyText);
    EXPECT_EQ(messages[1].text, BusyText);
}

// Lets gtest print a parameter by its name instead of its raw bytes.
void PrintTo(const EditorCase& c, std::ostream* out) { *out << c.name; }

// The generator names each instance after EditorCase::name, so the tests read as
// Editors/Editor.<test>/Record and /Credentials.
INSTANTIATE_TEST_SUITE_P(Editors, Editor, ::testing::ValuesIn(editorCases),
                         [](const auto& info) { return std::string(info.param.name); });


class SynchronizationRequest : public ::testing::Test {
protected:
    // The thread count before the test is the baseline that TearDown waits to get back down to.
    void SetUp() override { threadsBefore = ThreadCount(); }
    void TearDown() override
    {
        // Cleared first, so no request made from here on finds a worker.
        Global::CloudInstance = nullptr;
        // The toolkit must not be shut down under a detached thread that is still ending.
        const auto deadline = Clock::now() + 60s;  // only a hang reaches it
        while (ThreadCount() > threadsBefore && Clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
    }
    int threadsBefore = 0;
    // Built with the fixture, before SetUp counts threads, so any thread it starts is in the
    // baseline; it is destroyed only after TearDown's wait.
    wxInitializer toolkit;  // so the toolkit knows which thread is the main one
    int worker = 0;
    // Casts the address of the fixture's own int to give CloudInstance a non-null value for these
    // tests.
    CloudBase* SomeCloudWorker() { return reinterpret_cast<CloudBase*>(&worker); }
};

TEST_F(SynchronizationRequest, WithoutCloudWorkerNothingIsRequested)
{
    RecordingShellServices shell;
    Global::CloudSynchronizationRequest();
    // Tried from another thread as well, since the main thread and other threads take different
    // paths, as the two tests below show.
    std::thread([] { Global::CloudSynchronizationRequest(); }).join();
    // A request that goes, made after the ones that must not: once it arrived, they would have.
    Global::CloudInstance = SomeCloudWorker();
    std::thread([] { Global::CloudSynchronizationRequest(); }).join();
    // WaitForRequests returns the ids of the threads that made requests; exactly one means the two
    // earlier calls added none.
    EXPECT_EQ(shell.WaitForRequests(1, 60s).size(), 1u);
}

TEST_F(SynchronizationRequest, MainThreadHandsTheRequestToAnotherThread)
{
    RecordingShellServices shell;
    Global::CloudInstance = SomeCloudWorker();
    Global::CloudSynchronizationRequest();
    const auto threads = shell.WaitForRequests(1, 60s);
    ASSERT_EQ(threads.size(), 1u);
    // A request made on the main thread is recorded on some other thread.
    EXPECT_NE(threads[0], std::this_thread::get_id());
}

TEST_F(SynchronizationRequest, WorkerThreadRequestsDirectly)
{
    RecordingShellServices shell;
    Global::CloudInstance = SomeCloudWorker();
    std::thread::id caller;
    std::thread worker([&caller] {
        caller = std::this_thread::get_id();
        Global::CloudSynchronizationRequest();
    });
    worker.join();
    const auto threads = shell.WaitForRequests(1, 60s);
    ASSERT_EQ(threads.size(), 1u);
    // A request from a thread other than the main one is recorded on that same thread, with no
    // hand-off.
    EXPECT_EQ(threads[0], caller);
}

}  // namespace
