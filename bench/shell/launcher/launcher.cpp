// The notification-area menu and the touch launcher with many accounts. Run under Xvfb with a
// 1280x800 screen, for example:
//   tests/run-gui-test build/test/bench/launcher_bench
//
// LauncherFill creates the launcher for N accounts and paints it (the first sign-in).
// LauncherDragStep moves the content by a drag step with the button held and repaints it.
// LauncherUpdateOneSaved renames one account and updates the launcher (the update after a save).
// MenuRebuild gives the menu N accounts and builds it (a save, then the right click).
#include "bench/gui_bench_main.h"
#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/menu.h>

#include <memory>

#include "core/crypto/bytearray.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "shell/taskbaricon.h"
#include "shell/launcher/touchscreen.h"

namespace {

struct Rows {
    ItemDescriptorList list;
    explicit Rows(int accounts)
    {
        auto* hide = new ItemDescriptor();
        hide->title = "<Hide Data>";
        list.Append(hide);
        for (int i = 1; i <= accounts; ++i) {
            auto* row = new ItemDescriptor();
            row->title = wxString::Format("site%05d.example.org", i);
            row->subtitle = wxString::Format("user%05d@example.org", i);
            row->subtitlePrefix = ": ";
            row->icon = Global::GetTransparentBitmap(24, 24);
            list.Append(row);
        }
    }
    ~Rows()
    {
        for (ItemDescriptor* row : list)
            delete row;
    }
};

void Settle()
{
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
}

// Draws the launcher's whole client area, as its first paint or a full repaint does.
void Paint()
{
    TouchScreenFrame* launcher = TouchScreenFrame::Instance;
    const wxSize client = launcher->GetClientSize();
    wxBitmap canvas(client);
    wxMemoryDC dc(canvas);
    launcher->DrawContent(dc, wxRect(client));
}

void BM_LauncherFill(benchmark::State& state)
{
    Rows rows(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TouchScreenFrame::Update(&rows.list);
        Paint();
        state.PauseTiming();
        TouchScreenFrame::Release();
        Settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LauncherFill)->Arg(30)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond)->UseRealTime();

void MouseAt(wxEventType type, int x)
{
    wxMouseEvent event(type);
    event.m_x = x;
    event.m_y = 200;
    event.m_leftDown = type != wxEVT_LEFT_UP;
    event.SetEventObject(TouchScreenFrame::Instance->GetPanel());
    TouchScreenFrame::Instance->GetPanel()->GetEventHandler()->ProcessEvent(event);
}

// A drag step: the motion (the content moves on the screen) and the drawing of the whole client
// area, which is what GTK repaints after it. Every launcher is 600 x 440 here, so the figures differ
// only by the number of accounts; "natural" gives each the width of its number of accounts.
void BM_LauncherDragStep(benchmark::State& state)
{
    Rows rows(static_cast<int>(state.range(0)));
    TouchScreenFrame::Update(&rows.list);
    TouchScreenFrame* launcher = TouchScreenFrame::Instance;
    if (state.range(1) == 0)
        launcher->SetClientSize(600, 440);
    Settle();
    Paint();
    const wxSize client = launcher->GetClientSize();
    wxBitmap canvas(client);
    wxMemoryDC dc(canvas);
    // Held down in the middle, then moved to and fro by 20 pixels, far enough to scroll each time.
    MouseAt(wxEVT_LEFT_DOWN, 400);
    MouseAt(wxEVT_MOTION, 380);
    int x = 380;
    for (auto _ : state) {
        x = x == 380 ? 360 : 380;
        MouseAt(wxEVT_MOTION, x);
        launcher->DrawContent(dc, wxRect(client));
    }
    state.counters["width"] = client.x;
    MouseAt(wxEVT_LEFT_UP, x);
    dc.SelectObject(wxNullBitmap);
    TouchScreenFrame::Release();
    Settle();
}
BENCHMARK(BM_LauncherDragStep)
    ->ArgNames({"accounts", "natural"})
    ->Args({30, 0})
    ->Args({300, 0})
    ->Args({1000, 0})
    ->Args({16000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_LauncherUpdateOneSaved(benchmark::State& state)
{
    Rows rows(static_cast<int>(state.range(0)));
    TouchScreenFrame::Update(&rows.list);
    Settle();
    Paint();
    ItemDescriptor* saved = rows.list[5];
    int n = 0;
    for (auto _ : state) {
        saved->subtitle = wxString::Format("renamed%d@example.org", ++n);
        TouchScreenFrame::Update(&rows.list);
        Paint();
    }
    TouchScreenFrame::Release();
    Settle();
}
BENCHMARK(BM_LauncherUpdateOneSaved)->Arg(30)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MenuRebuild(benchmark::State& state)
{
    Rows rows(static_cast<int>(state.range(0)));
    TaskBarIcon icon;
    for (auto _ : state) {
        icon.UpdateAccountList(&rows.list);
        benchmark::DoNotOptimize(icon.GetShownMenu());
    }
}
BENCHMARK(BM_MenuRebuild)->Arg(30)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

std::unique_ptr<Database> signedIn;

void Prepare()
{
    wxInitAllImageHandlers();
    Global::CreateFontsAndColours();
    Global::LoadBuiltInImages();
    Global::ScreenWidth = 1280;
    Global::ScreenHeight = 800;
    // The launcher and the menu show the accounts only to a signed-in user.
    std::unique_ptr<ByteArray> random(Global::GenerateRandomByteArray(512));
    std::unique_ptr<ByteArray> key(Database::GenerateRandomEncryptionKey(random.get()));
    signedIn.reset(Database::CreateDatabase("/nonexistent/bench.edb", key.get(), "alice", "pw"));
    Global::DatabaseInstance = signedIn.get();
    GuiBenchReleases().push_back([] {
        Global::DatabaseInstance = nullptr;
        signedIn.reset();
    });
}

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    return RunGuiBenchmarks(argc, argv, Prepare);
}
