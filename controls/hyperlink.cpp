#include "controls/hyperlink.h"

#include <wx/utils.h>

std::function<bool(const wxString&)> HyperlinkCtrl::OpenAddress = [](const wxString& url) {
    return wxLaunchDefaultBrowser(url);
};

HyperlinkCtrl::HyperlinkCtrl(wxWindow* parent, wxWindowID id, const wxString& label, const wxString& url,
                             const wxPoint& pos, const wxSize& size, long style, const wxString& name)
    // The toolkit asks for a label or an address; a link without either shows nothing at all.
    : wxHyperlinkCtrl(parent, id, label.empty() && url.empty() ? wxString(wxT(" ")) : label, url, pos, size, style,
                      name),
      storedLabel(label), created(true)
{
    if (label.empty())
        wxHyperlinkCtrl::SetLabel(wxEmptyString);
    Bind(wxEVT_HYPERLINK, &HyperlinkCtrl::OnLinkClicked, this);
}

void HyperlinkCtrl::SetLabel(const wxString& text)
{
    if (!created) {  // the toolkit's own creation shows the first label
        wxHyperlinkCtrl::SetLabel(text);
        return;
    }
    storedLabel = text;
}

void HyperlinkCtrl::SetLabelText(const wxString& text)
{
    SetLabel(EscapeMnemonics(text));
}

void HyperlinkCtrl::SetURL(const wxString& url)
{
    wxHyperlinkCtrl::SetURL(url);
    if (created)
        wxHyperlinkCtrl::SetLabel(storedLabel);
}

wxString HyperlinkCtrl::AddressToOpen(const wxString& url)
{
    wxString address = url;
    address.Trim(true).Trim(false);
    if (address.empty())
        return wxString();
    // A scheme is a letter followed by letters, digits, "+", "-" or "."; "host:8080/path" has none.
    const int colon = address.Find(':');
    bool hasScheme = colon > 0 && wxIsalpha(address[0]);
    for (int i = 1; hasScheme && i < colon; ++i) {
        const wxUniChar c = address[i];
        hasScheme = wxIsalnum(c) || c == '+' || c == '-' || c == '.';
    }
    if (hasScheme && colon + 1 < int(address.length()) && wxIsdigit(address[colon + 1]))
        hasScheme = false;
    if (!hasScheme)
        return "http://" + address;
    const wxString scheme = address.Left(colon).Lower();
    if (scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "mailto")
        return address;
    return wxString();
}

void HyperlinkCtrl::OnLinkClicked(wxHyperlinkEvent& event)
{
    // Windows above may handle the click themselves (the pages open links their own way).
    if (wxWindow* parent = GetParent()) {
        wxHyperlinkEvent copy(event);
        if (parent->GetEventHandler()->ProcessEvent(copy))
            return;
    }
    const wxString address = AddressToOpen(event.GetURL());
    if (!address.empty() && OpenAddress)
        OpenAddress(address);
}
