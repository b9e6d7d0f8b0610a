// Two local copies of one database, A and B, each on its own computer, and the cloud copy between
// them: each copy is changed as the record pages change it (a clone, changed, saved with a new stamp,
// swapped in) and synchronised as a cloud worker does it (the cloud file loaded afresh, merged, the
// files written); the clock is one the test sets, so saves fall seconds apart or in one second as a
// step says. Afterwards all three files are read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/records/calendartime.h"
#include "database_fixture.h"
#include "tests/support/recording_shell_services.h"

namespace {

wxDateTime historyNow;

wxDateTime HistoryClock()
{
    return historyNow;
}

// One step of a history: a copy (0 is A, 1 is B) adds, changes or removes a record, or synchronises;
// or the clock moves on.
struct Step {
    enum What { Add, Edit, Remove, Synchronise, Wait } what;
    int copy;
    std::string label;  // the record added, changed or removed
    std::string to;     // what a change makes of it
    int seconds;
};

Step Adds(int copy, const std::string& label) { return {Step::Add, copy, label, "", 0}; }
Step Edits(int copy, const std::string& label, const std::string& to) { return {Step::Edit, copy, label, to, 0}; }
Step Removes(int copy, const std::string& label) { return {Step::Remove, copy, label, "", 0}; }
Step Synchronises(int copy) { return {Step::Synchronise, copy, "", "", 0}; }
Step Waits(int seconds) { return {Step::Wait, 0, "", "", seconds}; }

const int A = 0, B = 1;  // the two copies

using Names = std::vector<std::string>;

// The accounts' providers in slot order.
Names ProvidersOf(Database& db)
{
    Names names;
    std::unique_ptr<AccountList> list(db.GetAccountList());
    for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext()) {
        names.push_back(node->GetData()->provider.ToStdString());
        delete node->GetData();
    }
    return names;
}

