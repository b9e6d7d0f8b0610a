// What a local copy knows of its last synchronisation, and the small file beside the database that
// keeps it between sessions.
//
// The file, all counts most significant byte first:
//   "BrimLock synchronised entries 1\n"        the kind of file and its form
//   16 bytes   the state it describes: the 16-byte BLAKE2b digest of that state's save stamp
//              ("%Y-%m-%dT%H:%M:%S", UTC), a line feed and its signature, as UTF-8
//   5 times    a list (users, accounts, financial instruments, contacts, products): a 4-byte count,
//              then that many 16-byte fingerprints (the 16-byte BLAKE2b digest of an entry's
//              encrypted bytes), in ascending order
//   16 bytes   the 16-byte BLAKE2b digest of everything before, so a damaged file reads as none
// It holds nothing that the database file does not show already: the entries' counts are in the clear
// there, and a fingerprint of encrypted bytes tells nothing of what they hold.
#include "core/store/lastsynchronisation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <cryptopp/blake2.h>

#include "core/records/calendartime.h"
#include "core/store/atomicfilewriter.h"
#include "core/store/table.h"

namespace {

const char Kind[] = "BrimLock synchronised entries 1\n";
const size_t KindLength = sizeof Kind - 1;
const char Suffix[] = ".synchronised";

// The most entries a list can hold: 255 users, or a table as large as the format allows.
const size_t MostEntries = static_cast<size_t>(Table::MaximumRecords);

void PutCount(std::string& out, size_t count)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((count >> shift) & 0xff);
}

size_t GetCount(const unsigned char* at)
{
    return (size_t{at[0]} << 24) | (size_t{at[1]} << 16) | (size_t{at[2]} << 8) | size_t{at[3]};
}

// The whole file at path, or nothing when it is not a regular file, is larger than a file of the
// most entries, or cannot be read.
bool ReadWhole(const wxString& path, std::string& bytes)
{
    const size_t largest = KindLength + 2 * LastSynchronisation::FingerprintLength +
                           LastSynchronisation::ListCount * (4 + MostEntries * LastSynchronisation::FingerprintLength);
    // Not following a FIFO into a blocking open.
    const int fd = ::open(path.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
                         static_cast<unsigned long long>(st.st_size) <= largest;
    bool read = false;
    if (regular) {
        bytes.resize(static_cast<size_t>(st.st_size));
        read = AtomicFileWriter::ReadRange(fd, 0, reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size());
    }
    ::close(fd);
    return read;
}

}  // namespace

LastSynchronisation LastSynchronisation::TargetUnchangedSince()
{
    LastSynchronisation last;
    last.knowledge = TargetUnchanged;
    return last;
}

LastSynchronisation::Fingerprint LastSynchronisation::FingerprintOf(const unsigned char* bytes, size_t length)
{
    Fingerprint fingerprint;
    CryptoPP::BLAKE2b hash(false, static_cast<unsigned int>(fingerprint.size()));
    hash.CalculateDigest(fingerprint.data(), bytes, length);
    return fingerprint;
}

LastSynchronisation::Fingerprint LastSynchronisation::StateFingerprint(const wxDateTime& stamp,
                                                                       const wxString& signature)
{
    const wxString state = CalendarTime::Format(stamp, true) + wxT("\n") + signature;
    const std::string text = state.ToStdString(wxConvUTF8);
    return FingerprintOf(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

bool LastSynchronisation::Held(List list, bool inTarget, const unsigned char* entry, size_t length) const
{
    switch (knowledge) {
    case TargetUnchanged:
        return inTarget;
    case Entries:
        return std::binary_search(entries[list].begin(), entries[list].end(), FingerprintOf(entry, length));
    default:
        return false;
    }
}

void LastSynchronisation::Add(List list, const unsigned char* entry, size_t length)
{
    Add(list, FingerprintOf(entry, length));
}

void LastSynchronisation::Add(List list, const Fingerprint& fingerprint)
{
    knowledge = Entries;
    entries[list].push_back(fingerprint);
}

void LastSynchronisation::Seal()
{
    knowledge = Entries;
    for (auto& list : entries)
        std::sort(list.begin(), list.end());
}

wxString LastSynchronisation::PathFor(const wxString& databasePath)
{
    const int slash = databasePath.Find('/', true);
    const size_t name = slash == wxNOT_FOUND ? 0 : static_cast<size_t>(slash) + 1;
    return databasePath.Left(name) + wxT(".") + databasePath.Mid(name) + Suffix;
}

LastSynchronisation LastSynchronisation::Read(const wxString& databasePath, const wxDateTime& stamp,
                                              const wxString& signature)
{
    LastSynchronisation none;
    std::string bytes;
    if (databasePath.empty() || !ReadWhole(PathFor(databasePath), bytes))
        return none;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t length = bytes.size();
    if (length < KindLength + 2 * FingerprintLength || std::memcmp(data, Kind, KindLength) != 0)
        return none;
    const Fingerprint check = FingerprintOf(data, length - FingerprintLength);
    if (std::memcmp(check.data(), data + length - FingerprintLength, FingerprintLength) != 0)
        return none;
    const Fingerprint state = StateFingerprint(stamp, signature);
    if (std::memcmp(state.data(), data + KindLength, FingerprintLength) != 0)
        return none;

    LastSynchronisation last;
    size_t at = KindLength + FingerprintLength;
    const size_t end = length - FingerprintLength;
    for (auto& list : last.entries) {
        if (end - at < 4)
            return none;
        const size_t count = GetCount(data + at);
        at += 4;
        if (count > MostEntries || (end - at) / FingerprintLength < count)
            return none;
        list.resize(count);
        for (Fingerprint& fingerprint : list) {
            std::memcpy(fingerprint.data(), data + at, FingerprintLength);
            at += FingerprintLength;
        }
    }
    if (at != end)
        return none;
    last.Seal();
    return last;
}

bool LastSynchronisation::Describes(const wxString& databasePath, const wxDateTime& stamp, const wxString& signature)
{
    return Read(databasePath, stamp, signature).knowledge == Entries;
}

bool LastSynchronisation::Write(const wxString& databasePath, const wxDateTime& stamp,
                                const wxString& signature) const
{
    if (knowledge != Entries || databasePath.empty())
        return false;
    std::string bytes(Kind, KindLength);
    const Fingerprint state = StateFingerprint(stamp, signature);
    bytes.append(reinterpret_cast<const char*>(state.data()), state.size());
    for (const auto& list : entries) {
        PutCount(bytes, list.size());
        for (const Fingerprint& fingerprint : list)
            bytes.append(reinterpret_cast<const char*>(fingerprint.data()), fingerprint.size());
    }
    const Fingerprint check = FingerprintOf(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    bytes.append(reinterpret_cast<const char*>(check.data()), check.size());
    const wxString path = PathFor(databasePath);
    // A write killed before its rename leaves its temporary file behind; the next one takes it away.
    AtomicFileWriter::RemoveLeftovers(path);
    return AtomicFileWriter::Write(path, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}
