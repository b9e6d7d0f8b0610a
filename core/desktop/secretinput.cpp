#include "core/desktop/secretinput.h"

#include <cstring>
#include <memory>

#include <wx/event.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include "core/crypto/bytearray.h"
#include "core/desktop/nativecall.h"

namespace {

// The few GTK 3 calls this needs (see core/desktop/nativecall.h). Absent on other ports: then the
// toolkit's own functions serve.
struct NativeText {
    using GetText = const char* (*)(void*);
    using SetText = void (*)(void*, const char*);
    using GetMaxLength = int (*)(void*);
    using SetMaxLength = void (*)(void*, int);
    using GetVisibility = int (*)(void*);
    using InsertText = void (*)(void*, const char*, int, int*);
    using GetBuffer = void* (*)(void*);
    using GetBounds = void (*)(void*, void*, void*);
    using GetSlice = char* (*)(void*, const void*, const void*, int);
    using SetBufferText = void (*)(void*, const char*, int);
    using IsA = int (*)(void*, unsigned long);
    using TypeOf = unsigned long (*)();
    using Free = void (*)(void*);

    GetText entryGetText = nullptr;
    SetText entrySetText = nullptr;
    GetMaxLength entryGetMaxLength = nullptr;
    SetMaxLength entrySetMaxLength = nullptr;
    GetVisibility entryGetVisibility = nullptr;
    InsertText editableInsertText = nullptr;
    GetBuffer viewGetBuffer = nullptr;
    GetBounds bufferGetBounds = nullptr;
    GetSlice bufferGetText = nullptr;
    SetBufferText bufferSetText = nullptr;
    IsA isA = nullptr;
    TypeOf entryType = nullptr;
    TypeOf viewType = nullptr;
    Free free = nullptr;

    NativeText()
    {
        FindNativeCall(entryGetText, "gtk_entry_get_text");
        FindNativeCall(entrySetText, "gtk_entry_set_text");
        FindNativeCall(entryGetMaxLength, "gtk_entry_get_max_length");
        FindNativeCall(entrySetMaxLength, "gtk_entry_set_max_length");
        FindNativeCall(entryGetVisibility, "gtk_entry_get_visibility");
        FindNativeCall(editableInsertText, "gtk_editable_insert_text");
        FindNativeCall(viewGetBuffer, "gtk_text_view_get_buffer");
        FindNativeCall(bufferGetBounds, "gtk_text_buffer_get_bounds");
        FindNativeCall(bufferGetText, "gtk_text_buffer_get_text");
        FindNativeCall(bufferSetText, "gtk_text_buffer_set_text");
        FindNativeCall(isA, "g_type_check_instance_is_a");
        FindNativeCall(entryType, "gtk_entry_get_type");
        FindNativeCall(viewType, "gtk_text_view_get_type");
        FindNativeCall(free, "g_free");
    }


    bool HasEntry() const
    {
        return entryGetText && entrySetText && entryGetMaxLength && entrySetMaxLength && entryGetVisibility &&
               editableInsertText && isA && entryType;
    }
    bool HasView() const
    {
        return viewGetBuffer && bufferGetBounds && bufferGetText && bufferSetText && isA && viewType && free;
    }

    // The input's native entry or text view; null when it has neither (or the calls are missing).
    void* Entry(wxTextCtrl* input) const
    {
        void* widget = input->GetConnectWidget();
        return HasEntry() && widget != nullptr && isA(widget, entryType()) ? widget : nullptr;
    }
    void* Buffer(wxTextCtrl* input) const
    {
        void* widget = input->GetConnectWidget();
        return HasView() && widget != nullptr && isA(widget, viewType()) ? viewGetBuffer(widget) : nullptr;
    }
};

const NativeText& Native()
{
    static const NativeText native;
    return native;
}

// A GtkTextIter is an opaque structure of 80 bytes on 64-bit systems; this leaves room to spare.
struct alignas(16) TextIter {
    unsigned char bytes[256];
};

}  // namespace

void SecretInput::Show(wxTextCtrl* input, const wxString& text)
{
    if (input == nullptr)
        return;
    const NativeText& native = Native();
    void* entry = native.Entry(input);
    void* buffer = entry == nullptr ? native.Buffer(input) : nullptr;
    if (entry == nullptr && buffer == nullptr) {
        input->ChangeValue(text);
        return;
    }
    // The UTF-8 text with its terminator, in buffers that wipe themselves.
    std::unique_ptr<ByteArray> bytes(ByteArray::ConvertStringToByteArray(text));
    ByteArray terminated(bytes->length + 1, 0);
    if (bytes->length > 0)
        std::memcpy(terminated.data, bytes->data, static_cast<size_t>(bytes->length));
    bytes.reset();
    {
        // The native change sends a text event: the text was put in, not typed.
        wxEventBlocker quiet(input, wxEVT_TEXT);
        if (entry != nullptr) {
            // The entry would cut the text at its typing limit (and cuts it again when a limit is
            // set under it): a longer text keeps no limit.
            const int limit = native.entryGetMaxLength(entry);
            if (limit > 0 && text.length() > static_cast<size_t>(limit))
                native.entrySetMaxLength(entry, 0);
            if (native.entryGetVisibility(entry)) {
                native.entrySetText(entry, reinterpret_cast<const char*>(terminated.data));
            } else {
                // An entry reports every insertion through a signal whose text argument is copied and
                // freed unwiped. A visible text is laid out for drawing whole anyway; a hidden one (a
                // password) goes in one character at a time, as typing puts it, so that no such copy
                // holds more than a character of it.
                // (The signal copies up to the terminator, whatever length it is given: each
                // character goes through a small terminated buffer of its own.)
                native.entrySetText(entry, "");
                const char* text = reinterpret_cast<const char*>(terminated.data);
                const int length = terminated.length - 1;
                int position = 0;
                char character[8];
                for (int i = 0; i < length;) {
                    int next = i + 1;
                    while (next < length && next - i < 4 && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
                        ++next;
                    std::memcpy(character, text + i, static_cast<size_t>(next - i));
                    character[next - i] = '\0';
                    native.editableInsertText(entry, character, next - i, &position);
                    i = next;
                }
                CryptoHelper::SecureZero(character, sizeof character);
            }
        } else {
            native.bufferSetText(buffer, reinterpret_cast<const char*>(terminated.data), terminated.length - 1);
        }
    }
    input->DiscardEdits();
    input->SetInsertionPoint(0);
    input->ShowPosition(0);
}

wxString SecretInput::Read(wxTextCtrl* input)
{
    wxString text;
    if (input == nullptr)
        return text;
    const NativeText& native = Native();
    if (void* entry = native.Entry(input)) {
        // The entry's own buffer, borrowed: nothing to free.
        const char* utf8 = native.entryGetText(entry);
        if (utf8 != nullptr) {
            wxString decoded = CryptoHelper::SecretFromUtf8(utf8, std::strlen(utf8));
            text.swap(decoded);
        }
    } else if (void* buffer = native.Buffer(input)) {
        TextIter start, end;
        native.bufferGetBounds(buffer, &start, &end);
        char* utf8 = native.bufferGetText(buffer, &start, &end, 1);
        if (utf8 != nullptr) {
            const size_t n = std::strlen(utf8);
            wxString decoded = CryptoHelper::SecretFromUtf8(utf8, n);
            text.swap(decoded);
            CryptoHelper::SecureZero(utf8, n);
            native.free(utf8);
        }
    } else {
        wxString value = input->GetValue();
        text.swap(value);
    }
    return text;
}

void SecretInput::Clear(wxTextCtrl* input)
{
    Show(input, wxString());
}
