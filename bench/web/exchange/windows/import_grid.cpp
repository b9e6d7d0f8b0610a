// A 10,000-line import file chosen in the import dialog: read, split, matched against the field names
// and shown in the grid, until the grid has been painted.
//
//   tests/run-gui-test build/bench/bench/import_grid_bench
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <wx/button.h>
#include <wx/listctrl.h>

#include "bench/gui_bench_main.h"
#include "controls/filechooser.h"
#include "core/app/global.h"
#include "web/exchange/windows/importdialog.h"

namespace {

// Installed in place of the file chooser, so the dialog's file button gets path without opening a
// file dialog; folder choices are refused.
class FixedChooser : public FileChooser {
public:
    wxString path;
    bool ChooseFolder(const Request&, wxString&) override { return false; }
    bool ChooseFile(const Request&, wxString& chosen) override
    {
        chosen = path;
        return true;
    }
};

// Each data line has a quoted password holding a comma and a doubled quote, and a quoted note
// spanning two lines, so the split must honour quoting and line breaks inside fields.
std::string WriteFile(int lines)
{
    char pattern[] = "/tmp/brimlock-grid-bench-XXXXXX";
    const std::string path = std::string(mkdtemp(pattern)) + "/accounts.csv";
    std::ofstream out(path, std::ios::binary);
    out << "Provider,\"Id (user name, email)\",Account info,Login web page (url),Password,Notes\r\n";
    for (int i = 0; i < lines; ++i)
        out << "shop" << i << ".example.com,customer" << i << "@mail.example.org,Member " << 1000 + i
            << ",https://shop" << i << ".example.com/sign-in?next=/account,\"pw,\"\"" << i * 7919
            << "\",\"Note for line " << i << "\nsecond line\"\r\n";
    return path;
}

void BM_SplitAndShowTenThousandLines(benchmark::State& state)
{
    // Static, so the file is written once for all iterations.
    static const std::string path = WriteFile(10000);
    FixedChooser chooser;
    chooser.path = wxString::FromUTF8(path.c_str());
    // Install returns the chooser it replaces, which is put back after the loop.
    FileChooser* previous = FileChooser::Install(&chooser);
    for (auto _ : state) {
        // Creating and showing the dialog and the first yield stay untimed; only choosing the file
        // through to the painted grid is measured.
        state.PauseTiming();
        auto* dialog = new ImportDialog(DataOperationImport, DataSetOnlineAccounts, 0);
        dialog->Show();
        dialog->InitDialog();
        wxYield();
        state.ResumeTiming();
        wxCommandEvent choose(wxEVT_BUTTON, ImportDialog::ID_FILE_DIALOG);
        dialog->GetEventHandler()->ProcessEvent(choose);
        // Update paints the grid now, so the timed part includes the painting.
        dialog->GetDataGrid()->Update();
        wxYield();
        state.PauseTiming();
        // 10,000 data lines plus the header row give 10,001 grid items.
        if (dialog->GetDataGrid()->GetItemCount() != 10001)
            state.SkipWithError("not every line is in the grid");
        dialog->Destroy();
        wxYield();
        state.ResumeTiming();
    }
    FileChooser::Install(previous);
}
BENCHMARK(BM_SplitAndShowTenThousandLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    return RunGuiBenchmarks(argc, argv, [] {
        Global::CreateFontsAndColours();
        Global::LoadBuiltInImages();
    });
}
