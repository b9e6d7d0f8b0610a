// The merge of a local and a cloud copy of one database: two real files, each side changed by the
// ordinary database operations and saved, both loaded, merged, and both files read back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/records/calendartime.h"
#include "core/records/clouddataobject.h"
#include "database_fixture.h"
#include "tests/support/local_zone.h"
#include "tests/support/recording_shell_services.h"

namespace {

// Records carry the times the test gives them; each side is saved at SavedAt, after the two copies
// were last synchronised at LastSync, which the local copy remembers as a synchronisation leaves it
// (the entries both copies then held). The merge reads no record's or user's time; Restamp moves the
// last synchronisation to another moment.
const char* const LastSync = "2000-01-01T00:00:00";
const char* const Before = "1999-01-01T00:00:00";
const char* const After = "2001-06-01T00:00:00";
const char* const SavedAt = "2001-01-01T00:00:00";

wxDateTime Stamp(const char* text)
{
    wxDateTime time;
    CalendarTime::Parse(text, true, time);
    return time;
}

Account NewAccount(const char* provider, const char* time)
{
    Account account;
    account.provider = provider;
    account.lastUpdate = time;
    return account;
}

Contact NewContact(const char* name, const char* id, const char* photo, const char* time)
{
    Contact contact;
    contact.firstName = name;
    contact.contactId = id;
    contact.photoUrl = photo;
    contact.lastUpdate = time;
    return contact;
}

template <class L, class R>
std::string Join(L* list, wxString (*title)(R*))
{
    std::string text;
    if (list == nullptr)
        return text;
    for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext())
        text += (text.empty() ? "" : ",") + title(node->GetData()).ToStdString();
    DeleteRecords(list);
    return text;
}

wxString AccountTitle(Account* a) { return a->provider; }
wxString FinancialTitle(Financial* f) { return f->title; }
wxString ContactTitle(Contact* c) { return c->firstName + "#" + c->contactId; }
wxString ProductTitle(Product* p) { return p->productName; }
wxString UserTitle(Credential* c) { return c->userId; }

// What a signed-in database holds, in slot order: "users=..;A=..;F=..;C=..;P=..".
std::string Describe(Database* db)
{
    if (db == nullptr)
        return "(none)";
    return "users=" + Join(db->GetUserAccountList(), UserTitle) + ";A=" + Join(db->GetAccountList(), AccountTitle) +
           ";F=" + Join(db->GetFinancialList(), FinancialTitle) + ";C=" + Join(db->GetContactList(), ContactTitle) +
           ";P=" + Join(db->GetProductList(), ProductTitle);
}

// One change as "<op><kind><index>:<title>": + added, ~ changed, - removed; U users, A accounts,
// F financials, C contacts, P products.
std::string Describe(CloudDataObject* change)
{
    const char op = change->operation == CloudDataObject::Added ? '+' : change->operation == 2 ? '~' : '-';
    std::string text = std::string(1, op) + " UAFCP"[change->dataType] + std::to_string(change->index);
    switch (change->dataType) {
    case CloudDataTypeAccounts:
        return text + ":" + AccountTitle(static_cast<Account*>(change->record)).ToStdString();
    case CloudDataTypeFinancials:
        return text + ":" + FinancialTitle(static_cast<Financial*>(change->record)).ToStdString();
    case CloudDataTypeContacts:
        return text + ":" + ContactTitle(static_cast<Contact*>(change->record)).ToStdString();
    case CloudDataTypeProducts:
        return text + ":" + ProductTitle(static_cast<Product*>(change->record)).ToStdString();
    default:
        return text;
    }
}

const std::string Base = "users=alice,bob;A=a1,a2;F=bank;C=Ada#000001;P=tool";

