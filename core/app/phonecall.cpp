// Phone calls through the Skype program installed on this computer.
#include <wx/filename.h>
#include <wx/utils.h>

#include <vector>

#include "core/app/global.h"
#include "core/app/shellservices.h"

namespace {

// Where the Skype client is installed on Linux: the distribution package, snap and flatpak; then any
// program of those names on the search path.
wxString FindSkypeProgram()
{
    std::vector<wxString> candidates = {
        wxT("/usr/bin/skypeforlinux"),
        wxT("/usr/share/skypeforlinux/skypeforlinux"),
        wxT("/opt/skypeforlinux/skypeforlinux"),
        wxT("/snap/bin/skype"),
        wxT("/var/lib/flatpak/exports/bin/com.skype.Client"),
        wxFileName::GetHomeDir() + wxT("/.local/share/flatpak/exports/bin/com.skype.Client"),
    };
    wxString path;
    if (wxGetEnv(wxT("PATH"), &path)) {
        for (const wxString& folder : wxSplit(path, wxT(':'), 0)) {
            if (folder.empty() || !wxIsAbsolutePath(folder))
                continue;  // a relative entry would depend on the current folder
            candidates.push_back(folder + wxT("/skypeforlinux"));
            candidates.push_back(folder + wxT("/skype"));
        }
    }
    for (const wxString& candidate : candidates) {
        if (wxFileName::FileExists(candidate) && wxFileName::IsFileExecutable(candidate))
            return candidate;
    }
    return wxString();
}

bool IsDigit(wxUniChar c) { return c >= '0' && c <= '9'; }
bool IsLetter(wxUniChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A phone number as people write it: an optional "+", then digits with spaces, brackets, dots, slashes
// and dashes between them. Returns the number without those separators, or "" when it is none.
wxString NormalisePhoneNumber(const wxString& text)
{
    wxString digits;
    for (size_t i = 0; i < text.length(); ++i) {
        const wxUniChar c = text[i];
        if (IsDigit(c))
            digits += c;
        else if (c == '+' && i == 0)
            digits += c;
        else if (c != ' ' && c != '(' && c != ')' && c != '.' && c != '/' && c != '-')
            return wxString();
    }
    const size_t count = digits.length() - (digits.StartsWith(wxT("+")) ? 1 : 0);
    return count >= 3 && count <= 20 ? digits : wxString();
}

// A Skype name: 6 to 32 characters, beginning with a letter, of letters, digits and . , - _; or a
// Microsoft account name "live:" followed by such characters.
bool IsSkypeName(const wxString& text)
{
    auto allowed = [](wxUniChar c) { return IsLetter(c) || IsDigit(c) || c == '.' || c == ',' || c == '-' || c == '_'; };
    wxString rest;
    if (text.StartsWith(wxT("live:"), &rest)) {
        if (rest.empty() || rest.length() > 64)
            return false;
    } else {
        if (text.length() < 6 || text.length() > 32 || !IsLetter(text[0]))
            return false;
        rest = text;
    }
    for (wxUniChar c : rest)
        if (!allowed(c))
            return false;
    return true;
}

}  // namespace

int Global::SkypeCall(wxString number)
{
    if (number.empty())
        return 0;
    if (SkypePath.empty())
        SkypePath = FindSkypeProgram();
    if (SkypePath.empty())
        return -1;

    wxString callee = NormalisePhoneNumber(number);
    if (callee.empty() && IsSkypeName(number))
        callee = number;
    if (callee.empty())
        return -2;

    // One argument, never a command line: the number cannot reach a shell.
    const wxString uri = wxT("skype:") + callee + wxT("?call");
    const wxScopedCharBuffer program = SkypePath.utf8_str();
    const wxScopedCharBuffer argument = uri.utf8_str();
    const char* argv[] = {program.data(), argument.data(), nullptr};
    wxExecute(argv, wxEXEC_ASYNC);
    return 0;
}

void Global::PhoneCallError(int code)
{
    const wxChar* text = nullptr;
    if (code == -1)
        text = wxT("Skype not detected on your system! Please verify Skype is installed before using this feature.");
    else if (code == -2)
        // A refused number is said, or the button would seem broken.
        text = wxT("This phone number cannot be called. Skype is given a number of 3 to 20 digits, which may start "
                   "with + and hold spaces, brackets, dots, slashes and dashes, or a Skype name. Letters (as in "
                   "1-800-FLOWERS) and extensions (as in \"ext 12\") cannot be dialled: write the number in digits.");
    if (text == nullptr)
        return;
    ShellServices::Get().ShowMessage(text, wxString::Format(wxT("%s: %s"), AppTitle, wxT("Phone Call Alert")),
                                     wxOK | wxICON_EXCLAMATION);
}
