// The program's entry point: the toolkit creates the one BrimlockApp and runs it.
#include "shell/brimlock.h"

wxIMPLEMENT_APP(BrimlockApp);
