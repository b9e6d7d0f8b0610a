/*
 * Test helpers for database files: a private temporary folder removed with everything in it when
 * the object dies, whole-file binary reads and writes, a repeatable key, and databases created or
 * loaded into owning pointers. Tests create one with NewDatabase, then reload its file with
 * LoadFile to see what was written.
 */
#ifndef BRIMLOCK_TESTS_CORE_DATABASE_FIXTURE_H
#define BRIMLOCK_TESTS_CORE_DATABASE_FIXTURE_H

// Small helpers shared by the database tests: a private temporary folder, whole-file reads and
// writes, and a freshly created database with a known first user.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/store/database.h"
#include "core/app/global.h"

using Bytes = std::vector<unsigned char>;

class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp fills in the trailing XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/brimlock-db-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::string File(const std::string& name) const { return path + "/" + name; }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            names.push_back(entry.path().filename().string());
        return names;
    }
    std::string path;
};

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads raw bytes without skipping whitespace; a file that cannot be opened gives an empty
    // vector.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    // trunc drops any longer old contents, so the file holds exactly these bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::unique_ptr<ByteArray> FixedKeyArray(unsigned char seed = 7)
{
    std::unique_ptr<ByteArray> key(new ByteArray(Database::KeyLength));
    for (int i = 0; i < key->length; ++i)
        key->data[i] = static_cast<unsigned char>(seed + 31 * i);
    return key;
}

// A new database signed in as "alice" / "secret", at path.
inline std::unique_ptr<Database> NewDatabase(const std::string& path = std::string())
{
    std::unique_ptr<ByteArray> key = FixedKeyArray();
    return std::unique_ptr<Database>(
        Database::CreateDatabase(wxString::FromUTF8(path.c_str()), key.get(), wxT("alice"), wxT("secret")));
}

inline std::unique_ptr<Database> LoadFile(const std::string& path, int* result = nullptr)
{
    Database* loaded = nullptr;
    // loaded stays null unless Load sets it; the code goes back to the caller only when it asks
    // for it.
    const int r = Database::Load(loaded, wxString::FromUTF8(path.c_str()));
    if (result != nullptr)
        *result = r;
    return std::unique_ptr<Database>(loaded);
}

template <class L>
void DeleteRecords(L* list)
{
    if (list == nullptr)
        return;
    // Each node's record is freed first, then the list itself.
    for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext())
        delete node->GetData();
    delete list;
}

#endif
