/*
 * Carries out a page's copy, link, call and mail actions through handlers bound on the page.
 * Copies go to the global clipboard and are reported on the status line with the time left until
 * clearing. A link click opens the address and queues an icon fetch. A single worker thread,
 * started on the first fetch, serves these fetches in order. The pending queue and the stopping
 * flag are shared with that worker under the mutex, and the destructor ends the worker.
 */
#include "pages/recordactions.h"

#include <wx/button.h>
#include <wx/stattext.h>

#include "controls/hyperlink.h"
#include "controls/statusline.h"
#include "core/crypto/bytearray.h"
#include "core/app/global.h"
#include "pages/actionbutton.h"
#include "pages/recordpage.h"
#include "web/web.h"

// FetchLoop calls this only when it is non-empty, so an empty function turns icon fetches into
// no-ops.
std::function<void(const wxString&, const wxString&)> RecordActions::FetchIcons = [](const wxString& text,
                                                                                  const wxString& fallback) {
    Web::DownloadIcons(text, fallback);
};

// The handlers bound below capture this and use page, so both must stay valid while the page can
// raise those events.
RecordActions::RecordActions(RecordPage* page) : page(page)
{
}

// The flag is set under the lock so the worker's wait predicate sees it. The join waits out a
// FetchIcons call in progress, since the worker checks the flag only after taking the lock again.
RecordActions::~RecordActions()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        pending.clear();
    }
    wake.notify_all();
    if (fetcher.joinable())
        fetcher.join();
}

void RecordActions::Copy(const wxString& text, bool sensitive)
{
    Global::CopyToClipboard(Global::Clipboard, text, sensitive);
    if (sensitive)
        Global::SetClipboardAutoClear();
}

wxButton* RecordActions::CreateButton(wxWindow* parent, int id, const wxString& label, const wxPoint& pos,
                                      const wxSize& size, const wxString& name, const wxBitmap& picture)
{
    return CreateActionButton(parent, id, label, pos, size, name, picture);
}

void RecordActions::CopyAndTell(const wxString& text, bool sensitive, const wxString& what)
{
    Copy(text, sensitive);
    // A sensitive copy's text holds until the clipboard is cleared: the deadline the copy set.
    long clearIn = 0;
    // If the lock cannot be taken, clearIn stays 0: the message then says only "copied" and is
    // shown for the short lifetime.
    if (sensitive && !text.empty() && Global::ClipboardLock->Lock() == wxMUTEX_NO_ERROR) {
        if (Global::ClipboardAutoClearTime.IsValid())
            clearIn = (Global::ClipboardAutoClearTime - wxDateTime::Now()).GetMilliseconds().ToLong();
        Global::ClipboardLock->Unlock();
    }
    StatusLine::Show(page, CopiedText(what, text.empty(), clearIn),
                     clearIn > 0 ? static_cast<int>(clearIn) : StatusLine::ShortLifetime);
}

wxString RecordActions::CopiedText(const wxString& what, bool empty, long clearIn)
{
    const wxString name = what.empty() ? wxString(wxT("Text")) : what;
    if (empty)
        return wxString::Format(wxT("%s is empty: the clipboard was emptied"), name);
    if (clearIn <= 0)
        return wxString::Format(wxT("%s copied"), name);
    // The time is rounded to the nearest minute. 119600 ms gives 2 minutes. 89000 ms gives 1, so
    // it falls through to 89 seconds. Minutes are used from 90000 ms up.
    const long minutes = (clearIn + 30000) / 60000;
    if (minutes >= 2)
        return wxString::Format(wxT("%s copied; the clipboard is cleared in %ld minutes"), name, minutes);
    const long seconds = (clearIn + 500) / 1000;
    return wxString::Format(wxT("%s copied; the clipboard is cleared in %ld seconds"), name, seconds);
}

// Finds the visible, non-empty label that lies wholly left of the button and spans the button's
// vertical middle, choosing the leftmost such label. It returns empty when there is none, and
// CopiedText then says "Text".
wxString RecordActions::RowLabelOf(const wxWindow* button)
{
    if (button == nullptr || button->GetParent() == nullptr)
        return wxString();
    const wxRect rect = button->GetRect();
    const int middle = rect.y + rect.height / 2;
    const wxStaticText* found = nullptr;
    for (const wxWindow* sibling : button->GetParent()->GetChildren()) {
        const auto* label = dynamic_cast<const wxStaticText*>(sibling);
        if (label == nullptr || !label->IsShown() || label->GetLabelText().empty())
            continue;
        const wxRect r = label->GetRect();
        if (r.GetRight() > rect.x || middle < r.y || middle > r.GetBottom())
            continue;
        if (found == nullptr || r.x < found->GetRect().x)
            found = label;
    }
    if (found == nullptr)
        return wxString();
    // "Password : " becomes "Password :", then "Password ", then "Password".
    wxString text = found->GetLabelText();
    text.Trim(true);
    if (text.EndsWith(wxT(":")))
        text.RemoveLast();
    return text.Trim(true);
}

