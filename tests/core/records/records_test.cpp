#include "core/records/account.h"
#include "core/records/clouddataobject.h"
#include "core/records/configuration.h"
#include "core/records/contact.h"
#include "core/records/credential.h"
#include "core/records/financial.h"
#include "core/app/global.h"
#include "core/records/product.h"
#include "core/crypto/bytearray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

wxString U(const char* utf8)
{
    return wxString::FromUTF8(utf8);
}

const char* const kGrin = "\xF0\x9F\x98\x80";  // U+1F600, outside the Basic Multilingual Plane

// ---- one field ----

struct ExtractCase {
    const char* combined;
    const char* text;  // expected field
    const char* rest;  // expected combined afterwards
};

void PrintTo(const ExtractCase& c, std::ostream* out)
{
    *out << '"' << c.combined << '"';
}

class ExtractField : public testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractField, TakesTheFieldOrLeavesTheTextAlone)
{
    wxString combined = U(GetParam().combined);
    wxString text = wxT("stale");
    Global::ExtractTextFromCombinedString(combined, text);
    EXPECT_EQ(text, U(GetParam().text));
    EXPECT_EQ(combined, U(GetParam().rest));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractField,
    testing::Values(
        ExtractCase{"3;abc", "abc", ""}, ExtractCase{"3;abcdef", "abc", "def"},
        ExtractCase{"2;a;b", "a;", "b"}, ExtractCase{"0;xyz", "", "xyz"}, ExtractCase{"-0;xy", "", "xy"},
        // no ";" at all
        ExtractCase{"", "", ""}, ExtractCase{"abc", "", "abc"},
        // read like _wtoi: white space, a sign, digits up to the first other character, else 0
        ExtractCase{" \t+2;ab", "ab", ""}, ExtractCase{"2x;abc", "ab", "c"}, ExtractCase{"x;3;abc", "", "3;abc"},
        ExtractCase{";abc", "", "abc"}, ExtractCase{"0002;abc", "ab", "c"},
        // longer than what remains, negative: nothing consumed
        ExtractCase{"5;abc", "", "5;abc"}, ExtractCase{"4;abc", "", "4;abc"}, ExtractCase{"-1;abc", "", "-1;abc"},
        // lengths beyond int saturate and so never wrap round to a small count
        ExtractCase{"2147483647;abc", "", "2147483647;abc"}, ExtractCase{"4294967299;abc", "", "4294967299;abc"},
        ExtractCase{"99999999999999999999999999;a", "", "99999999999999999999999999;a"},
        ExtractCase{"-2147483648;abc", "", "-2147483648;abc"},
        ExtractCase{"-18446744073709551617;abc", "", "-18446744073709551617;abc"},
        // lengths count UTF-16 units: a character outside the BMP counts two, and is never cut in half
        ExtractCase{"2;\xF0\x9F\x98\x80x", "\xF0\x9F\x98\x80", "x"},
        ExtractCase{"3;a\xF0\x9F\x98\x80" "b", "a\xF0\x9F\x98\x80", "b"},
        ExtractCase{"1;\xF0\x9F\x98\x80", "", "1;\xF0\x9F\x98\x80"},
        ExtractCase{"3;\xF0\x9F\x98\x80", "", "3;\xF0\x9F\x98\x80"},
        ExtractCase{"2;\xC3\xA9\xE2\x82\xAC!", "\xC3\xA9\xE2\x82\xAC", "!"}));

TEST(AddTextToCombinedString, WritesLengthInUtf16UnitsThenText)
{
    struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"", "0;"},
        {"abc", "3;abc"},
        {"a;1", "3;a;1"},
        {"abcdefghij", "10;abcdefghij"},
        {"\xC3\xA9\xE2\x82\xAC", "2;\xC3\xA9\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80", "2;\xF0\x9F\x98\x80"},
        {"x\xF0\x9D\x84\x9E\xF0\x9F\x98\x80", "5;x\xF0\x9D\x84\x9E\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        wxString combined = wxT("9;");
        Global::AddTextToCombinedString(combined, U(c.text));
        EXPECT_EQ(combined, wxT("9;") + U(c.written)) << c.text;
    }

    wxString combined;
    for (const char* field : {"abc", "", "xy"})
        Global::AddTextToCombinedString(combined, U(field));
    EXPECT_EQ(combined, wxT("3;abc0;2;xy"));
}