// A local copy and a cloud copy of one database, both written as Base and last synchronised at
// LastSync; then changed on either side.
class MergeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(folder.File("cloud"));
        localPath = folder.File("brimlock.edb");
        cloudPath = folder.File("cloud/brimlock.edb");
        std::unique_ptr<Database> db = NewDatabase(localPath);
        ASSERT_NE(nullptr, db);
        ASSERT_EQ(0, db->AddUserAccount("bob", "pw", ""));
        for (const char* provider : {"a1", "a2"}) {
            Account account = NewAccount(provider, Before);
            ASSERT_GE(db->AddAccount(&account), 0);
        }
        Financial bank;
        bank.title = "bank";
        bank.lastUpdate = Before;
        Contact ada = NewContact("Ada", "000001", "photo-1", Before);
        Product tool;
        tool.productName = "tool";
        tool.lastUpdate = Before;
        ASSERT_GE(db->AddFinancial(&bank), 0);
        ASSERT_GE(db->AddContact(&ada), 0);
        ASSERT_GE(db->AddProduct(&tool), 0);
        ASSERT_TRUE(db->UpdateConfiguration("Dropbox", "someone@example.org", "cloud secret"));
        db->SetDates(Stamp(LastSync), Stamp(LastSync), "synced", "synced");
        ASSERT_TRUE(db->Save(false, false));
        ASSERT_TRUE(db->HeldEntries().Write(wxString::FromUTF8(localPath.c_str()), Stamp(LastSync), "synced"));
        db.reset();
        std::filesystem::copy_file(localPath, cloudPath);
    }

    void TearDown() override
    {
        delete Global::DatabaseInstance;
        Global::DatabaseInstance = nullptr;
        delete Global::CloudDatabaseInstance;
        Global::CloudDatabaseInstance = nullptr;
        // A merge leaves it set until the shell applied its changes, which no test's shell does.
        Global::CloudUpdateInProgress = false;
    }

    // Loads one side, signs in, lets change act on it and saves it as the program does.
    void Change(const std::string& path, const std::function<void(Database&)>& change)
    {
        if (!change)
            return;
        std::unique_ptr<Database> db = LoadFile(path);
        ASSERT_NE(nullptr, db);
        ASSERT_TRUE(db->SignIn("alice", "secret"));
        change(*db);
        // Saved as at savedAt, with a signature of its own, as a save stamps the file.
        db->SetDates(Stamp(savedAt), db->GetPreviousUpdate(), Global::GenerateRandomString(16),
                     db->GetPreviousUpdateSignature());
        ASSERT_TRUE(db->Save(false, false)) << db->GetLastSaveResult();
    }

    // Loads both files as the shell does: the local copy signed in, the cloud copy not.
    // A cloud file that does not load leaves no cloud copy.
    void Open(const char* user = "alice", const char* password = "secret")
    {
        TearDown();
        Global::DatabaseInstance = LoadFile(localPath).release();
        ASSERT_NE(nullptr, Global::DatabaseInstance);
        ASSERT_TRUE(Global::DatabaseInstance->SignIn(user, password));
        Global::CloudDatabaseInstance = LoadFile(cloudPath).release();
    }

    // Both copies as last synchronised at another moment, and saved at another one afterwards.
    void Restamp(const char* lastSync, const char* saved)
    {
        savedAt = saved;
        std::unique_ptr<Database> db = LoadFile(localPath);
        ASSERT_TRUE(db->SignIn("alice", "secret"));
        db->SetDates(Stamp(lastSync), Stamp(lastSync), "again", "again");
        ASSERT_TRUE(db->Save(false, false));
        ASSERT_TRUE(db->HeldEntries().Write(wxString::FromUTF8(localPath.c_str()), Stamp(lastSync), "again"));
        db.reset();
        std::filesystem::copy_file(localPath, cloudPath, std::filesystem::copy_options::overwrite_existing);
    }

    std::string OnDisk(const std::string& path)
    {
        std::unique_ptr<Database> db = LoadFile(path);
        if (db == nullptr || !db->SignIn("alice", "secret"))
            return "(unreadable)";
        return Describe(db.get());
    }

    TempFolder folder;
    const char* savedAt = SavedAt;
    std::string localPath;
    std::string cloudPath;
    RecordingShellServices shell;
};

struct MergeCase {
    const char* name;
    std::function<void(Database&)> local;
    std::function<void(Database&)> cloud;
    bool force;
    int result;
    std::vector<int> statuses;
    std::vector<std::string> changes;
    std::string localAfter;
    std::string cloudAfter;
    // When each side saved its change (SavedAt when not given).
    const char* localSaved = nullptr;
    const char* cloudSaved = nullptr;
};

void AddAccount(Database& db, const char* provider, const char* time)
{
    Account account = NewAccount(provider, time);
    ASSERT_GE(db.AddAccount(&account), 0);
}

const std::string NewCloudAccount = "users=alice,bob;A=a1,a2,cnew;F=bank;C=Ada#000001;P=tool";

// Account slot index becomes provider, last changed at time.
std::function<void(Database&)> EditAccount(int index, const char* provider, const char* time)
{
    return [=](Database& db) {
        Account account = NewAccount(provider, time);
        ASSERT_EQ(index, db.UpdateAccount(&account, index));
    };
}

// Both sides edited one account each: a1 in the cloud, a2 locally.
const std::string BothEdits = "users=alice,bob;A=a2 local,a1 cloud;F=bank;C=Ada#000001;P=tool";
const std::vector<std::string> CloudEditArrives = {"-A0:a1", "+A1:a1 cloud"};

