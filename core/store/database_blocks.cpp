// Encrypted blocks and their texts: a text encrypted into a block of its slot's length (or readied
// for encryption in place, side by side with others), many blocks under the master key side by side,
// a block decrypted to its text, and the one rule by which a record slot's text is read, whether a single
// record is loaded (its front first) or a list is decrypted.
#include "core/store/database.h"

#include <cstring>
#include <memory>

#include "core/app/global.h"
#include "core/store/database_internal.h"
#include "core/records/recordfields.h"

using DatabaseSettings::listingDecryption;

namespace {

// A single record slot is decrypted this far first. A record's text rarely needs more; when it
// does, the slot is decrypted whole.
const size_t RecordPrefixLength = 512;
// Where a text may end: the step of listing's stepwise decryption.
const size_t RecordStep = StepwiseDecryption::StepLength;

// A ByteArray over bytes it does not own, for the conversions that take one; it never frees them.
struct BorrowedBytes : ByteArray {
    BorrowedBytes(const unsigned char* bytes, size_t n)
    {
        data = const_cast<unsigned char*>(bytes);
        length = static_cast<int>(n);
    }
    ~BorrowedBytes() override
    {
        data = nullptr;
        length = 0;
    }
};

// True when text reads as exactly fieldCount well-formed fields with nothing after them: then the
// text seen so far is the record's whole combined string.
bool HoldsWholeRecord(const wxString& text, size_t fieldCount)
{
    size_t pos = 0;
    for (size_t k = 0; k < fieldCount; ++k)
        if (!CombinedString::SkipAt(text, pos))
            return false;
    return pos == text.length();
}

}  // namespace

// ---- encrypted blocks and their texts ----

int Database::EncryptText(CascadePool& pool, wxString& text, int plainLength, ByteArray*& entry)
{
    entry = nullptr;
    std::unique_ptr<ByteArray> utf8(ByteArray::ConvertStringToByteArray(text));
    const bool unencodable = utf8->length == 0 && !text.empty();
    CryptoHelper::ShredString(text);
    if (unencodable)
        return DatabaseChange_Refused;
    // Cutting the text to the slot would split it mid-field (or mid-character) and the whole record
    // would read back empty: refuse instead, so the caller can tell the user.
    if (utf8->length > plainLength) {
        CryptoHelper::ShredByteArray(utf8.get());
        return DatabaseChange_TooLong;
    }
    CascadePool::Lease cascade(pool);
    if (!cascade)
        return DatabaseChange_NotSignedIn;
    ByteArray plain(plainLength, 0);
    if (utf8->length > 0)
        std::memcpy(plain.data, utf8->data, static_cast<size_t>(utf8->length));
    CryptoHelper::ShredByteArray(utf8.get());
    entry = new ByteArray(plainLength + KeyedCascade::IvBlockLength);
    cascade->EncryptData(plain.data, static_cast<size_t>(plainLength), entry->data);
    CryptoHelper::ShredByteArray(&plain);
    return DatabaseChange_Done;
}

int Database::PlaceText(wxString& text, int plainLength, unsigned char* block, const unsigned char* ivBlock,
                        size_t* placed)
{
    const size_t length = static_cast<size_t>(plainLength) + KeyedCascade::IvBlockLength;
    std::unique_ptr<ByteArray> utf8(ByteArray::ConvertStringToByteArray(text));
    const bool unencodable = utf8->length == 0 && !text.empty();
    CryptoHelper::ShredString(text);
    if (unencodable || utf8->length > plainLength) {
        CryptoHelper::ShredByteArray(utf8.get());
        CryptoHelper::SecureZero(block, length);
        return unencodable ? DatabaseChange_Refused : DatabaseChange_TooLong;
    }
    if (ivBlock != nullptr)
        std::memcpy(block, ivBlock, KeyedCascade::IvBlockLength);
    else
        Global::FillRandomBytes(block, KeyedCascade::IvBlockLength);
    unsigned char* plain = block + KeyedCascade::IvBlockLength;
    const size_t used = static_cast<size_t>(utf8->length);
    if (used > 0)
        std::memcpy(plain, utf8->data, used);
    std::memset(plain + used, 0, static_cast<size_t>(plainLength) - used);
    CryptoHelper::ShredByteArray(utf8.get());
    if (placed != nullptr)
        *placed = used;
    return DatabaseChange_Done;
}

