#ifndef BRIMLOCK_CONTROLS_FITTINGTEXT_H
#define BRIMLOCK_CONTROLS_FITTINGTEXT_H

#include <wx/string.h>

class wxStaticText;

// Sets a label's text so that all of it shows within the label's fixed size: broken into lines at the
// label's width when wrap is set, and in a smaller font when the label's own font would cut it off
// (the fixed layouts were drawn for narrower fonts than some desktops have). The text is shown as it
// is: "&" is no mnemonic.
void SetFittingText(wxStaticText* label, const wxString& text, bool wrap);

#endif