const MergeCase mergeCases[] = {
    {"NothingChanged", nullptr, nullptr, false, CloudSync_InStep, {}, {}, Base, Base},
    {"OnlyLocalChangedIsUploaded", [](Database& db) { AddAccount(db, "lnew", After); }, nullptr, false,
     CloudSync_Uploaded, {}, {},
     "users=alice,bob;A=a1,a2,lnew;F=bank;C=Ada#000001;P=tool",
     "users=alice,bob;A=a1,a2,lnew;F=bank;C=Ada#000001;P=tool"},
    {"OnlyCloudChangedIsMergedIn", nullptr, [](Database& db) { AddAccount(db, "cnew", After); }, false,
     CloudSync_MergedFromCloud, {9}, {"+A2:cnew"}, NewCloudAccount, NewCloudAccount},
    {"ForcedMergeAlsoUploads", nullptr, [](Database& db) { AddAccount(db, "cnew", After); }, true,
     CloudSync_MergedFromCloud, {9}, {"+A2:cnew"}, NewCloudAccount, NewCloudAccount},
    {"BothAddedMergeBothWays", [](Database& db) { AddAccount(db, "lnew", After); },
     [](Database& db) { AddAccount(db, "cnew", After); }, false, CloudSync_MergedBothWays, {9}, {"+A3:cnew"},
     "users=alice,bob;A=a1,a2,lnew,cnew;F=bank;C=Ada#000001;P=tool",
     "users=alice,bob;A=a1,a2,lnew,cnew;F=bank;C=Ada#000001;P=tool"},
    {"DeletedLocallyIsNotAddedBack", [](Database& db) { db.RemoveAccount(0); },
     [](Database& db) { AddAccount(db, "cnew", After); }, false, CloudSync_MergedBothWays, {9}, {"+A1:cnew"},
     "users=alice,bob;A=a2,cnew;F=bank;C=Ada#000001;P=tool",
     "users=alice,bob;A=a2,cnew;F=bank;C=Ada#000001;P=tool"},
    {"RemovedInCloudIsRemovedLocally", nullptr, [](Database& db) { db.RemoveProduct(0); }, false,
     CloudSync_MergedFromCloud, {9}, {"-P0:tool"}, "users=alice,bob;A=a1,a2;F=bank;C=Ada#000001;P=",
     "users=alice,bob;A=a1,a2;F=bank;C=Ada#000001;P="},
    {"ChangedLocallyOutlivesARemovalInTheCloud",
     [](Database& db) {
         Account account = NewAccount("a1 edited", After);
         ASSERT_EQ(0, db.UpdateAccount(&account, 0));
     },
     [](Database& db) { db.RemoveAccount(0); }, false, CloudSync_MergedBothWays, {9}, {},
     "users=alice,bob;A=a1 edited,a2;F=bank;C=Ada#000001;P=tool",
     "users=alice,bob;A=a1 edited,a2;F=bank;C=Ada#000001;P=tool"},
    {"ContactEditedInCloudKeepsItsPhoto", nullptr,
     [](Database& db) {
         Contact edited = NewContact("Adah", "000001", "photo-1", After);
         ASSERT_EQ(0, db.UpdateContact(&edited, 0));
     },
     false, CloudSync_MergedFromCloud, {9}, {"-C0:Ada#", "~C0:Adah#000001"},
     "users=alice,bob;A=a1,a2;F=bank;C=Adah#000001;P=tool", "users=alice,bob;A=a1,a2;F=bank;C=Adah#000001;P=tool"},
    {"ContactWithANewPhotoLetsTheOldOneGo", nullptr,
     [](Database& db) {
         Contact edited = NewContact("Adah", "000001", "photo-2", After);
         ASSERT_EQ(0, db.UpdateContact(&edited, 0));
     },
     false, CloudSync_MergedFromCloud, {9}, {"-C0:Ada#000001", "~C0:Adah#000001"},
     "users=alice,bob;A=a1,a2;F=bank;C=Adah#000001;P=tool", "users=alice,bob;A=a1,a2;F=bank;C=Adah#000001;P=tool"},
    {"UserAddedInCloudArrives", nullptr, [](Database& db) { ASSERT_EQ(0, db.AddUserAccount("carol", "pw3", "")); },
     false, CloudSync_MergedFromCloud, {9}, {"~U-1"}, "users=alice,bob,carol;A=a1,a2;F=bank;C=Ada#000001;P=tool",
     "users=alice,bob,carol;A=a1,a2;F=bank;C=Ada#000001;P=tool"},
    // Records imported without a time: kept where they are, added where they are not.
    {"RecordsWithoutTimeAreKeptAndAdded", [](Database& db) { AddAccount(db, "imported here", ""); },
     [](Database& db) { AddAccount(db, "imported there", ""); }, false, CloudSync_MergedBothWays, {9},
     {"+A3:imported there"}, "users=alice,bob;A=a1,a2,imported here,imported there;F=bank;C=Ada#000001;P=tool",
     "users=alice,bob;A=a1,a2,imported here,imported there;F=bank;C=Ada#000001;P=tool"},

    // Edits on both sides, seconds apart and in one second: every edit ends in both files. The cloud
    // copy saved before the local one still changed since the last synchronisation: merged, never
    // written over.
    {"CloudEditedBeforeALaterLocalEdit", EditAccount(1, "a2 local", "2001-06-01T00:00:00"),
     EditAccount(0, "a1 cloud", "2001-03-01T00:00:00"), false, CloudSync_MergedBothWays, {9}, CloudEditArrives,
     BothEdits, BothEdits, "2001-06-01T00:00:00", "2001-03-01T00:00:00"},
    {"LocalEditedBeforeALaterCloudEdit", EditAccount(1, "a2 local", "2001-03-01T00:00:00"),
     EditAccount(0, "a1 cloud", "2001-06-01T00:00:00"), false, CloudSync_MergedBothWays, {9}, CloudEditArrives,
     BothEdits, BothEdits, "2001-03-01T00:00:00", "2001-06-01T00:00:00"},
    {"BothEditedInOneSecond", EditAccount(1, "a2 local", SavedAt), EditAccount(0, "a1 cloud", SavedAt), false,
     CloudSync_MergedBothWays, {9}, CloudEditArrives, BothEdits, BothEdits},
    // Edits in the very second of the last synchronisation are changes made after it.
    {"CloudEditedInTheSecondOfTheLastSync", nullptr, EditAccount(0, "a1 cloud", LastSync), false,
     CloudSync_MergedFromCloud, {9}, CloudEditArrives, "users=alice,bob;A=a2,a1 cloud;F=bank;C=Ada#000001;P=tool",
     "users=alice,bob;A=a1 cloud,a2;F=bank;C=Ada#000001;P=tool", nullptr, LastSync},
    {"BothEditedInTheSecondOfTheLastSync", EditAccount(1, "a2 local", LastSync), EditAccount(0, "a1 cloud", LastSync),
     false, CloudSync_MergedBothWays, {9}, CloudEditArrives, BothEdits, BothEdits, LastSync, LastSync},
    {"LocalEditedInTheSecondOfTheLastSyncCloudLater", EditAccount(1, "a2 local", LastSync),
     EditAccount(0, "a1 cloud", After), false, CloudSync_MergedBothWays, {9}, CloudEditArrives, BothEdits, BothEdits,
     LastSync, SavedAt},
    // The same record written by each side on its own (its bytes differ, its text does not) is one.
    {"OneRecordWrittenOnBothSidesIsKeptOnce", [](Database& db) { AddAccount(db, "twin", After); },
     [](Database& db) { AddAccount(db, "twin", After); }, false, CloudSync_MergedBothWays, {9}, {},
     "users=alice,bob;A=a1,a2,twin;F=bank;C=Ada#000001;P=tool",
     "users=alice,bob;A=a1,a2,twin;F=bank;C=Ada#000001;P=tool"},
};

