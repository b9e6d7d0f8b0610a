// One database as a whole: its construction and copies, its accessors and process-wide settings,
// and its file: the image of the blocks and tables, loading it, and saving it.
#include "core/store/database.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filefn.h>

#include "core/store/atomicfilewriter.h"
#include "core/store/database_internal.h"
#include "core/app/global.h"

using DatabaseSettings::fileLengthLimit;
using DatabaseSettings::listingDecryption;
using DatabaseSettings::workerThreadSetting;

namespace {

// Returns an independent copy through Clone, so the copy can be deleted without touching the
// original. Null stays null, so a database that lacks a block yields a copy that lacks it too.
ByteArray* CopyOf(ByteArray* bytes)
{
    return bytes != nullptr ? bytes->Clone() : nullptr;
}

// Makes a new block of length bytes copied from image at offset. A length of 0 gives an empty
// block and reads nothing from image. The caller must make sure that offset plus length lies
// inside image.
ByteArray* CopyBlock(const unsigned char* image, int offset, int length)
{
    ByteArray* block = new ByteArray(length);
    if (length > 0)
        std::memcpy(block->data, image + offset, static_cast<size_t>(length));
    return block;
}

// The key's bytes are shredded before the block is freed, so they do not linger in released
// memory. Setting the pointer to null makes a second call on the same field do nothing.
void DeleteKey(ByteArray*& key)
{
    if (key != nullptr) {
        CryptoHelper::ShredByteArray(key);
        delete key;
        key = nullptr;
    }
}

}  // namespace

// False when no database is loaded at all, as well as when one is loaded but nobody is signed in.
bool Global::IsSignedIn()
{
    return Global::DatabaseInstance != nullptr && Global::DatabaseInstance->IsSignedIn();
}

// Handing in the instance already installed returns at once; otherwise the delete below would free
// the database that was just installed. The global is switched before the old one is deleted, so
// it never points at a database being destroyed.
void Global::ReplaceDatabaseInstance(Database* saved)
{
    if (saved == Global::DatabaseInstance)
        return;
    Database* old = Global::DatabaseInstance;
    Global::DatabaseInstance = saved;
    delete old;
}

// ---- construction and copies ----

Database::Database()
    : majorVersion(0), minorVersion(0), buildVersion(0), numberOfCredentials(0), databaseKeyArray(nullptr),
      verificationSequence(nullptr), startDateBlock(nullptr), configurationBlock(nullptr),
      encryptedCredentials(nullptr), encryptedEncryptionKeys(nullptr), accountTable(nullptr),
      financialTable(nullptr), contactTable(nullptr), productTable(nullptr), encryptionKey(nullptr),
      encryptedDatabaseKey(nullptr), accountEncryptionKey(nullptr), startDate(CurrentTime()),
      lastUpdate(wxDefaultDateTime), previousUpdate(wxDefaultDateTime), userSignedIn(-1),
      lastSaveResult(DatabaseSave_Saved)
{
}

Database::~Database()
{
    // Detaches a listing pass still running on this database, so that it no longer reaches the
    // object being destroyed.
    if (listingPass != nullptr)
        listingPass->database = nullptr;
    // Signing out comes first, before the blocks and tables it may still use are deleted.
    SignOut();
    delete databaseKeyArray;
    delete verificationSequence;
    delete startDateBlock;
    delete configurationBlock;
    delete encryptedCredentials;
    delete encryptedEncryptionKeys;
    delete accountTable;
    delete financialTable;
    delete contactTable;
    delete productTable;
    CryptoHelper::ShredString(lastUpdateSignature);
    CryptoHelper::ShredString(previousUpdateSignature);
}

