#ifndef BRIMLOCK_CORE_DATABASE_H
#define BRIMLOCK_CORE_DATABASE_H

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <wx/buffer.h>
#include <wx/datetime.h>
#include <wx/string.h>
#include <cryptopp/secblock.h>

#include "core/records/account.h"
#include "core/store/atomicfilewriter.h"
#include "core/crypto/bytearray.h"
#include "core/records/clouddataobject.h"
#include "core/store/cascadepool.h"
#include "core/records/configuration.h"
#include "core/records/contact.h"
#include "core/records/credential.h"
#include "core/store/databasefile.h"
#include "core/store/lastsynchronisation.h"
#include "core/records/financial.h"
#include "core/records/product.h"
#include "core/store/table.h"

// The result of Database::Load and Database::ReadFromMemoryBuffer.
enum DatabaseLoadResult {
    DatabaseLoadResult_Loaded = 0,
    DatabaseLoadResult_CannotOpen = 1,
    // Fewer bytes were read than the file holds; also a file longer than a database file may be
    // (Database::MaximumFileLength), which is refused before it is read.
    DatabaseLoadResult_ShortRead = 2,
    DatabaseLoadResult_CannotClose = 3,
    DatabaseLoadResult_TooShort = 101,
    DatabaseLoadResult_CredentialsShort = 102,
    DatabaseLoadResult_KeysShort = 103,
    DatabaseLoadResult_AccountsBad = 104,
    DatabaseLoadResult_FinancialsBad = 105,
    DatabaseLoadResult_ContactsBad = 106,
    DatabaseLoadResult_ProductsBad = 107
};

// Why a change was refused. Adding or updating a record gives its index (>= 0) or one of these;
// the user operations give 0 or one of these.
enum DatabaseChangeResult {
    DatabaseChange_Done = 0,
    DatabaseChange_Refused = -1,       // a null argument, an index out of range, a missing block
    DatabaseChange_NoTable = -2,       // the record kind's table is missing
    // The text does not fit its slot (storing it cut would lose it), or the change would make the
    // file longer than the loader reads (Database::MaximumFileLength): it could never be opened again.
    DatabaseChange_TooLong = -3,
    DatabaseChange_Full = -4,          // 255 users, or a table as large as the format allows
    DatabaseChange_SignedInUser = -5,  // the slot is the signed-in user's own
    DatabaseChange_NotSignedIn = -6,   // the change needs the keys of a signed-in user
    DatabaseChange_Cancelled = -7      // the caller cancelled it (BatchProgress said stop): nothing changed
};

// How far adding many records has come: done of total records encrypted into their slots (total is
// 0 while a RecordBatch does not know how many will come). Called on the thread that adds them,
// never on a worker: first with done 0, then about 20 times a second while the workers encrypt
// (also when done has not moved, so a window can answer in between), and last with all of them
// done. Returning false cancels at once: the workers stop within milliseconds, every slot made is
// wiped, and the database stays exactly as it was (the add gives DatabaseChange_Cancelled).
using BatchProgress = std::function<bool(size_t done, size_t total)>;

// How listing decrypts the slots of a table. Every way gives the same record for every slot, a
// damaged one too (a single record is read by the same rule); they differ in speed.
enum class ListingDecryption {
    Whole,       // every slot whole, 138 passes over 4096 bytes
    FrontFirst,  // the first 512 bytes of a slot, the rest only when the text goes on
    Stepwise     // 64 slots side by side, 64 bytes at a time, until each text ends (the default)
};

// What Database::Save did, as GetLastSaveResult tells it after Save (which gives true only for
// DatabaseSave_Saved and DatabaseSave_SavedUnsynced). Whatever the result, the object keeps its
// changes; on any failure the file on disk is as it was.
enum DatabaseSaveResult {
    DatabaseSave_Saved = 0,
    // The file could not be written (a link that leads nowhere, a folder that is a file, an error of
    // the disk, ...) for a reason other than those below.
    DatabaseSave_Failed = 1,
    // Another program has the database open (it holds the file's lock): nothing was written.
    DatabaseSave_OpenElsewhere = 2,
    // The file at the path is no longer the one this program loaded or last saved, and it could not
    // be kept beside the saved one (it is no regular file, or it could be given no other name):
    // saving would lose it, so nothing was written. (A regular file another program wrote or put
    // there is kept under another name and the save goes on.)
    DatabaseSave_ChangedElsewhere = 3,
    // Saved: the new file is in place and other programs see it, but its folder could not be synced
    // to the disk, so a power cut could still undo the save. The saved object is the current one.
    DatabaseSave_SavedUnsynced = 4,
    // The file this program loaded or last saved is no longer at its path (another program removed
    // or moved it): nothing was written. AllowWritingAgainAtItsPlace lets the next save write it.
    DatabaseSave_Missing = 5,
    // Its owner made the file read-only (no write permission for the owner): nothing was written.
    DatabaseSave_ReadOnly = 6,
    // The disk (or the user's quota) is full: nothing was written.
    DatabaseSave_DiskFull = 7,
    // The folder is on a file system mounted read-only: nothing was written.
    DatabaseSave_ReadOnlyFileSystem = 8,
    // The folder or the file may not be written (or its owner not kept) by this user: nothing was written.
    DatabaseSave_NotPermitted = 9,
    // The database is damaged (its start-date block did not decrypt, so the key of its records is
    // unknown) and open only for reading: nothing was written.
    DatabaseSave_Damaged = 10,
    // Another program wrote the file, and the disk has no room for the copy of that file that a save
    // keeps before it writes over it (a disk without second names, see DatabaseFile::KeepsByCopy):
    // nothing was written, and that program's file is as it was.
    DatabaseSave_NoRoomToKeepOther = 11
};

