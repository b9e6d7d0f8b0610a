// The accounts page with 1,000 accounts loaded: selecting an account (one record decrypted, its
// password derived, the form filled and painted), one keystroke in Provider, Id or Variation (the password derived
// again, and for Provider the well-known sites looked up), and "Generate Certificate/Signature" for
// both token types; Common::GeneratePassword alone beside them, in the same run; and reading every
// account's addresses for the image download.
//
// Needs a display: run it as  tests/run-gui-test build/test/bench/pages_bench --benchmark_filter=Account
#include "bench/gui_bench_main.h"
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "controls/tableview.h"
#include "core/passwords/common.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "core/app/shellservices.h"
#include "pages/panelaccounts.h"
#include "tests/support/page_database.h"

namespace {

const int Accounts = 1000;

// Answers every question with Yes, so a certificate can be made again and again.
class YesServices : public ShellServices {
public:
    int ShowMessage(const wxString&, const wxString&, long) override { return wxYES; }
    void StartProcessingTimer(int, bool) override {}
    void RequestCloudSynchronization() override {}
};

// A database of 1,000 accounts as people keep them, opened and signed in, and the page loaded.
class AccountsBench {
public:
    AccountsBench()
    {
        char pattern[] = "/tmp/brimlock-accounts-bench-XXXXXX";
        folder = mkdtemp(pattern);
        const std::string path = folder + "/bench.edb";
        Global::AppDataPath = wxString::FromUTF8(folder.c_str());
        std::unique_ptr<Database> created = CreatePageDatabase(path);
        for (int i = 0; i < Accounts; ++i) {
            const wxString n = wxString::Format(wxT("%04d"), (i * 7919) % Accounts);
            Account a;
            a.provider = wxT("shop") + n + wxT(".example.com");
            a.signInId = wxT("jane.doe+") + n + wxT("@mail.example.org");
            a.accountInfo = wxT("Member since 2015, card ending 4242");
            a.loginUrl = wxT("https://shop") + n + wxT(".example.com/account/sign-in?return=/orders");
            a.punctuation = i % 2 == 0 ? wxT("1") : wxT("0");
            a.passwordLength = wxT("16");
            a.password = i % 5 == 0 ? wxT("a custom pass phrase") : wxT("");
            a.oldPassword = wxT("an older password");
            a.automaticSignIn = wxT("1");
            a.browserDelay = wxT("5");
            a.signInSequence = wxT("0");
            a.securityTokenType = wxT("0");
            a.lastPasswordChange = wxT("2021-03-04T05:06:07");
            a.lastUpdate = wxT("2022-03-04T05:06:07");
            created->AddAccount(&a);
        }
        created->Save(true, true);
        database = OpenPageDatabase(path);
        if (database == nullptr)
            return;
        Global::DatabaseInstance = database.get();
        previous = ShellServices::Install(&yes);
        frame = new wxFrame(nullptr, wxID_ANY, wxT("bench"), wxPoint(0, 0), wxSize(1120, 705));
        page = new PanelAccounts(frame, 10101, wxPoint(10, 40), wxSize(1100, 625), 0, wxT("PageAccounts"));
        page->Init();
        frame->Show();
        Global::SynchronizationLock->Lock();
        page->LoadData();
        Global::SynchronizationLock->Unlock();
    }
    ~AccountsBench()
    {
        if (frame != nullptr) {
            frame->Destroy();
            wxTheApp->ProcessIdle();
        }
        ShellServices::Install(previous);
        Global::DatabaseInstance = nullptr;
        database.reset();
        std::filesystem::remove_all(folder);
    }

    bool Ready() const { return page != nullptr; }
    void Click(int row) { ClickRow(page, row); }
    void Send(wxWindow* control, wxEventType type) { SendCommand(control, type); }
    // What the user waits for after the handler: the page painted anew.
    void Repaint()
    {
        page->Refresh();
        page->Update();
    }
    wxWindow* Find(const char* name) { return page->FindWindow(wxString::FromUTF8(name)); }
    // Shows an automatic-password account and starts editing it.
    void EditAutomaticAccount()
    {
        Click(2);  // rows are sorted by provider; row 2 holds an automatic password
        Send(page->FindWindow(PanelAccounts::Facts.editId), wxEVT_BUTTON);
    }