// Makes a deep copy: every block and table is cloned, so the copy owns its own memory. The file
// and slotFile are shared_ptr members, so the copy and the original share one DatabaseFile and one
// scratch file. listingPass and lastSaveResult are not copied; the copy starts with the
// constructor's DatabaseSave_Saved.
Database* Database::Clone()
{
    Database* copy = new Database();
    copy->databasePath = databasePath;
    copy->majorVersion = majorVersion;
    copy->minorVersion = minorVersion;
    copy->buildVersion = buildVersion;
    copy->numberOfCredentials = numberOfCredentials;
    copy->databaseKeyArray = CopyOf(databaseKeyArray);
    copy->verificationSequence = CopyOf(verificationSequence);
    copy->startDateBlock = CopyOf(startDateBlock);
    copy->configurationBlock = CopyOf(configurationBlock);
    copy->encryptedCredentials = CopyOf(encryptedCredentials);
    copy->encryptedEncryptionKeys = CopyOf(encryptedEncryptionKeys);
    copy->accountTable = accountTable != nullptr ? accountTable->Clone() : nullptr;
    copy->financialTable = financialTable != nullptr ? financialTable->Clone() : nullptr;
    copy->contactTable = contactTable != nullptr ? contactTable->Clone() : nullptr;
    copy->productTable = productTable != nullptr ? productTable->Clone() : nullptr;
    // The session keys go through SetSessionKeys rather than plain assignment, so the copy's two
    // cascade pools are keyed from the copy's own key blocks.
    copy->SetSessionKeys(CopyOf(encryptionKey), CopyOf(encryptedDatabaseKey), CopyOf(accountEncryptionKey));
    copy->startDate = startDate;
    copy->lastUpdate = lastUpdate;
    copy->previousUpdate = previousUpdate;
    copy->lastUpdateSignature = lastUpdateSignature;
    copy->previousUpdateSignature = previousUpdateSignature;
    copy->userSignedIn = userSignedIn;
    copy->file = file;
    copy->slotFile = slotFile;
    copy->damaged = damaged;
    return copy;
}

// Takes ownership of the three blocks; the ones held so far are shredded and deleted. The pools
// then clone master and recordKey for themselves. A null key, or one shorter than 32 bytes, leaves
// its pool without a key, and its leases then give no cascade.
void Database::SetSessionKeys(ByteArray* master, ByteArray* encryptedKey, ByteArray* recordKey)
{
    DeleteKey(encryptionKey);
    DeleteKey(encryptedDatabaseKey);
    DeleteKey(accountEncryptionKey);
    encryptionKey = master;
    encryptedDatabaseKey = encryptedKey;
    accountEncryptionKey = recordKey;
    masterCascades.Reset(encryptionKey);
    recordCascades.Reset(accountEncryptionKey);
}

// ---- simple accessors ----

void Database::SetDatabasePath(const wxString& path)
{
    // Only a different path drops the DatabaseFile, together with what it knows of the old file's
    // identity. The next Save then makes a fresh one. Setting the same path again keeps it.
    if (path != databasePath)
        file.reset();
    databasePath = path;
}

int Database::GetLastSaveResult() const
{
    return lastSaveResult;
}

// Without a DatabaseFile (a database that was never loaded or saved here) this is false; the same
// holds for IsReadOnly.
bool Database::IsOpenElsewhere() const
{
    return file != nullptr && file->IsHeldElsewhere();
}

bool Database::IsReadOnly() const
{
    return file != nullptr && file->IsReadOnly();
}

void Database::AllowWritingAgainAtItsPlace()
{
    // Does nothing when there is no DatabaseFile yet.
    if (file != nullptr)
        file->AllowWritingAgain();
}

// Only the listed results get a text. DatabaseSave_Saved, DatabaseSave_Failed and any other value
// give an empty string, which callers can test for.
wxString Database::SaveResultText(int saveResult, const wxString& folder)
{
    const wxString kept = wxT("\nNothing was saved; your change is kept here.");
    switch (saveResult) {
    case DatabaseSave_SavedUnsynced:
        return wxT("The database was saved, but the system could not confirm that the folder\n'") + folder +
               wxT("' reached the disk. Other programs see the saved file; a power cut before the system writes "
                   "the folder could still undo this save.");
    case DatabaseSave_Missing:
        return wxT("Cannot save the database: its file is no longer in the folder\n'") + folder +
               wxT("'. Another program removed it or moved it away.") + kept;
    case DatabaseSave_ReadOnly:
        return wxT("Cannot save the database: its file in the folder\n'") + folder +
               wxT("' is read-only (its owner took away the permission to write it).") + kept;
    case DatabaseSave_DiskFull:
        return wxT("Cannot save the database: the disk that holds the folder\n'") + folder +
               wxT("' is full.") + kept + wxT(" Make room on the disk, then save again.");
    case DatabaseSave_NoRoomToKeepOther:
        return wxT("Cannot save the database: the disk that holds the folder\n'") + folder +
               wxT("' is full. Another program changed the database file, and that file is copied aside "
                   "before your records are written over it; there is no room for the copy.") +
               kept + wxT(" The other program's file is as it was. Make room on the disk, then save again.");
    case DatabaseSave_ReadOnlyFileSystem:
        return wxT("Cannot save the database: the folder\n'") + folder +
               wxT("' is on a disk that allows only reading (mounted read-only).") + kept;
    case DatabaseSave_Damaged:
        return wxT("Cannot save the database: its file is damaged (its creation date cannot be read), so it "
                   "is open only for reading.") + kept;
    default:
        return wxString();
    }
}