void RecordActions::BindCopy(int buttonId, std::function<wxString()> read, bool sensitive, const wxString& what)
{
    BindCopy(buttonId, std::move(read), [sensitive] { return sensitive; }, what);
}

void RecordActions::BindCopy(int buttonId, std::function<wxString()> read, std::function<bool()> sensitive,
                             const wxString& what)
{
    // Both read and the row label are taken at click time, so a label the page has changed since
    // binding is reported as it now shows.
    page->Bind(
        wxEVT_BUTTON,
        [this, buttonId, read, sensitive, what](wxCommandEvent&) {
            // A record that did not read gives nothing to copy: the clipboard keeps what it holds.
            if (page->RefuseUnreadable())
                return;
            // Whatever the button copies is record text, sensitive or not: the page's copy is wiped.
            wxString text = read();
            CopyAndTell(text, sensitive(), what.empty() ? RowLabelOf(page->FindWindow(buttonId)) : what);
            CryptoHelper::ShredString(text);
        },
        buttonId);
}

void RecordActions::BindLink(int linkId, std::function<wxString()> iconSource)
{
    page->Bind(
        wxEVT_HYPERLINK,
        [this, linkId, iconSource](wxHyperlinkEvent& event) {
            if (!page->HasCurrentRecord())
                return;
            // The control's current address is preferred over the one the event carries.
            auto* link = dynamic_cast<wxHyperlinkCtrl*>(page->FindWindow(linkId));
            const wxString address = link != nullptr ? link->GetURL() : event.GetURL();
            FollowLink(address, iconSource ? iconSource() : wxString());
        },
        linkId);
}

void RecordActions::BindLink(HyperlinkCtrl* link, bool withGotoButton)
{
    if (link == nullptr)
        return;
    // One handler serves both the link and the go-to button, which share the link's id. It fetches
    // icons from the address itself.
    auto follow = [this, link](wxCommandEvent&) {
        if (page->HasCurrentRecord())
            FollowLink(link->GetURL(), wxEmptyString);
    };
    page->Bind(wxEVT_HYPERLINK, follow, link->GetId());
    if (withGotoButton)
        page->Bind(wxEVT_BUTTON, follow, link->GetId());
}

void RecordActions::BindCall(int buttonId, std::function<wxString()> read)
{
    page->Bind(
        wxEVT_BUTTON,
        [read](wxCommandEvent&) {
            // Any nonzero result is passed to PhoneCallError to tell the user.
            const int result = Global::SkypeCall(read());
            if (result != 0)
                Global::PhoneCallError(result);
        },
        buttonId);
}

void RecordActions::BindMail(int buttonId, std::function<wxString()> read)
{
    page->Bind(
        wxEVT_BUTTON,
        [this, read](wxCommandEvent&) {
            if (!page->HasCurrentRecord())
                return;
            const wxString address = read();
            if (!address.empty())
                Web::SendEmail(address);
        },
        buttonId);
}

// Without a shown record, both the label and the address are emptied. Refresh(false) redraws the
// link without erasing its background.
void RecordActions::ShowLink(HyperlinkCtrl* link, const wxString& address, bool recordShown)
{
    if (link == nullptr)
        return;
    // A record without an address shows an empty place, not a placeholder text.
    link->SetLabelText(recordShown ? address : wxString());
    link->SetURL(recordShown ? address : wxString());
    link->Refresh(false);
}

void RecordActions::FollowLink(const wxString& address, const wxString& iconSource)
{
    // The browser is given web addresses only: one from a record must not start other programs.
    if (!address.empty())
        Web::LaunchBrowser(address);
    // A given iconSource is fetched with the address as its fallback. Otherwise the address is
    // fetched with no fallback.
    if (!iconSource.empty())
        FetchInBackground(iconSource, address);
    else if (!address.empty())
        FetchInBackground(address, wxEmptyString);
}

void RecordActions::FetchInBackground(const wxString& text, const wxString& fallback)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (stopping)
        return;
    // wxString copies share their buffer: the worker gets texts of its own.
    pending.emplace_back(wxString(text.wc_str()), wxString(fallback.wc_str()));
    if (!fetcher.joinable())
        fetcher = std::thread(&RecordActions::FetchLoop, this);
    wake.notify_one();
}

void RecordActions::FetchLoop()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !pending.empty(); });
        if (stopping)
            return;
        // The request is copied out before the lock is released, so other threads can queue more
        // while the blocking fetch runs. Requests are served one at a time in arrival order.
        const std::pair<wxString, wxString> request = pending.front();
        pending.pop_front();
        lock.unlock();
        if (FetchIcons)
            FetchIcons(request.first, request.second);
        lock.lock();
    }
}
