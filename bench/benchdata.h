#ifndef BRIMLOCK_BENCH_BENCHDATA_H
#define BRIMLOCK_BENCH_BENCHDATA_H

// Realistic records for the benchmarks, generated from a fixed seed so that every run (and the
// comparison tool's database) holds the same content: accounts with provider, sign-in id, web
// address, a custom password on a third of them, an old password and a note on some; contacts with
// names, organisation, phones, address and e-mail; cards and bank accounts with their numbers and
// a note; products with keys and links. Some texts are long notes, some are not Latin script.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Account;

namespace BenchData {

enum Kind { Accounts = 0, Financials = 1, Contacts = 2, Products = 3 };

// One record in a kind-neutral form: its kind and its non-empty fields (field name as in the record
// class, UTF-8 value).
struct Record {
    Kind kind;
    std::vector<std::pair<std::string, std::string>> fields;
};

const uint32_t DefaultSeed = 1303;

// count records: 40 % accounts, 30 % contacts, 15 % cards and bank accounts, 15 % products.
std::vector<Record> Generate(int count, uint32_t seed = DefaultSeed);

// The UTF-8 length of each record's stored text (its combined string).
std::vector<size_t> TextLengths(const std::vector<Record>& records);

struct LengthSummary {
    size_t median = 0, p90 = 0, smallest = 0, largest = 0, multiByteRecords = 0;
};
LengthSummary Summarise(const std::vector<Record>& records);
// "text lengths: median 251 B, 90th percentile 902 B, 63 to 3,401 B; 6 % with multi-byte text"
std::string Describe(const LengthSummary& summary);

// A database file at path with user / password holding the records (in order within each kind),
// each slot repeated `copies` times (a larger file of the same records). Encrypts on `threads`
// threads. False when a step fails.
bool WriteDatabase(const std::string& path, const std::vector<Record>& records, const std::string& user,
                   const std::string& password, int copies = 1, int threads = 4);

// The benchmark's database file of `records` realistic records (user "bench", password
// "bench password"): FOLDER/records-N.edb from the folder in BRIMLOCK_BENCH_DATA (bench/shell_bench.sh
// fills it) when it is there, else written once into a temporary folder (slow: every record is
// encrypted). Above 10,000 records the 10,000 are repeated.
std::string RecordsFile(int records);
extern const char* const User;
extern const char* const Password;

// KeePassXC's XML import format with the same records: title, user name, password, URL and notes
// where the record has them, every other field as an extra string.
std::string KeePassXml(const std::vector<Record>& records);

// The fields of an account record put into the program's record class.
void FillAccount(const Record& record, Account& account);

// The text with XML's special characters written as entities.
std::string XmlEscape(const std::string& text);

}  // namespace BenchData

#endif
