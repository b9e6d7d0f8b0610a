// Stored texts in a form's text inputs. The toolkit empties an input given a text longer than its
// maximum length, so a typing limit restrains typing only: a stored text shows whole and is saved
// unchanged unless edited; a paste or insertion the limit cuts is told in the status bar; trimming
// leaves untouched inputs and secrets as they are.
#include "pages/recordpage.h"

#include <algorithm>

#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "core/app/global.h"
#include "core/desktop/secretinput.h"

void RecordPage::TrimTextInputs()
{
    for (wxWindow* input : inputs) {
        auto* text = dynamic_cast<wxTextCtrl*>(input);
        if (text == nullptr || !text->IsModified() || untrimmed.count(text) != 0)
            continue;
        wxString value = SecretInput::Read(text);
        const size_t length = value.length();
        value.Trim(true).Trim(false);
        if (value.length() != length) {
            SecretInput::Show(text, value);
            text->MarkDirty();
        }
        CryptoHelper::ShredString(value);
    }
}

void RecordPage::SetTypingLimit(wxTextCtrl* input, unsigned long maxLength)
{
    if (typingLimits.emplace(input, maxLength).second) {
        input->Bind(wxEVT_TEXT_PASTE, &RecordPage::OnPasteIntoLimitedInput, this);
        input->Bind(wxEVT_TEXT_MAXLEN, &RecordPage::OnLimitReached, this);
    }
    typingLimits[input] = maxLength;
    // A limit under the shown text would cut it: such a text keeps no limit until a shorter one shows.
    if (maxLength == 0 || static_cast<unsigned long>(input->GetLastPosition()) <= maxLength)
        ApplyLimit(input, maxLength);
}

void RecordPage::ApplyLimit(wxTextCtrl* input, unsigned long maxLength)
{
    appliedLimits[input] = maxLength;
    input->SetMaxLength(maxLength);
}

void RecordPage::ShowStoredText(wxTextCtrl* input, const wxString& text)
{
    const auto limit = typingLimits.find(input);
    const unsigned long maxLength = limit != typingLimits.end() ? limit->second : 0;
    ApplyLimit(input, maxLength != 0 && text.length() > maxLength ? 0 : maxLength);
    // Record texts reach the input without the toolkit's unwiped copies.
    SecretInput::Show(input, text);
}

void RecordPage::OnPasteIntoLimitedInput(wxClipboardTextEvent& event)
{
    // The toolkit drops a paste that does not fit whole, without a word: the part that fits goes in
    // here instead, at the caret in place of the selection, and the user is told.
    auto* input = dynamic_cast<wxTextCtrl*>(event.GetEventObject());
    const auto applied = input != nullptr ? appliedLimits.find(input) : appliedLimits.end();
    if (applied == appliedLimits.end() || applied->second == 0 || !input->IsEditable()) {
        event.Skip();
        return;
    }
    const size_t limit = applied->second;
    wxString pasted;
    const bool read = Global::ReadClipboardText(pasted);
    long from = 0, to = 0;
    input->GetSelection(&from, &to);
    wxString value = SecretInput::Read(input);
    const size_t start = static_cast<size_t>(std::min<long>(from, static_cast<long>(value.length())));
    const size_t end = static_cast<size_t>(std::max<long>(std::min<long>(to, static_cast<long>(value.length())),
                                                          static_cast<long>(start)));
    const size_t kept = value.length() - (end - start);
    if (!read || kept + pasted.length() <= limit) {
        CryptoHelper::ShredString(value);
        CryptoHelper::ShredString(pasted);
        event.Skip();
        return;
    }
    const size_t fits = limit > kept ? limit - kept : 0;
    // Put together in room reserved beforehand: a growing text would leave copies freed unwiped.
    wxString result;
    result.reserve(kept + fits);
    result.append(value, 0, start);
    result.append(pasted, 0, fits);
    result.append(value, end, wxString::npos);
    CryptoHelper::ShredString(value);
    SecretInput::Show(input, result);
    CryptoHelper::ShredString(result);
    input->MarkDirty();
    input->SetInsertionPoint(static_cast<long>(start + fits));
    wxCommandEvent changed(wxEVT_TEXT, input->GetId());
    changed.SetEventObject(input);
    input->GetEventHandler()->ProcessEvent(changed);
    Remark(wxString::Format(wxT("Pasted %zu of %zu characters: this field holds at most %zu."), fits,
                            pasted.length(), limit));
    CryptoHelper::ShredString(pasted);
}

void RecordPage::OnLimitReached(wxCommandEvent& event)
{
    event.Skip();
    auto* input = dynamic_cast<wxTextCtrl*>(event.GetEventObject());
    const auto applied = input != nullptr ? appliedLimits.find(input) : appliedLimits.end();
    if (applied != appliedLimits.end() && applied->second != 0)
        Remark(wxString::Format(wxT("This field holds at most %lu characters: the text was not put in."),
                                applied->second));
}

void RecordPage::Remark(const wxString& text)
{
    auto* frame = dynamic_cast<wxFrame*>(wxGetTopLevelParent(this));
    if (frame != nullptr && frame->GetStatusBar() != nullptr)
        frame->SetStatusText(text, 0);
    else
        Tell(text, wxT("Info"), wxOK | wxICON_INFORMATION);
}

wxString RecordPage::ReadBackText(const wxTextCtrl* input, const wxString& stored)
{
    // One text on every path: a second return object would be a copy freed unwiped.
    wxString text;
    if (input->IsModified()) {
        wxString typed = SecretInput::Read(const_cast<wxTextCtrl*>(input));
        text.swap(typed);
    } else {
        text = stored;
    }
    return text;
}

void RecordPage::KeepUntrimmed(wxTextCtrl* input)
{
    untrimmed.insert(input);
}