// One open encrypted database file: header blocks, users, the four record tables, the configuration
// and time stamps, and while a user is signed in, the keys. Loading copies the file into a private
// scratch file that has no name in any folder (SlotFile); the tables' slots that were not changed
// stay there and are read from it when needed (see Table); everything else is held in memory. So what
// the session lists, shows, copies, exports, backs up and saves is what it loaded and changed, whatever
// another program does to the file at the path meanwhile.
//
// Every record, credential and configuration text is kept encrypted; decrypted copies handed out
// belong to the caller. Every buffer or text that held a key, a password or plain record text is
// wiped before it is released.
//
// While a database is open (loaded, or saved once), this program holds an advisory lock on its
// file: another program that loads it finds it open elsewhere (IsOpenElsewhere) and can read it but
// not save it while the lock is held there. A file that another program changed since it was loaded
// or last saved here is not lost to a save: the save writes the user's records and keeps the other
// file beside it (InspectFile, TakeFileChangeNotice).
//
// Signed in, the cascades keyed with the master key and the record key are kept for the session
// (see CascadePool), so listing does not re-key per record.
class Database {
public:
    static constexpr int KeyLength = 512;
    static constexpr int EncryptedKeyLength = 576;       // a key or credential slot
    static constexpr int CredentialTextLength = 512;
    static constexpr int RecordTextLength = 4096;
    static constexpr int ConfigurationBlockLength = 4160;
    static constexpr int HeaderLength = 5764;            // version, N, key array, verification, date, configuration
    static constexpr int MaximumNumberOfCredentials = 255;
    // The longest file the loader reads (its length is a signed 32-bit number); adding a record or a
    // user that would make the file longer is refused with DatabaseChange_TooLong.
    static constexpr long long MaximumFileLength = 0x7fffffff;