    PanelAccounts* page = nullptr;

private:
    std::string folder;
    std::unique_ptr<Database> database;
    YesServices yes;
    ShellServices* previous = nullptr;
    wxFrame* frame = nullptr;
};

// Made at the first benchmark that needs it and released before the toolkit ends.
AccountsBench& Bench()
{
    static AccountsBench* bench = nullptr;
    if (bench == nullptr) {
        bench = new AccountsBench();
        GuiBenchReleases().push_back([] {
            delete bench;
            bench = nullptr;
        });
    }
    return *bench;
}

void BM_AccountSelect(benchmark::State& state)
{
    AccountsBench& bench = Bench();
    if (!bench.Ready()) {
        state.SkipWithError("cannot open the database");
        return;
    }
    int row = 1;
    for (auto _ : state) {
        bench.Click(row);
        bench.Repaint();
        row = row % Accounts + 1;
    }
}
BENCHMARK(BM_AccountSelect)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One character typed at the end of the field, then taken away again: two keystrokes per round.
void BM_AccountKeystroke(benchmark::State& state, const char* field)
{
    AccountsBench& bench = Bench();
    if (!bench.Ready()) {
        state.SkipWithError("cannot open the database");
        return;
    }
    bench.EditAutomaticAccount();
    auto* input = static_cast<wxTextCtrl*>(bench.Find(field));
    // With an empty login page every provider keystroke also looks the site up.
    if (input->GetName() == wxT("Provider"))
        static_cast<wxTextCtrl*>(bench.Find("Url"))->ChangeValue(wxEmptyString);
    const wxString text = input->GetValue();
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        input->ChangeValue(longer ? text + wxT("x") : text);
        input->MarkDirty();
        bench.Send(input, wxEVT_TEXT);
        bench.Repaint();
    }
    bench.Send(bench.page->FindWindow(PanelAccounts::Facts.cancelId), wxEVT_BUTTON);
}
BENCHMARK_CAPTURE(BM_AccountKeystroke, Provider, "Provider")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_AccountKeystroke, Id, "Id")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_AccountKeystroke, Variation, "Variation")->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_AccountGenerateCertificate(benchmark::State& state, const char* tokenRadio)
{
    AccountsBench& bench = Bench();
    if (!bench.Ready()) {
        state.SkipWithError("cannot open the database");
        return;
    }
    bench.EditAutomaticAccount();
    auto* radio = static_cast<wxRadioButton*>(bench.Find(tokenRadio));
    radio->SetValue(true);
    bench.Send(radio, wxEVT_RADIOBUTTON);
    wxWindow* generate = bench.Find("GenerateCertificate");
    for (auto _ : state)
        bench.Send(generate, wxEVT_BUTTON);
    bench.Send(bench.page->FindWindow(PanelAccounts::Facts.cancelId), wxEVT_BUTTON);
}
BENCHMARK_CAPTURE(BM_AccountGenerateCertificate, RsaSignature, "SecurityTokenRSA")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_AccountGenerateCertificate, Password, "SecurityTokenSymetric")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The derivation alone, with the same signed-in database, for comparison.
void BM_AccountGeneratePasswordAlone(benchmark::State& state)
{
    if (!Bench().Ready()) {
        state.SkipWithError("cannot open the database");
        return;
    }
    for (auto _ : state) {
        wxString password = Common::GeneratePassword(wxT("shop0042.example.com"), wxT("jane.doe+0042@mail.example.org"),
                                                     wxT(""), true, 16);
        benchmark::DoNotOptimize(password);
        CryptoHelper::ShredString(password);
    }
}
BENCHMARK(BM_AccountGeneratePasswordAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// What the image download does on the main thread before anything is fetched: every account's
// addresses read under the synchronisation lock (the window waits for it).
void BM_AccountsReadDownloadAddresses(benchmark::State& state)
{
    AccountsBench& bench = Bench();
    if (!bench.Ready()) {
        state.SkipWithError("cannot open the database");
        return;
    }
    for (auto _ : state) {
        Global::SynchronizationLock->Lock();
        benchmark::DoNotOptimize(bench.page->PrepareImageDownload());
        Global::SynchronizationLock->Unlock();
    }
}
BENCHMARK(BM_AccountsReadDownloadAddresses)->Unit(benchmark::kMillisecond)->MinTime(2.0);
