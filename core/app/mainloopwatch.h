#ifndef BRIMLOCK_CORE_APP_MAINLOOPWATCH_H
#define BRIMLOCK_CORE_APP_MAINLOOPWATCH_H

// How long the main thread keeps the window from its events, measured in what the program itself
// controls: the processor time of the main thread (CLOCK_THREAD_CPUTIME_ID) between two moments its
// event loop went idle. Everything the loop does in between counts (native events, paints, timers,
// queued events and CallAfter calls, idle handlers), and nothing else does: a machine whose every
// core is busy stretches the wall-clock time of a stretch, never its processor time. A window whose
// longest stretch stays under 100 ms answers the window manager's pings within a tenth of a second on
// a machine that gives the program its share of a core. A main thread that blocks, waiting for a
// lock or a worker, spends no processor time: such a wait shows in the longest stretch by the wall
// clock (LongestWall), which a busy machine stretches too, so it is read beside the processor time:
// a stretch long on the wall clock and short in processor time is a wait.
//
// It also keeps the count of work that must never run on the main thread (a picture's decoding),
// which reports itself with NoteOffMainThreadWork.
//
// The program installs it at start-up (shell/brimlock.cpp); a test in the program's process, or the
// scripted program, reads it:
//
//   MainLoopWatch::Install();             // on the thread that runs the event loop; again: no-op
//   MainLoopWatch::Reset();               // from now on
//   ... let the loop run ...
//   MainLoopWatch::Stretch s = MainLoopWatch::Longest();
//   EXPECT_LT(s.longestStepCpuMicroseconds, 100000);   // no handler kept the window 100 ms
//   EXPECT_LT(s.cpuMicroseconds, 1000000);             // the loop went idle within a second
//   EXPECT_EQ(MainLoopWatch::MainThreadWorkCount(), 0);
//   EXPECT_LT(MainLoopWatch::LongestStep().cpuMicroseconds, 50000);  // no step of any stretch took 50 ms
//
// All functions are cheap; Longest, Reset and the counts may be called from any thread. Watching
// costs one read of the thread's clock per event.

#include <string>

class MainLoopWatch {
public:
    MainLoopWatch() = delete;

    struct Stretch {
        long long cpuMicroseconds = 0;   // the main thread's processor time in the stretch
        long long wallMicroseconds = 0;  // its wall-clock length: for reading only, the machine's load stretches it
        long long events = 0;            // events the loop handled in it
        // Its longest step, from the start of one event (or the stretch's start) to the start of the
        // next event (or its end): a handler with the toolkit's own work up to the next event. A
        // handler that sends events itself is cut where it does. On a busy machine more events come
        // between two idle moments, so a stretch holds more steps; a step stays what it costs. The
        // event that began it (its type and the class of the object it was sent to, "" for the
        // stretch's start) names where the time went.
        long long longestStepCpuMicroseconds = 0;
        int longestStepEventType = 0;
        std::string longestStepObject;
    };

    // One step (see Stretch): from the start of one event to the start of the next.
    struct Step {
        long long cpuMicroseconds = 0;  // the main thread's processor time in it
        int eventType = 0;              // the event that began it (0: the loop's idle moment)
        std::string object;             // the class of the object it was sent to ("" for none)
    };

    // Starts watching the event loop of the calling thread (the main thread). Needs the toolkit's
    // event machinery (wxBase) started. A second call changes nothing.
    static void Install();
    // Stops watching; the figures stay readable.
    static void Uninstall();
    static bool Installed();

    // The longest stretch (by processor time) that ended since Install or the last Reset; a stretch
    // still running is not counted until the loop goes idle.
    static Stretch Longest();
    // The longest stretch by its wall-clock length (on the raw monotonic clock) since Install or the
    // last Reset, with its processor time: where the main thread waited rather than worked.
    static Stretch LongestWall();
    // The step with the most processor time of every stretch since Install or the last Reset (steps
    // that ended): a handler that keeps the window from its events, wherever it came in a stretch.
    static Step LongestStep();
    // Stretches that ended since Install or the last Reset.
    static long long Stretches();
    // Forgets the longest stretch and the count of main-thread work; the stretch running now counts
    // from this moment.
    static void Reset();

    // Called at the start of work that must never run on the main thread (what: a short name such as
    // "picture decode"), from any thread. On the watched main thread it is counted.
    static void NoteOffMainThreadWork(const char* what);
    // How often such work ran on the main thread since Install or the last Reset, and the name the
    // last one gave ("" when none).
    static long long MainThreadWorkCount();
    static std::string LastMainThreadWork();
};

#endif