wxString Database::ReadOnlyFileText(const wxString& databasePath)
{
    return wxT("The database '") + databasePath +
           wxT("' is read-only: its owner took away the permission to write its file. It is opened here "
               "read-only: changes cannot be saved until the file may be written again.");
}

// copied picks the wording for a disk that cannot give the file a second name, where the other
// program's file was copied aside. Otherwise the other file is kept under a name beside the
// database.
wxString Database::FileChangedText(const wxString& keptName, bool copied)
{
    // The kept name ends the text: the user looks for it in the folder.
    const wxString what = wxT(" That file is not your records here: open it to look at it, and delete it when you no "
                              "longer need it (the user's guide says how). ");
    if (copied)
        return wxT("The database file was changed by another program. Its disk cannot give a file a second name, "
                   "so Save first copies the other file and then writes your records over it.") + what +
               wxT("The copy is kept as ") + keptName + wxT(".");
    return wxT("The database file was changed by another program. Save writes your records over it and keeps the "
               "other file beside it.") + what + wxT("The other file is kept as ") + keptName + wxT(".");
}

// With folder set, the text names the folder part of the path (wxPathOnly) instead of the file
// itself.
wxString Database::CannotBeWrittenText(const wxString& databasePath, bool folder)
{
    if (folder)
        return wxT("The database file can no longer be written: its folder\n'") + wxPathOnly(databasePath) +
               wxT("'\nallows no writing now. Your changes stay here but cannot be saved until the folder may be "
                   "written again.");
    return wxT("The database file can no longer be written: the file\n'") + databasePath +
           wxT("'\nwas made read-only. Your changes stay here but cannot be saved until the file may be written "
               "again.");
}

wxString Database::DamagedText(const wxString& databasePath)
{
    return wxT("The database '") + databasePath +
           wxT("' is damaged: its creation date cannot be read, and the key of its records is made from that "
               "date. Its records cannot be read, and it is opened read-only so that nothing is added or "
               "changed under a wrong key. Restore the database from a backup.");
}

// True only when Inspect reports Changed or ReadOnly. Every other state, a missing DatabaseFile
// and an empty path all give false.
bool Database::InspectFile()
{
    if (file == nullptr || databasePath.empty())
        return false;
    const DatabaseFile::PathState state = file->Inspect(std::string(databasePath.fn_str()));
    return state == DatabaseFile::PathState::Changed || state == DatabaseFile::PathState::ReadOnly;
}

// Turns the file's pending notice into a text for the user. The kept name is converted with the
// file-name converter, so names that are not in the UI's encoding survive. When there is no
// notice, or one not listed here, text is left untouched and the result is false.
bool Database::TakeFileChangeNotice(wxString& text)
{
    std::string kept;
    const DatabaseFile::Notice notice = file == nullptr ? DatabaseFile::Notice::None : file->TakeNotice(kept);
    switch (notice) {
    case DatabaseFile::Notice::Changed:
    case DatabaseFile::Notice::ChangedCopied:
        text = FileChangedText(wxString(kept.c_str(), *wxConvFileName), notice == DatabaseFile::Notice::ChangedCopied);
        return true;
    case DatabaseFile::Notice::ReadOnly:
    case DatabaseFile::Notice::FolderReadOnly:
        text = CannotBeWrittenText(databasePath, notice == DatabaseFile::Notice::FolderReadOnly);
        return true;
    default:
        return false;
    }
}

