// Import and export of 10,000 online accounts: the file read, split and turned into records, the
// records encrypted on every core (record i into slot i) and the database saved once; the export's
// listing with 10,000 generated passwords made on every core, and the file written.
//
//   build/bench/bench/exchange_bench --benchmark_filter=Import --benchmark_repetitions=3
//
// The reader on the program's own export of 300,000 accounts, its peak memory measured in a process
// of its own (the file is written by a first run, so that writing it does not count):
//
//   build/bench/bench/exchange_bench --benchmark_filter=WriteOwnExport
//   /usr/bin/time -v build/bench/bench/exchange_bench --benchmark_filter=ReadOwnExport
//   /usr/bin/time -v build/bench/bench/exchange_bench --benchmark_filter=ImportOwnExport
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/benchdata.h"
#include "core/records/account.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "web/exchange/importexportfields.h"
#include "web/exchange/importexportfile.h"

namespace {

std::string Folder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/brimlock-exchange-bench-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    return folder;
}

// count realistic accounts (the benchmark data's accounts, repeated); without stored passwords when
// asked, so the export generates every one.
std::vector<std::unique_ptr<Account>> Accounts(size_t count, bool withoutPasswords)
{
    std::vector<std::unique_ptr<Account>> accounts;
    const std::vector<BenchData::Record> records = BenchData::Generate(6000);
    while (accounts.size() < count) {
        for (const BenchData::Record& r : records) {
            if (r.kind != BenchData::Accounts || accounts.size() == count)
                continue;
            auto account = std::make_unique<Account>();
            BenchData::FillAccount(r, *account);
            if (withoutPasswords)
                account->password.clear();
            accounts.push_back(std::move(account));
        }
    }
    return accounts;
}

std::unique_ptr<Database> NewDatabase(const std::string& name)
{
    std::unique_ptr<ByteArray> key(new ByteArray(Database::KeyLength));
    for (int i = 0; i < key->length; ++i)
        key->data[i] = static_cast<unsigned char>(11 + 7 * i);
    return std::unique_ptr<Database>(
        Database::CreateDatabase(wxString::FromUTF8((Folder() + "/" + name).c_str()), key.get(), wxT("u"), wxT("p")));
}

// The import file of count accounts, as the export writes it.
const WipingBytes& ImportFile(size_t count)
{
    static std::map<size_t, WipingBytes> files;
    WipingBytes& bytes = files[count];
    if (bytes.empty()) {
        std::unique_ptr<Database> source = NewDatabase("source.edb");
        auto accounts = Accounts(count, false);
        std::vector<Account*> pointers;
        for (auto& a : accounts)
            pointers.push_back(a.get());
        size_t refused = 0;
        source->AddAccounts(pointers, refused);
        Database* previous = Global::DatabaseInstance;
        Global::DatabaseInstance = source.get();
        CellTable cells;
        ImportExportFields::ExportRows(source.get(), DataSetOnlineAccounts, cells);
        Global::DatabaseInstance = previous;
        ImportExportFile::Format(cells, 0, L',', bytes);
    }
    return bytes;
}

