#ifndef BRIMLOCK_WEB_DOWNLOADSESSION_H
#define BRIMLOCK_WEB_DOWNLOADSESSION_H

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include <wx/string.h>

#include "web/web.h"

// One "Download Icons and Photos": what it came to, counted by record and by site, and what it
// remembers while it runs. Shared by the downloads of every record (on the batch's threads) and read
// on the main thread.
//
// Sites are counted once each, whatever number of records name them, by what their best attempt came
// to; a site that failed is not asked again by the next record that names it (many records on one
// dead site cost one wait). No site's name is kept: a site is known by a hash of its lower-cased name.
class DownloadSession {
public:
    DownloadSession();

    // What one site may take of the download, all its requests together: a site that trickles its
    // answers holds one record for this long at most.
    static constexpr int SiteSeconds = 15;

    // The result of a site that failed earlier in this download; false when the site is to be asked.
    bool KnownFailure(const std::string& site, Web::Fetched& result) const;
    // A site's result (its best counts).
    void SiteDone(const std::string& site, Web::Fetched result);
    // The records of the whole download that name an address, told before it starts: what a stopped
    // download counts its records against.
    void Plan(int records);
    // A record's result: stored when every picture it names is stored (NothingToFetch: not counted).
    // planned: the record was one of Plan's (it named an address, which may turn out to name no site).
    void RecordDone(Web::Fetched result, bool planned = false);

    struct Tally {
        int records = 0;        // records that name a picture, of those whose download ended
        int recordsStored = 0;  // ... and have every one of them now
        int recordsDone = 0;    // records whose download ended, with or without pictures
        int planned = 0;        // records of the whole download that name a picture, ended or not
        std::array<int, Web::Stored + 1> sites{};  // sites by their result
    };
    Tally GetTally() const;
    // The words for a tally, its records counted against all that were planned (a stopped download
    // says how far it came): "3 of 7 records downloaded; 1 site did not answer; 2 sites sent no
    // usable picture; 1 site sent a picture too costly to decode".
    static wxString Describe(const Tally& tally);

    // Records done so far per second of the download, measured; 0 before the first ended.
    double RecordsPerSecond(int recordsDone) const;

private:
    static unsigned long long KeyOf(const std::string& site);

    const std::chrono::steady_clock::time_point started;
    mutable std::mutex mutex;
    std::map<unsigned long long, Web::Fetched> sites;
    int records = 0;
    int recordsStored = 0;
    int recordsDone = 0;
    int planned = 0;
    int plannedWithoutSite = 0;
};

#endif
