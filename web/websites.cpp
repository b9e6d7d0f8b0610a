// The well-known sites with their sign-in pages, and handing addresses to the browser and the mail
// program.
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/textfile.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app/global.h"
#include "core/app/shellservices.h"
#include "web/web.h"

Website::Website() : signInSequence(0) {}

Website::Website(const wxString& domain, const wxString& loginUrl, int signInSequence)
    : domain(domain), loginUrl(loginUrl), signInSequence(signInSequence)
{
}

// Every sign-in page is loaded over https: a password is typed into it. Sequence 3 is for pages whose
// first focus lies before the sign-in id field (a search box, a menu), 0 for all others.
const Website Web::TopWebsites[] = {
    // social networks
    {wxT("facebook.com"), wxT("https://www.facebook.com/login.php"), 0},
    {wxT("twitter.com"), wxT("https://x.com/i/flow/login"), 0},
    {wxT("linkedin.com"), wxT("https://www.linkedin.com/login"), 0},
    {wxT("instagram.com"), wxT("https://www.instagram.com/accounts/login/"), 0},
    {wxT("pinterest.com"), wxT("https://www.pinterest.com/login/"), 0},
    {wxT("reddit.com"), wxT("https://www.reddit.com/login/"), 0},
    // web mail and portals
    {wxT("google.com"), wxT("https://accounts.google.com/ServiceLogin"), 0},
    {wxT("gmail.com"),
     wxT("https://accounts.google.com/ServiceLogin?service=mail&continue=https://mail.google.com/mail/"), 0},
    {wxT("yahoo.com"), wxT("https://login.yahoo.com/"), 0},
    {wxT("outlook.com"), wxT("https://login.live.com/login.srf"), 0},
    {wxT("hotmail.com"), wxT("https://login.live.com/login.srf?wa=wsignin1.0"), 0},
    {wxT("live.com"), wxT("https://login.live.com/"), 0},
    {wxT("msn.com"), wxT("https://login.live.com/login.srf?wa=wsignin1.0&wreply=https://www.msn.com/"), 0},
    {wxT("aol.com"), wxT("https://login.aol.com/"), 0},
    // search and questions, the encyclopaedia
    {wxT("bing.com"), wxT("https://www.bing.com/"), 3},
    {wxT("ask.com"), wxT("https://www.ask.com/"), 3},
    {wxT("quora.com"), wxT("https://www.quora.com/"), 0},
    {wxT("wikipedia.org"), wxT("https://en.wikipedia.org/w/index.php?title=Special:UserLogin"), 3},
    // video and films
    {wxT("youtube.com"),
     wxT("https://accounts.google.com/ServiceLogin?service=youtube&continue=https://www.youtube.com/"), 0},
    {wxT("netflix.com"), wxT("https://www.netflix.com/login"), 0},
    {wxT("hulu.com"), wxT("https://auth.hulu.com/web/login"), 0},
    // shopping, auctions and classified ads
    {wxT("amazon.com"), wxT("https://www.amazon.com/gp/sign-in.html"), 0},
    {wxT("ebay.com"), wxT("https://signin.ebay.com/ws/eBayISAPI.dll?SignIn"), 0},
    {wxT("craigslist.org"), wxT("https://accounts.craigslist.org/login"), 0},
    {wxT("bestbuy.com"), wxT("https://www.bestbuy.com/identity/global/signin"), 0},
    // banks and payment services
    {wxT("paypal.com"), wxT("https://www.paypal.com/signin"), 0},
    {wxT("chase.com"), wxT("https://secure.chase.com/web/auth/dashboard"), 3},
    {wxT("bankofamerica.com"), wxT("https://www.bankofamerica.com/"), 3},
    {wxT("wellsfargo.com"), wxT("https://connect.secure.wellsfargo.com/auth/login/present"), 0},
    {wxT("americanexpress.com"), wxT("https://www.americanexpress.com/en-us/account/login"), 0},
    // telephone, cable and internet providers
    {wxT("verizon.com"), wxT("https://secure.verizon.com/signin"), 0},
    {wxT("att.com"), wxT("https://www.att.com/acctmgmt/login"), 0},
    {wxT("att.net"), wxT("https://signin.att.com/"), 0},
    {wxT("comcast.net"), wxT("https://login.xfinity.com/login"), 0},
    // travel, parcels and post
    {wxT("expedia.com"), wxT("https://www.expedia.com/login"), 0},
    {wxT("tripadvisor.com"), wxT("https://www.tripadvisor.com/"), 3},
    {wxT("ups.com"), wxT("https://www.ups.com/lasso/login"), 0},
    {wxT("usps.com"), wxT("https://reg.usps.com/entreg/LoginAction_input"), 0},
    // weather, news and sports, health, recipes and food television, maps
    {wxT("weather.com"), wxT("https://weather.com/login"), 0},
    {wxT("cnn.com"), wxT("https://edition.cnn.com/account/log-in"), 0},
    {wxT("espn.com"), wxT("https://www.espn.com/"), 3},
    {wxT("webmd.com"), wxT("https://www.webmd.com/login"), 0},
    {wxT("allrecipes.com"), wxT("https://www.allrecipes.com/authentication/login"), 0},
    {wxT("foodnetwork.com"), wxT("https://www.foodnetwork.com/"), 3},
    {wxT("mapquest.com"), wxT("https://www.mapquest.com/"), 3},
    // blogs and photos, jobs, people search, local reviews, tax software, internet telephony,
    // advertising
    {wxT("blogger.com"),
     wxT("https://accounts.google.com/ServiceLogin?service=blogger&continue=https://www.blogger.com/home"), 0},
    {wxT("wordpress.com"), wxT("https://wordpress.com/log-in"), 0},
    {wxT("flickr.com"), wxT("https://identity.flickr.com/login"), 0},
    {wxT("indeed.com"), wxT("https://secure.indeed.com/account/login"), 0},
    {wxT("whitepages.com"), wxT("https://www.whitepages.com/login"), 0},
    {wxT("yelp.com"), wxT("https://www.yelp.com/login"), 0},
    {wxT("intuit.com"), wxT("https://accounts.intuit.com/"), 0},
    {wxT("skype.com"), wxT("https://login.live.com/login.srf?wa=wsignin1.0&wreply=https://web.skype.com/"), 0},
    {wxT("doubleclick.net"), wxT("https://www.google.com/marketingplatform/"), 0},
};
const size_t Web::TopWebsiteCount = sizeof(TopWebsites) / sizeof(TopWebsites[0]);