class TwoCopies : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousClock = Database::SetClock(HistoryClock);
        CalendarTime::Parse("2030-01-01T00:00:00", true, historyNow);
        for (const char* name : {"a", "b", "cloud"})
            std::filesystem::create_directory(folder.File(name));
        paths[A] = folder.File("a/brimlock.edb");
        paths[B] = folder.File("b/brimlock.edb");
        cloudPath = folder.File("cloud/brimlock.edb");
        // One database, saved as its first synchronisation, copied to both computers and the cloud.
        std::unique_ptr<Database> db = NewDatabase(paths[A]);
        ASSERT_NE(nullptr, db);
        for (const char* provider : {"base-1", "base-2", "base-3"}) {
            Account account;
            account.provider = provider;
            account.lastUpdate = CalendarTime::Format(historyNow, true);
            ASSERT_GE(db->AddAccount(&account), 0);
        }
        ASSERT_TRUE(db->Save(true, true));
        db.reset();
        std::filesystem::copy_file(paths[A], paths[B]);
        std::filesystem::copy_file(paths[A], cloudPath);
        for (int copy : {A, B}) {
            copies[copy] = LoadFile(paths[copy]).release();
            ASSERT_NE(nullptr, copies[copy]);
            ASSERT_TRUE(copies[copy]->SignIn("alice", "secret"));
            // A worker's first pass on signing in: the copies are in step.
            ASSERT_EQ(CloudSync_InStep, Synchronise(copy));
        }
        live = {"base-1", "base-2", "base-3"};
    }

    void TearDown() override
    {
        for (Database*& copy : copies) {
            delete copy;
            copy = nullptr;
        }
        Database::SetClock(previousClock);
    }

    // As a record page changes the open database: on a clone, saved with a new stamp, swapped in.
    void Change(int copy, const std::function<void(Database&)>& change)
    {
        std::unique_ptr<Database> clone(copies[copy]->Clone());
        change(*clone);
        ASSERT_TRUE(clone->Save(true, false)) << clone->GetLastSaveResult();
        delete copies[copy];
        copies[copy] = clone.release();
    }

    // As a cloud worker synchronises one copy: the cloud file loaded as it is now, merged, released
    // (each computer has a cloud file of its own, which the service keeps in step; here the two
    // workers share one, and a copy held open would lock the other out).
    int Synchronise(int copy)
    {
        Global::DatabaseInstance = copies[copy];
        Global::CloudDatabaseInstance = LoadFile(cloudPath).release();
        const int result = Global::SynchronizeCloudDatabase(false);
        copies[copy] = Global::DatabaseInstance;
        Global::DatabaseInstance = nullptr;
        delete Global::CloudDatabaseInstance;
        Global::CloudDatabaseInstance = nullptr;
        shell.TakeUpdates();
        Global::CloudUpdateInProgress = false;  // as the shell does once it applied the changes
        return result;
    }

    // Runs a step on its copy and keeps what must hold: a record a copy added or changed lives until
    // a copy that showed it changes or removes it; then that version is gone for good. index: the
    // slot of the record changed or removed, when the caller has just read it.
    void Run(const Step& step, int index = -1)
    {
        SCOPED_TRACE(std::string("step ") + "+~-!w"[step.what] + "AB"[step.copy] + " " + step.label);
        Account account;
        account.provider = step.what == Step::Edit ? step.to : step.label;
        account.lastUpdate = CalendarTime::Format(historyNow, true);
        switch (step.what) {
        case Step::Add:
            Change(step.copy, [&](Database& db) { ASSERT_GE(db.AddAccount(&account), 0); });
            live.push_back(step.label);
            break;
        case Step::Edit:
        case Step::Remove: {
            if (index < 0) {
                const Names shown = ProvidersOf(*copies[step.copy]);
                index = static_cast<int>(std::find(shown.begin(), shown.end(), step.label) - shown.begin());
                ASSERT_LT(index, static_cast<int>(shown.size())) << "the copy does not show it";
            }
            if (step.what == Step::Edit)
                Change(step.copy, [&](Database& db) { ASSERT_EQ(index, db.UpdateAccount(&account, index)); });
            else
                Change(step.copy, [&](Database& db) { db.RemoveAccount(index); });
            live.erase(std::remove(live.begin(), live.end(), step.label), live.end());
            if (step.what == Step::Edit)
                live.push_back(step.to);
            break;
        }
        case Step::Synchronise: {
            const int result = Synchronise(step.copy);
            EXPECT_GE(result, CloudSync_InStep) << "synchronisation failed";
            break;
        }
        case Step::Wait:
            historyNow += wxTimeSpan::Seconds(step.seconds);
            break;
        }
    }

    // Synchronises A and B in turn, a second apart, until both are in step with the cloud copy.
    void SynchroniseUntilInStep()
    {
        int inStep = 0;
        for (int round = 0; round < 8 && inStep < 2; ++round) {
            historyNow += wxTimeSpan::Seconds(1);
            const int result = Synchronise(round % 2);
            ASSERT_GE(result, CloudSync_InStep) << "synchronisation failed";
            inStep = result == CloudSync_InStep ? inStep + 1 : 0;
        }
        ASSERT_EQ(2, inStep) << "the copies never came into step";
    }

    // What each of the three files holds, read back: "A: ...", "B: ...", "cloud: ...".
    std::vector<std::string> Files()
    {
        std::vector<std::string> files;
        const std::pair<const char*, std::string> named[] = {{"A", paths[A]}, {"B", paths[B]}, {"cloud", cloudPath}};
        for (const auto& file : named) {
            std::unique_ptr<Database> db = LoadFile(file.second);
            std::string text = std::string(file.first) + ":";
            if (db == nullptr || !db->SignIn("alice", "secret"))
                text += " (unreadable)";
            else {
                Names names = ProvidersOf(*db);
                std::sort(names.begin(), names.end());
                for (const std::string& name : names)
                    text += " " + name;
            }
            files.push_back(text);
        }
        return files;
    }

    // Three files that each hold exactly these records.
    static std::vector<std::string> AllThreeHold(Names records)
    {
        std::sort(records.begin(), records.end());
        std::vector<std::string> files;
        for (const char* name : {"A:", "B:", "cloud:"}) {
            std::string text = name;
            for (const std::string& record : records)
                text += " " + record;
            files.push_back(text);
        }
        return files;
    }

    TempFolder folder;
    RecordingShellServices shell;
    Database::Clock previousClock = nullptr;
    std::string paths[2];
    std::string cloudPath;
    Database* copies[2] = {nullptr, nullptr};
    // The records every file must hold once the copies are in step.
    Names live;
};

// Histories that lost an edit or brought back what a copy had removed; afterwards all three files
// hold what the model says.
struct History {
    const char* name;
    std::vector<Step> steps;
    Names after;
};