    Database();
    virtual ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    virtual Database* Clone();
    // True only when the whole file was written; GetLastSaveResult tells why not.
    virtual bool Save(bool renewLastUpdate, bool renewPreviousUpdate);
    // A DatabaseSaveResult: what the last Save of this object did (DatabaseSave_Saved before any).
    int GetLastSaveResult() const;
    // True when the file was loaded while another program had it open (or a save found it so) and
    // this program has not saved it since: a save is refused while that program keeps it open.
    bool IsOpenElsewhere() const;
    // True when its owner made the file read-only (see DatabaseSave_ReadOnly): this copy only reads it.
    bool IsReadOnly() const;
    // After a save found the file gone (DatabaseSave_Missing), the user's yes to writing it again at
    // its place: the next Save writes it there.
    void AllowWritingAgainAtItsPlace();
    // The words for a save's result that the windows share (a DatabaseSaveResult): a full disk, a
    // read-only disk or file, a file that is gone, a save whose folder was not synced; empty for the
    // others, whose texts are the windows' own. The folder is named as the user knows it.
    static wxString SaveResultText(int saveResult, const wxString& folder);
    // The question after DatabaseSave_Missing: write the database again at its place?
    static wxString WriteAgainQuestion(const wxString& folder);
    // The warning when a database opens read-only because its owner made its file so (IsReadOnly).
    static wxString ReadOnlyFileText(const wxString& databasePath);
    // The text the user is told when another program changed the bytes of the file at the path; copied
    // where the disk makes a save keep that program's file by a copy (DatabaseFile::KeepsByCopy).
    static wxString FileChangedText(const wxString& keptName, bool copied = false);
    // The text when the file (or, with folder, its folder) was made read-only while it was open here.
    static wxString CannotBeWrittenText(const wxString& databasePath, bool folder);
    // Looks whether another program changed the file at the path since it was loaded or saved here:
    // true when it did (a save then keeps that program's file beside it, under the name the notice
    // gives), or made it or its folder read-only. Only other bytes are a change: a new time stamp,
    // mode or owner, or the same bytes copied or renamed over it, are none. A removed or moved file is
    // not such a change (see DatabaseSave_Missing).
    bool InspectFile();
    // Once for each such change (found here or by a save), and once when the file or its folder became
    // read-only: true with the text to tell the user.
    bool TakeFileChangeNotice(wxString& text);
    // True when the start-date block did not decrypt at sign-in: the key of the records cannot be
    // made, so every record reads as unreadable, no password is generated, nothing is added or
    // changed, and saves are refused.
    bool IsDamaged() const { return damaged; }
    // The warning after signing in to such a database.
    static wxString DamagedText(const wxString& databasePath);
    // Writes the database as this session holds it (the blocks and slots it loaded and saved, never the
    // file at its path) to a file at path, through the atomic writer; false when it cannot. The file
    // takes the times of the last load or save here.
    bool WriteCopy(const wxString& path);
    // Setting another path starts afresh: the file there is not the one loaded.
    virtual void SetDatabasePath(const wxString& path);
    virtual wxString GetDatabasePath();
    virtual int GetMajorVersion();
    virtual int GetMinorVersion();
    virtual int GetBuildVersion();
    virtual ByteArray* GetDatabaseKeyArray();
    virtual wxString GetDatabaseKey();
    virtual wxDateTime GetStartDate();
    virtual ByteArray* GetEncryptionKey();
    virtual void SetEncryptionKey(ByteArray* key);
    virtual wxDateTime GetLastUpdate();
    virtual wxDateTime GetPreviousUpdate();
    virtual wxString GetLastUpdateSignature();
    virtual wxString GetPreviousUpdateSignature();
    virtual void SetDates(wxDateTime last, wxDateTime previous, const wxString& lastSignature,
                          const wxString& previousSignature);
    // False when not signed in or when the configuration's text would not fit its block.
    virtual bool UpdateConfiguration(const wxString& cloudServiceName, const wxString& cloudUserId,
                                     const wxString& cloudPassword);
    virtual Configuration* GetConfiguration();
    virtual bool SignIn(const wxString& userId, const wxString& password);
    virtual void SignOut();
    virtual bool IsSignedIn();
    virtual int GetUserSignedIn();
    virtual int GetNumberOfCredentials();
    virtual int GetNumberOfAccounts();
    virtual int GetNumberOfFinancials();
    virtual int GetNumberOfContacts();
    virtual int GetNumberOfProducts();
    virtual int GetNumberOfRecords();
    // Whether the plain texts of records a batch just appended wait for the next list of their table
    // (see KeptSlotTexts).
    bool HoldsKeptSlotTexts() const { return keptSlotTexts.table != nullptr; }

    // Users. The raw slot operations serve the merge of two copies; the others the dialogs.
    virtual int AddCredential(ByteArray* encryptedCredential, ByteArray* encryptedKey);
    virtual int UpdateCredential(ByteArray* encryptedCredential, ByteArray* encryptedKey, int index);
    virtual int RemoveCredential(int index);
    virtual ByteArray* GetEncryptedCredential(int index);
    virtual ByteArray* GetEncryptedEncryptionKey(int index);
    virtual int AddUserAccount(const wxString& userId, const wxString& password, const wxString& computerId);
    virtual int UpdateUserAccount(const wxString& userId, const wxString& password, const wxString& computerId);
    virtual int RemoveUserAccount(int index);
    virtual CredentialList* GetUserAccountList();

    virtual int AddAccount(Account* record);
    virtual void RemoveAccount(int index);
    virtual int UpdateAccount(Account* record, int index);
    virtual void LoadAccount(int index, Account* target);
    virtual AccountList* GetAccountList();
    virtual int AddFinancial(Financial* record);
    virtual void RemoveFinancial(int index);
    virtual int UpdateFinancial(Financial* record, int index);
    virtual void LoadFinancial(int index, Financial* target);
    virtual FinancialList* GetFinancialList();
    virtual int AddContact(Contact* record);
    virtual void RemoveContact(int index);
    virtual int UpdateContact(Contact* record, int index);
    virtual void LoadContact(int index, Contact* target);
    virtual ContactList* GetContactList();
    virtual int AddProduct(Product* record);
    virtual void RemoveProduct(int index);
    virtual int UpdateProduct(Product* record, int index);
    virtual void LoadProduct(int index, Product* target);
    virtual ProductList* GetProductList();
    // Add many records as one change: record i is encrypted (on the worker threads, every core by
    // default) into the i-th new slot, and either all are appended in order or none is. Gives the
    // first new slot's index, or the refusal (a DatabaseChangeResult) of the first record that cannot
    // be stored, whose position in records is then in refused; DatabaseChange_Cancelled when progress
    // cancelled it. A RecordBatch with one part (see there for progress and memory).
    virtual int AddAccounts(const std::vector<Account*>& records, size_t& refused,
                            const BatchProgress& progress = nullptr);
    virtual int AddFinancials(const std::vector<Financial*>& records, size_t& refused,
                              const BatchProgress& progress = nullptr);
    virtual int AddContacts(const std::vector<Contact*>& records, size_t& refused,
                            const BatchProgress& progress = nullptr);
    virtual int AddProducts(const std::vector<Product*>& records, size_t& refused,
                            const BatchProgress& progress = nullptr);