void Web::GetTopWebsiteLogin(const wxString& domain, wxString& loginUrl, int& signInSequence)
{
    const wxString key = domain.Lower();
    for (const Website& site : TopWebsites) {
        if (site.domain == key) {
            loginUrl = site.loginUrl;
            signInSequence = site.signInSequence;
            return;
        }
    }
}

namespace {

bool IsAsciiLetter(wxUniChar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiDigit(wxUniChar c)
{
    return c >= '0' && c <= '9';
}

bool IsSchemeCharacter(wxUniChar c)
{
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '+' || c == '-' || c == '.';
}

// The scheme at the start of text ("" when there is none): letters, digits, "+", "-" and "." after a
// first letter, up to a ":". A host with a port ("example.com:8080") has none.
wxString SchemeOf(const wxString& text)
{
    if (text.empty() || !IsAsciiLetter(text[0]))
        return wxString();
    size_t i = 1;
    while (i < text.length() && IsSchemeCharacter(text[i]))
        ++i;
    if (i == text.length() || text[i] != ':')
        return wxString();
    size_t port = i + 1;
    while (port < text.length() && IsAsciiDigit(text[port]))
        ++port;
    if (port > i + 1 && (port == text.length() || wxString(wxT("/?#")).Find(text[port]) != wxNOT_FOUND))
        return wxString();
    return text.Left(i).Lower();
}

void AppendPercentEncoded(wxString& out, wxUniChar c)
{
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char byte : wxString(c).utf8_string()) {
        out += '%';
        out += hex[byte >> 4];
        out += hex[byte & 15];
    }
}

}  // namespace