// Reuses the Missing text and appends the question, so both dialogs word the missing file the same
// way.
wxString Database::WriteAgainQuestion(const wxString& folder)
{
    return SaveResultText(DatabaseSave_Missing, folder) +
           wxT("\n\nWrite the database again at its place in that folder? If it was moved, a second copy "
               "will then exist beside the moved one.");
}

wxString Database::GetDatabasePath()
{
    return databasePath;
}

int Database::GetMajorVersion()
{
    return majorVersion;
}

int Database::GetMinorVersion()
{
    return minorVersion;
}

int Database::GetBuildVersion()
{
    return buildVersion;
}

// Returns the block the database owns, not a copy; the caller must not delete it.
ByteArray* Database::GetDatabaseKeyArray()
{
    return databaseKeyArray;
}

wxString Database::GetDatabaseKey()
{
    return ByteArray::ConvertByteArrayToHexString(databaseKeyArray);
}

wxDateTime Database::GetStartDate()
{
    return startDate;
}

ByteArray* Database::GetEncryptionKey()
{
    return encryptionKey;
}

wxDateTime Database::GetLastUpdate()
{
    return lastUpdate;
}

wxDateTime Database::GetPreviousUpdate()
{
    return previousUpdate;
}

wxString Database::GetLastUpdateSignature()
{
    return lastUpdateSignature;
}

wxString Database::GetPreviousUpdateSignature()
{
    return previousUpdateSignature;
}

bool Database::IsSignedIn()
{
    // The constructor sets userSignedIn to -1; any index of 0 or more means a user is signed in.
    return userSignedIn >= 0;
}

int Database::GetUserSignedIn()
{
    return userSignedIn;
}

int Database::GetNumberOfCredentials()
{
    return numberOfCredentials;
}

int Database::GetNumberOfAccounts()
{
    // A missing table counts as 0 records, here and in the three counts below.
    return accountTable != nullptr ? accountTable->Count() : 0;
}

int Database::GetNumberOfFinancials()
{
    return financialTable != nullptr ? financialTable->Count() : 0;
}

int Database::GetNumberOfContacts()
{
    return contactTable != nullptr ? contactTable->Count() : 0;
}

int Database::GetNumberOfProducts()
{
    return productTable != nullptr ? productTable->Count() : 0;
}

int Database::GetNumberOfRecords()
{
    return GetNumberOfAccounts() + GetNumberOfFinancials() + GetNumberOfContacts() + GetNumberOfProducts();
}

void Database::SetWorkerThreads(int threads)
{
    // 0 and negative values are stored as 0, which WorkerThreadCount reads as "every core this
    // process may run on".
    workerThreadSetting = threads > 0 ? threads : 0;
}

void Database::SetListingDecryption(ListingDecryption how)
{
    listingDecryption = static_cast<int>(how);
}

void Database::SetFileLengthLimit(long long bytes)
{
    // Zero, negative values and values above MaximumFileLength all fall back to MaximumFileLength.
    // For example, SetFileLengthLimit(-5) stores MaximumFileLength.
    fileLengthLimit = bytes > 0 && bytes <= MaximumFileLength ? bytes : MaximumFileLength;
}

long long Database::GetFileLengthLimit()
{
    return fileLengthLimit;
}

// Computes the image length from the counts alone, without building the image. It adds two slot
// blocks per credential (encrypted credentials and encrypted keys), and for each table a 4-byte
// count plus RecordSize bytes per record. A missing table still adds its 4 bytes. With 2
// credentials and four empty tables this gives HeaderLength + 4 * EncryptedKeyLength + 16.
long long Database::GetFileLength()
{
    long long length = HeaderLength + 2LL * EncryptedKeyLength * numberOfCredentials;
    for (Table* table : {accountTable, financialTable, contactTable, productTable})
        length += 4 + (table != nullptr ? static_cast<long long>(table->Count()) * Table::RecordSize : 0);
    return length;
}

bool Database::HasRoomFor(long long bytes)
{
    return GetFileLength() + bytes <= fileLengthLimit;
}

// ---- the file ----

bool Database::HasLength(ByteArray* block, int length)
{
    // The length must match exactly, and the data may be null only when the length is 0.
    return block != nullptr && block->length == length && (length == 0 || block->data != nullptr);
}

ByteArray* Database::CopyBlockAt(ByteArray* slots, int index)
{
    // Slot index i starts at i * EncryptedKeyLength. slots must hold at least index + 1 slots,
    // because nothing here checks the bound.
    return CopyBlock(slots->data, index * EncryptedKeyLength, EncryptedKeyLength);
}

