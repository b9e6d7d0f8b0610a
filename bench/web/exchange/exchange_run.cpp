// One import or export of online accounts as a process of its own, for bench/exchange_bench.sh to
// time beside KeePassXC's command line doing the same (wall and processor time, peak memory):
//   exchange_run data FOLDER COUNT      writes FOLDER/accounts-COUNT.edb (COUNT accounts, user "bench",
//                                       password "bench password"), FOLDER/accounts-COUNT.csv (its
//                                       export, as the program writes it), FOLDER/accounts-COUNT.xml
//                                       (the same entries for KeePassXC) and FOLDER/empty.edb
//   exchange_run import DATABASE CSV    opens and signs in, reads the file, adds a record per row
//                                       (on a clone) and saves, as the import dialog does
//   exchange_run export DATABASE OUT    opens and signs in, makes the rows (generated passwords
//                                       filled in) and writes the file, as the export does
//   exchange_run read CSV [TIMES]       only the import's reading stage (the file into cells, the
//                                       header matched), TIMES times: a target for a profiler
// The wall and processor time of each stage go to standard error; an import adds its memory: the
// resident size before it (after opening and signing in), the peak, and the difference.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <wx/init.h>

#include "bench/benchdata.h"
#include "core/app/global.h"
#include "core/records/account.h"
#include "core/store/database.h"
#include "web/exchange/importexportfields.h"
#include "web/exchange/importexportfile.h"

namespace {

const wxChar* const User = wxT("bench");
const wxChar* const Password = wxT("bench password");
const wchar_t Separator = L'\t';  // the export's own

// The wall and processor time (all threads) of each stage.
class Stages {
public:
    void Done(const char* stage)
    {
        const auto now = std::chrono::steady_clock::now();
        const double cpu = ProcessorSeconds();
        std::fprintf(stderr, "%s %.0f ms (CPU %.0f ms); ", stage,
                     std::chrono::duration<double, std::milli>(now - last).count(), (cpu - lastCpu) * 1000);
        last = now;
        lastCpu = cpu;
    }
    ~Stages() { std::fprintf(stderr, "\n"); }

private:
    static double ProcessorSeconds()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    }
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    double lastCpu = ProcessorSeconds();
};

// A figure of this process's memory from /proc/self/status in KB ("VmRSS:" now, "VmHWM:" the peak).
long MemoryKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::atol(line.c_str() + length);
    return -1;
}

std::unique_ptr<Database> Open(const std::string& path)
{
    Database* loaded = nullptr;
    if (Database::Load(loaded, wxString::FromUTF8(path.c_str())) != DatabaseLoadResult_Loaded)
        return nullptr;
    std::unique_ptr<Database> database(loaded);
    if (!database->SignIn(User, Password))
        return nullptr;
    return database;
}

// count realistic accounts: the benchmark data's, repeated with the repetition's number after the
// sign-in id so that every entry is one of its own.
std::vector<std::unique_ptr<Account>> Accounts(size_t count)
{
    std::vector<std::unique_ptr<Account>> accounts;
    const std::vector<BenchData::Record> records = BenchData::Generate(20000);
    for (size_t round = 0; accounts.size() < count; ++round) {
        for (const BenchData::Record& r : records) {
            if (r.kind != BenchData::Accounts || accounts.size() == count)
                continue;
            auto account = std::make_unique<Account>();
            BenchData::FillAccount(r, *account);
            if (round > 0)
                account->signInId += wxString::Format(wxT(" %zu"), round);
            accounts.push_back(std::move(account));
        }
    }
    return accounts;
}

std::string Escape(const wxString& text) { return BenchData::XmlEscape(std::string(text.utf8_str())); }

// KeePassXC's XML of the exported rows: provider, id, password, web page and account info as its
// entry's standard fields, every other column as a string of its own.
std::string KeePassXml(const CellTable& cells)
{
    const char* standard[] = {"Title", "UserName", nullptr, "URL", nullptr, nullptr, nullptr, "Password"};
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeePassFile><Meta><Generator>bench</Generator>"
                      "</Meta><Root><Group><Name>Root</Name>\n";
    for (size_t row = 1; row < cells.GetRowCount(); ++row) {
        xml += "<Entry>";
        for (size_t c = 0; c < cells.GetCellCount(row); ++c) {
            const wxString value = cells.GetCellString(row, c);
            if (value.empty())
                continue;
            std::string key = c < sizeof standard / sizeof standard[0] && standard[c] != nullptr
                                  ? standard[c]
                                  : (c == 2 ? "Notes" : Escape(cells.GetCellString(0, c)));
            xml += "<String><Key>" + key + "</Key><Value>" + Escape(value) + "</Value></String>";
        }
        xml += "</Entry>\n";
    }
    return xml + "</Group></Root></KeePassFile>\n";
}

