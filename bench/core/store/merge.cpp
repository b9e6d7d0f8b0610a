// The merge of a local and a cloud copy of 10,000 accounts each, after 100 changes on each side (50
// edited and 50 added), next to what the merge cannot avoid: decrypting the entries that differ on
// every core, and the two clones and saves (the merged local copy and the upload), in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/store/cascadepool.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "core/app/shellservices.h"

namespace {

const wxString User = wxT("merge"), Password = wxT("merge-password");
const int Records = 10000;
const int ChangesPerSide = 100;

wxDateTime Stamp(const char* text)
{
    wxDateTime time;
    time.ParseFormat(text, "%Y-%m-%dT%H:%M:%S");
    return time;
}

std::vector<char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::unique_ptr<Database> Open(const std::string& path)
{
    Database* db = nullptr;
    Database::Load(db, wxString::FromUTF8(path.c_str()));
    return std::unique_ptr<Database>(db);
}

// Drops what the merge reports and keeps the replaced local copy until the next round, as the shell
// frees it later on the main thread.
class QuietShell : public ShellServices {
public:
    int ShowMessage(const wxString&, const wxString&, long) override { return 0; }
    void StartProcessingTimer(int, bool) override {}
    void RequestCloudSynchronization() override {}
    void ReleaseReplacedDatabase(Database* database) override { replaced.reset(database); }
    std::unique_ptr<Database> replaced;
};

// The two files, written once: a local copy and a cloud copy, last synchronised with 10,000 accounts,
// then each changed by 50 edits and 50 additions at different slots. Records are encrypted with the
// database's key like any others; the 10,000 of the common state are 200 records whose slots are
// repeated with the random front of each slot made unique (every slot the program writes starts with
// a fresh random IvBlock; the merge never decrypts a slot both copies share).
struct MergeFiles {
    std::string folder, local, cloud;
    std::vector<char> localImage, cloudImage, synchronised;
    // Slots that differ, for the reference decryption: each side's edits and additions, and its old
    // entries at the slots the other side edited.
    std::vector<int> localChanged, cloudChanged, localEdited, cloudEdited;

    MergeFiles()
    {
        char pattern[] = "/tmp/brimlock-merge-bench-XXXXXX";
        folder = mkdtemp(pattern);
        std::filesystem::create_directory(folder + "/cloud");
        local = folder + "/merge.edb";
        cloud = folder + "/cloud/merge.edb";
        std::unique_ptr<ByteArray> key(Global::GenerateRandomByteArray(Database::KeyLength));
        std::unique_ptr<Database> db(
            Database::CreateDatabase(wxString::FromUTF8(local.c_str()), key.get(), User, Password));
        const int distinct = 200;
        for (int i = 0; i < distinct; ++i) {
            Account account;
            account.provider = wxString::Format(wxT("site%d.example.org"), i);
            account.signInId = wxT("someone@example.org");
            account.loginUrl = wxString::Format(wxT("https://site%d.example.org/sign-in"), i);
            account.lastUpdate = wxT("2020-01-02T03:04:05");
            db->AddAccount(&account);
        }
        db->SetDates(Stamp("2021-01-01T00:00:00"), Stamp("2021-01-01T00:00:00"), "synced", "synced");
        db->Save(false, false);
        db.reset();
        std::vector<char> image = ReadAll(local);
        const size_t table = Database::HeaderLength + 2 * Database::EncryptedKeyLength;
        const size_t start = table + 4;
        std::vector<char> slots(image.begin() + start, image.begin() + start + distinct * Table::RecordSize);
        std::vector<char> rest(image.begin() + start + slots.size(), image.end());
        image.resize(table);
        for (int shift = 24; shift >= 0; shift -= 8)
            image.push_back(static_cast<char>((Records >> shift) & 0xff));
        for (int i = 0; i < Records; ++i) {
            const size_t at = image.size();
            image.insert(image.end(), slots.begin() + (i % distinct) * Table::RecordSize,
                         slots.begin() + (i % distinct + 1) * Table::RecordSize);
            if (i >= distinct)
                std::memcpy(&image[at], &i, sizeof i);
        }
        image.insert(image.end(), rest.begin(), rest.end());
        WriteAll(local, image);
        WriteAll(cloud, image);
        // What the local copy keeps of that synchronisation: the entries both copies held.
        {
            std::unique_ptr<Database> synced = Open(local);
            synced->SignIn(User, Password);
            synced->HeldEntries().Write(wxString::FromUTF8(local.c_str()), synced->GetPreviousUpdate(),
                                        synced->GetPreviousUpdateSignature());
        }
        Change(local, 0, localChanged, localEdited);
        Change(cloud, 1, cloudChanged, cloudEdited);
        localImage = ReadAll(local);
        cloudImage = ReadAll(cloud);
        synchronised = ReadAll(Synchronised());
    }
    std::string Synchronised() const
    {
        return std::string(LastSynchronisation::PathFor(wxString::FromUTF8(local.c_str())).utf8_str());
    }
    ~MergeFiles() { std::filesystem::remove_all(folder); }

