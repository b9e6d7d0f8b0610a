// The backup of a 10,000-record database (about 42 MB) with 1,000 icons and 1,000 photos beside `cp -a`
// of the same files, measured in the same run; and the users-and-computers dialog of a 255-user
// database showing its rows. Needs a display: run it through tests/run-gui-test (bench/backup_bench.sh).
#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/filename.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/records/account.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "dialogs/backup.h"
#include "dialogs/credentials.h"
#include "bench/gui_bench_main.h"
#include "web/web.h"

namespace {

// Temporary folder made by Prepare; it stays empty until then, which is why main removes it only
// when it is set.
std::string root;

std::string Folder(const std::string& name)
{
    return root + "/" + name;
}

// Fills the file with a repeatable pattern rather than random bytes: byte i is (i * 131 + seed *
// 7) & 0xff, so with seed 2 byte 1 is 131 + 14 = 145.
void WriteBytes(const std::string& path, size_t size, int seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + static_cast<size_t>(seed) * 7) & 0xff);
    std::ofstream(path, std::ios::binary) << bytes;
}

// The data folder: a database of 10,000 accounts (200 distinct records, their slots repeated: encrypting
// 10,000 distinct ones would take a minute and copies the same bytes), 1,000 icons of 4 KB in 20
// sub-folders and 1,000 photos of 24 KB.
void MakeDataFolder()
{
    const std::string data = Folder("data");
    wxFileName::Mkdir(data, 0700, wxPATH_MKDIR_FULL);
    Global::AppDataPath = wxString::FromUTF8(data.c_str());
    Global::DatabaseFileName = wxT("brimlock.edb");
    Global::DatabasePath = Global::AppDataPath + wxT("/brimlock.edb");

    std::unique_ptr<ByteArray> key(Global::GenerateRandomByteArray(Database::KeyLength));
    std::unique_ptr<Database> db(Database::CreateDatabase(Global::DatabasePath, key.get(), wxT("alice"), wxT("pw")));
    for (int i = 0; i < 200; ++i) {
        Account account;
        account.provider = wxString::Format(wxT("site%d.example.org"), i);
        account.signInId = wxT("someone@example.org");
        account.lastUpdate = wxT("2026-01-02T03:04:05");
        db->AddAccount(&account);
    }
    db->Save(true, true);
    std::ifstream in(data + "/brimlock.edb", std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The record table starts after the header and both encrypted keys; its first 4 bytes hold the
    // record count, and the fixed-size slots follow.
    const size_t table = Database::HeaderLength + Database::EncryptedKeyLength * 2;
    const size_t slots = table + 4;
    // Everything after the 200 written slots is kept as-is and appended after the 10,000 slots.
    std::vector<char> rest(image.begin() + static_cast<long>(slots + 200 * Table::RecordSize), image.end());
    std::vector<char> out(image.begin(), image.begin() + static_cast<long>(table));
    const int records = 10000;
    // The count is written big-endian: 10,000 becomes the bytes 0x00 0x00 0x27 0x10.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((records >> shift) & 0xff));
    // Slot i is a byte copy of slot i % 200, so slot 10,437 repeats slot 37.
    for (int i = 0; i < records; ++i)
        out.insert(out.end(), image.begin() + static_cast<long>(slots + (i % 200) * Table::RecordSize),
                   image.begin() + static_cast<long>(slots + (i % 200 + 1) * Table::RecordSize));
    out.insert(out.end(), rest.begin(), rest.end());
    std::ofstream(data + "/brimlock.edb", std::ios::binary | std::ios::trunc).write(out.data(), static_cast<long>(out.size()));

    // Icons are spread by i % 20 over the 20 sub-folders, so icon 45 lands in icons/5.
    for (int i = 0; i < 1000; ++i) {
        const std::string icons = data + "/icons/" + std::to_string(i % 20);
        wxFileName::Mkdir(icons, 0700, wxPATH_MKDIR_FULL);
        WriteBytes(icons + "/site" + std::to_string(i) + ".example.org.png", 4096, i);
    }
    wxFileName::Mkdir(data + "/photos", 0700, wxPATH_MKDIR_FULL);
    for (int i = 0; i < 1000; ++i)
        WriteBytes(data + "/photos/contact" + std::to_string(i) + ".jpg", 24576, i);
}

void RemoveTarget(const std::string& target)
{
    wxFileName::Rmdir(target, wxPATH_RMDIR_RECURSIVE);
}

void BM_Backup(benchmark::State& state)
{
    const std::string target = Folder("backup");
    for (auto _ : state) {
        state.PauseTiming();
        // Each round starts from an empty target, so the timed copy never finds files from the
        // previous round.
        RemoveTarget(target);
        wxFileName::Mkdir(target, 0700);
        state.ResumeTiming();
        // A false result from BackupData marks the run as skipped, so a partial copy is not
        // reported as a timing.
        if (!BackupDialog::BackupData(wxString::FromUTF8(target.c_str())))
            state.SkipWithError("backup incomplete");
    }
}
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same files with the system's copy (the database, icons and photos: what BackupData copies).
void BM_CpA(benchmark::State& state)
{
    const std::string target = Folder("cp");
    const std::string data = Folder("data");
    // The command copies the same three items into the same kind of target, so the two timings
    // compare like with like; any non-zero exit status skips the run.
    const std::string command = "cp -a " + data + "/brimlock.edb " + data + "/icons " + data + "/photos " + target;
    for (auto _ : state) {
        state.PauseTiming();
        RemoveTarget(target);
        wxFileName::Mkdir(target, 0700);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cp failed");
    }
}
BENCHMARK(BM_CpA)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The users-and-computers dialog of a database with 255 users: from creating it to every row shown.
void BM_CredentialsDialog255(benchmark::State& state)
{
    // The static lambda builds the database only once, even if the benchmark function is entered
    // more than once. Users with an odd index get an empty computer name and those with an even
    // index get "SOME-PC".
    static Database* database = [] {
        std::unique_ptr<ByteArray> key(Global::GenerateRandomByteArray(Database::KeyLength));
        Database* db = Database::CreateDatabase(wxString::FromUTF8(Folder("users.edb").c_str()), key.get(), wxT("alice"),
                                                wxT("pw"));
        for (int i = 1; i < Database::MaximumNumberOfCredentials; ++i)
            db->AddUserAccount(wxString::Format(wxT("user%d"), i), wxT("pw"), i % 2 ? wxT("") : wxT("SOME-PC"));
        return db;
    }();
    // The global is pointed at this database only while the loop runs and is cleared afterwards.
    Global::DatabaseInstance = database;
    for (auto _ : state) {
        auto* dialog = new CredentialsDialog(nullptr, wxID_ANY, wxT("Brim Lock: Edit Database Credentials"),
                                             wxDefaultPosition, wxSize(680, 280), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX,
                                             wxT("EditCredentials"));
        // Show, Update and Yield(true) keep the pending paint and layout events inside the timed
        // span, so the time covers the rows actually drawn.
        dialog->Show();
        dialog->Update();
        wxTheApp->Yield(true);
        if (dialog->GetRows().size() != 255u)
            state.SkipWithError("rows missing");
        // Tearing the dialog down is left out of the timing; the yield runs the idle processing in
        // which wxWidgets deletes a destroyed top-level window.
        state.PauseTiming();
        dialog->Destroy();
        wxTheApp->Yield(true);
        state.ResumeTiming();
    }
    Global::DatabaseInstance = nullptr;
}
BENCHMARK(BM_CredentialsDialog255)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Prepare must set root before MakeDataFolder runs, because every path Folder returns is built on
// it.
void Prepare()
{
    Global::CreateFontsAndColours();
    Global::LoadBuiltInImages();
    char pattern[] = "/tmp/brimlock-backup-bench.XXXXXX";
    root = mkdtemp(pattern);
    MakeDataFolder();
}

// An application object with an empty OnInit, so wxWidgets can start without opening any window of
// its own.
class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

// Registers BenchApp without generating main, because main is defined below.
wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    // Prepare is passed in rather than called here, so the set-up runs at the point
    // RunGuiBenchmarks chooses.
    const int result = RunGuiBenchmarks(argc, argv, Prepare);
    if (!root.empty())
        wxFileName::Rmdir(root, wxPATH_RMDIR_RECURSIVE);
    return result;
}
