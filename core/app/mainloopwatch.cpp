#include "core/app/mainloopwatch.h"

#include <time.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <wx/app.h>
#include <wx/event.h>

namespace {
// The application object as the base library knows it: wxTheApp casts down to the window library's
// class, which a program of the core alone (the fuzzers) does not link.
wxObject* AppObject()
{
    return wxAppConsole::GetInstance();
}

long long MainLoopThreadCpu()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The raw monotonic clock: time synchronisation slews the ordinary one (by tens of parts per
// million, more while it catches up), which would bend a stretch's length against its processor time.
long long MainLoopWallClock()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Every event the main thread handles passes here first; the application's idle event marks the end
// of one stretch and the start of the next.
class MainLoopFilter : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override;

    std::atomic<bool> installed{false};
    std::thread::id mainThread;

    // Written on the main thread only; read anywhere.
    std::atomic<long long> markCpu{0}, markWall{0}, eventsSinceMark{0};
    // The current stretch's steps: when the last one began, and the longest so far.
    long long stepStartCpu = 0, longestStep = 0;
    int stepType = 0, longestStepType = 0;
    const wxChar* stepObject = nullptr;
    const wxChar* longestStepObject = nullptr;
    std::atomic<bool> resetAsked{false};
    std::atomic<long long> stretches{0};
    std::mutex longestMutex;
    MainLoopWatch::Stretch longest, longestWall;
    // The step with the most processor time since Install or the last Reset, of every stretch.
    MainLoopWatch::Step longestOfAll;
    std::atomic<long long> longestOfAllCpu{0};  // its processor time, read without the lock

    std::atomic<long long> mainThreadWork{0};
    std::mutex workMutex;
    std::string lastWork;

    void Mark()
    {
        Mark(MainLoopThreadCpu(), MainLoopWallClock());
    }
    void Mark(long long cpu, long long wall)
    {
        markCpu = cpu;
        markWall = wall;
        eventsSinceMark = 0;
        stepStartCpu = cpu;
        longestStep = 0;
        stepType = longestStepType = 0;
        stepObject = longestStepObject = nullptr;
    }
    // A step ends at cpu; the next begins with the event given.
    void Step(long long cpu, const wxEvent* next)
    {
        const long long spent = cpu - stepStartCpu;
        if (spent > longestStep) {
            longestStep = spent;
            longestStepType = stepType;
            longestStepObject = stepObject;
        }
        if (spent > longestOfAllCpu.load()) {
            std::lock_guard<std::mutex> lock(longestMutex);
            if (spent > longestOfAll.cpuMicroseconds) {
                longestOfAll.cpuMicroseconds = spent;
                longestOfAll.eventType = stepType;
                longestOfAll.object = stepObject != nullptr ? wxString(stepObject).ToStdString() : std::string();
                longestOfAllCpu = spent;
            }
        }
        stepStartCpu = cpu;
        stepType = next != nullptr ? next->GetEventType() : 0;
        wxObject* object = next != nullptr ? next->GetEventObject() : nullptr;
        stepObject = object != nullptr && object->GetClassInfo() != nullptr ? object->GetClassInfo()->GetClassName() : nullptr;
    }
};

MainLoopFilter& TheMainLoopFilter()
{
    static MainLoopFilter* filter = new MainLoopFilter();  // lives to the end of the process
    return *filter;
}

int MainLoopFilter::FilterEvent(wxEvent& event)
{
    if (!installed || std::this_thread::get_id() != mainThread)
        return Event_Skip;
    if (resetAsked.exchange(false)) {
        // Asked from another thread: the stretch counts from the main thread's next event.
        Mark();
    }
    const long long cpu = MainLoopThreadCpu();
    if (event.GetEventType() != wxEVT_IDLE || event.GetEventObject() != AppObject()) {
        ++eventsSinceMark;
        Step(cpu, &event);
        return Event_Skip;
    }
    Step(cpu, nullptr);
    MainLoopWatch::Stretch ended;
    const long long wall = MainLoopWallClock();
    ended.cpuMicroseconds = cpu - markCpu;
    ended.wallMicroseconds = wall - markWall;
    ended.events = eventsSinceMark;
    ended.longestStepCpuMicroseconds = longestStep;
    ended.longestStepEventType = longestStepType;
    if (longestStepObject != nullptr)
        ended.longestStepObject = wxString(longestStepObject).ToStdString();
    ++stretches;
    {
        std::lock_guard<std::mutex> lock(longestMutex);
        if (ended.cpuMicroseconds > longest.cpuMicroseconds)
            longest = ended;
        if (ended.wallMicroseconds > longestWall.wallMicroseconds)
            longestWall = ended;
    }
    Mark(cpu, wall);
    return Event_Skip;
}

}  // namespace

void MainLoopWatch::Install()
{
    MainLoopFilter& filter = TheMainLoopFilter();
    if (filter.installed)
        return;
    // The thread is known before anyone is told the watch runs.
    filter.mainThread = std::this_thread::get_id();
    filter.Mark();
    wxEvtHandler::AddFilter(&filter);
    filter.installed = true;
}

void MainLoopWatch::Uninstall()
{
    MainLoopFilter& filter = TheMainLoopFilter();
    if (!filter.installed)
        return;
    filter.installed = false;
    wxEvtHandler::RemoveFilter(&filter);
}

bool MainLoopWatch::Installed()
{
    return TheMainLoopFilter().installed;
}

MainLoopWatch::Stretch MainLoopWatch::Longest()
{
    MainLoopFilter& filter = TheMainLoopFilter();
    std::lock_guard<std::mutex> lock(filter.longestMutex);
    return filter.longest;
}

MainLoopWatch::Stretch MainLoopWatch::LongestWall()
{
    MainLoopFilter& filter = TheMainLoopFilter();
    std::lock_guard<std::mutex> lock(filter.longestMutex);
    return filter.longestWall;
}

MainLoopWatch::Step MainLoopWatch::LongestStep()
{
    MainLoopFilter& filter = TheMainLoopFilter();
    std::lock_guard<std::mutex> lock(filter.longestMutex);
    return filter.longestOfAll;
}

long long MainLoopWatch::Stretches()
{
    return TheMainLoopFilter().stretches;
}

void MainLoopWatch::Reset()
{
    MainLoopFilter& filter = TheMainLoopFilter();
    {
        std::lock_guard<std::mutex> lock(filter.longestMutex);
        filter.longest = Stretch();
        filter.longestWall = Stretch();
        filter.longestOfAll = Step();
        filter.longestOfAllCpu = 0;
    }
    filter.stretches = 0;
    filter.mainThreadWork = 0;
    {
        std::lock_guard<std::mutex> lock(filter.workMutex);
        filter.lastWork.clear();
    }
    if (filter.installed && std::this_thread::get_id() == filter.mainThread)
        filter.Mark();
    else
        filter.resetAsked = true;
}

void MainLoopWatch::NoteOffMainThreadWork(const char* what)
{
    MainLoopFilter& filter = TheMainLoopFilter();
    if (!filter.installed || std::this_thread::get_id() != filter.mainThread)
        return;
    ++filter.mainThreadWork;
    std::lock_guard<std::mutex> lock(filter.workMutex);
    filter.lastWork = what != nullptr ? what : "";
}

long long MainLoopWatch::MainThreadWorkCount()
{
    return TheMainLoopFilter().mainThreadWork;
}

std::string MainLoopWatch::LastMainThreadWork()
{
    MainLoopFilter& filter = TheMainLoopFilter();
    std::lock_guard<std::mutex> lock(filter.workMutex);
    return filter.lastWork;
}
