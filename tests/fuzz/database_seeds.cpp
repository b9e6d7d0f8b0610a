// Writes a few valid database files (one per shape the loader knows) into the folder it is given,
// for the fuzzers to start from. With a second argument, fails when a seed is longer than that (the
// fuzzers' -max_len): a seed cut to that length no longer loads, and so would never reach sign-in.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/store/database.h"
#include "core/app/global.h"
#include "fuzz_credentials.h"

namespace {

std::unique_ptr<Database> Create(const std::string& path, const wxString& firstUser, const wxString& firstPassword)
{
    std::unique_ptr<ByteArray> key(Global::GenerateRandomByteArray(Database::KeyLength));
    return std::unique_ptr<Database>(
        Database::CreateDatabase(wxString::FromUTF8(path.c_str()), key.get(), firstUser, firstPassword));
}

bool Fill(Database* db, int records)
{
    for (int i = 0; i < records; ++i) {
        Account account;
        account.provider = wxString::Format(wxT("site%d.example"), i);
        account.signInId = wxT("someone@example.org");
        account.lastUpdate = wxT("2026-01-02T03:04:05");
        Financial financial;
        financial.title = wxT("Card \u00e9");
        Contact contact;
        contact.firstName = wxT("Ada \U0001F600");
        Product product;
        product.productCode = wxString(600, 'p');
        if (db->AddAccount(&account) < 0 || db->AddFinancial(&financial) < 0 || db->AddContact(&contact) < 0 ||
            db->AddProduct(&product) < 0)
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER [MAX_LEN]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;

    std::unique_ptr<Database> single = Create(folder + "/single.edb", wxT(FUZZ_USER), wxT(FUZZ_PASSWORD));
    ok = ok && single != nullptr && Fill(single.get(), 1) && single->Save(true, true);

    std::unique_ptr<Database> empty = Create(folder + "/empty.edb", wxT(FUZZ_USER), wxT(FUZZ_PASSWORD));
    ok = ok && empty != nullptr && empty->Save(true, true);

    // The fuzz user in a later slot, behind a user bound to another computer.
    std::unique_ptr<Database> users = Create(folder + "/users.edb", wxT("first"), wxT("pw"));
    ok = ok && users != nullptr &&
         users->AddUserAccount(wxT("bound"), wxT("pw"), wxT("elsewhere;000000000000000000000000")) == 0 &&
         users->AddUserAccount(wxT(FUZZ_USER), wxT(FUZZ_PASSWORD), wxString()) == 0 && Fill(users.get(), 1) &&
         users->Save(true, false);

    // The accounts-only layout of format 1.0: the slots follow the key slots without a count.
    std::unique_ptr<Database> legacy = Create(folder + "/legacy.edb", wxT(FUZZ_USER), wxT(FUZZ_PASSWORD));
    ok = ok && legacy != nullptr && Fill(legacy.get(), 0);
    if (ok) {
        Account account;
        account.provider = wxT("old");
        legacy->AddAccount(&account);
        std::unique_ptr<wxMemoryBuffer> image(legacy->WriteToMemoryBuffer());
        std::vector<unsigned char> bytes(static_cast<unsigned char*>(image->GetData()),
                                         static_cast<unsigned char*>(image->GetData()) + image->GetDataLen());
        const size_t tables = Database::HeaderLength + 2 * Database::EncryptedKeyLength;
        bytes[1] = 0;
        bytes.erase(bytes.begin() + tables, bytes.begin() + tables + 4);
        bytes.resize(tables + Table::RecordSize);
        std::ofstream out(folder + "/legacy.edb", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ok = out.good();
    }
    if (!ok)
        std::fprintf(stderr, "could not write the seeds into %s\n", folder.c_str());
    if (ok && argc == 3) {
        const unsigned long long limit = std::strtoull(argv[2], nullptr, 10);
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.file_size() > limit) {
                std::fprintf(stderr, "seed %s has %llu bytes, more than %llu\n", entry.path().c_str(),
                             static_cast<unsigned long long>(entry.file_size()), limit);
                ok = false;
            }
        }
    }
    return ok ? 0 : 1;
}