void PrintTo(const History& history, std::ostream* out)
{
    *out << history.name;
}

const History histories[] = {
    // A's changes are older than B's last synchronisation when they reach B: they are new to B all the
    // same, since B never saw them.
    {"ChangesOlderThanTheOtherCopysLastSynchronisationArrive",
     {Waits(10), Edits(A, "base-1", "a-edit"), Adds(A, "a-new"), Waits(10), Adds(B, "b-1"), Synchronises(B),
      Waits(10), Synchronises(A), Waits(10), Synchronises(B), Waits(10), Adds(B, "b-2"), Synchronises(B), Waits(10),
      Synchronises(A)},
     {"a-edit", "a-new", "b-1", "b-2", "base-2", "base-3"}},
    // A changes two records and synchronises in one second; B then removes one and changes the other.
    {"ARemovalOrChangeOfRecordsChangedInTheSecondOfASynchronisationStays",
     {Waits(10), Edits(A, "base-1", "a-1"), Edits(A, "base-2", "a-2"), Synchronises(A), Waits(5), Synchronises(B),
      Waits(5), Removes(B, "a-1"), Edits(B, "a-2", "b-2"), Adds(A, "a-new"), Synchronises(B), Waits(5),
      Synchronises(A)},
     {"a-new", "b-2", "base-3"}},
    // A record removed on one copy while the other copy saved other changes, all in one second.
    {"ARemovalInTheSecondOfTheOtherCopysChangesStays",
     {Removes(A, "base-3"), Adds(B, "b-1"), Synchronises(B), Synchronises(A), Adds(B, "b-2"), Synchronises(B)},
     {"b-1", "b-2", "base-1", "base-2"}},
};

class MergeHistory : public TwoCopies, public ::testing::WithParamInterface<History> {};

TEST_P(MergeHistory, EveryFileHoldsEveryChangeAndNoRemovedRecord)
{
    for (const Step& step : GetParam().steps) {
        ASSERT_NO_FATAL_FAILURE(Run(step));
    }
    ASSERT_NO_FATAL_FAILURE(SynchroniseUntilInStep());
    EXPECT_EQ(AllThreeHold(GetParam().after), Files());
    EXPECT_EQ(AllThreeHold(GetParam().after), AllThreeHold(live)) << "the model disagrees with the case";
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeHistory, ::testing::ValuesIn(histories),
                         [](const ::testing::TestParamInfo<History>& info) { return info.param.name; });

// Random histories: each copy adds, changes and removes records it shows and synchronises, in any
// order, the clock standing still or moving on a few seconds between steps. Seeded, so a failure
// repeats: its seed and steps are in the trace.
TEST_F(TwoCopies, RandomHistoriesKeepEveryChangeAndEveryRemoval)
{
    const unsigned seeds[] = {1, 2};
    const int stepsPerHistory = 24;
    // The fixture's set-up is the first history's start; each next one starts from the files as
    // they are (in step) with the records they hold.
    for (unsigned seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        int made = 0;
        std::string steps;
        for (int k = 0; k < stepsPerHistory; ++k) {
            const int copy = static_cast<int>(random() % 2);
            const unsigned roll = random() % 10;
            const std::string next = "s" + std::to_string(seed) + "-" + std::to_string(made + 1);
            Step step = roll < 3 ? Synchronises(copy) : Adds(copy, next);
            int index = -1;
            if (roll >= 5) {
                const Names shown = ProvidersOf(*copies[copy]);
                if (!shown.empty()) {
                    index = static_cast<int>(random() % shown.size());
                    step = roll < 8 ? Edits(copy, shown[static_cast<size_t>(index)], next)
                                    : Removes(copy, shown[static_cast<size_t>(index)]);
                }
            }
            if (step.what == Step::Add || step.what == Step::Edit)
                ++made;
            steps += std::string(" ") + "+~-!"[step.what] + "AB"[copy] + step.label;
            SCOPED_TRACE("steps:" + steps);
            ASSERT_NO_FATAL_FAILURE(Run(step, index));
            const unsigned wait = random() % 4;
            if (wait > 1)
                Run(Waits(static_cast<int>(wait)));
        }
        SCOPED_TRACE("steps:" + steps);
        ASSERT_NO_FATAL_FAILURE(SynchroniseUntilInStep());
        ASSERT_EQ(AllThreeHold(live), Files());
    }
}

}  // namespace