// Cases print as their names.
void PrintTo(const MergeCase& c, std::ostream* out)
{
    *out << c.name;
}

class Merge : public MergeFixture, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(Merge, BothFilesAndTheChangeListFollowTheCase)
{
    const MergeCase& c = GetParam();
    savedAt = c.localSaved != nullptr ? c.localSaved : SavedAt;
    Change(localPath, c.local);
    savedAt = c.cloudSaved != nullptr ? c.cloudSaved : SavedAt;
    Change(cloudPath, c.cloud);
    Open();
    Database* localBefore = Global::DatabaseInstance;

    EXPECT_EQ(c.result, Global::SynchronizeCloudDatabase(c.force));
    EXPECT_EQ(c.statuses, shell.Statuses());
    std::vector<std::unique_ptr<CloudDataList>> updates = shell.TakeUpdates();
    const bool merged = c.result == CloudSync_MergedFromCloud || c.result == CloudSync_MergedBothWays;
    ASSERT_EQ(merged ? 1u : 0u, updates.size());
    std::vector<std::string> changes;
    for (auto& update : updates)
        for (auto node = update->GetFirst(); node; node = node->GetNext())
            changes.push_back(Describe(CloudDataList::ObjectOf(node)));
    EXPECT_EQ(c.changes, changes);
    // A merge puts its saved clone in place of the open database and hands the old one over; so does
    // the save that records an upload as the last synchronisation. (Counted: a copy made after the
    // old one was freed may take its address.)
    const bool uploaded = c.result == CloudSync_Uploaded || c.result == CloudSync_MergedBothWays || c.force;
    EXPECT_EQ((merged ? 1 : 0) + (uploaded ? 1 : 0), shell.ReplacedDatabases());
    EXPECT_EQ(merged || uploaded, Global::DatabaseInstance != localBefore || shell.ReplacedDatabases() > 0);
    // Set until the shell has applied the changes.
    EXPECT_EQ(merged, Global::CloudUpdateInProgress);
    EXPECT_EQ(c.localAfter, Describe(Global::DatabaseInstance));
    EXPECT_EQ(c.localAfter, OnDisk(localPath));
    EXPECT_EQ(c.cloudAfter, OnDisk(cloudPath));
    // The local configuration is the database's own, whatever happened.
    std::unique_ptr<Configuration> configuration(Global::DatabaseInstance->GetConfiguration());
    EXPECT_EQ(wxString("Dropbox"), configuration->cloudServiceName);
    EXPECT_EQ(wxString("cloud secret"), configuration->cloudPassword);

    // Both files record the state they now share as the last synchronisation: the cloud file's last
    // pair and the local file's previous pair.
    {
        std::unique_ptr<Database> local = LoadFile(localPath), cloud = LoadFile(cloudPath);
        ASSERT_TRUE(local->SignIn("alice", "secret"));
        ASSERT_TRUE(cloud->SignIn("alice", "secret"));
        EXPECT_TRUE(local->GetPreviousUpdate().IsEqualTo(local->GetLastUpdate()));
        EXPECT_EQ(local->GetLastUpdateSignature(), local->GetPreviousUpdateSignature());
        EXPECT_TRUE(cloud->GetLastUpdate().IsEqualTo(local->GetLastUpdate()));
        EXPECT_EQ(local->GetLastUpdateSignature(), cloud->GetLastUpdateSignature());
    }

    // Afterwards the two files are in step, read afresh as well as in memory.
    Global::CloudUpdateInProgress = false;
    EXPECT_EQ(CloudSync_InStep, Global::SynchronizeCloudDatabase(false));
    Open();
    EXPECT_EQ(CloudSync_InStep, Global::SynchronizeCloudDatabase(false));
}

INSTANTIATE_TEST_SUITE_P(Cases, Merge, ::testing::ValuesIn(mergeCases),
                         [](const ::testing::TestParamInfo<MergeCase>& info) { return info.param.name; });

