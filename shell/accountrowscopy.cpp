#include "shell/accountrowscopy.h"

#include <string.h>

#include <cwchar>

#include "core/app/wipelater.h"

std::shared_ptr<const AccountRowsCopy> AccountRowsCopy::Of(const ItemDescriptorList* list)
{
    std::shared_ptr<AccountRowsCopy> copy(new AccountRowsCopy());
    const size_t count = list != nullptr ? list->size() : 0;
    copy->rows.resize(count);
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        const ItemDescriptor* row = (*list)[i];
        if (row == nullptr)
            continue;
        Row& r = copy->rows[i];
        r.present = true;
        r.start = total;
        r.titleLength = row->title.length();
        r.length = r.titleLength;
        if (!row->subtitle.empty())
            r.length += row->subtitlePrefix.length() + row->subtitle.length() + row->subtitleSuffix.length();
        total += r.length;
    }
    copy->size = total;
    copy->text.reset(new wchar_t[total + 1]);
    wchar_t* to = copy->text.get();
    for (size_t i = 0; i < count; ++i) {
        const ItemDescriptor* row = (*list)[i];
        if (row == nullptr)
            continue;
        // Each part as the string holds it: no converted or joined copy is made (and left unwiped).
        auto append = [&to](const wxString& part) {
            if (!part.empty()) {
                wmemcpy(to, part.wc_str(), part.length());
                to += part.length();
            }
        };
        append(row->title);
        if (!row->subtitle.empty()) {
            append(row->subtitlePrefix);
            append(row->subtitle);
            append(row->subtitleSuffix);
        }
    }
    *to = L'\0';
    return copy;
}

std::shared_ptr<const AccountRowsCopy> AccountRowsCopy::None()
{
    return Of(nullptr);
}

AccountRowsCopy::~AccountRowsCopy()
{
    if (text)
        explicit_bzero(text.get(), (size + 1) * sizeof(wchar_t));
}

bool AccountRowsCopy::TextIs(size_t i, const wxString& compared) const
{
    if (!Present(i) || compared.length() != rows[i].length)
        return false;
    return wmemcmp(text.get() + rows[i].start, compared.wc_str(), rows[i].length) == 0;
}

bool AccountRowsCopy::TitleIs(size_t i, const wxString& compared) const
{
    if (!Present(i) || compared.length() != rows[i].titleLength)
        return false;
    return wmemcmp(text.get() + rows[i].start, compared.wc_str(), rows[i].titleLength) == 0;
}

void AccountRowsCopy::TextInto(size_t i, wxString& into) const
{
    if (!Present(i))
        return;
    into.reserve(into.length() + rows[i].length + 1);
    into.append(text.get() + rows[i].start, rows[i].length);
}

void AccountRowsCopy::TitleInto(size_t i, wxString& into) const
{
    if (!Present(i))
        return;
    into.reserve(into.length() + rows[i].titleLength + 1);
    into.append(text.get() + rows[i].start, rows[i].titleLength);
}

void AccountRowsCopy::LetGo(std::shared_ptr<const AccountRowsCopy>& copy)
{
    if (!copy)
        return;
    std::shared_ptr<const AccountRowsCopy> held;
    held.swap(copy);
    // The last holder lets it go on the wiping thread; another holder keeps it meanwhile.
    const size_t bytes = held->size * sizeof(wchar_t) + held->rows.size() * sizeof(Row);
    WipeLater::HandOrRun(bytes, [held]() mutable { held.reset(); });
}