    // The cascade under the signed-in master key; out is unchanged when signed out. May be called
    // from any thread while the database exists.
    virtual void SimpleEncrypt(ByteArray* in, ByteArray* out, bool consume);
    // The same for count blocks of length bytes each (a whole number of 16), in place and side by
    // side on the calling thread (many threads may call it at once): the bytes SimpleEncrypt gives
    // each. False, with the blocks wiped, when nobody is signed in.
    virtual bool SimpleEncryptSideBySide(unsigned char* const* blocks, size_t count, size_t length);
    // Null when the text does not fit a credential slot or nobody is signed in.
    virtual ByteArray* EncryptCredential(const wxString& userId, const wxString& computerId);
    virtual Credential* DecryptCredential(ByteArray* encryptedCredential);
    virtual wxMemoryBuffer* WriteToMemoryBuffer();
    virtual int ReadFromMemoryBuffer(wxMemoryBuffer* buffer);
    virtual ByteArray* GenerateAccountEncryptionKey();
    virtual void EncryptStartDateBlock();
    virtual bool DecryptStartDateBlock();
    // Null for a null record, without the master key, or when the text would not fit the block.
    virtual ByteArray* EncryptConfiguration(Configuration* configuration);
    virtual Configuration* DecryptConfiguration(ByteArray* block);

    static int Load(Database*& database, const wxString& path);

    // ---- merging two copies of one database (core/store/database_merge.cpp) ----
    // A clone of this database that is saved as other's file: other's path, and other's hold on
    // that file, so the save replaces the file other opened (and refuses, like other's own save, a
    // file that another program changed since). Used to write the local copy over the cloud copy.
    Database* CloneOnto(Database* other);
    // Brings source's header blocks, users and records into target (both signed in, copies of one
    // database); a new list of the changes made to target. Blocks of source that do not read are
    // not taken, so a damaged source never makes target unreadable. Null when a record table of
    // either could not be read from its file, or an entry that must arrive does not fit: target is
    // then half merged and must be dropped.
    // last: what the target copy knows of its last synchronisation with source. An entry that one
    // copy has and the other lacks was removed by the other when it was held then, and is new to the
    // other when it was not: target keeps or gets it. With nothing known, nothing is removed.
    static CloudDataList* Sync(Database* source, Database* target, const LastSynchronisation& last);
    // The users part of Sync; null when either database is null.
    static CloudDataList* SyncCredentials(Database* source, Database* target, const LastSynchronisation& last);
    // One record table of Sync; null when a database or a table is null, a slot cannot be read, or an
    // entry that must arrive does not fit.
    template <class R>
    static CloudDataList* SyncRecords(Database* source, Database* target, Table* sourceTable, Table* targetTable,
                                      CloudDataTypeEnum type, const LastSynchronisation& last);
    // The fingerprints of every entry this copy holds (its users and records): what a copy knows of a
    // synchronisation that leaves it as it is now. Nothing known when a slot cannot be read.
    LastSynchronisation HeldEntries();

    template <class R, class L>
    L* GetRecords(Table* table);
    template <class R>
    R* DecryptRecord(ByteArray* entry, bool& upgraded);
    void ExtractDatesFromConfiguration();

    // Key hierarchy.
    static ByteArray* GenerateUserEncryptionKey(ByteArray* databaseKeyArray, const wxString& userId,
                                                const wxString& password, const wxString& computerId);
    static ByteArray* GenerateRandomEncryptionKey(ByteArray* key);
    static ByteArray* GenerateEncryptedDatabaseKey(ByteArray* masterKey, ByteArray* databaseKeyArray);
    static ByteArray* GenerateVerificationSequence(ByteArray* masterKey, ByteArray* encryptedDatabaseKey);
    // A new database signed in as its first user, bound to all computers; not saved. Null unless
    // databaseKeyArray holds 512 bytes and the user id fits a credential slot.
    static Database* CreateDatabase(const wxString& path, ByteArray* databaseKeyArray, const wxString& userId,
                                    const wxString& password);