// Synchronisations one after another, as a cloud worker runs them: an upload, then an edit in the
// cloud and a later one locally. The cloud copy is older than the local one and shares its previous
// state, yet it changed since the upload: its edit is merged in, never written over.
TEST_F(MergeFixture, AfterAnUploadACloudEditSurvivesALaterLocalEdit)
{
    savedAt = "2001-01-01T00:00:00";
    Change(localPath, EditAccount(1, "a2 local", savedAt));
    Open();
    ASSERT_EQ(CloudSync_Uploaded, Global::SynchronizeCloudDatabase(false));
    TearDown();
    savedAt = "2001-02-01T00:00:00";
    Change(cloudPath, EditAccount(0, "a1 cloud", savedAt));
    savedAt = "2001-03-01T00:00:00";
    Change(localPath, EditAccount(0, "a1 local", savedAt));
    Open();

    EXPECT_EQ(CloudSync_MergedBothWays, Global::SynchronizeCloudDatabase(false));
    const std::string both = "users=alice,bob;A=a1 local,a2 local,a1 cloud;F=bank;C=Ada#000001;P=tool";
    EXPECT_EQ(both, OnDisk(localPath));
    EXPECT_EQ(both, OnDisk(cloudPath));
}

// The local copy unchanged since the last synchronisation: an entry of its own from that very second
// that the cloud copy lacks is one the cloud replaced (here, edited again), and goes.
TEST_F(MergeFixture, AnUnchangedLocalCopyLetsGoWhatTheCloudReplacedInTheSecondOfTheLastSync)
{
    // Both copies hold k, last changed in the second of their last synchronisation.
    {
        std::unique_ptr<Database> db = LoadFile(localPath);
        ASSERT_TRUE(db->SignIn("alice", "secret"));
        AddAccount(*db, "k", LastSync);
        ASSERT_TRUE(db->Save(false, false));
    }
    std::filesystem::copy_file(localPath, cloudPath, std::filesystem::copy_options::overwrite_existing);
    Change(cloudPath, EditAccount(2, "k again", After));
    Open();

    EXPECT_EQ(CloudSync_MergedFromCloud, Global::SynchronizeCloudDatabase(false));
    EXPECT_EQ("users=alice,bob;A=a1,a2,k again;F=bank;C=Ada#000001;P=tool", OnDisk(localPath));
}

// The merge reads no record's time, so neither a time near the last synchronisation nor the local
// zone decides anything: in any zone, a record the cloud changed after the last synchronisation,
// though its stamp says half an hour before it, outlives the local removal of the version it
// replaced, and one added half an hour after it arrives.
TEST_F(MergeFixture, RecordTimesNearTheLastSynchronisationDecideNothingInAnyZone)
{
    auto removeFiles = [this] {
        std::filesystem::remove_all(folder.File("cloud"));
        std::filesystem::remove(localPath);
    };
    removeFiles();
    for (const char* zone : {"UTC", "Asia/Tokyo", "America/New_York"}) {
        SCOPED_TRACE(zone);
        SetUp();
        LocalZone local(zone);
        Change(localPath, [](Database& db) { db.RemoveAccount(0); });
        Change(cloudPath, [](Database& db) {
            Account edited = NewAccount("a1", "1999-12-31T23:30:00");
            ASSERT_EQ(0, db.UpdateAccount(&edited, 0));
            AddAccount(db, "cnew", "2000-01-01T00:30:00");
        });
        Open();
        EXPECT_EQ(CloudSync_MergedBothWays, Global::SynchronizeCloudDatabase(false));
        EXPECT_EQ("users=alice,bob;A=a2,a1,cnew;F=bank;C=Ada#000001;P=tool", OnDisk(localPath));
        shell.TakeUpdates();
        Global::CloudUpdateInProgress = false;  // as the shell does once it applied the changes
        TearDown();
        removeFiles();
    }
}

TEST_F(MergeFixture, AUserAddedInTheCloudSignsIntoTheLocalFileWithItsOwnPassword)
{
    Change(cloudPath, [](Database& db) { ASSERT_EQ(0, db.AddUserAccount("carol", "pw3", "")); });
    Open();
    ASSERT_EQ(CloudSync_MergedFromCloud, Global::SynchronizeCloudDatabase(false));
    std::unique_ptr<Database> db = LoadFile(localPath);
    ASSERT_TRUE(db->SignIn("carol", "pw3"));
    EXPECT_EQ("users=alice,bob,carol;A=a1,a2;F=bank;C=Ada#000001;P=tool", Describe(db.get()));
}

TEST_F(MergeFixture, AUserRemovedInTheCloudGoes)
{
    Restamp("2090-01-01T00:00:00", "2091-01-01T00:00:00");
    Change(cloudPath, [](Database& db) { ASSERT_EQ(0, db.RemoveUserAccount(1)); });
    Open();
    EXPECT_EQ(CloudSync_MergedFromCloud, Global::SynchronizeCloudDatabase(false));
    std::vector<std::unique_ptr<CloudDataList>> updates = shell.TakeUpdates();
    ASSERT_EQ(1u, updates.size());
    ASSERT_EQ(1u, updates[0]->GetCount());
    EXPECT_EQ("~U-1", Describe(CloudDataList::ObjectOf(updates[0]->GetFirst())));
    EXPECT_EQ("users=alice;A=a1,a2;F=bank;C=Ada#000001;P=tool", OnDisk(localPath));
}