int MakeData(const std::string& folder, size_t count)
{
    std::unique_ptr<ByteArray> keyArray(Global::GenerateRandomByteArray(Database::KeyLength));
    const std::string empty = folder + "/empty.edb";
    std::unique_ptr<Database> fresh(
        Database::CreateDatabase(wxString::FromUTF8(empty.c_str()), keyArray.get(), User, Password));
    if (fresh == nullptr || !fresh->Save(true, true))
        return 1;
    const std::string name = folder + "/accounts-" + std::to_string(count);
    std::unique_ptr<Database> database(fresh->Clone());
    database->SetDatabasePath(wxString::FromUTF8((name + ".edb").c_str()));
    auto accounts = Accounts(count);
    std::vector<Account*> pointers;
    for (auto& a : accounts)
        pointers.push_back(a.get());
    size_t refused = 0;
    if (database->AddAccounts(pointers, refused) < 0 || !database->Save(true, false))
        return 1;
    Global::DatabaseInstance = database.get();
    CellTable cells;
    ImportExportFields::ExportRows(database.get(), DataSetOnlineAccounts, cells);
    Global::DatabaseInstance = nullptr;
    if (!ImportExportFile::WriteFile(wxString::FromUTF8((name + ".csv").c_str()), cells, 0, Separator))
        return 1;
    std::ofstream xml(name + ".xml", std::ios::binary | std::ios::trunc);
    xml << KeePassXml(cells);
    return xml.good() ? 0 : 1;
}

// The import's reading stage: the file's cells and its columns matched to the accounts' fields.
bool ReadCells(const std::string& file, CellTable& cells, ColumnTable& columns)
{
    const ImportExportFile::Outcome read = ImportExportFile::ReadFile(wxString::FromUTF8(file.c_str()), Separator, true, cells);
    if (read.result != ImportExportFile::Read) {
        std::fprintf(stderr, "the file was refused (reading result %d, line %zu)\n", static_cast<int>(read.result), read.line);
        return false;
    }
    columns = ImportExportFields::BuildColumns(DataSetOnlineAccounts);
    ImportExportFields::MatchHeader(columns, cells);
    return true;
}

int Import(const std::string& path, const std::string& file)
{
    Stages stages;
    std::unique_ptr<Database> open = Open(path);
    if (open == nullptr)
        return 1;
    stages.Done("open and sign in");
    // What the program holds before the import (its fixed part and the open database): the import's
    // own memory is the peak above it.
    const long before = MemoryKb("VmRSS:");
    CellTable cells;
    ColumnTable columns;
    if (!ReadCells(file, cells, columns))
        return 2;
    stages.Done("read");
    std::unique_ptr<Database> clone(open->Clone());
    int next = 0;
    const ImportOutcome outcome = ImportExportFields::ImportRows(*clone, DataSetOnlineAccounts, columns, cells, 1, next);
    if (outcome.problem != ImportDone || outcome.added + 1 != cells.GetRowCount())
        return 1;
    stages.Done("rows to records and slots");
    cells.Clear();
    if (!clone->Save(true, false))
        return 1;
    stages.Done("save");
    const long peak = MemoryKb("VmHWM:");
    std::fprintf(stderr, "memory before the import %ld KB, peak %ld KB, added %ld KB; ", before, peak, peak - before);
    return 0;
}

// The import's reading stage alone, as Import runs it, times times.
int ReadOnly(const std::string& file, long times)
{
    Stages stages;
    for (long i = 0; i < times; ++i) {
        CellTable cells;
        ColumnTable columns;
        if (!ReadCells(file, cells, columns))
            return 2;
        stages.Done("read");
    }
    return 0;
}

int Export(const std::string& path, const std::string& file)
{
    Stages stages;
    std::unique_ptr<Database> database = Open(path);
    if (database == nullptr)
        return 1;
    stages.Done("open and sign in");
    Global::DatabaseInstance = database.get();
    CellTable cells;
    ImportExportFields::ExportRows(database.get(), DataSetOnlineAccounts, cells);
    Global::DatabaseInstance = nullptr;
    stages.Done("rows with passwords");
    if (!ImportExportFile::WriteFile(wxString::FromUTF8(file.c_str()), cells, 0, Separator))
        return 1;
    stages.Done("write");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    wxInitializer toolkit;
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "data" && argc == 4)
        return MakeData(argv[2], static_cast<size_t>(std::atol(argv[3])));
    if (command == "import" && argc == 4)
        return Import(argv[2], argv[3]);
    if (command == "export" && argc == 4)
        return Export(argv[2], argv[3]);
    if (command == "read" && (argc == 3 || argc == 4))
        return ReadOnly(argv[2], argc == 4 ? std::max(1L, std::atol(argv[3])) : 1);
    std::fprintf(stderr, "usage: %s data FOLDER COUNT | import DATABASE CSV | export DATABASE OUT | read CSV [TIMES]\n", argv[0]);
    return 2;
}
