#ifndef BRIMLOCK_CORE_SECRETINPUT_H
#define BRIMLOCK_CORE_SECRETINPUT_H

#include <wx/string.h>

class wxTextCtrl;

// Puts a secret into a text input and reads it back without the copies that the toolkit's own
// ChangeValue and GetValue make on the way (UTF-8 and wide temporaries, freed unwiped, so the text
// stays readable in freed memory). For the record pages' forms: passwords, certificates, keys and
// anything else decrypted that an input shows.
//
// The text goes straight to the native control (GTK), through a buffer that is wiped. What the native
// control keeps is beyond reach: an entry wipes its own buffer, but a visible text is also laid out
// for drawing (copies freed unwiped), and a text view of several lines frees its pieces unwiped; a
// password entry, whose text is never drawn, keeps nothing readable. Without the native calls
// (another toolkit port) these fall back to the toolkit's own functions.
class SecretInput {
public:
    SecretInput() = delete;

    // Like ChangeValue: no text event, the input counts as unchanged (IsModified false) and shows
    // the beginning of the text. The whole text is shown: an input whose typing limit is shorter
    // keeps no limit (the native entry would cut the text to it).
    static void Show(wxTextCtrl* input, const wxString& text);
    // Like GetValue.
    static wxString Read(wxTextCtrl* input);
    // Empties the input (like Show with an empty text).
    static void Clear(wxTextCtrl* input);
};

#endif