TEST_F(MergeFixture, TheSignedInUserMissingFromTheCloudStaysAndTheWalkEnds)
{
    // Bob was there when the copies were last synchronised.
    Restamp("2090-01-01T00:00:00", "2091-01-01T00:00:00");
    Change(cloudPath, [](Database& db) {
        ASSERT_EQ(0, db.RemoveUserAccount(1));
        AddAccount(db, "cnew", "2092-01-01T00:00:00");
    });
    Open("bob", "pw");
    ASSERT_EQ(1, Global::DatabaseInstance->GetUserSignedIn());
    EXPECT_EQ(CloudSync_MergedFromCloud, Global::SynchronizeCloudDatabase(false));
    EXPECT_EQ(NewCloudAccount, OnDisk(localPath));
    std::unique_ptr<Database> db = LoadFile(localPath);
    EXPECT_TRUE(db->SignIn("bob", "pw"));
}

TEST_F(MergeFixture, A256thUserFromTheCloudIsRefusedNeverWrapped)
{
    Change(localPath, [](Database& db) {
        std::unique_ptr<ByteArray> key(db.GetEncryptedEncryptionKey(0));
        while (db.GetNumberOfCredentials() < Database::MaximumNumberOfCredentials) {
            std::unique_ptr<ByteArray> user(
                db.EncryptCredential(wxString::Format("user%d", db.GetNumberOfCredentials()), ""));
            ASSERT_EQ(DatabaseChange_Done, db.AddCredential(user.get(), key.get()));
        }
    });
    Change(cloudPath, [](Database& db) { ASSERT_EQ(0, db.AddUserAccount("carol", "pw3", "")); });
    Open();
    EXPECT_EQ(CloudSync_MergedBothWays, Global::SynchronizeCloudDatabase(false));
    std::unique_ptr<Database> db = LoadFile(localPath);
    ASSERT_NE(nullptr, db);
    EXPECT_EQ(Database::MaximumNumberOfCredentials, db->GetNumberOfCredentials());
    EXPECT_TRUE(db->SignIn("alice", "secret"));
    EXPECT_FALSE(db->SignIn("carol", "pw3"));
}

// Another program writes either file after it was loaded (the local file grows a byte, the cloud
// file is cut short in place): the merge reads what each copy loaded, completes, and the local file
// that other program wrote is kept beside the merged one.
struct Interference {
    const char* name;
    bool local;  // the local file is written; else the cloud file is cut short
};

class MergeBesideAnotherProgram : public MergeFixture, public ::testing::WithParamInterface<Interference> {};

TEST_P(MergeBesideAnotherProgram, ReadsWhatEachCopyLoadedAndLosesNeitherFile)
{
    Change(localPath, [](Database& db) { AddAccount(db, "lnew", After); });
    Change(cloudPath, [](Database& db) { AddAccount(db, "cnew", After); });
    Open();
    Bytes theirs;
    if (GetParam().local) {
        theirs = ReadFile(localPath);
        theirs.push_back(0);
        WriteFile(localPath, theirs);
    } else {
        ASSERT_EQ(0, ::truncate(cloudPath.c_str(), static_cast<off_t>(ReadFile(cloudPath).size() - 2 * Table::RecordSize)));
    }

    EXPECT_EQ(CloudSync_MergedBothWays, Global::SynchronizeCloudDatabase(false));
    const std::string merged = "users=alice,bob;A=a1,a2,lnew,cnew;F=bank;C=Ada#000001;P=tool";
    EXPECT_EQ(merged, OnDisk(localPath));
    EXPECT_EQ(merged, OnDisk(cloudPath));
    wxString notice;
    EXPECT_EQ(GetParam().local, Global::DatabaseInstance->TakeFileChangeNotice(notice));
    if (GetParam().local) {
        const std::string kept = folder.File(std::string(notice.AfterLast(' ').RemoveLast().utf8_str()));
        EXPECT_EQ(theirs, ReadFile(kept));
    }
}

const Interference interferences[] = {{"LocalFileWrittenElsewhere", true}, {"CloudFileCutShortInPlace", false}};
INSTANTIATE_TEST_SUITE_P(Cases, MergeBesideAnotherProgram, ::testing::ValuesIn(interferences),
                         [](const ::testing::TestParamInfo<Interference>& info) { return info.param.name; });

// A cloud entry that the local file has no room for (it would pass the longest file the loader
// reads) ends the merge with nothing written: merged without it, the upload would take it from the
// cloud file too.
TEST_F(MergeFixture, ACloudEntryWithoutRoomEndsTheMergeWithNothingLost)
{
    Change(localPath, [](Database& db) { AddAccount(db, "lnew", After); });
    Change(cloudPath, [](Database& db) { AddAccount(db, "cnew", After); });
    Open();
    const long long limit = Database::GetFileLengthLimit();
    Database::SetFileLengthLimit(Global::DatabaseInstance->GetFileLength() + Table::RecordSize - 1);
    const int result = Global::SynchronizeCloudDatabase(false);
    Database::SetFileLengthLimit(limit);

    EXPECT_EQ(CloudSync_LocalSaveFailed, result);
    EXPECT_EQ("users=alice,bob;A=a1,a2,lnew;F=bank;C=Ada#000001;P=tool", OnDisk(localPath));
    EXPECT_EQ("users=alice,bob;A=a1,a2,cnew;F=bank;C=Ada#000001;P=tool", OnDisk(cloudPath));
    EXPECT_FALSE(Global::CloudUpdateInProgress);
}