    // The cipher cascade: deterministic (SimpleEncrypt) and with a fresh random IvBlock in front.
    static void SimpleEncrypt(ByteArray* key, ByteArray* in, ByteArray* out, bool consume);
    // SimpleEncrypt(ApplicationKey, in, out, true) with the application key's cascade kept for the process.
    static void SimpleEncryptWithApplicationKey(ByteArray* in, ByteArray* out);
    static void EncryptData(ByteArray* key, ByteArray* in, ByteArray* out);
    static void DecryptData(ByteArray* key, ByteArray* in, ByteArray* out);

    // How many threads decrypt a list or try key slots at sign-in: 0 (the default) uses every core.
    static void SetWorkerThreads(int threads);
    // How listing decrypts (see ListingDecryption). Loading a single record reads its front first
    // unless this is Whole.
    static void SetListingDecryption(ListingDecryption how);
    // Lowers the longest file the loader reads and the changes allow (for tests that cannot write
    // gigabytes); 0 or anything outside the format's range restores MaximumFileLength.
    static void SetFileLengthLimit(long long bytes);
    static long long GetFileLengthLimit();
    // The length of the file a save would write now.
    long long GetFileLength();
    // The clock that save stamps and a new user's time are read from: the system's wall clock unless
    // another is installed (a test that must say in which second each save happens); null restores
    // the system's. Gives the clock installed before.
    using Clock = wxDateTime (*)();
    static Clock SetClock(Clock clock);

private:
    // Takes the decrypted text of slot i on a worker thread (the text is shredded after the call).
    using SlotText = std::function<void(int i, wxString& text)>;
    // The slots of one table for stepwise decryption: slot i's text (fieldCount fields) goes to
    // consume(i, text).
    struct SlotRun {
        const Table* table;
        int count;
        size_t fieldCount;
        SlotText consume;
    };
    // Slots to decrypt: a table's, or slots of slotSize bytes back to back in memory from base.
    struct Slots {
        const Table* table = nullptr;
        const unsigned char* base = nullptr;
        int slotSize = Table::RecordSize;
        // Slot i's bytes, read into buffer (slotSize bytes) when they are not in memory; null when
        // they cannot be read.
        const unsigned char* Get(int i, unsigned char* buffer) const;
    };

public:
    // The four record tables of a signed-in database decrypted together, in one stepwise pass on the
    // worker threads, when the first of their lists is asked for while it lives (GetAccountList and
    // the others); each list then takes its records from the pass. The threads start once, and the
    // slots of all four tables keep the lanes of the stepwise decryption full. A list asked for
    // again, or of a table that changed since the pass, is decrypted as usual. Without a signed-in
    // user, or when listing is not stepwise, the pass does nothing.
    class ListingPass {
    public:
        explicit ListingPass(Database* database);
        ~ListingPass();
        ListingPass(const ListingPass&) = delete;
        ListingPass& operator=(const ListingPass&) = delete;

    private:
        friend class Database;
        struct Part;
        template <class R>
        void AddPart(Table* table, std::vector<SlotRun>& runs);
        void Run();
        // Frees the records no list took, and forgets the parts.
        void Discard();
        // The records of table in slot order (null where a slot was not decrypted) and their upgrade
        // marks, when the pass decrypted the table as it is now; false otherwise.
        bool Take(Table* table, std::vector<void*>& records, std::vector<char>& upgraded);

        Database* database;  // null once the database is gone
        bool ran = false;
        std::vector<std::unique_ptr<Part>> parts;
    };

private:
    wxString databasePath;
    unsigned char majorVersion;
    unsigned char minorVersion;
    unsigned char buildVersion;
    unsigned char numberOfCredentials;
    ByteArray* databaseKeyArray;
    ByteArray* verificationSequence;
    ByteArray* startDateBlock;
    ByteArray* configurationBlock;
    ByteArray* encryptedCredentials;
    ByteArray* encryptedEncryptionKeys;
    Table* accountTable;
    Table* financialTable;
    Table* contactTable;
    Table* productTable;
    ByteArray* encryptionKey;
    ByteArray* encryptedDatabaseKey;
    ByteArray* accountEncryptionKey;
    wxDateTime startDate;
    wxDateTime lastUpdate;
    wxDateTime previousUpdate;
    wxString lastUpdateSignature;
    wxString previousUpdateSignature;
    int userSignedIn;

    CascadePool masterCascades;
    CascadePool recordCascades;

    // The file's lock and what it was like when last loaded or saved; shared with clones.
    std::shared_ptr<DatabaseFile> file;
    // The private copy of what was loaded, where the tables' unchanged slots are read; shared with clones.
    std::shared_ptr<SlotFile> slotFile;
    int lastSaveResult;
    bool damaged = false;

    // At sign-in, with the master key: the creation date, the time stamps and the record key.
    void TakeStartDate();
    // Moves the slots the tables hold in memory to the scratch file (made now when there is none).
    void KeepHeldSlots();
    // True when growing the file by bytes keeps it within what the loader reads.
    bool HasRoomFor(long long bytes);