bool Database::HasHeaderBlocks()
{
    // Both slot blocks must hold exactly one slot per credential, since ReadImage reads exactly
    // that many; any other length would give a file that loads misaligned.
    const int slots = EncryptedKeyLength * numberOfCredentials;
    return HasLength(databaseKeyArray, KeyLength) && HasLength(verificationSequence, KeyLength) &&
           HasLength(startDateBlock, EncryptedKeyLength) && HasLength(configurationBlock, ConfigurationBlockLength) &&
           HasLength(encryptedCredentials, slots) && HasLength(encryptedEncryptionKeys, slots);
}

// The pieces point into this database's blocks and into scratch. They stay valid only while
// neither changes and scratch is in scope. scratch[0] holds the version and credential-count
// bytes, and scratch[1..4] hold the four table counts. slotOffsets[t] is the sum of every piece in
// the vector up to and including table t's count, so it is the file offset of that table's first
// record only when pieces came in empty.
bool Database::GetImagePieces(std::vector<AtomicFileWriter::Piece>& pieces, unsigned char (&scratch)[5][4],
                              long long (&slotOffsets)[4])
{
    Table* tables[] = {accountTable, financialTable, contactTable, productTable};
    // An image without every block, or with slots that disagree with the user count, would not load
    // again: such a database yields no image (and so is never saved) rather than a damaged file.
    if (!HasHeaderBlocks() || !tables[0] || !tables[1] || !tables[2] || !tables[3])
        return false;
    const unsigned char header[4] = {majorVersion, minorVersion, buildVersion, numberOfCredentials};
    std::copy(header, header + 4, scratch[0]);
    pieces.push_back({scratch[0], 4});
    for (ByteArray* block : {databaseKeyArray, verificationSequence, startDateBlock, configurationBlock,
                             encryptedCredentials, encryptedEncryptionKeys})
        pieces.push_back({block->data, static_cast<size_t>(block->length)});
    for (int t = 0; t < 4; ++t) {
        // The table writes its record count in the file's 4-byte form into its own scratch row.
        tables[t]->GetCountForFile(scratch[t + 1]);
        pieces.push_back({scratch[t + 1], 4});
        slotOffsets[t] = 0;
        for (const AtomicFileWriter::Piece& piece : pieces)
            slotOffsets[t] += static_cast<long long>(piece.length);
        // The table's records follow, either as bytes in memory or as ranges of a descriptor
        // (Piece.fd) that the writer copies in the kernel.
        tables[t]->AppendPieces(pieces);
    }
    return true;
}

// The caller owns the returned buffer. Failure (no complete image, or a slot range that cannot be
// read) yields an empty buffer, not null. The buffer is sized to the total up front, so the
// appends below do not reallocate.
wxMemoryBuffer* Database::WriteToMemoryBuffer()
{
    std::vector<AtomicFileWriter::Piece> pieces;
    unsigned char scratch[5][4];
    long long slotOffsets[4];
    if (!GetImagePieces(pieces, scratch, slotOffsets))
        return new wxMemoryBuffer();
    size_t total = 0;
    for (const AtomicFileWriter::Piece& piece : pieces)
        total += piece.length;
    std::unique_ptr<wxMemoryBuffer> image(new wxMemoryBuffer(total));
    for (const AtomicFileWriter::Piece& piece : pieces) {
        if (piece.length == 0)
            continue;
        if (piece.fd < 0) {
            image->AppendData(piece.data, piece.length);
            continue;
        }
        // Slots left in the database file: an image without them is no image.
        unsigned char* to = static_cast<unsigned char*>(image->GetAppendBuf(piece.length));
        if (!AtomicFileWriter::ReadRange(piece.fd, piece.offset, to, piece.length))
            return new wxMemoryBuffer();
        image->UngetAppendBuf(piece.length);
    }
    return image.release();
}