// Args: rows, worker threads (0: every core).
void BM_ImportAccounts(benchmark::State& state)
{
    const size_t rows = static_cast<size_t>(state.range(0));
    const WipingBytes& file = ImportFile(rows);
    std::unique_ptr<Database> open = NewDatabase("import.edb");
    Database::SetWorkerThreads(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        CellTable cells;
        ImportExportFile::ReadBytes(file.data(), file.size(), L',', false, cells);
        ColumnTable columns = ImportExportFields::BuildColumns(DataSetOnlineAccounts);
        ImportExportFields::MatchHeader(columns, cells);
        std::unique_ptr<Database> clone(open->Clone());
        int next = 0;
        const ImportOutcome outcome =
            ImportExportFields::ImportRows(*clone, DataSetOnlineAccounts, columns, cells, 1, next);
        if (outcome.added != rows || !clone->Save(true, false))
            state.SkipWithError("import failed");
    }
    Database::SetWorkerThreads(0);
    state.counters["records"] = static_cast<double>(rows);
    state.counters["per_record_ms"] =
        benchmark::Counter(static_cast<double>(rows) / 1000.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_ImportAccounts)->Args({500, 1})->Args({10000, 0})->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The export of 10,000 accounts without stored passwords: the listing with the generated passwords,
// then the file; the file's share of the whole is reported.
void BM_ExportAccounts(benchmark::State& state)
{
    static std::unique_ptr<Database> database;
    if (database == nullptr) {
        database = NewDatabase("export.edb");
        auto accounts = Accounts(10000, true);
        std::vector<Account*> pointers;
        for (auto& a : accounts)
            pointers.push_back(a.get());
        size_t refused = 0;
        database->AddAccounts(pointers, refused);
    }
    Global::DatabaseInstance = database.get();
    const std::string out = Folder() + "/export.csv";
    double listing = 0, writing = 0;
    for (auto _ : state) {
        CellTable cells;
        auto start = std::chrono::steady_clock::now();
        ImportExportFields::ExportRows(database.get(), DataSetOnlineAccounts, cells);
        auto listed = std::chrono::steady_clock::now();
        if (!ImportExportFile::WriteFile(out, cells, 0, L'\t'))
            state.SkipWithError("write failed");
        auto written = std::chrono::steady_clock::now();
        listing += std::chrono::duration<double>(listed - start).count();
        writing += std::chrono::duration<double>(written - listed).count();
    }
    Global::DatabaseInstance = nullptr;
    state.counters["list_and_passwords_s"] = listing / static_cast<double>(state.iterations());
    state.counters["write_s"] = writing / static_cast<double>(state.iterations());
    state.counters["write_share_pct"] = 100.0 * writing / (listing + writing);
}
BENCHMARK(BM_ExportAccounts)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

// Where the own export of count accounts is written for the reading runs (kept between runs).
std::string OwnExportPath(size_t count)
{
    return "/tmp/brimlock-own-export-" + std::to_string(count) + ".csv";
}

// The file the export writes for count accounts: its header and the seventeen fields of each account,
// an automatic password of sixteen characters where the account stores none (as the export fills it
// in), the benchmark data's accounts repeated with a number that keeps each row its own.
void BM_WriteOwnExport(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    const std::string path = OwnExportPath(count);
    for (auto _ : state) {
        CellTable cells;
        cells.BeginRow();
        for (const ColumnDefinition& entry : ImportExportFields::BuildColumns(DataSetOnlineAccounts))
            cells.AddCell(entry.name);
        auto accounts = Accounts(6000, false);
        for (size_t i = 0; i < count; ++i) {
            Account& account = *accounts[i % accounts.size()];
            cells.BeginRow();
            for (size_t f = 0; f < Account::Fields.size(); ++f) {
                wxString value = account.*Account::Fields[f];
                if (f == 0 || f == 1)
                    value += wxString::Format(wxT("-%zu"), i);
                else if (f == 7 && value.empty())
                    value = wxString::Format(wxT("Ab3$%012zu"), i);
                cells.AddCell(value);
            }
        }
        if (!ImportExportFile::WriteFile(wxString::FromUTF8(path.c_str()), cells, 0, L','))
            state.SkipWithError("write failed");
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_WriteOwnExport)->Arg(300000)->Arg(100000)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1);

// The own export read into a grid's cells: the time, the file's size and what the cells take.
void BM_ReadOwnExport(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    const std::string path = OwnExportPath(count);
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("write the file first (BM_WriteOwnExport)");
        return;
    }
    size_t cellBytes = 0;
    for (auto _ : state) {
        CellTable cells;
        const auto outcome = ImportExportFile::ReadFile(wxString::FromUTF8(path.c_str()), L',', true, cells);
        if (outcome.result != ImportExportFile::Read || cells.GetRowCount() != count + 1)
            state.SkipWithError("not read whole");
        cellBytes = cells.GetMemoryBytes();
    }
    const double file = static_cast<double>(std::filesystem::file_size(path));
    state.counters["file_MB"] = file / 1e6;
    state.counters["cells_MB"] = static_cast<double>(cellBytes) / 1e6;
    state.counters["cells_per_file"] = static_cast<double>(cellBytes) / file;
}
BENCHMARK(BM_ReadOwnExport)->Arg(300000)->Arg(100000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The own export imported as the dialog imports it: read, every row into a clone of an empty
// database a batch at a time, the clone saved.
void BM_ImportOwnExport(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    const std::string path = OwnExportPath(count);
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("write the file first (BM_WriteOwnExport)");
        return;
    }
    std::unique_ptr<Database> open = NewDatabase("own-import.edb");
    for (auto _ : state) {
        CellTable cells;
        ImportExportFile::ReadFile(wxString::FromUTF8(path.c_str()), L',', true, cells);
        ColumnTable columns = ImportExportFields::BuildColumns(DataSetOnlineAccounts);
        ImportExportFields::MatchHeader(columns, cells);
        std::unique_ptr<Database> clone(open->Clone());
        int next = 0;
        const ImportOutcome outcome =
            ImportExportFields::ImportRows(*clone, DataSetOnlineAccounts, columns, cells, 1, next);
        if (outcome.added != count || !clone->Save(true, false))
            state.SkipWithError("import failed");
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_ImportOwnExport)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(Folder());
    return 0;
}