    // The current time as the database stamps it: UTC wall-clock time, whole seconds.
    static wxDateTime CurrentTime();
    // "%Y-%m-%dT%H:%M:%S", or the empty text for an invalid time.
    static wxString FormatTimeStamp(const wxDateTime& time);
    // True when format reads the whole text.
    static bool ParseWholeText(const wxString& text, const wxString& format, wxDateTime& time);

    // Takes the three keys of a session (or nulls) and keys the cascade pools with them.
    void SetSessionKeys(ByteArray* master, ByteArray* encryptedKey, ByteArray* recordKey);
    bool HasHeaderBlocks();
    // The file image as pieces of the blocks and tables (scratch holds the header and the counts),
    // and where each table's slots begin in it; false when a block is missing or has the wrong length.
    bool GetImagePieces(std::vector<AtomicFileWriter::Piece>& pieces, unsigned char (&scratch)[5][4],
                        long long (&slotOffsets)[4]);
    static bool HasLength(ByteArray* block, int length);
    // New copy of the 576-byte slot index of a slot array.
    static ByteArray* CopyBlockAt(ByteArray* slots, int index);
    bool HasCredentialSlots(int index);
    // Decrypts a block (IvBlock + cipher text) and decodes its text; empty when it does not decode.
    static wxString DecryptText(KeyedCascade& cascade, const unsigned char* block, int blockLength);
    // The same with a cascade leased from pool; empty without a key or a block.
    static wxString DecryptText(CascadePool& pool, ByteArray* block);
    // The text of a record-sized block of a record with fieldCount fields (front first, see
    // DecryptRecordText), or of any other block whole.
    wxString DecryptBlockText(CascadePool& pool, ByteArray* block, size_t fieldCount);
    // The text of one record slot; with partial decryption only as much as the text needs. Read by
    // the same rule as listing (TakeRecordText), however much is decrypted.
    wxString DecryptRecordText(KeyedCascade& cascade, const unsigned char* slot, size_t fieldCount);
    // The one rule by which a record slot's text is read, given its first length plain bytes (a
    // multiple of 64; whole when they are all of it): true, with the text in text, when they hold the
    // record's whole text followed by zeros, or when they are the whole slot.
    static bool TakeRecordText(const unsigned char* plain, size_t length, bool whole, size_t fieldCount,
                               wxString& text);
    // Decrypts the first count slots on the worker threads, handing slot i's text to consume (a slot
    // that cannot be read, or whose worker ran out of memory, is never handed).
    void DecryptSlots(CascadePool& pool, const Slots& slots, int count, size_t fieldCount, const SlotText& consume);
    // The same into a list of texts (slot i at i).
    std::vector<wxString> DecryptSlots(CascadePool& pool, const Slots& slots, int count, size_t fieldCount);
    // A table's slots with StepwiseDecryption.
    static void DecryptSlotsStepwise(CascadePool& pool, const Table* table, int count, size_t fieldCount,
                                     int threads, const SlotText& consume);
    // One worker's share of decrypting the runs' slots as one queue, run after run: it takes the
    // next slot number from next until all are taken (a number past the end stops every worker).
    static void DecryptRunsStepwise(const CascadeStepKeys& keys, const std::vector<SlotRun>& runs,
                                    std::atomic<long long>& next);
    ListingPass* listingPass = nullptr;
    // Reads a file image of length bytes (ReadFromMemoryBuffer and Load).
    int ReadImage(ImageReader& image, int length);
    // The number of whole slots of a table.
    static int TableSlots(Table* table);
    // Encrypts text (shredded here) as exactly plainLength UTF-8 bytes into a new block in entry;
    // gives 0 or a refusal (too long, text that has no UTF-8 form, no key).
    static int EncryptText(CascadePool& pool, wxString& text, int plainLength, ByteArray*& entry);
    int EncryptRecordText(wxString& text, ByteArray*& entry);
    // Readies a block (plainLength + 64 bytes) for encryption in place: the IvBlock (64 random bytes
    // the caller drew, or fresh ones when null), then text (shredded here) as exactly plainLength
    // UTF-8 bytes. Gives 0 or a refusal (too long, text that has no UTF-8 form); the block is wiped
    // on a refusal.
    static int PlaceText(wxString& text, int plainLength, unsigned char* block,
                         const unsigned char* ivBlock = nullptr, size_t* placed = nullptr);