int Database::ReadFromMemoryBuffer(wxMemoryBuffer* buffer)
{
    // A null buffer is reported as too short. A buffer over the length limit is refused before its
    // length is narrowed to int for ReadImage.
    if (buffer == nullptr)
        return DatabaseLoadResult_TooShort;
    if (buffer->GetDataLen() > static_cast<unsigned long long>(fileLengthLimit.load()))
        return DatabaseLoadResult_ShortRead;
    MemoryImage image(static_cast<const unsigned char*>(buffer->GetData()), static_cast<long long>(buffer->GetDataLen()));
    return ReadImage(image, static_cast<int>(buffer->GetDataLen()));
}

// The image is read in the file's order: 4 version and count bytes, four fixed blocks, the
// credential slots, the key slots, then the tables. remaining counts the bytes still unread. A
// failure part way leaves the fields read so far already replaced in this database.
int Database::ReadImage(ImageReader& image, int length)
{
    int remaining = length;
    if (remaining < HeaderLength)
        return DatabaseLoadResult_TooShort;
    unsigned char header[4];
    if (!image.Read(0, header, 4))
        return DatabaseLoadResult_ShortRead;
    majorVersion = header[0];
    minorVersion = header[1];
    buildVersion = header[2];
    // The credential count is a single byte, so it is 0 to 255.
    numberOfCredentials = header[3];
    int offset = 4;
    // Reads the next length bytes into a new block at *block; false when the image cannot be read.
    auto take = [&](ByteArray** block, int bytes) {
        std::unique_ptr<ByteArray> read(new ByteArray(bytes));
        if (bytes > 0 && !image.Read(offset, read->data, static_cast<size_t>(bytes)))
            return false;
        delete *block;
        *block = read.release();
        offset += bytes;
        remaining -= bytes;
        return true;
    };
    ByteArray** blocks[] = {&databaseKeyArray, &verificationSequence, &startDateBlock, &configurationBlock};
    const int lengths[] = {KeyLength, KeyLength, EncryptedKeyLength, ConfigurationBlockLength};
    remaining -= 4;
    for (int b = 0; b < 4; ++b)
        if (!take(blocks[b], lengths[b]))
            return DatabaseLoadResult_ShortRead;

    // The two slot blocks are checked one at a time, so the result tells which one is cut short.
    // For example, with 3 credentials and fewer than 3 * EncryptedKeyLength bytes left the result
    // is CredentialsShort. If the first block fits but the second does not, it is KeysShort.
    const int slots = EncryptedKeyLength * numberOfCredentials;
    if (remaining < slots)
        return DatabaseLoadResult_CredentialsShort;
    if (!take(&encryptedCredentials, slots))
        return DatabaseLoadResult_ShortRead;
    if (remaining < slots)
        return DatabaseLoadResult_KeysShort;
    if (!take(&encryptedEncryptionKeys, slots))
        return DatabaseLoadResult_ShortRead;

    // Texts kept for slots of the tables going stand for nothing any more.
    DropKeptSlotTexts();
    Table** tables[] = {&accountTable, &financialTable, &contactTable, &productTable};
    // Every table starts empty. A file that ends right after the slots loads with four empty
    // tables.
    for (Table** table : tables) {
        delete *table;
        *table = new Table();
    }
    if (remaining == 0)
        return DatabaseLoadResult_Loaded;

    // Under format 1.0 everything after the slots is account records. A rest that is not a whole
    // number of records, say two and a half, gives AccountsBad. More than MaximumRecords gives
    // ShortRead.
    if (majorVersion == 1 && minorVersion == 0) {
        // Files of format 1.0 hold only accounts, without a count.
        if (remaining % Table::RecordSize != 0)
            return DatabaseLoadResult_AccountsBad;
        if (remaining / Table::RecordSize > Table::MaximumRecords ||
            !accountTable->ReadSlots(image, offset, remaining / Table::RecordSize))
            return DatabaseLoadResult_ShortRead;
        return DatabaseLoadResult_Loaded;
    }
    const int bad[] = {DatabaseLoadResult_AccountsBad, DatabaseLoadResult_FinancialsBad,
                       DatabaseLoadResult_ContactsBad, DatabaseLoadResult_ProductsBad};
    // Each ReadTable moves offset and remaining past the table it read. A file that ends after a
    // table leaves the later tables empty.
    for (int t = 0; t < 4; ++t) {
        bool unreadable = false;
        if (!(*tables[t])->ReadTable(image, offset, remaining, unreadable))
            return unreadable ? int(DatabaseLoadResult_ShortRead) : bad[t];
        if (remaining == 0)
            break;
    }
    // Bytes after the products table are ignored; the next save drops them.
    return DatabaseLoadResult_Loaded;
}