// A local copy that does not know what it held at its last synchronisation (its file beside the
// database is gone: a database from before that file was kept, or one restored from a backup) merges
// changes on both sides without removing anything: what either side removed comes back, and every
// change stays. The merge then keeps what it knows, and the next one is exact again.
TEST_F(MergeFixture, WithoutWhatItHeldAtItsLastSynchronisationAMergeRemovesNothing)
{
    ASSERT_TRUE(std::filesystem::remove(folder.File(".brimlock.edb.synchronised")));
    Change(localPath, [](Database& db) {
        db.RemoveAccount(0);
        AddAccount(db, "lnew", After);
    });
    Change(cloudPath, [](Database& db) {
        db.RemoveAccount(1);
        AddAccount(db, "cnew", After);
    });
    Open();
    EXPECT_EQ(CloudSync_MergedBothWays, Global::SynchronizeCloudDatabase(false));
    const std::string both = "users=alice,bob;A=a2,lnew,a1,cnew;F=bank;C=Ada#000001;P=tool";
    EXPECT_EQ(both, OnDisk(localPath));
    EXPECT_EQ(both, OnDisk(cloudPath));

    shell.TakeUpdates();
    TearDown();
    savedAt = "2030-01-01T00:00:00";
    Change(localPath, [](Database& db) { db.RemoveAccount(0); });
    Change(cloudPath, [](Database& db) { db.RemoveAccount(2); });
    Open();
    EXPECT_EQ(CloudSync_MergedBothWays, Global::SynchronizeCloudDatabase(false));
    EXPECT_EQ("users=alice,bob;A=lnew,cnew;F=bank;C=Ada#000001;P=tool", OnDisk(localPath));
}

// An upload that cannot be written says so; the cloud file stays as it was, and the local copy keeps
// what a merge gave it.
TEST_F(MergeFixture, AnUploadThatFailsSaysSo)
{
    const struct {
        const char* name;
        bool cloudChanged;
        const char* localAfter;
    } cases[] = {{"the local copy uploaded", false, "users=alice,bob;A=a1,a2,lnew;F=bank;C=Ada#000001;P=tool"},
                 {"the upload after merging both ways", true,
                  "users=alice,bob;A=a1,a2,lnew,cnew;F=bank;C=Ada#000001;P=tool"}};
    const Bytes base = ReadFile(localPath);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        WriteFile(localPath, base);
        WriteFile(cloudPath, base);
        Change(localPath, [](Database& db) { AddAccount(db, "lnew", After); });
        if (c.cloudChanged)
            Change(cloudPath, [](Database& db) { AddAccount(db, "cnew", After); });
        Open();
        const Bytes cloudBytes = ReadFile(cloudPath);
        // The cloud folder is gone and a file stands in its place: nothing can be written there.
        std::filesystem::rename(folder.File("cloud"), folder.File("cloud-away"));
        WriteFile(folder.File("cloud"), Bytes(1, 'x'));

        EXPECT_EQ(CloudSync_UploadFailed, Global::SynchronizeCloudDatabase(false));
        EXPECT_EQ(c.localAfter, Describe(Global::DatabaseInstance));
        EXPECT_EQ(cloudBytes, ReadFile(folder.File("cloud-away/brimlock.edb")));
        std::filesystem::remove(folder.File("cloud"));
        std::filesystem::rename(folder.File("cloud-away"), folder.File("cloud"));
        shell.TakeUpdates();
        shell.Statuses();
    }
}

TEST_F(MergeFixture, ACloudCopyOfAnotherDatabaseIsReleasedAndReported)
{
    std::unique_ptr<ByteArray> otherKey = FixedKeyArray(99);
    std::unique_ptr<Database> other(
        Database::CreateDatabase(wxString::FromUTF8(cloudPath.c_str()), otherKey.get(), "alice", "secret"));
    std::filesystem::remove(cloudPath);
    ASSERT_TRUE(other->Save(true, true));
    other.reset();
    const Bytes cloudBefore = ReadFile(cloudPath);
    Open();
    EXPECT_EQ(CloudSync_Mismatch, Global::SynchronizeCloudDatabase(false));
    EXPECT_EQ(std::vector<int>{-1}, shell.Statuses());
    EXPECT_EQ(nullptr, Global::CloudDatabaseInstance);
    EXPECT_EQ(Base, OnDisk(localPath));
    EXPECT_EQ(cloudBefore, ReadFile(cloudPath));
    EXPECT_EQ(CloudSync_NothingToDo, Global::SynchronizeCloudDatabase(false));
}

TEST_F(MergeFixture, NothingToDoWithoutBothCopiesOrSignedOut)
{
    Open();
    Global::DatabaseInstance->SignOut();
    EXPECT_EQ(CloudSync_NothingToDo, Global::SynchronizeCloudDatabase(false));
    delete Global::CloudDatabaseInstance;
    Global::CloudDatabaseInstance = nullptr;
    ASSERT_TRUE(Global::DatabaseInstance->SignIn("alice", "secret"));
    EXPECT_EQ(CloudSync_NothingToDo, Global::SynchronizeCloudDatabase(false));
    EXPECT_EQ(Base, OnDisk(localPath));
    EXPECT_TRUE(shell.Statuses().empty());
}

// ---- damaged cloud files ----

