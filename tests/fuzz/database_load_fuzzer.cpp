// Loads arbitrary bytes as a database image and writes it back: the loader alone, without the
// cipher work of signing in, so it runs thousands of inputs a second. Any crash, out-of-bounds
// access, undefined behaviour or an image that does not load again is a finding.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/store/database.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    wxMemoryBuffer buffer(size + 1);
    buffer.AppendData(data, size);
    Database db;
    const int result = db.ReadFromMemoryBuffer(&buffer);
    Check(result == DatabaseLoadResult_Loaded || result == DatabaseLoadResult_TooShort ||
          (result >= DatabaseLoadResult_CredentialsShort && result <= DatabaseLoadResult_ProductsBad));
    if (result != DatabaseLoadResult_Loaded)
        return 0;

    // What was loaded writes back as an image of the length the database reckons, which loads again
    // with the same contents (a 1.0 image only once a save has raised its version).
    std::unique_ptr<wxMemoryBuffer> image(db.WriteToMemoryBuffer());
    Check(image != nullptr && static_cast<long long>(image->GetDataLen()) == db.GetFileLength());
    if (db.GetMajorVersion() == 1 && db.GetMinorVersion() == 0)
        return 0;
    Database again;
    Check(again.ReadFromMemoryBuffer(image.get()) == DatabaseLoadResult_Loaded);
    Check(again.GetNumberOfCredentials() == db.GetNumberOfCredentials());
    Check(again.GetNumberOfAccounts() == db.GetNumberOfAccounts());
    Check(again.GetNumberOfFinancials() == db.GetNumberOfFinancials());
    Check(again.GetNumberOfContacts() == db.GetNumberOfContacts());
    Check(again.GetNumberOfProducts() == db.GetNumberOfProducts());
    std::unique_ptr<wxMemoryBuffer> second(again.WriteToMemoryBuffer());
    Check(second->GetDataLen() == image->GetDataLen() &&
          std::equal(static_cast<const char*>(image->GetData()),
                     static_cast<const char*>(image->GetData()) + image->GetDataLen(),
                     static_cast<const char*>(second->GetData())));
    return 0;
}
