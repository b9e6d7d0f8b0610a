/*
 * Keeps one download's results behind one mutex: sites as a hash of their name mapped to their
 * best result, and records as counters. KnownFailure and SiteDone let later records skip a site
 * that already failed, Plan and RecordDone feed the record counts, and GetTally copies everything
 * out under the lock for Describe to word.
 */
#include "web/cache/downloadsession.h"

#include <algorithm>
#include <cctype>

DownloadSession::DownloadSession() : started(std::chrono::steady_clock::now()) {}

unsigned long long DownloadSession::KeyOf(const std::string& site)
{
    // FNV-1a of the lower-cased name: counts sites apart without keeping their names.
    // "EXAMPLE.COM." is example.com: a trailing dot names the same site.
    const size_t length = site.size() > 1 && site.back() == '.' ? site.size() - 1 : site.size();
    unsigned long long hash = 1469598103934665603ULL;
    for (size_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(site[i])));
        hash *= 1099511628211ULL;
    }
    return hash;
}

bool DownloadSession::KnownFailure(const std::string& site, Web::Fetched& result) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = sites.find(KeyOf(site));
    // A site that stored a picture is no failure: the next record that names it asks it again.
    if (it == sites.end() || it->second == Web::Stored)
        return false;
    result = it->second;
    return true;
}

void DownloadSession::SiteDone(const std::string& site, Web::Fetched result)
{
    if (result == Web::NothingToFetch || site.empty())
        return;
    std::lock_guard<std::mutex> lock(mutex);
    // emplace leaves an existing entry as it was, so the max below keeps the higher result; for
    // example, Stored after NoAnswer leaves Stored.
    auto it = sites.emplace(KeyOf(site), result).first;
    it->second = std::max(it->second, result);
}

void DownloadSession::Plan(int count)
{
    std::lock_guard<std::mutex> lock(mutex);
    // A negative count is taken as zero.
    planned += std::max(0, count);
}

void DownloadSession::RecordDone(Web::Fetched result, bool wasPlanned)
{
    std::lock_guard<std::mutex> lock(mutex);
    ++recordsDone;
    // Such a record counts as ended but not among the records that name a picture.
    if (result == Web::NothingToFetch) {
        if (wasPlanned)
            ++plannedWithoutSite;  // a provider's name, say: it names no site after all
        return;
    }
    ++records;
    if (result == Web::Stored)
        ++recordsStored;
}

DownloadSession::Tally DownloadSession::GetTally() const
{
    std::lock_guard<std::mutex> lock(mutex);
    Tally tally;
    tally.records = records;
    tally.recordsStored = recordsStored;
    tally.recordsDone = recordsDone;
    // Planned records that named no site are taken off, but the total never falls below the
    // records already ended: with 7 planned, 2 without a site and 6 ended, it is max(6, 5) = 6.
    tally.planned = std::max(records, planned - plannedWithoutSite);
    for (const auto& site : sites)
        ++tally.sites[site.second];
    return tally;
}

wxString DownloadSession::Describe(const Tally& tally)
{
    wxString text = wxString::Format(wxT("%d of %d records downloaded"), tally.recordsStored,
                                     std::max(tally.records, tally.planned));
    const struct {
        Web::Fetched result;
        const wxChar* one;
        const wxChar* many;
    } reasons[] = {
        {Web::NoAnswer, wxT("; %d site did not answer"), wxT("; %d sites did not answer")},
        {Web::NoPicture, wxT("; %d site sent no usable picture"), wxT("; %d sites sent no usable picture")},
        {Web::IntoLocalNetwork, wxT("; %d site linked its pictures into the local network (not followed)"),
         wxT("; %d sites linked their pictures into the local network (not followed)")},
        {Web::CutShort, wxT("; %d site sent a picture cut short or damaged"),
         wxT("; %d sites sent pictures cut short or damaged")},
        {Web::TooLarge, wxT("; %d site sent a picture too large to show"),
         wxT("; %d sites sent pictures too large to show")},
        {Web::TooCostly, wxT("; %d site sent a picture too costly to decode"),
         wxT("; %d sites sent pictures too costly to decode")},
    };
    for (const auto& reason : reasons) {
        // Stored sites and NothingToFetch, which SiteDone never records, add no words.
        const int count = tally.sites[reason.result];
        if (count > 0)
            text += wxString::Format(count == 1 ? reason.one : reason.many, count);
    }
    return text;
}

double DownloadSession::RecordsPerSecond(int done) const
{
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // 0 before any record ended, or before any time has passed, so there is no division by zero.
    return done > 0 && seconds > 0 ? done / seconds : 0;
}