TEST(AddTextToCombinedString, LongFieldRoundTrips)
{
    wxString text;
    for (int i = 0; i < 3000; ++i)
        text += (i % 3 == 0) ? U(kGrin) : wxString(wxT("7;"));
    wxString combined;
    Global::AddTextToCombinedString(combined, text);
    EXPECT_TRUE(combined.StartsWith(wxT("6000;")));
    wxString back;
    Global::ExtractTextFromCombinedString(combined, back);
    EXPECT_EQ(back, text);
    EXPECT_TRUE(combined.empty());
}

// ---- whole records, the same checks for every kind ----

template <class R>
R* ReadRecord(const wxString& text)
{
    bool upgraded = true;
    R* record = R::GetObjectFromCombinedString(text, upgraded);
    EXPECT_FALSE(upgraded);
    return record;
}

template <>
Credential* ReadRecord<Credential>(const wxString& text)
{
    return Credential::GetObjectFromCombinedString(text);
}

template <class R>
constexpr size_t FieldCount()
{
    return std::tuple_size<decltype(R::Fields)>::value;
}

// Distinct values of every sort: empty, multi-byte, astral, and text that looks like a length.
wxString SampleValue(size_t position)
{
    static const char* const pool[] = {
        "", "plain", "\xC3\xBC-\xC3\xB1 \xE2\x82\xAC", "\xF0\x9F\x98\x80 astral \xF0\x9D\x84\x9E",
        "3;x0;", "12345", "-1;", "line\nbreak\ttab",
    };
    const char* base = pool[position % (sizeof pool / sizeof pool[0])];
    if (*base == '\0')
        return wxString();
    return U(base) + wxString::Format(wxT("#%zu"), position);
}

template <class R>
void Fill(R& record)
{
    for (size_t i = 0; i < FieldCount<R>(); ++i)
        record.*R::Fields[i] = SampleValue(i);
}

template <class R>
void ExpectFields(const R& record, size_t validPrefix, const char* why)
{
    for (size_t i = 0; i < FieldCount<R>(); ++i) {
        const wxString expected = i < validPrefix ? SampleValue(i) : wxString();
        EXPECT_EQ(record.*R::Fields[i], expected) << why << ", field " << i;
    }
}

template <class R>
class Records : public testing::Test {};

using RecordKinds = testing::Types<Account, Contact, Financial, Product, Configuration, Credential>;
TYPED_TEST_SUITE(Records, RecordKinds);

TYPED_TEST(Records, HoldOnlyTheirListedFields)
{
    using R = TypeParam;
    // A member missing from the field table would be neither stored nor shredded. Beside the fields
    // only the unreadable mark (no record text), padded to the fields' alignment.
    EXPECT_EQ(sizeof(R), sizeof(void*) + alignof(wxString) + FieldCount<R>() * sizeof(wxString));
}

TYPED_TEST(Records, EmptyRecordWritesZeroPerField)
{
    using R = TypeParam;
    R record;
    wxString expected;
    for (size_t i = 0; i < FieldCount<R>(); ++i)
        expected += wxT("0;");
    EXPECT_EQ(record.GetCombinedString(), expected);

    std::unique_ptr<R> fromEmpty(ReadRecord<R>(wxString()));
    ExpectFields(*fromEmpty, 0, "empty text");
}

TYPED_TEST(Records, RoundTripKeepsEveryField)
{
    using R = TypeParam;
    R record;
    Fill(record);
    const wxString combined = record.GetCombinedString();
    std::unique_ptr<R> back(ReadRecord<R>(combined));
    ExpectFields(*back, FieldCount<R>(), "round trip");
    EXPECT_EQ(back->GetCombinedString(), combined);

    // Through UTF-8, as the database stores it.
    std::unique_ptr<R> viaUtf8(ReadRecord<R>(wxString::FromUTF8(combined.utf8_str())));
    ExpectFields(*viaUtf8, FieldCount<R>(), "through UTF-8");

    // Text after the last field is ignored.
    std::unique_ptr<R> trailing(ReadRecord<R>(combined + wxT("4;more3;abc")));
    ExpectFields(*trailing, FieldCount<R>(), "trailing text");
}

// Text of the first k fields of a filled record.
template <class R>
wxString Prefix(size_t k)
{
    R record;
    Fill(record);
    wxString combined;
    for (size_t i = 0; i < k; ++i)
        Global::AddTextToCombinedString(combined, record.*R::Fields[i]);
    return combined;
}

TYPED_TEST(Records, ShortTextFillsTheFieldsItHolds)
{
    using R = TypeParam;
    for (size_t k = 0; k <= FieldCount<R>(); ++k) {
        std::unique_ptr<R> record(ReadRecord<R>(Prefix<R>(k)));
        ExpectFields(*record, k, "short text");
        // Only a text that holds every field is the record; a shorter one is marked unreadable.
        EXPECT_EQ(record->unreadable, k < FieldCount<R>()) << k;
    }
}

