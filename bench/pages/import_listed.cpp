// One import of online accounts as the user waits for it, from the file read to the records listed on
// the accounts page, as a process of its own for bench/exchange_bench.sh; needs a display (the script
// runs it through tests/run-gui-test).
//   import_listed_run DATABASE CSV
// The page is filled as at sign-in, then the file is read, a record added per row to a clone that is
// saved and takes the open database's place, as the import dialog does, and the page refilled as
// after the dialog. Standard error gets the wall and processor time of each stage, the wait from the
// file read to the rows listed, and the longest stretch of the main thread's own processor time
// between two events it handled during the refill (the window answers nothing meanwhile).
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/thread.h>

#include "core/app/global.h"
#include "core/store/database.h"
#include "pages/panelaccounts.h"
#include "web/exchange/importexportfields.h"
#include "web/exchange/importexportfile.h"

namespace {

double ListedCpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

class ListedStages {
public:
    void Done(const char* stage)
    {
        const auto now = std::chrono::steady_clock::now();
        const double cpu = ListedCpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        std::fprintf(stderr, "%s %.0f ms (CPU %.0f ms); ", stage,
                     std::chrono::duration<double, std::milli>(now - last).count(), (cpu - lastCpu) * 1000);
        last = now;
        lastCpu = cpu;
    }

private:
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    double lastCpu = ListedCpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
};

// The main thread's own processor time from one event it handles to the next; the longest.
class ListedStretches : public wxEventFilter {
public:
    ListedStretches()
    {
        last = ListedCpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        wxEvtHandler::AddFilter(this);
    }
    ~ListedStretches() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent&) override
    {
        if (wxThread::IsMain())
            Mark();
        return Event_Skip;
    }
    void Mark()
    {
        const double now = ListedCpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        longest = std::max(longest, now - last);
        last = now;
    }
    double longest = 0;

private:
    double last;
};

class ListedApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

int ImportAndList(const std::string& path, const std::string& file)
{
    ListedStages stages;
    Database* loaded = nullptr;
    if (Database::Load(loaded, wxString::FromUTF8(path.c_str())) != DatabaseLoadResult_Loaded || loaded == nullptr ||
        !loaded->SignIn(wxT("bench"), wxT("bench password"))) {
        delete loaded;
        std::fprintf(stderr, "cannot open and sign in\n");
        return 1;
    }
    Global::DatabaseInstance = loaded;
    stages.Done("open and sign in");
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("import"), wxPoint(0, 0), wxSize(1120, 705));
    auto* page = new PanelAccounts(frame, 10101, wxPoint(0, 0), wxSize(1100, 640), 0, wxT("PageAccounts"));
    page->Init();
    frame->Show();
    Global::SynchronizationLock->Lock();
    page->LoadData();
    Global::SynchronizationLock->Unlock();
    stages.Done("page filled");

    const auto start = std::chrono::steady_clock::now();
    CellTable cells;
    const ImportExportFile::Outcome read = ImportExportFile::ReadFile(wxString::FromUTF8(file.c_str()), L'\t', true, cells);
    if (read.result != ImportExportFile::Read)
        return 2;
    ColumnTable columns = ImportExportFields::BuildColumns(DataSetOnlineAccounts);
    ImportExportFields::MatchHeader(columns, cells);
    stages.Done("read");
    std::unique_ptr<Database> clone(Global::DatabaseInstance->Clone());
    int next = 0;
    const ImportOutcome outcome = ImportExportFields::ImportRows(*clone, DataSetOnlineAccounts, columns, cells, 1, next,
                                                                   false, ImportExportFields::Progress(), true);
    if (outcome.problem != ImportDone || outcome.added + 1 != cells.GetRowCount())
        return 1;
    stages.Done("rows to records and slots");
    cells.Clear();
    if (!clone->Save(true, false))
        return 1;
    Global::ReplaceDatabaseInstance(clone.release());
    stages.Done("save");
    double longest = 0;
    {
        ListedStretches stretches;
        Global::SynchronizationLock->Lock();
        page->Refill();
        Global::SynchronizationLock->Unlock();
        stretches.Mark();
        longest = stretches.longest;
    }
    stages.Done("listed");
    const size_t rows = page->GetRecords()->GetCount() - 1;
    std::fprintf(stderr, "import to listed %.0f ms; %zu rows; longest main-thread stretch of the refill %.0f ms",
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(), rows,
                 longest * 1000);
    frame->Destroy();
    wxTheApp->ProcessIdle();
    return rows == outcome.added ? 0 : 1;
}

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(ListedApp);

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DATABASE CSV\n", argv[0]);
        return 2;
    }
    Global::PrepareProcess();
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start the toolkit (no display?)\n");
        return 1;
    }
    Global::ToolkitStarted();
    delete wxLog::SetActiveTarget(new wxLogStderr());
    wxTheApp->CallOnInit();
    const int result = ImportAndList(argv[1], argv[2]);
    std::fprintf(stderr, "\n");
    delete Global::DatabaseInstance;
    Global::DatabaseInstance = nullptr;
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
