#ifndef BRIMLOCK_PAGES_RECORDACTIONS_H
#define BRIMLOCK_PAGES_RECORDACTIONS_H

// The actions beside a record page's inputs that take the shown record outside the program: copy
// buttons (a field to the clipboard) and links (an address to the browser, then the site's icons into
// the icon cache). Every page owns one RecordActions and binds its buttons and links through it, so
// the clipboard and link rules are written once.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class HyperlinkCtrl;
class RecordPage;
class wxButton;
class wxWindow;

class RecordActions {
public:
    explicit RecordActions(RecordPage* page);
    // Waits for an icon download in progress; downloads not started yet are dropped.
    ~RecordActions();
    RecordActions(const RecordActions&) = delete;
    RecordActions& operator=(const RecordActions&) = delete;

    // Copies a text. A sensitive one (sign-in id, password, old password, certificate, security token)
    // is offered to the desktop marked as secret and the clipboard is emptied 120 seconds later; any
    // other non-empty copy cancels a pending clearing. An empty text only empties the clipboard.
    static void Copy(const wxString& text, bool sensitive);

    // A button with a picture left of its label, the way the record pages show their actions
    // (CreateActionButton, which the page lifecycle uses too).
    static wxButton* CreateButton(wxWindow* parent, int id, const wxString& label, const wxPoint& pos,
                                  const wxSize& size, const wxString& name, const wxBitmap& picture);

    // Binds a copy button of the page: a click copies what read gives at that moment.
    void BindCopy(int buttonId, std::function<wxString()> read, bool sensitive);
    // The same, for a field whose text is a secret only in some records (a card's number, its
    // security code and PIN, where a bank account has public numbers in those rows).
    void BindCopy(int buttonId, std::function<wxString()> read, std::function<bool()> sensitive);
    // Binds a link of the page: a click while the page shows a record follows the link's address,
    // with the icons of the site that iconSource names (when given and not empty), else of the address.
    void BindLink(int linkId, std::function<wxString()> iconSource = nullptr);
    // Binds a link given by its control and, when asked, the go-to button that shares its id: a click
    // on either, while the page shows a record, follows the link's address.
    void BindLink(HyperlinkCtrl* link, bool withGotoButton);
    // Binds a call button: a click calls the phone number or Skype name that read gives through the
    // Skype program (nothing for an empty text); a missing Skype program is told to the user.
    void BindCall(int buttonId, std::function<wxString()> read);
    // Binds an e-mail button: a click while the page shows a record opens the mail program with a new
    // message to the address that read gives, unless it is empty.
    void BindMail(int buttonId, std::function<wxString()> read);

    // Puts an address into a link: its text ("<empty>" when there is none) as label, shown as it is,
    // then the address. Without a shown record the link gets neither.
    static void ShowLink(HyperlinkCtrl* link, const wxString& address, bool recordShown);

    // Opens the address when it is a web address (others must not start programs), then fetches
    // the icons of iconSource's site, or the address's when iconSource names none, on a worker thread
    // so the window keeps answering. Nothing happens when both are empty.
    void FollowLink(const wxString& address, const wxString& iconSource);

    // Fetches a site's icons (blocking); the web layer's download unless a test stands in for it.
    static std::function<void(const wxString& text, const wxString& fallback)> FetchIcons;

private:
    void FetchInBackground(const wxString& text, const wxString& fallback);
    void FetchLoop();

    RecordPage* page;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<wxString, wxString>> pending;
    bool stopping = false;
    std::thread fetcher;
};

#endif
