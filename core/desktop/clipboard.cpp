// Copies to the clipboard and its automatic clearing after a secret was copied.
#include <cstring>
#include <memory>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "core/app/global.h"
#include "core/app/shellservices.h"
#include "core/crypto/bytearray.h"

namespace {

// The desktop's convention for marking clipboard content that clipboard managers must not keep.
const wxChar* const SecretHintFormat = wxT("x-kde-passwordManagerHint");
const char SecretHintValue[] = "secret";
const int AutoClearDelay = 120000;  // ms

// Clipboard text as the desktop hands it over (UTF-8, perhaps ending in zeros) decoded into text,
// whose old value is wiped, without a temporary copy.
void TakeUtf8(wxString& text, const void* buffer, size_t length)
{
    const char* utf8 = static_cast<const char*>(buffer);
    while (length > 0 && utf8[length - 1] == '\0')
        --length;
    wxString decoded = CryptoHelper::SecretFromUtf8(utf8, length);
    CryptoHelper::ShredString(text);
    text.swap(decoded);
}

// The clipboard's text, kept in one string that is wiped when the clipboard lets it go, and handed
// out as UTF-8 through buffers that are wiped. The toolkit's own text object keeps a plain copy that
// it frees unwiped and makes another temporary copy at every request. (What the toolkit and the
// desktop copy when another program pastes is beyond the program's reach.)
class WipingTextDataObject : public wxTextDataObject {
public:
    explicit WipingTextDataObject(const wxString& text) : text(text) {}
    ~WipingTextDataObject() override { CryptoHelper::ShredString(text); }

    size_t GetTextLength() const override { return text.length() + 1; }
    wxString GetText() const override { return text; }
    void SetText(const wxString& value) override
    {
        CryptoHelper::ShredString(text);
        text = value;
    }

    // Both formats the desktop asks for are served as UTF-8, without a terminating zero.
    size_t GetDataSize(const wxDataFormat&) const override
    {
        std::unique_ptr<ByteArray> utf8(ByteArray::ConvertStringToByteArray(text));
        return static_cast<size_t>(utf8->length);
    }
    bool GetDataHere(const wxDataFormat&, void* buffer) const override
    {
        if (buffer == nullptr)
            return false;
        std::unique_ptr<ByteArray> utf8(ByteArray::ConvertStringToByteArray(text));
        if (utf8->length > 0)
            std::memcpy(buffer, utf8->data, static_cast<size_t>(utf8->length));
        return true;
    }
    bool SetData(const wxDataFormat&, size_t length, const void* buffer) override
    {
        TakeUtf8(text, buffer, length);
        return true;
    }
    size_t GetDataSize() const override { return GetDataSize(GetPreferredFormat()); }
    bool GetDataHere(void* buffer) const override { return GetDataHere(GetPreferredFormat(), buffer); }
    bool SetData(size_t length, const void* buffer) override { return SetData(GetPreferredFormat(), length, buffer); }

private:
    wxString text;
};

// The clipboard's text as another program offers it, read into a string that is wiped when it goes.
class PastedText : public wxDataObjectSimple {
public:
    explicit PastedText(wxString& text) : wxDataObjectSimple(wxDF_UNICODETEXT), text(text) {}
    size_t GetDataSize() const override { return 0; }
    bool GetDataHere(void*) const override { return false; }
    bool SetData(size_t length, const void* buffer) override
    {
        TakeUtf8(text, buffer, length);
        return true;
    }

private:
    wxString& text;
};

}  // namespace

bool Global::ReadClipboardText(wxString& text)
{
    if (!wxTheClipboard->Open())
        return false;
    wxString pasted;
    PastedText data(pasted);
    const bool read = wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data);
    wxTheClipboard->Close();
    if (read)
        text.swap(pasted);
    CryptoHelper::ShredString(pasted);
    return read;
}

void Global::CopyToClipboard(wxClipboard* clipboard, wxString const& text, bool secret)
{
    if (clipboard == nullptr)
        return;
    if (!clipboard->IsOpened() && !clipboard->Open())
        return;

    // Clearing gives up the clipboard only while this program still owns it: a text that another
    // program copied since is never taken away.
    clipboard->Clear();
    if (!text.empty()) {
        auto* data = new wxDataObjectComposite();
        data->Add(new WipingTextDataObject(text), true);
        if (secret) {
            auto* hint = new wxCustomDataObject(wxDataFormat(SecretHintFormat));
            hint->SetData(sizeof SecretHintValue - 1, SecretHintValue);
            data->Add(hint);
        }
        // Flushing hands the text to the desktop's clipboard manager so it outlives the program; a
        // secret must not outlive its clearing.
        if (clipboard->SetData(data) && !secret)
            clipboard->Flush();
        if (ClipboardLock->TryLock() == wxMUTEX_NO_ERROR) {
            ClipboardAutoClearTime = wxDateTime();  // a new copy cancels a pending clearing
            ClipboardLock->Unlock();
        }
    }
    clipboard->Close();
}

void Global::SetClipboardAutoClear()
{
    if (ClipboardLock->TryLock() != wxMUTEX_NO_ERROR)
        return;
    ClipboardAutoClearTime = wxDateTime::Now() + wxTimeSpan::Milliseconds(AutoClearDelay);
    ClipboardLock->Unlock();
    ShellServices::Get().StartProcessingTimer(1, true);
}

void Global::ProcessClipboardAutoClear()
{
    if (ClipboardLock->TryLock() != wxMUTEX_NO_ERROR)
        return;
    if (ClipboardAutoClearTime.IsValid()) {
        if (wxDateTime::Now() < ClipboardAutoClearTime) {
            ShellServices::Get().StartProcessingTimer(20, false);
        } else {
            CopyToClipboard(Clipboard, wxEmptyString);
            ClipboardAutoClearTime = wxDateTime();  // cleared once; later ticks leave the clipboard alone
        }
    }
    ClipboardLock->Unlock();
}