TYPED_TEST(Records, DamagedFieldEmptiesItAndEveryLaterOne)
{
    using R = TypeParam;
    const size_t n = FieldCount<R>();
    // Each text ends the record with a field that cannot be read; the fields before it survive.
    const char* const damages[] = {
        "abc",                     // no ";"
        "-1;abc",                  // negative
        "-2147483649;abc",         // negative beyond int
        "4;abc",                   // one more than remains
        "4294967296;3;abc",        // wraps to 0 in 32 bits
        "4294967299;abc",          // wraps to 3 in 32 bits
        "1;\xF0\x9F\x98\x80",     // ends inside a character outside the BMP
    };
    for (size_t k : {size_t(0), n / 2, n - 1}) {
        for (const char* damage : damages) {
            std::unique_ptr<R> record(ReadRecord<R>(Prefix<R>(k) + U(damage)));
            ExpectFields(*record, k, damage);
            EXPECT_TRUE(record->unreadable) << damage;
        }
    }
}

TYPED_TEST(Records, CopyAssignsEveryFieldAndIgnoresItself)
{
    using R = TypeParam;
    R source;
    Fill(source);
    const wxString before = source.GetCombinedString();
    R::Copy(&source, &source);
    EXPECT_EQ(source.GetCombinedString(), before);

    // The destination's own values go, also where the source is empty.
    R destination;
    for (size_t i = 0; i < FieldCount<R>(); ++i)
        destination.*R::Fields[i] = wxT("old");
    R::Copy(&source, &destination);
    ExpectFields(destination, FieldCount<R>(), "copy");

    R::Copy(nullptr, &destination);
    R::Copy(&source, nullptr);
    ExpectFields(destination, FieldCount<R>(), "copy from null");

    // The unreadable mark goes with the fields, both ways (a page reloads its records in place).
    EXPECT_FALSE(destination.unreadable);
    R unreadable;
    unreadable.unreadable = true;
    R::Copy(&unreadable, &destination);
    EXPECT_TRUE(destination.unreadable);
    ExpectFields(destination, 0, "copy of an unreadable record");
    R::Copy(&source, &destination);
    EXPECT_FALSE(destination.unreadable);
}

TYPED_TEST(Records, ShredDataEmptiesEveryField)
{
    using R = TypeParam;
    R record;
    Fill(record);
    record.ShredData();
    ExpectFields(record, 0, "shredded");
}

// ---- the cases of the text form worth naming ----

TEST(AccountText, NamedCases)
{
    struct {
        const char* text;
        const char* first;
        const char* second;
    } cases[] = {
        {"3;abc", "abc", ""},         // only the first field
        {"5;abc", "", ""},            // longer than what remains
        {"-1;abc3;xyz", "", ""},      // negative
        {"x;3;abc", "", "abc"},       // x reads as 0
        {"3;;1;2;3;", ";1;", "3;"},   // ";" and digits inside fields
    };
    for (const auto& c : cases) {
        std::unique_ptr<Account> account(ReadRecord<Account>(U(c.text)));
        EXPECT_EQ(account->provider, U(c.first)) << c.text;
        EXPECT_EQ(account->signInId, U(c.second)) << c.text;
        EXPECT_EQ(account->lastUpdate, wxString()) << c.text;
    }
}

TEST(RecordFieldOrder, PositionsOtherCodeReliesOn)
{
    // Members declared out of stored order must still be stored in it.
    EXPECT_EQ(Account::Fields[0], &Account::provider);
    EXPECT_EQ(Account::Fields[5], &Account::passwordLength);
    EXPECT_EQ(Account::Fields[6], &Account::punctuation);
    EXPECT_EQ(Account::Fields[16], &Account::lastUpdate);
    EXPECT_EQ(Contact::Fields[4], &Contact::lastName);
    EXPECT_EQ(Contact::Fields[5], &Contact::organization);
    EXPECT_EQ(Contact::Fields[27], &Contact::jobTitle);
    EXPECT_EQ(Contact::Fields[28], &Contact::lastUpdate);
    EXPECT_EQ(Financial::Fields[18], &Financial::lastUpdate);
    EXPECT_EQ(Product::Fields[19], &Product::lastUpdate);
    EXPECT_EQ(Configuration::Fields[4], &Configuration::cloudServiceName);
    EXPECT_EQ(Credential::Fields[1], &Credential::computerId);

    Account account;
    account.passwordLength = wxT("16");
    account.punctuation = wxT("1");
    EXPECT_TRUE(account.GetCombinedString().StartsWith(wxT("0;0;0;0;0;2;161;1")));
}

