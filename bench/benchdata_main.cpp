// Writes the benchmark's database files (and the comparison tool's XML) from the fixed seed:
//   bench_data FOLDER COUNT [COPIES]
// FOLDER/records-N.edb holds COUNT records, each slot repeated COPIES times (N = COUNT x COPIES);
// without COPIES, FOLDER/keepass-COUNT.xml receives the same records for KeePassXC's import.
// Prints the text lengths of the records (FOLDER "-": only that).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <wx/init.h>

#include "bench/benchdata.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER COUNT [COPIES]\n", argv[0]);
        return 2;
    }
    wxInitializer toolkit;
    const std::string folder = argv[1];
    const int count = std::atoi(argv[2]);
    const int copies = argc > 3 ? std::atoi(argv[3]) : 1;
    const std::vector<BenchData::Record> records = BenchData::Generate(count);
    std::printf("%d records (%d distinct), %s\n", count * copies, count,
                BenchData::Describe(BenchData::Summarise(records)).c_str());
    if (folder == "-")
        return 0;  // the lengths only
    const int threads = static_cast<int>(std::thread::hardware_concurrency() / 2 > 0 ? std::thread::hardware_concurrency() / 2 : 1);
    const std::string path = folder + "/records-" + std::to_string(count * copies) + ".edb";
    if (!BenchData::WriteDatabase(path, records, "bench", "bench password", copies, threads)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    if (argc <= 3) {
        std::ofstream xml(folder + "/keepass-" + std::to_string(count) + ".xml", std::ios::binary | std::ios::trunc);
        xml << BenchData::KeePassXml(records);
    }
    return 0;
}
