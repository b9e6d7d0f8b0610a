// Speed of a record page's list under Xvfb: building and showing 1,000 and 10,000 rows (picture,
// title, subtitle), inserting one row into 10,000, and one drag-scroll step. Run through
// tests/run-gui-test (see docs/performance.md).
#include "bench/gui_bench_main.h"
#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "controls/panelrecordview.h"

namespace {

// The memory DC paints the bitmap. Deselecting it before returning means the returned bitmap is no
// longer held by the DC.
wxBitmap Solid(int w, int h, const wxColour& colour)
{
    wxBitmap bitmap(w, h, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(colour));
    dc.Clear();
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// Yields and then handles pending events, so layout and paint work finish before timing goes on.
void Settle()
{
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
}

// Heap bytes in use: what the list holds, whatever the allocator keeps for later.
long HeapInUse()
{
    // mallinfo2 is glibc's. uordblks counts bytes in allocated chunks.
    return static_cast<long>(mallinfo2().uordblks);
}

// The count includes window itself, so a window without children gives 1.
int CountWindows(wxWindow* window)
{
    int n = 1;
    for (wxWindow* child : window->GetChildren())
        n += CountWindows(child);
    return n;
}

struct Page : PanelRecordView {
    explicit Page(wxWindow* parent) : PanelRecordView(parent, wxID_ANY, wxPoint(0, 0), wxSize(1100, 640)) {}
    // Adds one 330×50 cell layout with a dark normal bitmap and an orange selected bitmap.
    bool Init() override
    {
        PanelRecordView::Init();
        auto* layout = new CellLayout;
        layout->width = 330;
        layout->height = 50;
        layout->normalBitmap = Solid(330, 50, wxColour(30, 30, 80));
        layout->selectedBitmap = Solid(330, 50, wxColour(200, 120, 0));
        tableView->AddCellLayout(layout);
        tableView->SetCellSeparator(1, 1);
        return true;
    }
};

// Every row points at the same static int as its object. Titles are spread out by (i × 7919) %
// 100000: i = 13 gives 102947 % 100000, so "Provider 02947".
ItemDescriptor* MakeRow(int i, const wxBitmap& picture)
{
    static int record;
    auto* row = new ItemDescriptor;
    row->title = wxString::Format("Provider %05d of the record list", (i * 7919) % 100000);
    row->subtitle = wxString::Format("user%d@example.com", i);
    row->object = &record;
    row->id = i;
    row->image = picture;
    row->imageWidth = 44;
    return row;
}

// A frame with a record page holding `count` rows, shown and painted.
struct ShownPage {
    wxFrame* frame;
    Page* page;
    ShownPage(int count, const wxBitmap& picture)
    {
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1120, 705));
        page = new Page(frame);
        page->Init();
        // Adds the "<Hide Data>" row first, before the benchmark rows.
        auto* hide = new ItemDescriptor;
        hide->title = "<Hide Data>";
        page->AddRow(hide, false);
        for (int i = 0; i < count; ++i)
            page->AddRow(MakeRow(i, picture), false);
        // The rows are sorted before the table is built from them.
        ItemDescriptor::SortByGroup(page->rows);
        page->UpdateTableView();
        frame->Show();
        // Forces the paint now, so the timed construction includes drawing the visible rows.
        page->tableView->GetScrolledWindow()->Update();
        Settle();
    }
    ~ShownPage()
    {
        // wxWidgets deletes a destroyed frame later, during idle processing, so Settle lets that
        // deletion run.
        frame->Destroy();
        Settle();
    }
};

void BM_BuildAndShowRecordPage(benchmark::State& state)
{
    const wxBitmap picture = Solid(32, 32, *wxGREEN);
    const int count = static_cast<int>(state.range(0));
    long heapGrowth = 0;
    int windows = 0;
    for (auto _ : state) {
        // Heap growth is measured only over construction. Destruction runs with timing paused.
        const long before = HeapInUse();
        auto shown = std::make_unique<ShownPage>(count, picture);
        heapGrowth = HeapInUse() - before;
        windows = CountWindows(shown->page->tableView);
        state.PauseTiming();
        shown.reset();
        state.ResumeTiming();
    }
    state.counters["native_windows_in_table"] = windows;
    // Uses the growth from the last iteration only.
    state.counters["heap_bytes_per_row"] = double(heapGrowth) / count;
}
BENCHMARK(BM_BuildAndShowRecordPage)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(3);

// Arg 0: the insert itself (sort, table rebuilt, new row selected and scrolled to);
// arg 1: the same followed by the repaint of the list.
void BM_InsertOneRowInto10000(benchmark::State& state)
{
    const bool painted = state.range(0) != 0;
    const wxBitmap picture = Solid(32, 32, *wxGREEN);
    ShownPage shown(10000, picture);
    Page* page = shown.page;
    // Starts above the 0..9999 used by the page, so inserted rows get ids of their own.
    int i = 20000;
    for (auto _ : state) {
        ItemDescriptor* row = MakeRow(i++, picture);
        page->AddRow(row, true);
        page->UpdateTableView();
        page->SelectRow(row);
        if (painted)
            page->tableView->GetScrolledWindow()->Update();
        // Removes the row and clears the selection untimed, so each iteration inserts into the
        // same 10,000 rows.
        state.PauseTiming();
        page->DeleteRow(row);
        delete row;
        page->selectedRow = nullptr;
        page->UpdateTableView();
        Settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertOneRowInto10000)->ArgName("painted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(20);

void BM_DragScrollStep(benchmark::State& state)
{
    const wxBitmap picture = Solid(32, 32, *wxGREEN);
    ShownPage shown(10000, picture);
    TableView* table = shown.page->tableView;
    wxWindow* sw = table->GetScrolledWindow();
    // Selects a row in the middle so the list can scroll both ways.
    table->SelectCell(5000, 0);
    sw->Update();
    auto send = [sw](const wxEventTypeTag<wxMouseEvent>& type, int y) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(100, y));
        event.SetEventObject(sw);
        sw->GetEventHandler()->ProcessEvent(event);
    };
    // Pressing at y = 300 starts the drag that the motion events continue.
    send(wxEVT_LEFT_DOWN, 300);
    bool up = true;
    for (auto _ : state) {
        send(wxEVT_MOTION, up ? 280 : 320);  // each step moves the list by 40 pixels
        sw->Update();
        up = !up;
    }
    // Leaving the window ends the drag before the page is destroyed.
    send(wxEVT_LEAVE_WINDOW, -100);
}
BENCHMARK(BM_DragScrollStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

class BenchApp : public wxApp {
public:
    // Creates no windows. Each benchmark makes its own frame.
    bool OnInit() override { return true; }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    // Registers the image handlers before any benchmark runs.
    return RunGuiBenchmarks(argc, argv, [] { wxInitAllImageHandlers(); });
}
