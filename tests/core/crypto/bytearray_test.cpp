/*
 * Checks the byte buffer type and the crypto helper through their static functions: table edits,
 * bounded copies, comparisons, text and hex conversions, interlacing and shredding. Each test
 * builds its input with Bytes and compares results as vectors through Vec. The table functions
 * treat one buffer as a row of equal-size items, so an item size and an index pick the bytes. The
 * text cases pin the strict UTF-8 rules: text that is not well-formed decodes to an empty string.
 */
#include "core/crypto/bytearray.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Sizes the buffer from the vector and fills it byte by byte, so it relies on the int constructor
// allocating that many bytes; the unique_ptr frees each buffer at the end of its test.
std::unique_ptr<ByteArray> Bytes(std::vector<unsigned char> v)
{
    auto b = std::make_unique<ByteArray>(static_cast<int>(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        b->data[i] = v[i];
    return b;
}

std::vector<unsigned char> Vec(const ByteArray* b)
{
    // Copies exactly length bytes, so a buffer with zero length gives an empty vector.
    return std::vector<unsigned char>(b->data, b->data + b->length);
}

// A table of n items of size 2: item i holds {i, i}.
std::unique_ptr<ByteArray> Table(int n)
{
    std::vector<unsigned char> v;
    // For n = 3 this gives {0, 0, 1, 1, 2, 2}.
    for (int i = 0; i < n; ++i) {
        v.push_back(static_cast<unsigned char>(i));
        v.push_back(static_cast<unsigned char>(i));
    }
    return Bytes(v);
}

TEST(ByteArrayTable, AddUpdateRemoveKeepSlotsInOrder)
{
    auto table = Table(2);
    auto item = Bytes({9, 9});
    // With item size 2 the four-byte table holds two slots; the item becomes the third and the
    // length grows to 6.
    ByteArray::AddItemIntoByteArray(table.get(), item.get(), 2);
    EXPECT_EQ(Vec(table.get()), (std::vector<unsigned char>{0, 0, 1, 1, 9, 9}));

    auto seven = Bytes({7, 7});
    // Index 1 with size 2 overwrites bytes 2 and 3 in place.
    ByteArray::UpdateItemInByteArray(table.get(), seven.get(), 2, 1);
    EXPECT_EQ(Vec(table.get()), (std::vector<unsigned char>{0, 0, 7, 7, 9, 9}));
    // An index equal to the count changes nothing, nor does an empty item.
    ByteArray::UpdateItemInByteArray(table.get(), item.get(), 2, 3);
    ByteArray empty;
    ByteArray::UpdateItemInByteArray(table.get(), &empty, 2, 0);
    EXPECT_EQ(Vec(table.get()), (std::vector<unsigned char>{0, 0, 7, 7, 9, 9}));

    // Six bytes of size-2 items make three slots, so index 3 is out of range and the length stays
    // 6.
    ByteArray::RemoveItemFromByteArray(table.get(), 2, 3);
    EXPECT_EQ(table->length, 6);
    // Removing slot 1 shifts the later slot down, so {9, 9} moves to bytes 2 and 3.
    ByteArray::RemoveItemFromByteArray(table.get(), 2, 1);
    EXPECT_EQ(Vec(table.get()), (std::vector<unsigned char>{0, 0, 9, 9}));
}

TEST(ByteArrayTable, RemovingFromASingleSlotEmptiesItForAnyIndex)
{
    auto table = Table(1);
    // A table holding one slot is emptied whatever the index, and its data pointer becomes null
    // rather than a zero-size block.
    ByteArray::RemoveItemFromByteArray(table.get(), 2, 5);
    EXPECT_EQ(table->length, 0);
    EXPECT_EQ(table->data, nullptr);
}

TEST(ByteArrayCopy, CopiesOnlyWhatBothBuffersHold)
{
    auto src = Bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    auto dst = Bytes({0xEE, 0xEE, 0xEE, 0xEE});
    // The count of 10 is cut to the destination's 4 bytes, and the source keeps its length.
    ByteArray::Copy(src.get(), dst.get(), 0, 0, 10);
    EXPECT_EQ(Vec(dst.get()), (std::vector<unsigned char>{0, 1, 2, 3}));
    EXPECT_EQ(src->length, 10);

    auto dst2 = Bytes({0xEE, 0xEE, 0xEE, 0xEE});
    // From offset 8 only two source bytes remain, so only the first two destination bytes change.
    ByteArray::Copy(src.get(), dst2.get(), 8, 0, 4);
    EXPECT_EQ(Vec(dst2.get()), (std::vector<unsigned char>{8, 9, 0xEE, 0xEE}));
}

TEST(ByteArrayEquals, LengthsMustMatch)
{
    auto a = Bytes({1, 2, 3});
    auto b = Bytes({1, 2});
    ByteArray e1, e2;
    EXPECT_FALSE(ByteArray::Equals(a.get(), b.get()));
    EXPECT_TRUE(ByteArray::Equals(&e1, &e2));
    // The five-argument form compares just 2 bytes from offset 0 in each buffer, so the lengths no
    // longer matter.
    EXPECT_TRUE(ByteArray::Equals(a.get(), b.get(), 0, 0, 2));
}

TEST(ByteArrayText, FixedSizeUtf8PadsAndCuts)
{
    // Three bytes of text in a size of 5 are padded with two zeros, which decoding drops again.
    std::unique_ptr<ByteArray> abc(ByteArray::ConvertStringToByteArray(wxT("abc"), 5));
    EXPECT_EQ(Vec(abc.get()), (std::vector<unsigned char>{0x61, 0x62, 0x63, 0, 0}));
    EXPECT_EQ(ByteArray::ConvertByteArrayToString(abc.get()), wxT("abc"));

    // Cut inside a multi-byte character: the stored byte no longer decodes.
    std::unique_ptr<ByteArray> e(ByteArray::ConvertStringToByteArray(wxString::FromUTF8("\xC3\xA9"), 1));
    EXPECT_EQ(Vec(e.get()), (std::vector<unsigned char>{0xC3}));
    EXPECT_EQ(ByteArray::ConvertByteArrayToString(e.get()), wxString());
}

TEST(ByteArrayText, DecodingDropsTrailingZerosAndIsStrict)
{
    auto zeros = Bytes({0, 0, 0, 0});
    auto ab = Bytes({0x41, 0x42, 0, 0});
    auto bad = Bytes({0x41, 0xFF, 0x42});
    EXPECT_EQ(ByteArray::ConvertByteArrayToString(zeros.get()), wxString());
    EXPECT_EQ(ByteArray::ConvertByteArrayToString(ab.get()), wxT("AB"));
    EXPECT_EQ(ByteArray::ConvertByteArrayToString(bad.get()), wxString());
    // A null buffer decodes to an empty string instead of failing.
    EXPECT_EQ(ByteArray::ConvertByteArrayToString(nullptr), wxString());

    // Characters outside the Basic Multilingual Plane round-trip as four UTF-8 bytes.
    const wxString clef = wxString::FromUTF8("\xF0\x9D\x84\x9E");
    std::unique_ptr<ByteArray> b(ByteArray::ConvertStringToByteArray(clef));
    EXPECT_EQ(b->length, 4);
    EXPECT_EQ(ByteArray::ConvertByteArrayToString(b.get()), clef);
}

TEST(ByteArrayText, MalformedUtf8NeverDecodes)
{
    // Each is rejected by RFC 3629; some pass the toolkit's own converter.
    const std::vector<std::vector<unsigned char>> cases = {
        {0xC0, 0xAF},              // overlong "/"
        {0xE0, 0x80, 0xAF},        // overlong, three bytes
        {0xED, 0xA0, 0x80},        // encoded surrogate U+D800
        {0xF4, 0x90, 0x80, 0x80},  // U+110000, beyond Unicode
        {0xF8, 0x88, 0x80, 0x80, 0x80},
        {0x41, 0xE2, 0x82},        // cut short
        {0x80, 0x41},              // continuation without a lead byte
    };
    for (const auto& c : cases) {
        auto b = Bytes(c);
        // The message names each failing case by its size and first byte.
        EXPECT_EQ(ByteArray::ConvertByteArrayToString(b.get()), wxString()) << c.size() << " bytes from " << int(c[0]);
    }
}

TEST(ByteArrayText, TextUtf8CannotHoldEncodesToNothing)
{
    wxString lone;
    // A lone high surrogate has no UTF-8 form, so the whole text encodes to nothing.
    lone += wxUniChar(0xD800);
    lone += wxT("x");
    std::unique_ptr<ByteArray> free(ByteArray::ConvertStringToByteArray(lone));
    EXPECT_EQ(free->length, 0);
    std::unique_ptr<ByteArray> fixed(ByteArray::ConvertStringToByteArray(lone, 4));
    EXPECT_EQ(Vec(fixed.get()), std::vector<unsigned char>(4, 0));
}

TEST(ByteArrayText, HexBothWays)
{
    auto b = Bytes({0x00, 0xAB, 0xFF});
    EXPECT_EQ(ByteArray::ConvertByteArrayToHexString(b.get()), wxT("00ABFF"));
    // Both letter cases are accepted; the seven digits give three bytes because the odd last digit
    // is dropped.
    std::unique_ptr<ByteArray> back(ByteArray::ConvertHexStringToByteArray(wxT("00abFF7")));
    EXPECT_EQ(Vec(back.get()), (std::vector<unsigned char>{0x00, 0xAB, 0xFF}));
    std::unique_ptr<ByteArray> none(ByteArray::ConvertHexStringToByteArray(wxString()));
    EXPECT_EQ(none->length, 0);
}

TEST(CryptoHelperTest, InterlaceStrings)
{
    const struct {
        const char *a, *b, *expected;
    } cases[] = {
        {"abc", "12", "a1b2c"}, {"ab", "1234", "a1b234"}, {"", "xy", "xy"}, {"", "", ""}, {"xy", "", "xy"},
    };
    // Characters alternate from each side, then the rest of the longer string follows: "ab" and
    // "1234" give a1b2, then 34.
    for (const auto& c : cases)
        EXPECT_EQ(CryptoHelper::InterlaceStrings(c.a, c.b), wxString(c.expected)) << c.a << " / " << c.b;
}

TEST(CryptoHelperTest, ShreddingZeroesInPlace)
{
    auto b = Bytes(std::vector<unsigned char>(16, 0x5A));
    CryptoHelper::ShredByteArray(b.get());
    EXPECT_EQ(Vec(b.get()), std::vector<unsigned char>(16, 0));

    wxString secret = wxT("hunter2");
    const wchar_t* storage = secret.wc_str();
    // Besides any wiping, the string is left empty.
    CryptoHelper::ShredString(secret);
    EXPECT_TRUE(secret.empty());
    (void)storage;
}

}  // namespace
