// The well-known sites with their sign-in pages, and handing addresses to the browser and the mail
// program.
#include <wx/log.h>
#include <wx/utils.h>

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

namespace {

bool Launch(const wxString& url)
{
    // The launcher reports a failure through the log, which would open a message box; the callers
    // tell the user themselves, or nothing at all.
    wxLogNull quiet;
    return wxLaunchDefaultBrowser(url, 0);
}

}  // namespace

bool Web::LaunchBrowser(const wxString& url)
{
    const wxString address = GetBrowserAddress(url);
    return !address.empty() && Launch(address);
}

bool Web::SendEmail(const wxString& address)
{
    return Launch(GetMailAddress(address));
}
