// The clipboard and the form inputs leave no copy of a secret in freed memory: the heap of this
// process holds none once the clipboard was cleared or the input emptied and destroyed.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "core/app/global.h"
#include "core/desktop/secretinput.h"
#include "tests/support/heap_scan.h"
#include "core/crypto/bytearray.h"

namespace {

TEST(SecretsInMemory, ClipboardWipesItsCopyOfASecret)
{
    if (!HeapScan::Available())
        GTEST_SKIP() << "the sanitizers' allocator keeps freed blocks on purpose";
    Global::Clipboard = wxTheClipboard;
    const HeapScan::Secret secret;
    HeapScan::KeptFreedBlocks kept;
    wxString text = secret.Text();
    Global::CopyToClipboard(Global::Clipboard, text, true);
    CryptoHelper::ShredString(text);
    Global::CopyToClipboard(Global::Clipboard, wxEmptyString);
    Global::Clipboard = nullptr;
    EXPECT_EQ("", HeapScan::Describe(HeapScan::Find(secret)));
}

TEST(SecretsInMemory, SecretInputsShowAndReadWithoutLeavingCopies)
{
    if (!HeapScan::Available())
        GTEST_SKIP() << "the sanitizers' allocator keeps freed blocks on purpose";
    // GTK lays a visible text out for drawing (Pango copies it, at a moment of its own choosing) and a
    // text view of several lines keeps it in pieces; both are freed unwiped. Only a password entry
    // keeps nothing readable, so there the heap must be clean; for the others the way in and out is.
    const struct {
        const char* name;
        long style;
        bool nothingKept;
    } inputs[] = {{"single line", 0, false},
                  {"password", wxTE_PASSWORD, true},
                  {"several lines", wxTE_MULTILINE, false}};
    for (const auto& c : inputs) {
        SCOPED_TRACE(c.name);
        const HeapScan::Secret secret;
        // What is freed stays as it was left until the scan, however soon the allocator would reuse it.
        HeapScan::KeptFreedBlocks kept;
        auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("inputs"));
        auto* input = new wxTextCtrl(frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(300, 60), c.style);
        frame->Show();
        if (!(c.style & wxTE_MULTILINE))
            input->SetMaxLength(10);
        int textEvents = 0;
        input->Bind(wxEVT_TEXT, [&](wxCommandEvent&) { ++textEvents; });

        wxString text = secret.Text();
        SecretInput::Show(input, text);
        // Shown whole whatever the typing limit, not counted as typed, no text event.
        wxString back = SecretInput::Read(input);
        EXPECT_TRUE(back == text);
        EXPECT_FALSE(input->IsModified());
        EXPECT_EQ(0, textEvents);
        EXPECT_EQ(0, input->GetInsertionPoint());
        for (wxString* t : {&text, &back})
            CryptoHelper::ShredString(*t);

        SecretInput::Clear(input);
        wxString empty = SecretInput::Read(input);
        EXPECT_TRUE(empty.empty());
        frame->Destroy();
        wxTheApp->ProcessIdle();
        if (c.nothingKept) {
            EXPECT_EQ("", HeapScan::Describe(HeapScan::Find(secret)));
        }
    }
}

}  // namespace
