// Loads arbitrary bytes as a database image, signs in and reads everything there is to read.
// Any crash, hang, out-of-bounds access or undefined behaviour is a finding.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/records/clouddataobject.h"
#include "core/store/database.h"
#include "fuzz_credentials.h"

namespace {

template <class L>
size_t CountAndDelete(L* list)
{
    if (list == nullptr)
        return 0;
    const size_t count = list->GetCount();
    for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext())
        delete node->GetData();
    delete list;
    return count;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool configured = [] {
        Database::SetWorkerThreads(2);
        return true;
    }();
    (void)configured;

    wxMemoryBuffer buffer(size + 1);
    buffer.AppendData(data, size);
    Database db;
    if (db.ReadFromMemoryBuffer(&buffer) != DatabaseLoadResult_Loaded)
        return 0;

    // What was loaded writes back as an image that loads again with the same contents (a 1.0 image
    // only once a save has raised its version, as every save does).
    std::unique_ptr<wxMemoryBuffer> image(db.WriteToMemoryBuffer());
    Check(image != nullptr && image->GetDataLen() > 0);
    if (!(db.GetMajorVersion() == 1 && db.GetMinorVersion() == 0)) {
        Database again;
        Check(again.ReadFromMemoryBuffer(image.get()) == DatabaseLoadResult_Loaded);
        Check(again.GetNumberOfRecords() == db.GetNumberOfRecords());
        Check(again.GetNumberOfCredentials() == db.GetNumberOfCredentials());
    }

    if (!db.SignIn(wxT(FUZZ_USER), wxT(FUZZ_PASSWORD)))
        return 0;
    Check(db.IsSignedIn() && db.GetUserSignedIn() < db.GetNumberOfCredentials());
    Check(CountAndDelete(db.GetAccountList()) == static_cast<size_t>(db.GetNumberOfAccounts()));
    Check(CountAndDelete(db.GetFinancialList()) == static_cast<size_t>(db.GetNumberOfFinancials()));
    Check(CountAndDelete(db.GetContactList()) == static_cast<size_t>(db.GetNumberOfContacts()));
    Check(CountAndDelete(db.GetProductList()) == static_cast<size_t>(db.GetNumberOfProducts()));
    CountAndDelete(db.GetUserAccountList());
    delete db.GetConfiguration();

    // A database whose start date cannot be read has no key for its records: it opens read-only and
    // nothing may be added or changed under a key made from another date.
    if (db.IsDamaged())
        return 0;

    // Changing a signed-in copy of any loaded image must work on whatever was loaded.
    std::unique_ptr<Database> copy(db.Clone());
    Account account;
    account.provider = wxT("fuzz");
    Check(copy->AddAccount(&account) == db.GetNumberOfAccounts());
    copy->RemoveAccount(0);
    Contact contact;
    copy->LoadContact(0, &contact);
    copy->RemoveUserAccount(copy->GetNumberOfCredentials() - 1);
    std::unique_ptr<wxMemoryBuffer> changed(copy->WriteToMemoryBuffer());
    Check(changed->GetDataLen() > 0);

    // Whatever was loaded, taken as the cloud copy of the changed one and as the state of their last
    // synchronisation: the merge takes what reads and leaves a local copy whose lists and image are whole.
    std::unique_ptr<CloudDataList> merged(Database::Sync(&db, copy.get(), db.HeldEntries()));
    Check(merged != nullptr);
    for (auto node = merged->GetFirst(); node; node = node->GetNext()) {
        CloudDataObject* change = CloudDataList::ObjectOf(node);
        Check(change != nullptr && change->dataType >= CloudDataTypeCredentials &&
              change->dataType <= CloudDataTypeProducts);
    }
    Check(CountAndDelete(copy->GetAccountList()) == static_cast<size_t>(copy->GetNumberOfAccounts()));
    Check(copy->IsSignedIn());
    std::unique_ptr<wxMemoryBuffer> mergedImage(copy->WriteToMemoryBuffer());
    Check(mergedImage->GetDataLen() > 0);
    return 0;
}