    // The plain UTF-8 texts of the slots a RecordBatch that kept them (KeepTexts) appended last to a
    // table, for the next list of that table to read instead of decrypting those slots again: an
    // import whose records the page lists straight after. They hold the records' fields in the clear,
    // so they go (wiped) when a list takes them, at sign-out, with the database, and when a later
    // batch keeps its own; a table changed since (its change count moved) decrypts as usual.
    struct KeptSlotTexts {
        Table* table = nullptr;
        int first = 0;          // the first slot they stand for
        unsigned changes = 0;   // the table's change count once they were appended
        std::vector<CryptoPP::SecByteBlock> texts;  // slot first + i's plain bytes up to the zeros
    };
    KeptSlotTexts keptSlotTexts;
    void DropKeptSlotTexts();
    // The kept texts of table's slots [first, count), when they are still those slots' texts; the
    // caller owns them then (they wipe themselves).
    bool TakeKeptSlotTexts(Table* table, int count, int& first, std::vector<CryptoPP::SecByteBlock>& texts);
    // A record slot's text from its plain bytes (RecordSize - 64 of them), by the same rule as a
    // decryption of the slot reads it (TakeRecordText at each 64-byte boundary).
    static wxString RecordTextOfPlain(const unsigned char* plain, size_t fieldCount);
    // Hands the text of each kept slot first + i to consume, on the worker threads.
    static void ReadKeptSlotTexts(const std::vector<CryptoPP::SecByteBlock>& texts, int first, size_t fieldCount,
                                  const SlotText& consume);

    // Writes a user's credential and key slot: appended for index -1, else over slot index.
    int WriteUserAccount(const wxString& userId, const wxString& password, const wxString& computerId, int index);

    // A record slot to decrypt with a database's record key, and where its text goes.
    struct SlotToDecrypt {
        Database* database;
        Table* table;
        int slot;
        wxString* text;
    };
    // Decrypts the slots (of one or more databases) together on the worker threads.
    static void DecryptRecordSlots(const std::vector<SlotToDecrypt>& slots, size_t fieldCount);
    // Takes the blocks of source's header that read with this database's master key.
    void TakeHeaderBlocks(Database* source);

    template <class R>
    int AddRecordTo(Table* table, R* record);
    template <class R>
    int AddRecordsTo(const std::vector<R*>& records, size_t& refused, const BatchProgress& progress);
    // The table of R's kind (Account: accountTable, ...).
    template <class R>
    Table* TableOf();
    template <class R>
    friend class RecordBatch;
    template <class R>
    int UpdateRecordIn(Table* table, R* record, int index);
    template <class R>
    void LoadRecordFrom(Table* table, int index, R* target);
};

// Many records of one kind (Account, Financial, Contact or Product) added to a database as one
// change, a part at a time, so that an import need not hold all its records at once: it reads its
// file a part at a time and hands each part to Add. Each part's records are encrypted on the worker
// threads, many side by side, each straight into its new slot (nothing is copied afterwards); the new
// slots join the table only at Commit, all at once and in order. A batch that is dropped without
// Commit, refused or cancelled leaves the database exactly as it was, and its slots are wiped.
//
// The database must outlive the batch and take no other change while it is open.
template <class R>
class RecordBatch {
public:
    // expected: how many records the whole batch is to have, for progress (0 when not known).
    explicit RecordBatch(Database& database, size_t expected = 0);
    ~RecordBatch();
    RecordBatch(const RecordBatch&) = delete;
    RecordBatch& operator=(const RecordBatch&) = delete;

    // Encrypts records into the next new slots (the caller keeps its records). DatabaseChange_Done,
    // or the refusal (a DatabaseChangeResult) of the first record that cannot be stored, whose
    // position in records is then in refused: null, a text too long for its slot, a table or a file
    // that would grow beyond what the format holds, nobody signed in. DatabaseChange_Cancelled when
    // progress said stop; progress counts the records of the whole batch. After a refusal or a cancel
    // the batch is over: every later Add and Commit gives the same result and adds nothing.
    int Add(const std::vector<R*>& records, size_t& refused, const BatchProgress& progress = nullptr);
    // Fills record (a fresh R of the worker's own) with the i-th record of a part. Called on the worker
    // threads, several at once, once for each i.
    using Maker = std::function<void(size_t i, R& record)>;
    // The same for count records that the workers make themselves while they encrypt: making them
    // runs on every core instead of before the encryption on the calling thread, and no record of the
    // part stands in memory beside its slot. A refused record's i is in refused.
    int Add(size_t count, const Maker& make, size_t& refused, const BatchProgress& progress = nullptr);
    // Keeps the plain texts of the records from here on, and at Commit hands them to the database
    // for the next list of the table (see Database::KeptSlotTexts): the records are then listed
    // without decrypting what was just encrypted. They are wiped with the batch when it ends without
    // a Commit.
    void KeepTexts();
    // The records encrypted so far.
    size_t Count() const;
    // The fewest records a part should hold so that every worker thread encrypts a full group side
    // by side (the triple DES of a group costs the same for 1 or 512 records): smaller parts cost
    // more processor time a record.
    static size_t FullPart();
    // The worker threads that encrypt (the database's thread setting).
    static int Workers();
    // Appends every slot made, in order, as one change: gives the first new slot's index (the
    // table's count when there is none), or the result that ended the batch. Once only: afterwards
    // the batch is empty and a new Add starts a new change.
    int Commit();

private:
    // Either Add: textOf(i) gives the i-th record's combined text (on a worker).
    int AddTexts(size_t count, const std::function<wxString(size_t)>& textOf, size_t& refused,
                 const BatchProgress& progress);

