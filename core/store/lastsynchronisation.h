#ifndef BRIMLOCK_CORE_LASTSYNCHRONISATION_H
#define BRIMLOCK_CORE_LASTSYNCHRONISATION_H

#include <array>
#include <cstddef>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

// What a local copy knows of its last synchronisation with the cloud copy: which entries (user slots
// and record slots) the two copies held then. The merge needs it to tell, of an entry that one copy
// has and the other lacks, whether the other removed it (it was held then) or never had it (it was
// not). The entries' own times cannot tell: a copy passes on changes made before the other copy's
// last synchronisation as soon as it synchronises itself, and many saves fall in one second.
//
// An entry is known by a fingerprint of its encrypted bytes. Two copies hold byte-identical entries
// for everything neither changed since they parted, and every entry written starts with a fresh
// random IvBlock, so a record added, changed or written again has an entry never seen before.
//
// The database file has no room for this (its blocks have fixed sizes, and every copy of the program
// writes them as it knows them), so it is kept beside the local file in a small file of its own:
// ".<database file name>.synchronised", named after the state it describes by a fingerprint of that
// state's save stamp and signature. Without it (a file from before it was kept, one lost or of
// another state) nothing is known, and the merge removes nothing: it keeps more, never less.
class LastSynchronisation {
public:
    // The lists of entries, in the order of CloudDataTypeEnum (users 1 ... products 5) less one.
    enum List { Users = 0, Accounts, Financials, Contacts, Products, ListCount };
    static constexpr size_t FingerprintLength = 16;
    using Fingerprint = std::array<unsigned char, FingerprintLength>;

    enum Knowledge {
        // Nothing is known: every entry one copy lacks is taken for one it never had.
        Nothing,
        // The target copy is unchanged since: it held every entry it has, and none it lacks.
        TargetUnchanged,
        // The fingerprints of the entries held.
        Entries
    };

    LastSynchronisation() = default;
    static LastSynchronisation TargetUnchangedSince();

    Knowledge GetKnowledge() const { return knowledge; }
    // True when an entry of list (its encrypted bytes) was held at the last synchronisation. inTarget:
    // the entry is one of the target copy's (where the target is unchanged since, it was held).
    bool Held(List list, bool inTarget, const unsigned char* entry, size_t length) const;

    // Builds knowledge of Entries: each entry a copy holds (or its fingerprint), list by list, then Seal.
    void Add(List list, const unsigned char* entry, size_t length);
    void Add(List list, const Fingerprint& fingerprint);
    void Seal();
    // An entry's fingerprint: the 16-byte BLAKE2b digest of its encrypted bytes.
    static Fingerprint FingerprintOf(const unsigned char* bytes, size_t length);

    // The file kept beside the database at databasePath.
    static wxString PathFor(const wxString& databasePath);
    // The knowledge kept beside the database of the state with this save stamp and signature: Nothing
    // when there is no such file, it is damaged, or it describes another state.
    static LastSynchronisation Read(const wxString& databasePath, const wxDateTime& stamp, const wxString& signature);
    // True when the file beside the database describes the state with this stamp and signature.
    static bool Describes(const wxString& databasePath, const wxDateTime& stamp, const wxString& signature);
    // Writes the knowledge (of Entries) beside the database as that of the state with this stamp and
    // signature, replacing the file whole or not at all; false when it cannot be written.
    bool Write(const wxString& databasePath, const wxDateTime& stamp, const wxString& signature) const;

private:
    Knowledge knowledge = Nothing;
    std::vector<Fingerprint> entries[ListCount];  // sorted once sealed

    static Fingerprint StateFingerprint(const wxDateTime& stamp, const wxString& signature);
};

#endif