wxString Web::GetBrowserAddress(const wxString& url)
{
    wxString text = url;
    text.Trim(true).Trim(false);
    for (wxUniChar c : text) {
        if (c < 0x20 || c == 0x7f)
            return wxString();
    }
    const wxString scheme = SchemeOf(text);
    wxString address;
    if (scheme.empty()) {
        // A bare host; a path, an option ("-x"), a scheme-relative or a home-folder address is not one.
        if (text.empty() || !(IsAsciiLetter(text[0]) || IsAsciiDigit(text[0]) || text[0] > 0x7f))
            return wxString();
        address = wxT("http://") + text;
    } else if (scheme == wxT("http") || scheme == wxT("https")) {
        address = scheme + text.Mid(scheme.length());
    } else {
        return wxString();
    }
    const size_t hostStart = address.find(wxT("://"));
    if (hostStart == wxString::npos || hostStart + 3 >= address.length() ||
        wxString(wxT("/?#")).Find(address[hostStart + 3]) != wxNOT_FOUND)
        return wxString();

    // Characters that an address may not hold as they are (blanks, quotes, angle brackets and the
    // like) go percent-encoded, so the browser gets exactly one address whatever the field held.
    wxString encoded;
    encoded.reserve(address.length());
    for (wxUniChar c : address) {
        if (c == ' ' || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' || c == '{' ||
            c == '|' || c == '}')
            AppendPercentEncoded(encoded, c);
        else
            encoded += c;
    }
    return encoded;
}

wxString Web::GetMailAddress(const wxString& address)
{
    wxString url = wxT("mailto:");
    for (wxUniChar c : address) {
        if (IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '@')
            url += c;
        else
            AppendPercentEncoded(url, c);
    }
    return url;
}

// ---- opening an address: the desktop's default handler, found and run as its opener would ----

namespace {

wxString Environment(const char* name, const wxString& fallback)
{
    wxString value;
    if (!wxGetEnv(name, &value) || value.empty())
        return fallback;
    return value;
}

std::vector<wxString> Folders(const wxString& list)
{
    std::vector<wxString> folders;
    for (const wxString& folder : wxSplit(list, ':', '\0'))
        if (!folder.empty())
            folders.push_back(folder);
    return folders;
}

// The value of one key of one group of a desktop entry or a mimeapps.list; false when the file does not
// hold the key there.
bool ReadKey(const wxString& path, const wxString& group, const wxString& key, wxString& value)
{
    if (!wxFileName::FileExists(path))
        return false;
    wxTextFile file;
    if (!file.Open(path, wxConvUTF8))
        return false;
    bool inGroup = false;
    for (size_t i = 0; i < file.GetLineCount(); ++i) {
        wxString line = file[i];
        line.Trim(true).Trim(false);
        if (line.StartsWith("[")) {
            inGroup = line == "[" + group + "]";
        } else if (inGroup && line.Find('=') != wxNOT_FOUND && line.BeforeFirst('=').Trim() == key) {
            value = line.AfterFirst('=').Trim(false);
            return true;
        }
    }
    return false;
}

// The path of a program that may run: the command as it is when it names a path, else found on PATH.
wxString FindProgram(const wxString& command)
{
    if (command.empty())
        return wxString();
    std::vector<wxString> candidates;
    if (command.Contains("/")) {
        candidates.push_back(command);
    } else {
        for (const wxString& folder : Folders(Environment("PATH", "/usr/local/bin:/usr/bin:/bin")))
            candidates.push_back(folder + "/" + command);
    }
    for (const wxString& candidate : candidates) {
        const std::string path = candidate.ToStdString(wxConvUTF8);
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0)
            return candidate;
    }
    return wxString();
}

// The words of a desktop entry's Exec line: blanks separate them, double quotes keep blanks, and a
// backslash takes the next character as it is.
wxArrayString SplitExec(const wxString& exec)
{
    wxArrayString words;
    wxString word;
    bool quoted = false, inWord = false;
    for (size_t i = 0; i < exec.length(); ++i) {
        const wxUniChar c = exec[i];
        if (c == '\\' && i + 1 < exec.length()) {
            word += exec[++i];
            inWord = true;
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

// A desktop entry's command for the address: its field codes for files and addresses replaced by the
// address, the others dropped, the address added when the line names none. Empty when the entry
// cannot run: missing, hidden, without Exec, or its program missing.
wxArrayString EntryCommand(const std::vector<wxString>& dataFolders, const wxString& id, const wxString& address)
{
    if (id.empty() || id.Contains("/") || !id.EndsWith(".desktop"))
        return wxArrayString();
    for (const wxString& folder : dataFolders) {
        const wxString path = folder + "/applications/" + id;
        wxString exec;
        if (!ReadKey(path, "Desktop Entry", "Exec", exec))
            continue;
        wxString hidden;
        if (ReadKey(path, "Desktop Entry", "Hidden", hidden) && hidden == "true")
            return wxArrayString();
        wxArrayString command;
        bool placed = false;
        for (wxString word : SplitExec(exec)) {
            if (word == "%u" || word == "%U" || word == "%f" || word == "%F") {
                command.push_back(address);
                placed = true;
                continue;
            }
            wxString expanded;
            for (size_t i = 0; i < word.length(); ++i) {
                if (word[i] != '%' || i + 1 == word.length()) {
                    expanded += word[i];
                } else if (word[++i] == '%') {
                    expanded += '%';
                } else if (word[i] == 'u' || word[i] == 'U' || word[i] == 'f' || word[i] == 'F') {
                    expanded += address;
                    placed = true;
                }
            }
            if (!expanded.empty())
                command.push_back(expanded);
        }
        if (command.empty() || Web::OpenerProgram(command).empty() || FindProgram(command[0]).empty())
            return wxArrayString();
        command[0] = FindProgram(command[0]);
        if (!placed)
            command.push_back(address);
        return command;
    }
    return wxArrayString();
}

// The desktop entries of the data folders that say they handle the type, in the folders' order.
std::vector<wxString> EntriesHandling(const std::vector<wxString>& dataFolders, const wxString& type)
{
    std::vector<wxString> ids;
    for (const wxString& folder : dataFolders) {
        wxDir dir(folder + "/applications");
        if (!dir.IsOpened())
            continue;
        wxString name;
        for (bool more = dir.GetFirst(&name, "*.desktop", wxDIR_FILES); more; more = dir.GetNext(&name)) {
            wxString types;
            if (!ReadKey(folder + "/applications/" + name, "Desktop Entry", "MimeType", types))
                continue;
            for (const wxString& handled : wxSplit(types, ';', '\0'))
                if (handled.Strip(wxString::both) == type)
                    ids.push_back(name);
        }
    }
    return ids;
}

// The command of the desktop's default handler of the scheme, as the desktop's lookup order has it.
wxArrayString DefaultHandlerCommand(const wxString& scheme, const wxString& address)
{
    wxString home;
    wxGetEnv("HOME", &home);
    std::vector<wxString> configFolders = {Environment("XDG_CONFIG_HOME", home + "/.config")};
    for (const wxString& folder : Folders(Environment("XDG_CONFIG_DIRS", "/etc/xdg")))
        configFolders.push_back(folder);
    std::vector<wxString> dataFolders = {Environment("XDG_DATA_HOME", home + "/.local/share")};
    for (const wxString& folder : Folders(Environment("XDG_DATA_DIRS", "/usr/local/share:/usr/share")))
        dataFolders.push_back(folder);
    std::vector<wxString> desktops;
    for (const wxString& name : wxSplit(Environment("XDG_CURRENT_DESKTOP", ""), ':', '\0'))
        if (!name.empty())
            desktops.push_back(name.Lower());

    // The lists in the order the desktop reads them.
    std::vector<wxString> lists;
    auto addFolder = [&](const wxString& folder) {
        for (const wxString& desktop : desktops)
            lists.push_back(folder + "/" + desktop + "-mimeapps.list");
        lists.push_back(folder + "/mimeapps.list");
    };
    for (const wxString& folder : configFolders)
        addFolder(folder);
    for (const wxString& folder : dataFolders)
        addFolder(folder + "/applications");

    const wxString type = "x-scheme-handler/" + scheme.Lower();
    auto firstOf = [&](const std::vector<wxString>& ids) {
        for (const wxString& id : ids) {
            wxArrayString command = EntryCommand(dataFolders, id.Strip(wxString::both), address);
            if (!command.empty())
                return command;
        }
        return wxArrayString();
    };
    auto listed = [](const wxString& ids) {
        std::vector<wxString> split;
        for (const wxString& id : wxSplit(ids, ';', '\0'))
            split.push_back(id);
        return split;
    };
    for (const char* group : {"Default Applications", "Added Associations"}) {
        for (const wxString& list : lists) {
            wxString ids;
            if (ReadKey(list, group, type, ids)) {
                wxArrayString command = firstOf(listed(ids));
                if (!command.empty())
                    return command;
            }
        }
    }
    // Then the entries that say they handle it: as the desktop's cache of them lists them, then as
    // the entries themselves say (a new entry the cache does not know yet).
    for (const wxString& folder : dataFolders) {
        wxString ids;
        if (ReadKey(folder + "/applications/mimeinfo.cache", "MIME Cache", type, ids)) {
            wxArrayString command = firstOf(listed(ids));
            if (!command.empty())
                return command;
        }
    }
    return firstOf(EntriesHandling(dataFolders, type));
}

}  // namespace

const wxString Web::NoBrowserMessage = wxT("No web browser is set up on this computer.");
const wxString Web::NoMailProgramMessage = wxT("No mail program is set up on this computer.");

wxString Web::OpenerProgram(const wxArrayString& command)
{
    for (const wxString& word : command) {
        if (word.empty() || word.Contains("=") || word == "env" || word.EndsWith("/env"))
            continue;
        const wxString path = FindProgram(word);
        if (path.empty())
            return wxString();
        char* resolved = realpath(path.ToStdString(wxConvUTF8).c_str(), nullptr);
        if (resolved == nullptr)
            return wxString();
        const wxString program = wxString::FromUTF8(resolved);
        std::free(resolved);
        return program;
    }
    return wxString();
}

wxArrayString Web::OpenerCommand(const wxString& address)
{
    const wxString scheme = address.BeforeFirst(':').Lower();
    if (scheme.empty() || scheme == address)
        return wxArrayString();
    wxArrayString command = DefaultHandlerCommand(scheme, address);
    if (!command.empty())
        return command;
    // The desktop's opener, which knows desktops this lookup does not.
    const wxString opener = FindProgram("xdg-open");
    if (!opener.empty()) {
        command.push_back(opener);
        command.push_back(address);
        return command;
    }
    if (scheme != "http" && scheme != "https")
        return wxArrayString();
    // What the opener itself falls back to for web addresses: the programs of $BROWSER, each a command
    // where "%s" stands for the address (else it comes last), then the system's chosen browser.
    for (const wxString& entry : wxSplit(Environment("BROWSER", ""), ':', '\0')) {
        wxArrayString words;
        for (const wxString& word : wxSplit(entry.Strip(wxString::both), ' ', '\0'))
            if (!word.empty())
                words.push_back(word);
        if (words.empty() || FindProgram(words[0]).empty())
            continue;
        words[0] = FindProgram(words[0]);
        bool placed = false;
        for (wxString& word : words)
            placed = word.Replace("%s", address) > 0 || placed;
        if (!placed)
            words.push_back(address);
        return words;
    }
    const wxString browser = FindProgram("x-www-browser");
    if (!browser.empty()) {
        command.push_back(browser);
        command.push_back(address);
    }
    return command;
}

Web::Opening Web::OpenAddress(const wxString& address, long* pid, wxString* program)
{
    if (address.empty())
        return Refused;
    const wxArrayString command = OpenerCommand(address);
    if (command.empty())
        return NothingSetUp;
    std::vector<wxCharBuffer> words;
    for (const wxString& word : command)
        words.push_back(word.utf8_str());
    std::vector<const char*> argv;
    for (const wxCharBuffer& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // The launcher reports a failure through the log, which would open a message box; the callers tell
    // the user themselves.
    wxLogNull quiet;
    // In a session of its own: whatever it starts stays in that session, so a sign-in can tell the
    // browser's processes even when the opener that started them has ended (and the browser is not
    // ended with the terminal the program was started from).
    const long started = wxExecute(argv.data(), wxEXEC_ASYNC | wxEXEC_MAKE_GROUP_LEADER);
    if (started <= 0)
        return NotStarted;
    if (pid != nullptr)
        *pid = started;
    if (program != nullptr)
        *program = OpenerProgram(command);
    return Opened;
}

namespace {

bool Tell(Web::Opening opening, const wxString& missing)
{
    if (opening == Web::NothingSetUp)
        ShellServices::Get().ShowMessage(missing, wxString::Format(wxT("%s: %s"), Global::AppTitle, wxT("Alert")),
                                         wxOK | wxICON_EXCLAMATION);
    return opening == Web::Opened;
}

}  // namespace

bool Web::LaunchBrowser(const wxString& url)
{
    const wxString address = GetBrowserAddress(url);
    return !address.empty() && Tell(OpenAddress(address), NoBrowserMessage);
}

bool Web::SendEmail(const wxString& address)
{
    return Tell(OpenAddress(GetMailAddress(address)), NoMailProgramMessage);
}
