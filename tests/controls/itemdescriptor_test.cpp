// Row descriptors: the text of a menu item and the order of a page's rows.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "controls/itemdescriptor.h"

namespace {

// Only its address is used, as the object of rows that have a record.
int record;  // any address stands for a record

struct Row {
    const char* group;
    const char* title;
    const char* subtitle;
    int id;
    bool hasRecord;
};

// A row without a record gets a null object, which the sorts place before every other row.
std::unique_ptr<ItemDescriptor> Make(const Row& row)
{
    auto d = std::make_unique<ItemDescriptor>();
    d->group = row.group;
    d->title = row.title;
    d->subtitle = row.subtitle;
    d->id = row.id;
    d->object = row.hasRecord ? &record : nullptr;
    return d;
}

TEST(ItemDescriptorTest, TextJoinsTitleAndDecoratedSubtitle)
{
    ItemDescriptor d;
    EXPECT_EQ(d.object, nullptr);
    EXPECT_EQ(d.id, 0);
    EXPECT_EQ(d.imageWidth, 0);
    d.title = "Bank";
    d.subtitlePrefix = ": ";
    d.subtitleSuffix = ")";
    EXPECT_EQ(d.GetText(), "Bank");  // no subtitle: prefix and suffix are left out too
    d.subtitle = "Savings";
    EXPECT_EQ(d.GetText(), "Bank: Savings)");
}

// Each case: the rows in list order, and the expected order of their ids after sorting.
struct SortCase {
    const char* name;
    bool byGroup;
    std::vector<Row> rows;
    std::vector<int> expectedIds;
};

class ItemDescriptorSortTest : public ::testing::TestWithParam<SortCase> {};

// The list holds plain pointers; owned keeps the descriptors alive until the test ends.
TEST_P(ItemDescriptorSortTest, Orders)
{
    const SortCase& c = GetParam();
    std::vector<std::unique_ptr<ItemDescriptor>> owned;
    ItemDescriptorList list;
    for (const Row& row : c.rows) {
        owned.push_back(Make(row));
        list.Append(owned.back().get());
    }
    if (c.byGroup)
        ItemDescriptor::SortByGroup(&list);
    else
        ItemDescriptor::SortByTitle(&list);
    std::vector<int> ids;
    for (ItemDescriptor* d : list)
        ids.push_back(d->id);
    EXPECT_EQ(ids, c.expectedIds);
}

// Traces: ids 1 "apple", 0 (no record, "zzz") and 2 "Aardvark" give {0, 2, 1}, because the row
// without a record leads despite its title. "Mail/bob" 7, "MAIL/Bob" 3 and "mail/BOB" 5 compare
// equal ignoring case, so the id orders them {3, 5, 7}. Sorting by group puts the empty group
// first, then "family" (Bob 4, Zoe 2) and then "work" (Al 5, Ann 1), with groups compared ignoring
// case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemDescriptorSortTest,
    ::testing::Values(
        SortCase{"RowWithoutRecordStaysFirst", true,
                 {{"", "apple", "", 1, true}, {"", "zzz <Hide Data>", "", 0, false}, {"", "Aardvark", "", 2, true}},
                 {0, 2, 1}},
        SortCase{"TitleIgnoresCase", false,
                 {{"", "beta", "", 1, true}, {"", "Alpha", "", 2, true}, {"", "ALPHA", "a", 3, true}},
                 {2, 3, 1}},
        SortCase{"SubtitleDecidesEqualTitles", false,
                 {{"", "Mail", "zed", 1, true}, {"", "mail", "Bob", 2, true}}, {2, 1}},
        SortCase{"IdDecidesEqualTexts", false,
                 {{"", "Mail", "bob", 7, true}, {"", "MAIL", "Bob", 3, true}, {"", "mail", "BOB", 5, true}},
                 {3, 5, 7}},
        SortCase{"GroupFirstCaseInsensitiveEmptyFirst", true,
                 {{"work", "Ann", "", 1, true},
                  {"Family", "Zoe", "", 2, true},
                  {"", "Max", "", 3, true},
                  {"family", "Bob", "", 4, true},
                  {"Work", "Al", "", 5, true}},
                 {3, 4, 2, 5, 1}},
        SortCase{"TitleSortIgnoresGroup", false,
                 {{"b", "Ann", "", 1, true}, {"a", "Bob", "", 2, true}}, {1, 2}}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

TEST(ItemDescriptorTest, NullEntriesAndListsAreHandled)
{
    const ItemDescriptor* none = nullptr;
    ItemDescriptor some;
    const ItemDescriptor* somePtr = &some;
    // The compare functions take pointers to element pointers, as qsort-style callbacks do. A null
    // element compares equal to another null and sorts before a real one.
    EXPECT_EQ(ItemDescriptor::CompareItems(&none, &none), 0);
    EXPECT_LT(ItemDescriptor::CompareItems(&none, &somePtr), 0);
    EXPECT_GT(ItemDescriptor::CompareGroups(&somePtr, &none), 0);
    // A null list is accepted and left alone.
    ItemDescriptor::SortByGroup(nullptr);
    ItemDescriptor::SortByTitle(nullptr);

    ItemDescriptorList list;
    ItemDescriptor a, b;
    list.Append(&a);
    list.Append(&b);
    EXPECT_EQ(list.IndexOf(&b), 1);
    // DeleteObject reports whether the pointer was found, so a second delete of the same pointer
    // returns false.
    EXPECT_TRUE(list.DeleteObject(&a));
    EXPECT_FALSE(list.DeleteObject(&a));
    EXPECT_EQ(list.IndexOf(&a), wxNOT_FOUND);
    EXPECT_EQ(list.Item(0), &b);
    // An index past the end gives nullptr rather than failing.
    EXPECT_EQ(list.Item(5), nullptr);
}

}  // namespace