    // 50 edits at slots side, side + 2, ... (all among the 200 distinct records) and 50 additions,
    // saved after the synchronisation.
    void Change(const std::string& path, int side, std::vector<int>& changed, std::vector<int>& edited)
    {
        std::unique_ptr<Database> db = Open(path);
        db->SignIn(User, Password);
        for (int k = 0; k < ChangesPerSide / 2; ++k) {
            Account account;
            account.provider = wxString::Format(wxT("edited%d-%d.example.org"), side, k);
            account.lastUpdate = wxT("2022-01-01T00:00:00");
            const int slot = side + 2 * k;
            db->UpdateAccount(&account, slot);
            changed.push_back(slot);
            edited.push_back(slot);
        }
        for (int k = 0; k < ChangesPerSide / 2; ++k) {
            Account account;
            account.provider = wxString::Format(wxT("added%d-%d.example.org"), side, k);
            account.lastUpdate = wxT("2022-01-01T00:00:00");
            changed.push_back(db->AddAccount(&account));
        }
        db->SetDates(Stamp("2022-01-02T00:00:00"), db->GetPreviousUpdate(), side ? "cloud" : "local",
                     db->GetPreviousUpdateSignature());
        db->Save(false, false);
    }

    // Both files as written, loaded as the shell holds them.
    void Reset()
    {
        delete Global::DatabaseInstance;
        Global::DatabaseInstance = nullptr;
        delete Global::CloudDatabaseInstance;
        Global::CloudDatabaseInstance = nullptr;
        WriteAll(local, localImage);
        WriteAll(cloud, cloudImage);
        WriteAll(Synchronised(), synchronised);
        Global::DatabaseInstance = Open(local).release();
        Global::DatabaseInstance->SignIn(User, Password);
        Global::CloudDatabaseInstance = Open(cloud).release();
    }
};

MergeFiles& Files()
{
    static MergeFiles files;
    return files;
}

void BM_Merge10000With100ChangesEachSide(benchmark::State& state)
{
    MergeFiles& files = Files();
    QuietShell shell;
    ShellServices* previous = ShellServices::Install(&shell);
    for (auto _ : state) {
        state.PauseTiming();
        shell.replaced.reset();
        files.Reset();
        state.ResumeTiming();
        const int result = Global::SynchronizeCloudDatabase(false);
        if (result != CloudSync_MergedBothWays)
            state.SkipWithError("the copies did not merge both ways");
    }
    ShellServices::Install(previous);
    state.counters["local_records_after"] = Global::DatabaseInstance->GetNumberOfAccounts();
}
BENCHMARK(BM_Merge10000With100ChangesEachSide)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// What any merge of these copies must do: decrypt the 300 entries that differ (each side's edits and
// additions and its old entries where the other side edited, on every core), clone, stamp and save
// the merged local copy, and clone, stamp and save the upload.
void BM_ReferenceDecryptDifferingEntriesClonesAndSaves(benchmark::State& state)
{
    MergeFiles& files = Files();
    for (auto _ : state) {
        state.PauseTiming();
        files.Reset();
        state.ResumeTiming();
        Database* local = Global::DatabaseInstance;
        Database* cloud = Global::CloudDatabaseInstance;
        cloud->SetEncryptionKey(local->GetEncryptionKey()->Clone());
        std::unique_ptr<Database> merged(local->Clone());
        struct Entry {
            Database* db;
            int slot;
        };
        std::vector<Entry> entries;
        for (int slot : files.localChanged)
            entries.push_back({local, slot});
        for (int slot : files.cloudEdited)
            entries.push_back({local, slot});
        for (int slot : files.cloudChanged)
            entries.push_back({cloud, slot});
        for (int slot : files.localEdited)
            entries.push_back({cloud, slot});
        std::atomic<size_t> next{0};
        RunOnThreads(WorkerThreadCount(0), [&] {
            for (size_t k = next++; k < entries.size(); k = next++) {
                Account account;
                entries[k].db->LoadAccount(entries[k].slot, &account);
                benchmark::DoNotOptimize(account.provider.length());
            }
        });
        // The stamps and saves as the merge must write them.
        merged->SetDates(cloud->GetLastUpdate(), cloud->GetLastUpdate(), cloud->GetLastUpdateSignature(),
                         cloud->GetLastUpdateSignature());
        merged->Save(true, false);
        std::unique_ptr<Database> upload(merged->CloneOnto(cloud));
        upload->SetDates(merged->GetLastUpdate(), cloud->GetLastUpdate(), merged->GetLastUpdateSignature(),
                         cloud->GetLastUpdateSignature());
        upload->Save(false, false);
    }
}
BENCHMARK(BM_ReferenceDecryptDifferingEntriesClonesAndSaves)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
