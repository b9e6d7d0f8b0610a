// The encrypted header blocks under the master key: the start-date block, and the configuration
// block with the cloud settings and the update stamps; and how the database writes and reads times.
#include "core/store/database.h"

#include <atomic>
#include <memory>

#include "core/records/calendartime.h"

namespace {

// Only whether a format string equals TimeStampFormat matters (see ParseWholeText): DateFormat is
// passed to read the date-only form, ten characters long, as in "%Y-%m-%d".
const wxString DateFormat = wxT("%Y-%m-%d");
const wxString TimeStampFormat = wxT("%Y-%m-%dT%H:%M:%S");

}  // namespace

// ---- time stamps ----

// The stamps and the creation date are moments whose UTC calendar fields are the stored text
// (CalendarTime): written and read as those fields, never through the local zone.

namespace {

// The clock every Database of the process reads its "now" from; null means wxDateTime::Now. It is
// atomic, so installing one while another thread reads the time is not a data race.
std::atomic<Database::Clock> installedClock{nullptr};

}  // namespace

Database::Clock Database::SetClock(Clock clock)
{
    // Gives back the clock that was installed before, so the caller can put it back afterwards;
    // passing null returns to the system clock.
    return installedClock.exchange(clock);
}

wxDateTime Database::CurrentTime()
{
    const Clock clock = installedClock.load();
    wxDateTime now = clock != nullptr ? clock() : wxDateTime::Now();
    // Stored stamps stop at seconds, as TimeStampFormat does, so the milliseconds are dropped
    // here. A moment kept in memory then compares equal to the same moment written and read back.
    now.SetMillisecond(0);
    return now;
}

wxString Database::FormatTimeStamp(const wxDateTime& time)
{
    // true selects the full date-and-time stamp; the start date is written with false, which gives
    // the date alone.
    return CalendarTime::Format(time, true);
}

bool Database::ParseWholeText(const wxString& text, const wxString& format, wxDateTime& time)
{
    // The format is reduced to a flag: TimeStampFormat reads a stamp, and any other format reads a
    // date alone.
    return CalendarTime::Parse(text, format == TimeStampFormat, time);
}

// ---- start date and configuration ----

void Database::EncryptStartDateBlock()
{
    // The start date is kept as a date only, and GenerateAccountEncryptionKey formats it the same
    // way.
    wxString text = CalendarTime::Format(startDate, false);
    ByteArray* block = nullptr;
    // On any result other than Done the old block is kept, so a failed encryption never leaves
    // startDate with no block.
    if (EncryptText(masterCascades, text, KeyLength, block) == DatabaseChange_Done) {
        delete startDateBlock;
        startDateBlock = block;
    }
}

bool Database::DecryptStartDateBlock()
{
    wxString text = DecryptText(masterCascades, startDateBlock);
    wxDateTime date;
    // Only the first ten characters, the length of a year-month-day date, are parsed. Shorter or
    // unreadable text leaves startDate unchanged and reports false, which TakeStartDate treats as
    // a damaged database.
    const bool read = text.length() >= 10 && ParseWholeText(text.Left(10), DateFormat, date);
    CryptoHelper::ShredString(text);
    if (read)
        startDate = date;
    return read;
}

ByteArray* Database::EncryptConfiguration(Configuration* configuration)
{
    if (configuration == nullptr)
        return nullptr;
    wxString text = configuration->GetCombinedString();
    ByteArray* block = nullptr;
    // The result code is not kept: on failure block stays null, and callers read null as "no new
    // block".
    EncryptText(masterCascades, text, RecordTextLength, block);
    return block;
}

Configuration* Database::DecryptConfiguration(ByteArray* block)
{
    // Without a master key this returns null before any decryption is tried, so every caller below
    // stops there when signed out.
    if (!masterCascades.HasKey())
        return nullptr;
    // One block, decrypted once and whole: the front-first shortcut is for listing many record slots.
    wxString text = DecryptText(masterCascades, block);
    bool upgraded = false;
    Configuration* configuration = Configuration::GetObjectFromCombinedString(text, upgraded);
    CryptoHelper::ShredString(text);
    return configuration;
}

Configuration* Database::GetConfiguration()
{
    return DecryptConfiguration(configurationBlock);
}

bool Database::UpdateConfiguration(const wxString& cloudServiceName, const wxString& cloudUserId,
                                   const wxString& cloudPassword)
{
    // Read, change, write back: the other fields of the configuration, such as the update stamps,
    // come through unchanged.
    std::unique_ptr<Configuration> configuration(DecryptConfiguration(configurationBlock));
    if (configuration == nullptr)
        return false;
    configuration->cloudServiceName = cloudServiceName;
    configuration->cloudUserId = cloudUserId;
    configuration->cloudPassword = cloudPassword;
    ByteArray* block = EncryptConfiguration(configuration.get());
    if (block == nullptr)
        return false;
    // The old block is deleted only once the new one exists, so a failed encryption keeps the
    // previous configuration.
    delete configurationBlock;
    configurationBlock = block;
    return true;
}

void Database::SetDates(wxDateTime last, wxDateTime previous, const wxString& lastSignature,
                        const wxString& previousSignature)
{
    std::unique_ptr<Configuration> configuration(DecryptConfiguration(configurationBlock));
    if (configuration == nullptr)
        return;
    // The members are set only when the configuration decrypts. If encryption then fails, the
    // members hold the new values while the block keeps the old ones.
    lastUpdate = last;
    previousUpdate = previous;
    lastUpdateSignature = lastSignature;
    previousUpdateSignature = previousSignature;
    configuration->lastUpdate = FormatTimeStamp(last);
    configuration->previousUpdate = FormatTimeStamp(previous);
    configuration->lastUpdateSignature = lastSignature;
    configuration->previousUpdateSignature = previousSignature;
    ByteArray* block = EncryptConfiguration(configuration.get());
    if (block != nullptr) {
        delete configurationBlock;
        configurationBlock = block;
    }
}

void Database::ExtractDatesFromConfiguration()
{
    std::unique_ptr<Configuration> configuration(DecryptConfiguration(configurationBlock));
    if (configuration == nullptr)
        return;
    // A stamp that does not parse falls back to startDate, so startDate must already be read;
    // TakeStartDate calls DecryptStartDateBlock first.
    if (!ParseWholeText(configuration->lastUpdate, TimeStampFormat, lastUpdate))
        lastUpdate = startDate;
    if (!ParseWholeText(configuration->previousUpdate, TimeStampFormat, previousUpdate))
        previousUpdate = startDate;
    lastUpdateSignature = configuration->lastUpdateSignature;
    previousUpdateSignature = configuration->previousUpdateSignature;
}
