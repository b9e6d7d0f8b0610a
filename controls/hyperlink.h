#ifndef BRIMLOCK_CONTROLS_HYPERLINK_H
#define BRIMLOCK_CONTROLS_HYPERLINK_H

// The clickable link fields of the record pages. The label set with SetLabel or SetLabelText is
// only stored; the shown text is rebuilt from it when the address is set with SetURL, so callers
// set the label first and the address after it. An empty label shows nothing: a link without an
// address is an empty place, not a text that would read like one.
//
// A click that no window handles opens the address in the browser, but only for web and mail
// addresses: the address comes from a record, and a "file:" or custom-scheme address must not
// start programs. An address without a scheme is taken as a web address.

#include <wx/hyperlink.h>

#include <functional>

class HyperlinkCtrl : public wxHyperlinkCtrl {
public:
    HyperlinkCtrl(wxWindow* parent, wxWindowID id, const wxString& label, const wxString& url,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                  long style = wxHL_DEFAULT_STYLE, const wxString& name = wxHyperlinkCtrlNameStr);

    void SetLabel(const wxString& text) override;
    void SetLabelText(const wxString& text) override;
    void SetURL(const wxString& url) override;

    // The address a click opens, or empty when it must not be opened.
    static wxString AddressToOpen(const wxString& url);
    // Opens an address; the browser by default, replaceable (tests).
    static std::function<bool(const wxString&)> OpenAddress;

private:
    void OnLinkClicked(wxHyperlinkEvent& event);

    wxString storedLabel;
    bool created = false;
};

#endif
