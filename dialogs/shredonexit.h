#ifndef BRIMLOCK_DIALOGS_SHREDONEXIT_H
#define BRIMLOCK_DIALOGS_SHREDONEXIT_H

#include <wx/string.h>

#include "core/crypto/bytearray.h"

// Wipes a text that held a password on every way out of a scope.
class ShredOnExit {
public:
    explicit ShredOnExit(wxString& text) : text(text) {}
    ~ShredOnExit() { CryptoHelper::ShredString(text); }
    ShredOnExit(const ShredOnExit&) = delete;
    ShredOnExit& operator=(const ShredOnExit&) = delete;

private:
    wxString& text;
};

#endif
