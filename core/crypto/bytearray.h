#ifndef BRIMLOCK_CORE_BYTEARRAY_H
#define BRIMLOCK_CORE_BYTEARRAY_H

#include <wx/list.h>
#include <wx/string.h>

// The one byte buffer of the system: keys, digests, cipher text, record plain text and file images.
// A ByteArray owns its data. Unlike a plain buffer it wipes its bytes whenever it lets them go
// (destructor, ReleaseResources, growing or shrinking a table), so a forgotten shred cannot leave a
// key in freed memory; holders of secrets still shred explicitly where the bytes stay allocated.
class ByteArray {
public:
    unsigned char* data;
    int length;

    ByteArray();
    explicit ByteArray(int size);
    ByteArray(int size, const unsigned char& value);
    ByteArray(unsigned char* data, int size);  // adopts an array made with new[]
    virtual ~ByteArray();

    ByteArray(const ByteArray&) = delete;
    ByteArray& operator=(const ByteArray&) = delete;

    virtual void ReleaseResources();
    virtual ByteArray* Clone();

    static bool Equals(ByteArray* a, ByteArray* b);
    static bool Equals(ByteArray* a, ByteArray* b, int posA, int posB, int count);
    static void Copy(ByteArray* src, ByteArray* dst, int srcPos, int dstPos, int count);
    static void Copy(unsigned char* src, unsigned char* dst, int srcPos, int dstPos, int count);

    // Tables of fixed-size items kept in one buffer (key slots, credential slots, record tables).
    static void AddItemIntoByteArray(ByteArray* array, ByteArray* item, int itemSize);
    static void UpdateItemInByteArray(ByteArray* array, ByteArray* item, int itemSize, int index);
    static void RemoveItemFromByteArray(ByteArray* array, int itemSize, int index);

    static ByteArray* ConvertStringToByteArray(const wxString& text);
    static ByteArray* ConvertStringToByteArray(const wxString& text, int size);
    static wxString ConvertByteArrayToString(ByteArray* bytes);
    static wxString ConvertByteArrayToHexString(ByteArray* bytes);
    static ByteArray* ConvertHexStringToByteArray(wxString hex);
};

WX_DECLARE_LIST(ByteArray, ByteArrayList);

class CryptoHelper {
public:
    CryptoHelper() = delete;

    static wxString InterlaceStrings(const wxString& a, const wxString& b);
    // Wipes a text's whole storage (also what a cut left beyond its end) and empties it.
    static void ShredString(wxString& text);
    // Shreds a text and gives it another value without a copy. wxString has no move, so an assignment
    // from a returned text copies it and frees the returned one unwiped; the replacement taken by value
    // is made in place from such a text, then swapped in.
    static void ReplaceString(wxString& text, wxString replacement);
    static void ShredByteArray(ByteArray* bytes);
    // A wipe the optimiser keeps, for any memory that held a secret.
    static void SecureZero(void* p, size_t n);
    // The text of n bytes of strict UTF-8 (empty when they are not), made without a temporary copy
    // that would be freed unwiped: the way to turn decrypted or typed secret bytes into a wxString.
    static wxString SecretFromUtf8(const char* utf8, size_t n);
    static wxString SecretFromUtf8(const wxScopedCharBuffer& utf8);
};

#endif
