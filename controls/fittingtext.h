#ifndef BRIMLOCK_CONTROLS_FITTINGTEXT_H
#define BRIMLOCK_CONTROLS_FITTINGTEXT_H

#include <wx/string.h>

class wxStaticText;

// Sets a label's text so that all of it shows within the label's fixed size: broken into lines at the
// label's width when wrap is set, and in a smaller font when the label's own font would cut it off
// (the fixed layouts were drawn for narrower fonts than some desktops have). The text is shown as it
// is: "&" is no mnemonic.
void SetFittingText(wxStaticText* label, const wxString& text, bool wrap);

class wxWindow;

// Makes every control on parent (and on the panels and notebook pages in it) show whole at the place a fixed layout gave it: labels,
// check boxes, radio buttons and buttons whose text is wider than the control get a smaller font, and
// controls the toolkit cannot draw smaller than their minimum (check boxes and radio buttons lower
// than their box, spin controls narrower than their buttons) grow to it, keeping their top left
// corner. (GTK warns, and cuts the control, when it gets less than its minimum.)
// With textToo false only the spin controls are checked again (their least size changes with their
// range); everything else stays as an earlier full pass left it. That is the cheap pass for every
// change of mode.
void FitControlsToText(wxWindow* parent, bool textToo = true);

#endif
