// The database at scale: signing in, listing 1,000 and 10,000 records on one thread and on every
// core, cloning and saving 10,000 records, adding to a large table, and the memory a signed-in
// 10,000-record database takes. The raw cipher limit (one slot decrypted with a keyed cascade) and
// the raw write-and-sync of an image are measured in the same run for comparison. The byte check a
// save makes where the file's times cannot tell another program's write (FAT and FUSE) is measured
// on FUSE folders mounted for the run (bindfs and fusefat; skipped where they cannot be mounted).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchdata.h"
#include "core/crypto/cascadesteps.h"
#include "core/crypto/crypto.h"
#include "core/store/atomicfilewriter.h"
#include "core/store/database.h"
#include "core/store/databasefile.h"
#include "core/crypto/fastciphers.h"
#include "core/app/global.h"

namespace {

const wxString User = wxT("bench"), Password = wxT("bench-password");

std::string Folder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/brimlock-bench-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    return folder;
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

std::unique_ptr<Database> Create(const std::string& path, int users)
{
    std::unique_ptr<ByteArray> key(Global::GenerateRandomByteArray(Database::KeyLength));
    std::unique_ptr<Database> db(Database::CreateDatabase(wxString::FromUTF8(path.c_str()), key.get(), User, Password));
    for (int i = 1; i < users; ++i)
        db->AddUserAccount(wxString::Format(wxT("user%d"), i), Password, wxString());
    return db;
}

// A file with `records` accounts: 200 distinct records, their slots repeated to the count (listing
// costs the same for every slot; encrypting 10,000 distinct ones would take a minute).
std::string FileWithAccounts(int records)
{
    static std::map<int, std::string> made;
    if (made.count(records))
        return made[records];
    const std::string path = Folder() + "/accounts" + std::to_string(records) + ".edb";
    std::unique_ptr<Database> db = Create(path, 1);
    const int distinct = records < 200 ? records : 200;
    for (int i = 0; i < distinct; ++i) {
        Account account;
        account.provider = wxString::Format(wxT("site%d.example.org"), i);
        account.signInId = wxT("someone@example.org");
        account.loginUrl = wxString::Format(wxT("https://site%d.example.org/sign-in"), i);
        account.passwordLength = wxT("16");
        account.punctuation = wxT("1");
        account.lastUpdate = wxT("2026-01-02T03:04:05");
        db->AddAccount(&account);
    }
    db->Save(true, true);
    std::vector<char> image = ReadAll(path);
    const size_t table = Database::HeaderLength + 2 * Database::EncryptedKeyLength;
    std::vector<char> slots(image.begin() + table + 4, image.begin() + table + 4 + static_cast<size_t>(distinct) * Table::RecordSize);
    std::vector<char> rest(image.begin() + table + 4 + slots.size(), image.end());
    image.resize(table);
    for (int shift = 24; shift >= 0; shift -= 8)
        image.push_back(static_cast<char>((records >> shift) & 0xff));
    for (int i = 0; i < records; ++i)
        image.insert(image.end(), slots.begin() + static_cast<long>(i % distinct) * Table::RecordSize,
                     slots.begin() + static_cast<long>(i % distinct + 1) * Table::RecordSize);
    image.insert(image.end(), rest.begin(), rest.end());
    WriteAll(path, image);
    return made[records] = path;
}

std::unique_ptr<Database> SignedIn(const std::string& path, const wxString& user = User,
                                   const wxString& password = Password)
{
    Database* db = nullptr;
    Database::Load(db, wxString::FromUTF8(path.c_str()));
    db->SignIn(user, password);
    return std::unique_ptr<Database>(db);
}

template <class L>
void DeleteRecords(L* list)
{
    for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext())
        delete node->GetData();
    delete list;
}

