// The copy of the accounts page's rows that the notification-area menu and the launcher share, made of
// a large list a slice at a time: the slices together make the very copy one pass makes, and a list
// that changed between two slices (rows deleted, replaced, added; emptied as at a sign-out) is never
// read again: the making stops, and what it had copied is wiped. Run under the address sanitizer too,
// which reports any read of a row freed between two slices.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app/wipelater.h"
#include "core/crypto/bytearray.h"
#include "shell/accountrowscopy.h"
#include "tests/shell/account_rows.h"
#include "tests/support/heap_scan.h"

namespace {

// A nanosecond of processor time a slice: each copies the fewest rows a slice copies.
constexpr long long Shortest = 1;

// Rows as the page has them, with the kinds of text a row may hold between the numbered ones: a
// position without a row, a row without a sign-in id, a suffix, text beyond the basic plane and
// control characters.
void AddUnusualRows(AccountRows& rows)
{
    rows->insert(rows->begin() + 3, nullptr);
    rows.Add(wxT("no id.example"), wxEmptyString);
    ItemDescriptor* suffixed = rows.Add(wxT("b\u00e4nk \u20ac.example"), wxT("\U0001F600 ann"));
    suffixed->subtitleSuffix = wxT(" (old)");
    rows.Add(wxT("tab\there.example"), wxT("line\nbreak"));
}

// Steps until the making is done; the number of steps, or -1 when it did not end or said Changed.
int StepToTheEnd(AccountRowsCopy::Making& making, const ItemDescriptorList* list)
{
    for (int steps = 1; steps <= 1000000; ++steps) {
        const AccountRowsCopy::Making::Result result = making.Step(list, Shortest);
        if (result == AccountRowsCopy::Making::Done)
            return steps;
        if (result != AccountRowsCopy::Making::More)
            return -1;
    }
    return -1;
}

void ExpectSameCopies(const AccountRowsCopy& made, const AccountRowsCopy& once, ItemDescriptorList& rows)
{
    ASSERT_EQ(made.Count(), once.Count());
    ASSERT_EQ(made.Count(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(made.Present(i), once.Present(i)) << i;
        ASSERT_EQ(made.Present(i), rows[i] != nullptr) << i;
        if (rows[i] == nullptr)
            continue;
        wxString text, title, expected;
        made.TextInto(i, text);
        made.TitleInto(i, title);
        once.TextInto(i, expected);
        ASSERT_EQ(text, expected) << i;
        ASSERT_EQ(text, rows[i]->GetText()) << i;
        ASSERT_EQ(title, rows[i]->title) << i;
        ASSERT_TRUE(made.RowIs(i, *rows[i])) << i;
    }
}

TEST(AccountRowsCopyMaking, SlicesMakeTheCopyOnePassMakes)
{
    AccountRows rows(AccountRows::Numbered(5000));
    AddUnusualRows(rows);
    AccountRowsCopy::Making making(rows.get());
    const int steps = StepToTheEnd(making, rows.get());
    EXPECT_GT(steps, 10) << "a slice of a nanosecond copies a few rows, not the list";
    std::shared_ptr<const AccountRowsCopy> made = making.Take();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(making.Take(), nullptr) << "taken once";
    std::shared_ptr<const AccountRowsCopy> once = AccountRowsCopy::Of(rows.get());
    ExpectSameCopies(*made, *once, *rows.get());
    // Compared part by part, a row is another row's only when their texts are the same.
    EXPECT_FALSE(made->RowIs(1, *rows->at(2)));
    EXPECT_FALSE(made->RowIs(3, *rows->at(1))) << "no row at 3";
    ItemDescriptor split = *rows->at(1);
    split.subtitlePrefix = wxT(":");
    split.subtitle = wxT(" user");
    EXPECT_TRUE(made->RowIs(1, split)) << "the same text, however its parts split it";
    split.subtitleSuffix = wxT("s");
    EXPECT_FALSE(made->RowIs(1, split));

    // No rows, or no list: done at the first step, a copy without rows.
    ItemDescriptorList empty;
    for (const ItemDescriptorList* list : {static_cast<const ItemDescriptorList*>(&empty), static_cast<const ItemDescriptorList*>(nullptr)}) {
        AccountRowsCopy::Making none(list);
        EXPECT_EQ(none.Step(list, Shortest), AccountRowsCopy::Making::Done);
        std::shared_ptr<const AccountRowsCopy> taken = none.Take();
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(taken->Count(), 0u);
    }
}

TEST(AccountRowsCopyMaking, RowsChangedBetweenSlicesAreNotReadAgain)
{
    // Changes of the page's rows as a reload, a sign-out, a saved, deleted or downloaded account make
    // them; every one leaves rows the making has not copied yet freed or moved.
    const struct {
        const char* name;
        std::function<void(AccountRows&)> change;
    } cases[] = {
        {"a row not copied yet deleted",
         [](AccountRows& rows) {
             delete rows->at(4000);
             rows->erase(rows->begin() + 4000);
         }},
        {"a row not copied yet replaced by another",
         [](AccountRows& rows) {
             auto* other = new ItemDescriptor();
             other->title = wxT("other.example");
             delete rows->at(4000);
             rows->at(4000) = other;
         }},
        {"an account added at the end", [](AccountRows& rows) { rows.Add(wxT("zebra.example"), wxT("zed")); }},
        {"a copied row deleted", [](AccountRows& rows) {
             delete rows->at(2);
             rows->erase(rows->begin() + 2);
         }},
        {"emptied as at a sign-out", [](AccountRows& rows) { rows.Clear(); }},
        {"every row deleted and made anew, as many as before",
         [](AccountRows& rows) {
             const size_t count = rows->size();
             rows.Clear();
             while (rows->size() < count)
                 rows.Add(wxString::Format("new%05zu.example", rows->size()), wxT("new"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccountRows rows(AccountRows::Numbered(5000));
        AccountRowsCopy::Making making(rows.get());
        ASSERT_EQ(making.Step(rows.get(), Shortest), AccountRowsCopy::Making::More);
        c.change(rows);
        EXPECT_EQ(making.Step(rows.get(), Shortest), AccountRowsCopy::Making::Changed);
        EXPECT_EQ(making.Step(rows.get(), Shortest), AccountRowsCopy::Making::Changed) << "it stays given up";
        EXPECT_EQ(making.Take(), nullptr);
    }

    // Another list with the same rows is another list: the first may be gone.
    AccountRows rows(AccountRows::Numbered(5000));
    ItemDescriptorList same(*rows.get());
    AccountRowsCopy::Making making(rows.get());
    ASSERT_EQ(making.Step(rows.get(), Shortest), AccountRowsCopy::Making::More);
    EXPECT_EQ(making.Step(&same, Shortest), AccountRowsCopy::Making::Changed);
    EXPECT_EQ(making.Step(nullptr, Shortest), AccountRowsCopy::Making::Changed);
}

// What a making had copied names accounts: when it is given up (the rows changed) or dropped unfinished
// (the window goes), its block is wiped before it is freed, on the wiping thread for a large one.
TEST(AccountRowsCopyMaking, WhatAnUnfinishedCopyHeldIsWiped)
{
    if (!HeapScan::Available())
        GTEST_SKIP() << "the sanitizers' allocator keeps freed blocks on purpose";
    for (bool givenUp : {true, false}) {
        SCOPED_TRACE(givenUp ? "given up after a change" : "dropped unfinished");
        const HeapScan::Secret name, id;
        std::vector<std::string> hits;
        {
            HeapScan::KeptFreedBlocks kept;
            {
                // The account looked for comes first, where the first slice copies it; its texts are
                // assigned in place (a temporary would be freed unwiped).
                AccountRows rows(AccountRows::Numbered(1));
                ItemDescriptor* secret = rows->back();
                secret->title = name.wide;
                secret->subtitle = id.wide;
                for (const auto& account : AccountRows::Numbered(20000))
                    rows.Add(account.first, account.second);
                {
                    AccountRowsCopy::Making making(rows.get());
                    ASSERT_EQ(making.Step(rows.get(), Shortest), AccountRowsCopy::Making::More);
                    if (givenUp) {
                        delete rows->back();
                        rows->pop_back();
                        ASSERT_EQ(making.Step(rows.get(), Shortest), AccountRowsCopy::Making::Changed);
                    }
                }
                CryptoHelper::ShredString(secret->title);
                CryptoHelper::ShredString(secret->subtitle);
            }
            WipeLater::Finish();
            for (const HeapScan::Secret* secret : {&name, &id}) {
                for (const std::string& hit : HeapScan::Find(*secret))
                    hits.push_back((secret == &name ? "name: " : "id: ") + hit);
            }
        }
        EXPECT_TRUE(hits.empty()) << hits.size() << " copies:" << HeapScan::Describe(hits);
    }
}

}  // namespace