// Byte offsets in a file of Base (two users).
const size_t VersionOffset = 0;
const size_t VerificationOffset = 4 + 512;
const size_t StartDateOffset = VerificationOffset + 512;
const size_t ConfigurationOffset = StartDateOffset + 576;
const size_t FirstAccountOffset = Database::HeaderLength + 2 * 2 * 576 + 4;

struct Damage {
    const char* name;
    std::function<void(Bytes&)> damage;
    int result;
    std::string localAfter;
};

// Every damage is done to a cloud copy that gained the account "cnew" (its third account).
const Damage damages[] = {
    {"AnEntryThatDoesNotDecryptIsIgnored",
     [](Bytes& b) {
         for (size_t i = 0; i < 64; ++i)
             b[FirstAccountOffset + 2 * Table::RecordSize + 100 + i] ^= 0x5a;
     },
     CloudSync_MergedFromCloud, Base},
    {"ALaterVersionIsTaken", [](Bytes& b) { b[VersionOffset + 1] = 9; }, CloudSync_MergedFromCloud, NewCloudAccount},
    {"ADamagedConfigurationIsNotTaken",
     [](Bytes& b) {
         for (size_t i = 0; i < 64; ++i)
             b[ConfigurationOffset + 200 + i] ^= 0xa5;
     },
     CloudSync_MergedFromCloud, NewCloudAccount},
    // Without its creation date the cloud copy has no key for its records: none of them is taken.
    {"ADamagedStartDateIsNotTaken",
     [](Bytes& b) {
         for (size_t i = 0; i < 64; ++i)
             b[StartDateOffset + 64 + i] ^= 0xa5;
     },
     CloudSync_MergedFromCloud, Base},
    {"ADamagedVerificationIsNotTaken", [](Bytes& b) { b[VerificationOffset + 7] ^= 1; }, CloudSync_MergedFromCloud,
     NewCloudAccount},
    // The products table's count still says one slot, but the slot is cut: the loader refuses it.
    {"ACutFileDoesNotLoad", [](Bytes& b) { b.resize(b.size() - 10); }, CloudSync_NothingToDo, Base},
    {"AFileShorterThanItsHeader", [](Bytes& b) { b.resize(100); }, CloudSync_NothingToDo, Base},
};

void PrintTo(const Damage& d, std::ostream* out)
{
    *out << d.name;
}

class DamagedCloudCopy : public MergeFixture, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedCloudCopy, KeepsTheLocalCopyWhole)
{
    const Damage& d = GetParam();
    Change(cloudPath, [](Database& db) { AddAccount(db, "cnew", After); });
    Bytes bytes = ReadFile(cloudPath);
    d.damage(bytes);
    WriteFile(cloudPath, bytes);
    wxDateTime started;
    {
        std::unique_ptr<Database> db = LoadFile(localPath);
        ASSERT_TRUE(db->SignIn("alice", "secret"));
        started = db->GetStartDate();
    }
    Open();
    EXPECT_EQ(d.result == CloudSync_NothingToDo, Global::CloudDatabaseInstance == nullptr);
    EXPECT_EQ(d.result, Global::SynchronizeCloudDatabase(false));
    EXPECT_EQ(d.localAfter, OnDisk(localPath));
    std::unique_ptr<Database> db = LoadFile(localPath);
    ASSERT_NE(nullptr, db);
    ASSERT_TRUE(db->SignIn("bob", "pw"));
    // The creation date, which the record key depends on, still reads from the local file.
    EXPECT_TRUE(started.IsEqualTo(db->GetStartDate()));
    std::unique_ptr<Configuration> configuration(db->GetConfiguration());
    EXPECT_EQ(wxString("Dropbox"), configuration->cloudServiceName);
    EXPECT_EQ(wxString("someone@example.org"), configuration->cloudUserId);
    EXPECT_GE(db->GetMajorVersion() * 100 + db->GetMinorVersion(), 103);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedCloudCopy, ::testing::ValuesIn(damages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return info.param.name; });

// ---- the list of changes ----

TEST(CloudDataList, OwnsItsObjectsAndTheRecordsNoReceiverTook)
{
    std::unique_ptr<CloudDataList> list(new CloudDataList());
    auto* taken = new Account();
    list->Add(new CloudDataObject(CloudDataObject::Added, CloudDataTypeAccounts, 0, taken));
    list->Add(new CloudDataObject(CloudDataObject::Added, CloudDataTypeContacts, 0, new Contact()));
    list->Add(new CloudDataObject(CloudDataObject::Removed, CloudDataTypeFinancials, 1, new Financial()));
    list->Add(new CloudDataObject(CloudDataObject::Changed, CloudDataTypeProducts, 2, new Product()));
    list->Add(new CloudDataObject(CloudDataObject::Changed, CloudDataTypeCredentials, -1, nullptr));
    list->Add(new CloudDataObject(7, static_cast<CloudDataTypeEnum>(42), 3, nullptr));
    list->Add(nullptr);
    EXPECT_EQ(6u, list->GetCount());
    // A receiver keeps one record: it is not freed with the list (the sanitizer build sees both ways).
    CloudDataList::ObjectOf(list->GetFirst())->record = nullptr;
    CloudDataList other;
    list->MoveTo(other);
    EXPECT_EQ(0u, list->GetCount());
    EXPECT_EQ(6u, other.GetCount());
    list.reset();
    delete taken;
}

}  // namespace
