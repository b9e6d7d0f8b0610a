// Encoding and decoding of records: the text work done per slot on top of decryption when the
// database lists or stores records.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/records/contact.h"

namespace {

// A contact whose text fills most of a 4096-byte slot, with multi-byte and astral characters.
std::unique_ptr<Contact> FullContact()
{
    auto contact = std::make_unique<Contact>();
    const wxString piece = wxString::FromUTF8("abc\xC3\xA9\xF0\x9F\x98\x80;12");
    for (auto field : Contact::Fields)
        for (int i = 0; i < 11; ++i)
            (*contact).*field += piece;
    return contact;
}

void BM_ContactGetCombinedString(benchmark::State& state)
{
    auto contact = FullContact();
    for (auto _ : state)
        benchmark::DoNotOptimize(contact->GetCombinedString());
}
BENCHMARK(BM_ContactGetCombinedString);

void BM_ContactGetObjectFromCombinedString(benchmark::State& state)
{
    const wxString text = FullContact()->GetCombinedString();
    for (auto _ : state) {
        bool upgraded = false;
        std::unique_ptr<Contact> contact(Contact::GetObjectFromCombinedString(text, upgraded));
        benchmark::DoNotOptimize(contact.get());
    }
    state.counters["utf8_bytes"] = static_cast<double>(text.utf8_str().length());
}
BENCHMARK(BM_ContactGetObjectFromCombinedString);

}  // namespace