TEST(RecordText, ArbitraryTextNeverYieldsMoreThanItHolds)
{
    // Random text built from the characters that matter to the reader.
    const wxString alphabet = U("0123456789;;;--+ x\xC3\xA9\xF0\x9F\x98\x80");
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        wxString text;
        const int length = static_cast<int>(random() % 60);
        for (int i = 0; i < length; ++i)
            text += alphabet[random() % alphabet.length()];
        std::unique_ptr<Contact> contact(ReadRecord<Contact>(text));
        size_t total = 0;
        for (auto field : Contact::Fields)
            total += ((*contact).*field).length();
        EXPECT_LE(total, text.length()) << text;
        // What was read writes back to a text that reads the same.
        std::unique_ptr<Contact> again(ReadRecord<Contact>(contact->GetCombinedString()));
        EXPECT_EQ(again->GetCombinedString(), contact->GetCombinedString());
    }
}

// ---- lists and cloud changes ----

TEST(RecordLists, OnlyAnOwningListDeletesItsRecords)
{
    auto* kept = new Account();
    kept->provider = wxT("example.com");
    {
        AccountList handedOut;  // as the database hands lists out: not owning
        handedOut.Append(kept);
    }
    EXPECT_EQ(kept->provider, wxT("example.com"));

    // An owning list deletes what it holds (a leak here fails the sanitizer build).
    ContactList owning;
    owning.DeleteContents(true);
    owning.Append(new Contact());
    owning.Append(new Contact());
    AccountList owningAccounts;
    owningAccounts.DeleteContents(true);
    owningAccounts.Append(kept);
    FinancialList financials;
    ProductList products;
    CredentialList credentials;
    ConfigurationList configurations;
    EXPECT_EQ(owning.GetCount() + financials.GetCount() + products.GetCount() + credentials.GetCount() +
                  configurations.GetCount(),
              2u);
}

TEST(CloudDataObject, LeavesItsRecordToTheReceiver)
{
    std::unique_ptr<Product> product(new Product());
    product->productName = wxT("kept");
    wxObject* change = new CloudDataObject(CloudDataObject::Removed, CloudDataTypeProducts, 4, product.get());
    auto* typed = wxDynamicCast(change, CloudDataObject);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->operation, 3);
    EXPECT_EQ(typed->dataType, 5);
    EXPECT_EQ(typed->index, 4);
    delete change;
    EXPECT_EQ(product->productName, wxT("kept"));
}

// ---- application constants ----

TEST(ApplicationConstants, VersionAndCloudServiceNames)
{
    EXPECT_EQ(Global::DatabaseVersionMajor, 1);
    EXPECT_EQ(Global::DatabaseVersionMinor, 3);
    EXPECT_EQ(Global::DatabaseVersionBuild, 6);
    EXPECT_EQ(Global::CloudServiceName_Disabled, wxT("Disabled"));
    EXPECT_EQ(Global::CloudServiceName_Apple, wxT("Apple iCloud"));
    EXPECT_EQ(Global::CloudServiceName_Dropbox, wxT("Dropbox"));
    EXPECT_EQ(Global::CloudServiceName_Default, Global::CloudServiceName_Apple);
}

TEST(ApplicationConstants, ApplicationKeyIsItsTextPaddedTo512Bytes)
{
    ASSERT_NE(ApplicationKey, nullptr);
    ASSERT_EQ(ApplicationKey->length, 512);
    const std::string text = BRIMLOCK_APPLICATION_KEY_TEXT;
    ASSERT_LT(text.size(), 512u);
    EXPECT_EQ(std::memcmp(ApplicationKey->data, text.data(), text.size()), 0);
    for (int i = static_cast<int>(text.size()); i < 512; ++i)
        ASSERT_EQ(ApplicationKey->data[i], 0) << i;
}

TEST(ApplicationConstants, KeyOfAnyTextLengthIs512Bytes)
{
    for (size_t length : {size_t(0), size_t(1), size_t(511), size_t(512), size_t(700)}) {
        std::unique_ptr<ByteArray> key(ByteArray::ConvertStringToByteArray(wxString(wxT('k'), length), 512));
        ASSERT_EQ(key->length, 512);
        for (size_t i = 0; i < 512; ++i)
            ASSERT_EQ(key->data[i], i < length ? 'k' : 0) << length << " at " << i;
    }
}

}  // namespace
