// What a local copy keeps of its last synchronisation, in the small file beside the database: read
// back only as the state it was written for, and as nothing when it is anything else (then the merge
// removes nothing).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/records/calendartime.h"
#include "core/store/lastsynchronisation.h"
#include "database_fixture.h"

namespace {

wxDateTime NoteStamp(const char* text)
{
    wxDateTime time;
    CalendarTime::Parse(text, true, time);
    return time;
}

// Three entries of 4160 bytes told apart by their first byte, as record slots are by their IvBlock.
Bytes HeldEntry(unsigned char first)
{
    Bytes entry(4160, 0x5a);
    entry[0] = first;
    return entry;
}

class LastSynchronisationFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        database = wxString::FromUTF8(folder.File("brimlock.edb").c_str());
        notePath = folder.File(".brimlock.edb.synchronised");
        LastSynchronisation held;
        for (unsigned char first : {1, 2})
            held.Add(LastSynchronisation::Accounts, HeldEntry(first).data(), HeldEntry(first).size());
        held.Add(LastSynchronisation::Contacts, HeldEntry(3).data(), HeldEntry(3).size());
        held.Seal();
        ASSERT_TRUE(held.Write(database, stamp, signature));
    }

    LastSynchronisation Read() { return LastSynchronisation::Read(database, stamp, signature); }

    TempFolder folder;
    wxString database;
    std::string notePath;
    const wxDateTime stamp = NoteStamp("2030-05-06T07:08:09");
    const wxString signature = wxT("0123456789ABCDEF");
};

TEST_F(LastSynchronisationFile, ReadsBackTheEntriesOfEachListForItsStateOnly)
{
    EXPECT_EQ(wxString::FromUTF8(notePath.c_str()), LastSynchronisation::PathFor(database));
    const LastSynchronisation last = Read();
    ASSERT_EQ(LastSynchronisation::Entries, last.GetKnowledge());
    const struct {
        LastSynchronisation::List list;
        unsigned char entry;
        bool held;
    } cases[] = {{LastSynchronisation::Accounts, 1, true},  {LastSynchronisation::Accounts, 2, true},
                 {LastSynchronisation::Accounts, 3, false}, {LastSynchronisation::Contacts, 3, true},
                 {LastSynchronisation::Contacts, 1, false}, {LastSynchronisation::Users, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.list) + "/" + std::to_string(c.entry));
        const Bytes entry = HeldEntry(c.entry);
        // Whichever copy has it: held is held.
        EXPECT_EQ(c.held, last.Held(c.list, true, entry.data(), entry.size()));
        EXPECT_EQ(c.held, last.Held(c.list, false, entry.data(), entry.size()));
    }
    // The same entry with one byte changed (a record written again) was not held.
    Bytes rewritten = HeldEntry(1);
    rewritten[4159] ^= 1;
    EXPECT_FALSE(last.Held(LastSynchronisation::Accounts, false, rewritten.data(), rewritten.size()));

    // Another state, even a save in the same second, knows nothing.
    EXPECT_EQ(LastSynchronisation::Nothing,
              LastSynchronisation::Read(database, stamp, wxT("0123456789ABCDEE")).GetKnowledge());
    EXPECT_EQ(LastSynchronisation::Nothing,
              LastSynchronisation::Read(database, stamp + wxTimeSpan::Seconds(1), signature).GetKnowledge());
    EXPECT_EQ(LastSynchronisation::Nothing,
              LastSynchronisation::Read(wxString::FromUTF8(folder.File("other.edb").c_str()), stamp, signature)
                  .GetKnowledge());
}

TEST_F(LastSynchronisationFile, AnyDamageReadsAsNothingKnown)
{
    const Bytes written = ReadFile(notePath);
    // Every single byte flipped: the kind of file, the state, the counts, the fingerprints, the check.
    for (size_t at = 0; at < written.size(); ++at) {
        Bytes damaged = written;
        damaged[at] ^= 0x10;
        WriteFile(notePath, damaged);
        ASSERT_EQ(LastSynchronisation::Nothing, Read().GetKnowledge()) << "byte " << at;
    }
    const struct {
        const char* name;
        std::function<void()> spoil;
    } spoilings[] = {
        {"cut short", [&] { WriteFile(notePath, Bytes(written.begin(), written.end() - 1)); }},
        {"one byte more", [&] {
             Bytes longer = written;
             longer.push_back(0);
             WriteFile(notePath, longer);
         }},
        {"empty", [&] { WriteFile(notePath, Bytes()); }},
        {"gone", [&] { std::filesystem::remove(notePath); }},
        {"a folder", [&] { std::filesystem::create_directory(notePath); }},
        // Never waited on for a writer.
        {"a FIFO", [&] { ASSERT_EQ(0, ::mkfifo(notePath.c_str(), 0600)); }},
    };
    for (const auto& s : spoilings) {
        SCOPED_TRACE(s.name);
        std::filesystem::remove_all(notePath);
        WriteFile(notePath, written);
        ASSERT_EQ(LastSynchronisation::Entries, Read().GetKnowledge());
        std::filesystem::remove(notePath);
        s.spoil();
        EXPECT_EQ(LastSynchronisation::Nothing, Read().GetKnowledge());
        EXPECT_FALSE(LastSynchronisation::Describes(database, stamp, signature));
    }
}

TEST_F(LastSynchronisationFile, IsReplacedWholeOrNotAtAll)
{
    // A new state replaces the old one; the old one is no longer known.
    LastSynchronisation next;
    next.Add(LastSynchronisation::Users, HeldEntry(9).data(), 576);
    next.Seal();
    const wxDateTime later = stamp + wxTimeSpan::Seconds(1);
    ASSERT_TRUE(next.Write(database, later, signature));
    EXPECT_TRUE(LastSynchronisation::Describes(database, later, signature));
    EXPECT_FALSE(LastSynchronisation::Describes(database, stamp, signature));
    EXPECT_TRUE(LastSynchronisation::Read(database, later, signature)
                    .Held(LastSynchronisation::Users, false, HeldEntry(9).data(), 576));
    // Owner only, as the database; nothing left beside it.
    struct stat st;
    ASSERT_EQ(0, ::stat(notePath.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    EXPECT_EQ(std::vector<std::string>{".brimlock.edb.synchronised"}, folder.Names());

    // Where it cannot be written (its folder is a file), the old one stays.
    const wxString nowhere = wxString::FromUTF8(folder.File("brimlock.edb/inside.edb").c_str());
    WriteFile(folder.File("brimlock.edb"), Bytes(1, 'x'));
    EXPECT_FALSE(next.Write(nowhere, stamp, signature));
    // Nothing known is never written.
    EXPECT_FALSE(LastSynchronisation().Write(database, stamp, signature));
    EXPECT_TRUE(LastSynchronisation::Describes(database, later, signature));
}

}  // namespace