// The raw cipher limit: one 4160-byte slot decrypted whole with an already keyed cascade.
void BM_RawCascadeDecryptSlot(benchmark::State& state)
{
    std::unique_ptr<ByteArray> key(Global::GenerateRandomByteArray(Database::KeyLength));
    KeyedCascade cascade(key.get());
    std::vector<unsigned char> slot(Table::RecordSize, 0x5a), plain(Database::RecordTextLength);
    for (auto _ : state)
        cascade.DecryptData(slot.data(), slot.size(), plain.data());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawCascadeDecryptSlot)->Unit(benchmark::kMillisecond);

// Arguments: records, threads (0: every core), front-first decryption (1) or whole slots (0).
void BM_GetAccountList(benchmark::State& state)
{
    const int records = static_cast<int>(state.range(0));
    std::unique_ptr<Database> db = SignedIn(FileWithAccounts(records));
    Database::SetWorkerThreads(static_cast<int>(state.range(1)));
    Database::SetListingDecryption(state.range(2) != 0 ? ListingDecryption::FrontFirst : ListingDecryption::Whole);
    for (auto _ : state)
        DeleteRecords(db->GetAccountList());
    Database::SetWorkerThreads(0);
    Database::SetListingDecryption(ListingDecryption::Stepwise);
    state.SetItemsProcessed(state.iterations() * records);
    state.counters["threads"] = state.range(1) > 0 ? state.range(1) : std::thread::hardware_concurrency();
}
BENCHMARK(BM_GetAccountList)
    ->ArgNames({"records", "threads", "front"})
    ->Args({1000, 1, 0})
    ->Args({1000, 0, 0})
    ->Args({1000, 1, 1})
    ->Args({1000, 0, 1})
    ->Args({10000, 1, 0})
    ->Args({10000, 0, 0})
    ->Args({10000, 1, 1})
    ->Args({10000, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1);

// The four lists of the benchmark's realistic records (bench/benchdata.h), decrypted in each way
// on every core. Arguments: records; way: 0 whole slots, 1 the 512-byte front first (both with
// Crypto++'s ciphers only, as before the faster kernels), 2 stepwise with Crypto++'s ciphers only,
// 3 stepwise with the bitsliced triple DES, 4 stepwise with the bitsliced triple DES and Blowfish
// and Twofish over many blocks (the default), 5 whole slots with the faster kernels.
void BM_FourLists(benchmark::State& state)
{
    const int way = static_cast<int>(state.range(1));
    Database::SetListingDecryption(way == 0 || way == 5 ? ListingDecryption::Whole
                                   : way == 1           ? ListingDecryption::FrontFirst
                                                        : ListingDecryption::Stepwise);
    StepwiseDecryption::SetBitslicedDes(way >= 3);
    FastCiphers::UseCryptoppOnly(way <= 3);
    // Signed in afresh, so the decryption keys are made for this way.
    std::unique_ptr<Database> db = SignedIn(BenchData::RecordsFile(static_cast<int>(state.range(0))), BenchData::User,
                                            BenchData::Password);
    for (auto _ : state) {
        DeleteRecords(db->GetAccountList());
        DeleteRecords(db->GetFinancialList());
        DeleteRecords(db->GetContactList());
        DeleteRecords(db->GetProductList());
    }
    Database::SetListingDecryption(ListingDecryption::Stepwise);
    StepwiseDecryption::SetBitslicedDes(true);
    FastCiphers::UseCryptoppOnly(false);
    state.SetItemsProcessed(state.iterations() * db->GetNumberOfRecords());
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_FourLists)
    ->ArgNames({"records", "way"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({10000, 2})
    ->Args({10000, 3})
    ->Args({10000, 4})
    ->Args({10000, 5})
    ->Args({1000, 4})
    ->Args({100000, 4})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Sign-in as the user in the first slot and, the slowest case, in the last of 255 slots.
void BM_SignIn(benchmark::State& state)
{
    const int users = static_cast<int>(state.range(0));
    const std::string path = Folder() + "/users" + std::to_string(users) + ".edb";
    if (!std::filesystem::exists(path))
        Create(path, users)->Save(true, true);
    Database* db = nullptr;
    Database::Load(db, wxString::FromUTF8(path.c_str()));
    const wxString user = users == 1 ? User : wxString::Format(wxT("user%d"), users - 1);
    bool ok = true;
    for (auto _ : state)
        ok = ok && db->SignIn(user, Password);
    delete db;
    if (!ok)
        state.SkipWithError("sign-in failed");
}
BENCHMARK(BM_SignIn)->ArgName("users")->Arg(1)->Arg(255)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: clone before saving (1, as every editor does) or save the open database (0).
void BM_Save10000(benchmark::State& state)
{
    std::unique_ptr<Database> db = SignedIn(FileWithAccounts(10000));
    const std::string path = Folder() + "/saved.edb";
    db->SetDatabasePath(wxString::FromUTF8(path.c_str()));
    for (auto _ : state) {
        std::unique_ptr<Database> copy(state.range(0) != 0 ? db->Clone() : nullptr);
        if (!(copy != nullptr ? copy.get() : db.get())->Save(true, false))
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_Save10000)->ArgName("clone")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening a database of 100,000 records: reading its blocks and, since the session reads only what it
// loaded, copying the file into the session's own scratch file first.
void BM_Load100000(benchmark::State& state)
{
    const std::string path = FileWithAccounts(100000);
    for (auto _ : state) {
        Database* loaded = nullptr;
        if (Database::Load(loaded, wxString::FromUTF8(path.c_str())) != 0)
            state.SkipWithError("load failed");
        delete loaded;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_Load100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Folders on FUSE for the run, unmounted at its end: 1 a mirror of a plain folder (bindfs), 2 a FAT32
// image through FUSE (fusefat; 1.2 GB, room for a 100,000-record file and the save's new one). Empty
// when it cannot be mounted here (no FUSE, or the tool is missing).
class FuseFolders {
public:
    ~FuseFolders()
    {
        AtomicFileWriter::WaitForBackgroundCloses();
        for (const auto& mounted : folders) {
            if (!mounted.second.empty())
                Run("fusermount -u " + mounted.second);
            std::error_code ignored;
            std::filesystem::remove_all(bases[mounted.first], ignored);
        }
    }
    std::string Get(int kind)
    {
        if (folders.count(kind))
            return folders[kind];
        // Kept here: the run's folder name is gone by the time this object is destroyed.
        const std::string base = bases[kind] = Folder() + "/fuse" + std::to_string(kind);
        const std::string folder = base + "/mnt";
        std::filesystem::create_directories(folder);
        bool mounted = false;
        if (kind == 1) {
            std::filesystem::create_directories(base + "/source");
            mounted = Run("bindfs " + base + "/source " + folder) == 0;
        } else if (kind == 2) {
            const std::string image = base + "/fat.img";
            mounted = Run("truncate -s 1200M " + image) == 0 && Run("mkfs.vfat -F 32 " + image) == 0 &&
                      Run("fusefat -o rw+ " + image + " " + folder) == 0;
        }
        return folders[kind] = mounted ? folder : std::string();
    }

private:
    static int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }
    std::map<int, std::string> folders, bases;
};

FuseFolders fuseFolders;

// The folder of argument where: 0 the run's own folder (a kernel file system), else a FUSE one.
std::string FolderAt(int where)
{
    return where == 0 ? Folder() : fuseFolders.Get(where);
}

// One record of 100,000 changed and saved as an editor does (clone, change, save, the clone in place
// of the open database), in folder: the time the main thread waits, the close of the replaced file
// included.
void SaveOneChangeOf100000(benchmark::State& state, const std::string& folder)
{
    const std::string source = FileWithAccounts(100000);
    const std::string path = folder + "/saved100000.edb";
    WriteAll(path, ReadAll(source));
    std::unique_ptr<Database> db = SignedIn(path);
    Account account;
    account.provider = wxT("changed.example.org");
    for (auto _ : state) {
        std::unique_ptr<Database> copy(db->Clone());
        copy->UpdateAccount(&account, 7);
        if (!copy->Save(true, false))
            state.SkipWithError("save failed");
        db = std::move(copy);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
    db.reset();
    std::filesystem::remove(path);
}

void BM_SaveOneChangeOf100000(benchmark::State& state)
{
    SaveOneChangeOf100000(state, Folder());
}
BENCHMARK(BM_SaveOneChangeOf100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same on FUSE, where a file's times cannot tell another program's write, so the save's last
// check reads and hashes the file at the path whole. Argument: 1 bindfs, 2 fusefat.
void BM_SaveOneChangeOf100000OnFuse(benchmark::State& state)
{
    const std::string folder = FolderAt(static_cast<int>(state.range(0)));
    if (folder.empty()) {
        state.SkipWithError("this FUSE folder cannot be mounted here");
        return;
    }
    SaveOneChangeOf100000(state, folder);
}
BENCHMARK(BM_SaveOneChangeOf100000OnFuse)
    ->ArgName("fuse")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// What that check adds to a save: the file of 100,000 records (416 MB) read and hashed (SHA-256) whole,
// as the save's last check does where times cannot tell. Argument: where the file lies (0 the run's
// folder, for comparison; 1 bindfs; 2 fusefat). The file was just written there, as a save leaves it.
void BM_CheckBytes100000(benchmark::State& state)
{
    const std::string folder = FolderAt(static_cast<int>(state.range(0)));
    if (folder.empty()) {
        state.SkipWithError("this FUSE folder cannot be mounted here");
        return;
    }
    const std::string path = folder + "/checked100000.edb";
    WriteAll(path, ReadAll(FileWithAccounts(100000)));
    const long long length = static_cast<long long>(std::filesystem::file_size(path));
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        unsigned char digest[DatabaseFile::DigestLength];
        if (fd < 0 || !DatabaseFile::DigestOfFile(fd, length, digest))
            state.SkipWithError("the file cannot be read");
        if (fd >= 0)
            ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * length);
    std::filesystem::remove(path);
}
BENCHMARK(BM_CheckBytes100000)
    ->ArgName("where")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The floor for a save: writing and syncing the same number of bytes to a new file.
void BM_RawWriteAndSync10000(benchmark::State& state)
{
    const std::vector<char> image = ReadAll(FileWithAccounts(10000));
    const std::string path = Folder() + "/raw.bin";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        size_t done = 0;
        while (done < image.size()) {
            const ssize_t w = ::write(fd, image.data() + done, image.size() - done);
            if (w <= 0)
                break;
            done += static_cast<size_t>(w);
        }
        ::fsync(fd);
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_RawWriteAndSync10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Adding to a table of 10,000 records costs one encryption, not a copy of the table.
void BM_AddAccountTo10000(benchmark::State& state)
{
    std::unique_ptr<Database> db = SignedIn(FileWithAccounts(10000));
    Account account;
    account.provider = wxT("added.example.org");
    for (auto _ : state)
        db->AddAccount(&account);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddAccountTo10000)->Unit(benchmark::kMillisecond)->Iterations(300);

long ResidentKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// Memory of a signed-in 10,000-record database, and with its whole account list decrypted.
void BM_SignedIn10000Memory(benchmark::State& state)
{
    const std::string path = FileWithAccounts(10000);
    for (auto _ : state) {
        const long before = ResidentKilobytes("VmRSS:");
        std::unique_ptr<Database> db = SignedIn(path);
        const long signedIn = ResidentKilobytes("VmRSS:");
        AccountList* list = db->GetAccountList();
        const long listed = ResidentKilobytes("VmRSS:");
        DeleteRecords(list);
        state.counters["signed_in_MB"] = (signedIn - before) / 1024.0;
        state.counters["with_list_MB"] = (listed - before) / 1024.0;
        state.counters["process_peak_MB"] = ResidentKilobytes("VmHWM:") / 1024.0;
    }
}
BENCHMARK(BM_SignedIn10000Memory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