    struct State;
    Database& database;
    std::unique_ptr<State> state;
};

template <class R>
R* Database::DecryptRecord(ByteArray* entry, bool& upgraded)
{
    wxString text = DecryptBlockText(recordCascades, entry, R::Fields.size());
    R* record = R::GetObjectFromCombinedString(text, upgraded);
    CryptoHelper::ShredString(text);
    return record;
}

template <class R, class L>
L* Database::GetRecords(Table* table)
{
    L* list = new L();
    const int count = TableSlots(table);
    if (count == 0)
        return list;
    // The records are made from their texts on the worker threads, and listed here in slot order.
    std::vector<R*> records(static_cast<size_t>(count), nullptr);
    std::vector<char> upgraded(static_cast<size_t>(count), 0);
    std::vector<void*> passed;
    if (listingPass != nullptr && listingPass->Take(table, passed, upgraded)) {
        // Made as R by the pass: its part for this table makes this table's kind of record.
        for (size_t i = 0; i < passed.size(); ++i)
            records[i] = static_cast<R*>(passed[i]);
    } else {
        auto take = [&](int i, wxString& text) {
            bool older = false;
            records[static_cast<size_t>(i)] = R::GetObjectFromCombinedString(text, older);
            upgraded[static_cast<size_t>(i)] = older ? 1 : 0;
        };
        // The slots a batch just appended and kept the texts of are read from those; only the
        // others are decrypted.
        int decrypted = count;
        std::vector<CryptoPP::SecByteBlock> kept;
        if (TakeKeptSlotTexts(table, count, decrypted, kept))
            ReadKeptSlotTexts(kept, decrypted, R::Fields.size(), take);
        Slots slots;
        slots.table = table;
        DecryptSlots(recordCascades, slots, decrypted, R::Fields.size(), take);
    }
    for (int i = 0; i < count; ++i) {
        // A slot that was not decrypted (no record key, a slot that could not be read, a worker out of
        // memory) reads as a damaged one: an unreadable stand-in.
        R* record = records[static_cast<size_t>(i)];
        if (record == nullptr) {
            record = new R();
            record->unreadable = true;
        }
        list->Append(record);
        if (upgraded[static_cast<size_t>(i)])
            UpdateRecordIn(table, record, i);
    }
    return list;
}

template <class R>
int Database::AddRecordTo(Table* table, R* record)
{
    if (record == nullptr)
        return DatabaseChange_Refused;
    if (table == nullptr)
        return DatabaseChange_NoTable;
    if (table->Count() >= Table::MaximumRecords)
        return DatabaseChange_Full;
    if (!HasRoomFor(Table::RecordSize))
        return DatabaseChange_TooLong;
    wxString text = record->GetCombinedString();
    ByteArray* entry = nullptr;
    const int result = EncryptRecordText(text, entry);
    if (result < 0)
        return result;
    const int index = table->AddRecord(entry);
    delete entry;
    return index;
}

template <class R>
int Database::UpdateRecordIn(Table* table, R* record, int index)
{
    if (record == nullptr)
        return DatabaseChange_Refused;
    if (table == nullptr)
        return DatabaseChange_NoTable;
    if (index < 0 || index >= table->Count())
        return DatabaseChange_Refused;
    wxString text = record->GetCombinedString();
    ByteArray* entry = nullptr;
    const int result = EncryptRecordText(text, entry);
    if (result < 0)
        return result;
    table->UpdateRecord(entry, index);
    delete entry;
    return index;
}

template <class R>
void Database::LoadRecordFrom(Table* table, int index, R* target)
{
    if (target == nullptr || table == nullptr)
        return;
    // A slot that cannot be read from its file makes target an unreadable stand-in; a position without
    // a slot leaves it as it is.
    ByteArray* entry = table->LoadRecord(index);
    if (entry == nullptr) {
        if (index >= 0 && index < table->Count()) {
            target->ShredData();
            target->unreadable = true;
        }
        return;
    }
    bool upgraded = false;
    R* record = DecryptRecord<R>(entry, upgraded);
    delete entry;
    R::Copy(record, target);
    delete record;
}

#endif