namespace {

// A file image read where its parts lie: the scratch copy of the database (whose slots the tables
// then leave there), or, when no scratch file could be made, the database file itself (the tables
// then read their slots into memory).
class FileImage : public ImageReader {
public:
    // The descriptor belongs to the scratch copy, and holding the shared_ptr keeps that file open
    // for as long as this reader lives.
    explicit FileImage(std::shared_ptr<SlotFile> copy) : fd(copy->Descriptor()), copy(std::move(copy)) {}
    // Reads the database file's descriptor without owning it. File() then gives null, which makes
    // the tables read their slots into memory.
    explicit FileImage(int fd) : fd(fd) {}
    std::shared_ptr<SlotFile> File() override { return copy; }
    bool Read(long long offset, unsigned char* to, size_t n) override { return AtomicFileWriter::ReadRange(fd, offset, to, n); }

private:
    int fd;
    std::shared_ptr<SlotFile> copy;
};

// Two stats mean "unchanged" only when size, modification time and change time all agree to the
// nanosecond. The change time also moves on any write, and utimensat cannot set it back, so
// resetting the modification time does not hide a write.
bool SameContent(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

int Database::Load(Database*& database, const wxString& path)
{
    // On every failure database stays null; it is set only at the very end.
    database = nullptr;
    // The open takes the file's lock unless another program holds it. It does not block, so that a
    // named pipe at the path cannot stall it; only regular files are databases.
    std::shared_ptr<DatabaseFile> opened = std::make_shared<DatabaseFile>();
    const std::string name(path.fn_str());
    const int fd = opened->OpenForLoading(name);
    if (fd < 0)
        return DatabaseLoadResult_CannotOpen;
    struct stat st;
    // Anything but a regular file (a pipe, a device, a folder) is refused, and its descriptor is
    // closed.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return DatabaseLoadResult_CannotOpen;
    }
    // A file longer than the format's signed 32-bit length cannot be a database image: refuse it
    // before reading anything into memory.
    if (st.st_size > static_cast<off_t>(fileLengthLimit.load())) {
        ::close(fd);
        return DatabaseLoadResult_ShortRead;
    }
    // The file is copied into the session's own scratch file first, and the copy is what is read:
    // the bytes used are exactly the bytes loaded. A copy during which another program wrote the file
    // is made again; one that never holds still is not a database that can be read whole.
    std::shared_ptr<SlotFile> copy;
    bool still = false;
    // Up to three copies are made. Each is compared with the stat taken before it, and st moves on
    // so the next copy is compared with the newer state. For example, a write during the first
    // copy changes the times, so a second copy is made. A null copy (no room for a scratch file)
    // ends the loop and the file is read directly.
    for (int attempt = 0; attempt < 3 && !still; ++attempt) {
        struct stat after;
        copy = SlotFile::CopyOf(fd, st.st_size, name);
        if (copy == nullptr || ::fstat(fd, &after) != 0)
            break;
        still = SameContent(st, after);
        st = after;
    }
    // Three copies that were all raced by writes are refused as unreadable, rather than loading a
    // mixture.
    if (copy != nullptr && !still) {
        ::close(fd);
        return DatabaseLoadResult_ShortRead;
    }
    // The length limit checked above keeps the size within int.
    const int size = static_cast<int>(st.st_size);
    std::unique_ptr<Database> loaded(new Database());
    loaded->databasePath = path;
    // Without a scratch file (no folder had room for one) the slots are read into memory.
    std::unique_ptr<FileImage> image(copy != nullptr ? new FileImage(copy) : new FileImage(fd));
    const int result = loaded->ReadImage(*image, size);
    // The file's stamp: its identity, and its bytes, which the private copy keeps as they were loaded.
    opened->Loaded(fd, copy != nullptr ? copy->Descriptor() : -1, size);
    // A failed close fails the load even when the image was read, and the unique_ptr frees the
    // loaded database.
    if (::close(fd) != 0)
        return DatabaseLoadResult_CannotClose;
    if (result != DatabaseLoadResult_Loaded)
        return result;
    // What killed saves left beside the file goes now; while another program has the database open,
    // its own saves are its business.
    if (opened->HoldsLock())
        AtomicFileWriter::RemoveLeftovers(path);
    // The file and the scratch copy are attached only on success, so a failed load leaves no
    // shared state behind.
    loaded->file = opened;
    loaded->slotFile = copy;
    database = loaded.release();
    return result;
}

bool Database::Save(bool renewLastUpdate, bool renewPreviousUpdate)
{
    // Without its records' key, whatever was changed here would be saved under a wrong one.
    if (damaged) {
        lastSaveResult = DatabaseSave_Damaged;
        return false;
    }
    // The version is compared byte by byte (major, then minor, then build) and only ever raised.
    // For example, a 1.2.9 file saved by a 1.3.0 program becomes 1.3.0; a file newer than the
    // program keeps its version.
    const unsigned char current[3] = {Global::DatabaseVersionMajor, Global::DatabaseVersionMinor,
                                      Global::DatabaseVersionBuild};
    const unsigned char mine[3] = {majorVersion, minorVersion, buildVersion};
    if (std::memcmp(mine, current, 3) < 0) {
        majorVersion = current[0];
        minorVersion = current[1];
        buildVersion = current[2];
    }
    const wxDateTime now = CurrentTime();
    // One random signature serves both dates when both are renewed in the same save.
    const wxString signature = Global::GenerateRandomString(16);
    wxDateTime last = lastUpdate, previous = previousUpdate;
    wxString lastSignature = lastUpdateSignature, previousSignature = previousUpdateSignature;
    if (renewLastUpdate) {
        last = now;
        lastSignature = signature;
    }
    if (renewPreviousUpdate) {
        previous = now;
        previousSignature = signature;
    }
    // The new dates are set in memory before any check below, so they stay set even when the save
    // then fails.
    SetDates(last, previous, lastSignature, previousSignature);

    // The file is written straight from the blocks and tables: no second copy of the image. A file
    // the loader would refuse is never written.
    std::vector<AtomicFileWriter::Piece> pieces;
    unsigned char scratch[5][4];
    long long slotOffsets[4];
    // A database whose image is incomplete, or longer than the limit, fails the save before the
    // file is touched.
    if (!GetImagePieces(pieces, scratch, slotOffsets) || GetFileLength() > fileLengthLimit) {
        lastSaveResult = DatabaseSave_Failed;
        return false;
    }
    // A new database, or one whose path changed, gets its DatabaseFile on its first save.
    if (file == nullptr)
        file = std::make_shared<DatabaseFile>();
    lastSaveResult = file->Save(databasePath, pieces);
    // SavedUnsynced counts as saved: the new file is in place, only its folder's sync is
    // unconfirmed.
    if (lastSaveResult != DatabaseSave_Saved && lastSaveResult != DatabaseSave_SavedUnsynced)
        return false;
    // The slots held in memory go to the scratch file, where the tables read them from now on, as
    // they read the unchanged ones. The session never reads the file at the path.
    KeepHeldSlots();
    return true;
}

// Creates the scratch file on first need, as for a database that was never loaded from a file,
// then hands it to every table that exists.
void Database::KeepHeldSlots()
{
    if (slotFile == nullptr)
        slotFile = SlotFile::Create(std::string(databasePath.fn_str()));
    for (Table* table : {accountTable, financialTable, contactTable, productTable})
        if (table != nullptr)
            table->KeepHeldSlots(slotFile);
}

// Writes the image with the plain writer (no guard) and renews no dates, so the copy holds the
// database as it stands in memory.
bool Database::WriteCopy(const wxString& path)
{
    std::vector<AtomicFileWriter::Piece> pieces;
    unsigned char header[5][4];
    long long slotOffsets[4];
    if (!GetImagePieces(pieces, header, slotOffsets) || !AtomicFileWriter::Write(path, pieces))
        return false;
    // A copy says when its database last changed: the time of the file as loaded or last saved here.
    struct timespec modified;
    // The copy's access and modification times are set to the file's stamp. A failed utimensat is
    // ignored: the copy is still whole and counts as written.
    if (file != nullptr && file->Modified(modified)) {
        const struct timespec times[2] = {modified, modified};
        ::utimensat(AT_FDCWD, path.fn_str(), times, 0);
    }
    return true;
}