bool Database::SimpleEncryptSideBySide(unsigned char* const* blocks, size_t count, size_t length)
{
    std::shared_ptr<const CascadeLaneKeys> keys = masterCascades.LaneKeys();
    if (keys == nullptr) {
        for (size_t i = 0; i < count; ++i)
            CryptoHelper::SecureZero(blocks[i], length);
        return false;
    }
    return LaneEncryption(*keys).SimpleEncrypt(blocks, count, length);
}

int Database::EncryptRecordText(wxString& text, ByteArray*& entry)
{
    return EncryptText(recordCascades, text, RecordTextLength, entry);
}

wxString Database::DecryptText(KeyedCascade& cascade, const unsigned char* block, int blockLength)
{
    wxString text;
    if (block == nullptr || blockLength <= KeyedCascade::IvBlockLength)
        return text;
    ByteArray plain(blockLength - KeyedCascade::IvBlockLength);
    cascade.DecryptData(block, static_cast<size_t>(blockLength), plain.data);
    wxString decoded = ByteArray::ConvertByteArrayToString(&plain);
    text.swap(decoded);
    CryptoHelper::ShredByteArray(&plain);
    return text;
}

wxString Database::DecryptText(CascadePool& pool, ByteArray* block)
{
    if (block == nullptr)
        return wxString();
    CascadePool::Lease cascade(pool);
    if (!cascade)
        return wxString();
    return DecryptText(*cascade.get(), block->data, block->length);
}

wxString Database::DecryptRecordText(KeyedCascade& cascade, const unsigned char* slot, size_t fieldCount)
{
    // One text returned on every path: wxString has no move, so returning another object would
    // copy the record's text and free the original unwiped.
    wxString text;
    const size_t textLength = static_cast<size_t>(Table::RecordSize - KeyedCascade::IvBlockLength);
    ByteArray plain(static_cast<int>(textLength));
    size_t read = 0;
    if (listingDecryption != static_cast<int>(ListingDecryption::Whole)) {
        // In CBC the front of the plain text depends only on the front of the cipher text, through
        // every pass: the front alone settles most records.
        cascade.DecryptDataPrefix(slot, Table::RecordSize, RecordPrefixLength, plain.data);
        for (size_t at = RecordStep; at <= RecordPrefixLength; at += RecordStep) {
            if (TakeRecordText(plain.data, at, false, fieldCount, text)) {
                CryptoHelper::ShredByteArray(&plain);
                return text;
            }
        }
        read = RecordPrefixLength;
    }
    // The same boundaries as listing looks at, so that the form, an edit, an export and a merge read
    // a damaged slot as the list shows it; the whole text is taken as it is.
    cascade.DecryptData(slot, Table::RecordSize, plain.data);
    for (size_t at = read + RecordStep; at <= textLength; at += RecordStep)
        if (TakeRecordText(plain.data, at, at == textLength, fieldCount, text))
            break;
    CryptoHelper::ShredByteArray(&plain);
    return text;
}

bool Database::TakeRecordText(const unsigned char* plain, size_t length, bool whole, size_t fieldCount, wxString& text)
{
    // The text so far is the record's whole text when it holds every field and zeros follow it to a
    // 64-byte boundary: the rest of a slot the program writes is zeros. Every reader of a slot takes
    // it at the first such boundary, so a slot damaged after it reads alike everywhere.
    if (!whole && plain[length - 1] != 0)
        return false;
    BorrowedBytes front(plain, length);
    wxString decoded = ByteArray::ConvertByteArrayToString(&front);
    if (whole || HoldsWholeRecord(decoded, fieldCount)) {
        text.swap(decoded);
        return true;
    }
    CryptoHelper::ShredString(decoded);
    return false;
}

wxString Database::RecordTextOfPlain(const unsigned char* plain, size_t fieldCount)
{
    // The boundaries DecryptRecordText looks at, front first then on to the whole slot.
    wxString text;
    const size_t textLength = static_cast<size_t>(Table::RecordSize - KeyedCascade::IvBlockLength);
    for (size_t at = RecordStep; at <= textLength; at += RecordStep)
        if (TakeRecordText(plain, at, at == textLength, fieldCount, text))
            break;
    return text;
}

wxString Database::DecryptBlockText(CascadePool& pool, ByteArray* block, size_t fieldCount)
{
    if (block == nullptr || block->data == nullptr || block->length != Table::RecordSize)
        return DecryptText(pool, block);
    CascadePool::Lease cascade(pool);
    return cascade ? DecryptRecordText(*cascade.get(), block->data, fieldCount) : wxString();
}
