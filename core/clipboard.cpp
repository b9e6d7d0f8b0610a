// Copies to the clipboard and its automatic clearing after a secret was copied.
#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "core/global.h"
#include "core/shellservices.h"

namespace {

// The desktop's convention for marking clipboard content that clipboard managers must not keep.
const wxChar* const SecretHintFormat = wxT("x-kde-passwordManagerHint");
const char SecretHintValue[] = "secret";
const int AutoClearDelay = 120000;  // ms

}  // namespace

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
        data->Add(new wxTextDataObject(text), true);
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
