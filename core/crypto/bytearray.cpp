#include "core/crypto/bytearray.h"

#include <cryptopp/misc.h>

#include <cstring>
#include <memory>
#include <string>

#include <wx/listimpl.cpp>
WX_DEFINE_LIST(ByteArrayList);

void CryptoHelper::SecureZero(void* p, size_t n)
{
    if (p != nullptr && n > 0)
        CryptoPP::SecureWipeBuffer(static_cast<unsigned char*>(p), n);
}

namespace {

// RFC 3629 UTF-8: no overlong forms, no encoded surrogates, nothing above U+10FFFF. The toolkit's
// converter lets surrogates and code points beyond U+10FFFF through in both directions.
bool IsStrictUtf8(const unsigned char* s, size_t n)
{
    size_t i = 0;
    while (i < n) {
        const unsigned lead = s[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        unsigned cp, least;
        if ((lead & 0xE0) == 0xC0) {
            len = 2, cp = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            len = 3, cp = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            len = 4, cp = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (n - i < len)
            return false;
        for (size_t k = 1; k < len; ++k) {
            const unsigned next = s[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// The text's UTF-8 bytes, or an empty buffer when the text holds what UTF-8 cannot represent.
wxScopedCharBuffer StrictUtf8(const wxString& text)
{
    wxScopedCharBuffer utf8 = text.utf8_str();
    if (!IsStrictUtf8(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.length())) {
        CryptoHelper::SecureZero(const_cast<char*>(utf8.data()), utf8.length());
        return wxScopedCharBuffer();
    }
    return utf8;
}

}  // namespace

ByteArray::ByteArray() : data(nullptr), length(0) {}

ByteArray::ByteArray(int size) : data(nullptr), length(0)
{
    if (size > 0) {
        data = new unsigned char[size];
        length = size;
    }
}

ByteArray::ByteArray(int size, const unsigned char& value) : ByteArray(size)
{
    if (length > 0)
        std::memset(data, value, length);
}

ByteArray::ByteArray(unsigned char* adopted, int size) : data(adopted), length(adopted ? size : 0) {}

ByteArray::~ByteArray()
{
    ByteArray::ReleaseResources();
}

void ByteArray::ReleaseResources()
{
    if (data != nullptr) {
        CryptoHelper::SecureZero(data, length > 0 ? static_cast<size_t>(length) : 0);
        delete[] data;
    }
    data = nullptr;
    length = 0;
}

ByteArray* ByteArray::Clone()
{
    ByteArray* copy = new ByteArray(length);
    if (length > 0)
        std::memcpy(copy->data, data, length);
    return copy;
}

bool ByteArray::Equals(ByteArray* a, ByteArray* b)
{
    if (a->length != b->length)
        return false;
    return a->length == 0 || std::memcmp(a->data, b->data, a->length) == 0;
}

bool ByteArray::Equals(ByteArray* a, ByteArray* b, int posA, int posB, int count)
{
    long long j = posB;
    for (long long i = posA; i < static_cast<long long>(posA) + count; ++i) {
        if (i >= 0 && i < a->length && j >= 0 && j < b->length) {
            if (a->data[i] != b->data[j])
                return false;
            ++j;
        }
    }
    return true;
}

void ByteArray::Copy(ByteArray* src, ByteArray* dst, int srcPos, int dstPos, int count)
{
    long long j = dstPos;
    for (long long i = srcPos; i < static_cast<long long>(srcPos) + count; ++i) {
        if (i >= 0 && i < src->length && j >= 0 && j < dst->length) {
            dst->data[j] = src->data[i];
            ++j;
        }
    }
}

void ByteArray::Copy(unsigned char* src, unsigned char* dst, int srcPos, int dstPos, int count)
{
    if (count > 0)
        std::memmove(dst + dstPos, src + srcPos, count);
}

void ByteArray::AddItemIntoByteArray(ByteArray* array, ByteArray* item, int itemSize)
{
    if (array == nullptr || item == nullptr || itemSize <= 0)
        return;
    const int oldLength = array->length;
    unsigned char* grown = new unsigned char[oldLength + itemSize];
    if (oldLength > 0)
        std::memcpy(grown, array->data, oldLength);
    const int fromItem = item->length < itemSize ? item->length : itemSize;
    if (fromItem > 0)
        std::memcpy(grown + oldLength, item->data, fromItem);
    if (fromItem < itemSize)
        std::memset(grown + oldLength + fromItem, 0, itemSize - fromItem);
    array->ReleaseResources();
    array->data = grown;
    array->length = oldLength + itemSize;
}

void ByteArray::UpdateItemInByteArray(ByteArray* array, ByteArray* item, int itemSize, int index)
{
    if (array == nullptr || item == nullptr || array->length <= 0 || index < 0 || itemSize <= 0)
        return;
    if ((static_cast<long long>(index) + 1) * itemSize > array->length)
        return;
    const int fromItem = item->length < itemSize ? item->length : itemSize;
    if (fromItem > 0)
        std::memcpy(array->data + static_cast<long long>(index) * itemSize, item->data, fromItem);
}

void ByteArray::RemoveItemFromByteArray(ByteArray* array, int itemSize, int index)
{
    if (array == nullptr)
        return;
    if (array->length <= itemSize) {
        array->ReleaseResources();
        return;
    }
    if (index < 0 || (static_cast<long long>(index) + 1) * itemSize > array->length)
        return;
    const int newLength = array->length - itemSize;
    unsigned char* shrunk = new unsigned char[newLength];
    const long long start = static_cast<long long>(index) * itemSize;
    std::memcpy(shrunk, array->data, start);
    std::memcpy(shrunk + start, array->data + start + itemSize, newLength - start);
    array->ReleaseResources();
    array->data = shrunk;
    array->length = newLength;
}

ByteArray* ByteArray::ConvertStringToByteArray(const wxString& text)
{
    const wxScopedCharBuffer utf8 = StrictUtf8(text);
    const size_t n = utf8.length();
    // Text that does not convert (a lone surrogate, say) yields nothing rather than a partial buffer.
    if (n == 0 || n > 0x7fffffff)
        return new ByteArray();
    ByteArray* bytes = new ByteArray(static_cast<int>(n));
    std::memcpy(bytes->data, utf8.data(), n);
    CryptoHelper::SecureZero(const_cast<char*>(utf8.data()), n);
    return bytes;
}

ByteArray* ByteArray::ConvertStringToByteArray(const wxString& text, int size)
{
    ByteArray* bytes = new ByteArray(size, 0);
    const wxScopedCharBuffer utf8 = StrictUtf8(text);
    const size_t n = utf8.length();
    const int take = n < static_cast<size_t>(bytes->length) ? static_cast<int>(n) : bytes->length;
    if (take > 0)
        std::memcpy(bytes->data, utf8.data(), take);
    CryptoHelper::SecureZero(const_cast<char*>(utf8.data()), n);
    return bytes;
}

wxString ByteArray::ConvertByteArrayToString(ByteArray* bytes)
{
    if (bytes == nullptr || bytes->data == nullptr || bytes->length <= 0)
        return wxString();
    int n = bytes->length;
    while (n > 0 && bytes->data[n - 1] == 0)
        --n;
    if (n == 0)
        return wxString();
    return CryptoHelper::SecretFromUtf8(reinterpret_cast<const char*>(bytes->data), static_cast<size_t>(n));
}

wxString ByteArray::ConvertByteArrayToHexString(ByteArray* bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    // Straight into the string's own room: a narrow copy on the way would be freed unwiped (the
    // digits may be a token or a key).
    wxString hex;
    if (bytes == nullptr || bytes->data == nullptr || bytes->length <= 0)
        return hex;
    hex.reserve(static_cast<size_t>(bytes->length) * 2);
    for (int i = 0; i < bytes->length; ++i) {
        hex += static_cast<wxChar>(digits[bytes->data[i] >> 4]);
        hex += static_cast<wxChar>(digits[bytes->data[i] & 0x0f]);
    }
    return hex;
}

static int HexDigitValue(wxUniChar c)
{
    // As wxHexToDec reads a digit: other characters are not rejected.
    const long code = static_cast<long>(c.GetValue());
    const long v = code >= 'A' ? code - 55 : code - 48;
    return static_cast<int>(((v % 16) + 16) % 16);
}

ByteArray* ByteArray::ConvertHexStringToByteArray(wxString hex)
{
    const size_t n = hex.length() / 2;
    ByteArray* bytes = new ByteArray(static_cast<int>(n));
    wxString::const_iterator it = hex.begin();
    for (size_t k = 0; k < n; ++k) {
        const int hi = HexDigitValue(*it++);
        const int lo = HexDigitValue(*it++);
        bytes->data[k] = static_cast<unsigned char>(hi * 16 + lo);
    }
    // The text comes by value, a copy of the caller's: the digits are often a key.
    CryptoHelper::ShredString(hex);
    return bytes;
}

wxString CryptoHelper::InterlaceStrings(const wxString& a, const wxString& b)
{
    wxString out;
    out.reserve(a.length() + b.length());
    wxString::const_iterator ia = a.begin(), ib = b.begin();
    size_t na = 0, nb = 0;
    while (ia != a.end() || ib != b.end()) {
        if (ia != a.end() && (ib == b.end() || nb >= na)) {
            out += *ia++;
            ++na;
        } else {
            out += *ib++;
            ++nb;
        }
    }
    return out;
}

void CryptoHelper::ShredString(wxString& text)
{
    // Overwrite the string's own storage in place. (A narrow copy that wxString may have cached after
    // an implicit conversion to char* is out of reach; secrets are converted explicitly instead.) A
    // text made shorter in place (trimmed, cut) keeps its old characters beyond its end: the whole
    // storage is wiped, after growing the text over it, which never moves it.
    if (text.capacity() > text.length())
        text.resize(text.capacity());
    if (!text.empty()) {
        wchar_t* storage = const_cast<wchar_t*>(text.wc_str());
        SecureZero(storage, text.length() * sizeof(wchar_t));
    }
    text.clear();
    text.Shrink();
}

void CryptoHelper::ReplaceString(wxString& text, wxString replacement)
{
    ShredString(text);
    text.swap(replacement);
}

wxString CryptoHelper::SecretFromUtf8(const char* utf8, size_t n)
{
    // One text returned on every path: wxString has no move, so returning another object would copy
    // the text and free the original unwiped.
    wxString text;
    // Strict UTF-8: invalid input gives the empty string, never substitute characters.
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8);
    if (s == nullptr || n == 0 || !IsStrictUtf8(s, n))
        return text;
    static_assert(sizeof(wchar_t) == 4, "a code point is one wchar_t");
    // Decoded here rather than by the toolkit's converter, which goes through a wide buffer of its
    // own and frees it unwiped: the text would stay readable in freed memory.
    size_t count = 0;
    for (size_t i = 0; i < n; ++i)
        count += (s[i] & 0xC0) != 0x80;
    std::unique_ptr<wchar_t[]> wide(new wchar_t[count]);
    size_t k = 0;
    for (size_t i = 0; i < n;) {
        const unsigned lead = s[i];
        const size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
        unsigned cp = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t j = 1; j < length; ++j)
            cp = (cp << 6) | (s[i + j] & 0x3F);
        wide[k++] = static_cast<wchar_t>(cp);
        i += length;
    }
    text.assign(wide.get(), count);
    SecureZero(wide.get(), count * sizeof(wchar_t));
    return text;
}

wxString CryptoHelper::SecretFromUtf8(const wxScopedCharBuffer& utf8)
{
    return SecretFromUtf8(utf8.data(), utf8.length());
}

void CryptoHelper::ShredByteArray(ByteArray* bytes)
{
    if (bytes != nullptr && bytes->data != nullptr && bytes->length > 0)
        SecureZero(bytes->data, static_cast<size_t>(bytes->length));
}
