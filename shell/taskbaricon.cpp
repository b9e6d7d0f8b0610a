#include "shell/taskbaricon.h"

#include <wx/app.h>
#include <wx/control.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <string.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/app/global.h"
#include "core/crypto/bytearray.h"
#include "core/desktop/nativecall.h"
#include "shell/closing.h"
#include "shell/mainframe.h"
#include "shell/launcher/touchscreen.h"
#include "shell/signin/accountcopies.h"
#include "web/cache/picturecache.h"
#include "web/web.h"

TaskBarIcon* TaskBarIcon::Instance = nullptr;

namespace {

// An account's item. Its label names the account (a provider and a sign-in id): it reaches the native
// menu without the toolkit's converting copies (the toolkit cuts and converts a label into strings it
// frees unwiped), and the item's own copy is wiped when the item goes.
class AccountMenuItem : public wxMenuItem {
public:
    // Made with a blank label: the account's label is shown once the item is in its menu.
    AccountMenuItem(wxMenu* menu, int id) : wxMenuItem(menu, id, wxT(" "), wxEmptyString) {}
    ~AccountMenuItem() override { CryptoHelper::ShredString(m_text); }

    // The label ("&&" for a "&") as the toolkit reports it, and its text as the native item shows it.
    void ShowLabel(const wxString& label)
    {
        CryptoHelper::ShredString(m_text);
        m_text.reserve(label.length() + 1);
        m_text.append(label);
#ifdef __WXGTK__
        using Child = void* (*)(void*);
        using SetText = void (*)(void*, const char*);
        static Child child = nullptr;
        static SetText setText = nullptr;
        if (child == nullptr || setText == nullptr) {
            FindNativeCall(child, "gtk_bin_get_child");
            FindNativeCall(setText, "gtk_label_set_text");
        }
        void* shown = GetMenuItem() != nullptr && child != nullptr ? child(GetMenuItem()) : nullptr;
        if (shown == nullptr || setText == nullptr)
            return;
        std::string utf8;
        utf8.reserve(label.length() * 4 + 1);
        for (size_t i = 0; i < label.length(); ++i) {
            wxUint32 c = static_cast<wxUint32>(label[i].GetValue());
            if (c == '&' && i + 1 < label.length() && label[i + 1] == '&')
                ++i;
            if (c < 0x80) {
                utf8.push_back(static_cast<char>(c));
            } else if (c < 0x800) {
                utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
                utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else if (c < 0x10000) {
                utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
                utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else {
                utf8.push_back(static_cast<char>(0xF0 | (c >> 18)));
                utf8.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
                utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        setText(shown, utf8.c_str());
        explicit_bzero(&utf8[0], utf8.size());
#endif
    }

    // Wipes the texts the native item holds of the label (the label as set, the text shown and the
    // text laid out, all UTF-8): the toolkit frees them unwiped when the menu goes. Only right before
    // the menu is deleted, which is the last the item is drawn.
    void WipeShownLabel()
    {
#ifdef __WXGTK__
        using Child = void* (*)(void*);
        using GetText = const char* (*)(void*);
        using GetLayout = void* (*)(void*);
        static Child child = nullptr;
        static GetText labelText = nullptr, labelLabel = nullptr, layoutText = nullptr;
        static GetLayout layoutOf = nullptr;
        if (child == nullptr || labelText == nullptr || labelLabel == nullptr || layoutOf == nullptr ||
            layoutText == nullptr) {
            FindNativeCall(child, "gtk_bin_get_child");
            FindNativeCall(labelText, "gtk_label_get_text");
            FindNativeCall(labelLabel, "gtk_label_get_label");
            FindNativeCall(layoutOf, "gtk_label_get_layout");
            FindNativeCall(layoutText, "pango_layout_get_text");
        }
        void* shown = GetMenuItem() != nullptr && child != nullptr ? child(GetMenuItem()) : nullptr;
        if (shown == nullptr)
            return;
        auto wipe = [](const char* text) {
            if (text != nullptr)
                explicit_bzero(const_cast<char*>(text), std::strlen(text));
        };
        if (layoutOf != nullptr && layoutText != nullptr) {
            void* layout = layoutOf(shown);
            if (layout != nullptr)
                wipe(layoutText(layout));
        }
        if (labelText != nullptr)
            wipe(labelText(shown));
        if (labelLabel != nullptr)
            wipe(labelLabel(shown));
#endif
    }
};

}  // namespace

void QueueMainWindowCommand(int id, int integer, wxObject* source)
{
    wxFrame* frame = Global::MainFrame;
    if (frame == nullptr)
        return;
    auto* event = new wxCommandEvent(wxEVT_MENU, id);
    event->SetInt(integer);
    event->SetEventObject(source);
    frame->GetEventHandler()->QueueEvent(event);
}

void OpenMainWindow(wxObject* source)
{
    wxFrame* frame = Global::MainFrame;
    if (frame == nullptr)
        return;
    if (frame->IsShown() && !frame->IsIconized()) {
        frame->Raise();
        if (Global::IsSignedIn())
            return;
    } else {
        frame->Show(true);
        frame->Iconize(false);
        frame->Raise();
    }
    QueueMainWindowCommand(ID_SIGN_IN, 0, source);
}

TaskBarIcon::TaskBarIcon() : rows(AccountRowsCopy::None())
{
    Bind(wxEVT_TASKBAR_RIGHT_DOWN, &TaskBarIcon::OnTaskBarRightDown, this);
    Bind(wxEVT_TASKBAR_LEFT_DCLICK, &TaskBarIcon::OnTaskBarLeftDoubleClick, this);
#ifdef __WXGTK__
    // GTK's notification area reports a double click as two left presses: they are turned into the
    // double-click event above.
    Bind(wxEVT_TASKBAR_LEFT_DOWN, &TaskBarIcon::OnTaskBarLeftDown, this);
#endif
    // Once for every id the menus can hold, so a rebuilt menu does not send its commands twice.
    Bind(wxEVT_MENU, &TaskBarIcon::OnMenuItemClicked, this, ID_TASKBAR_TOUCH_SCREEN, ID_TASKBAR_SIGN_OUT);
    Bind(wxEVT_MENU, &TaskBarIcon::OnMenuItemClicked, this, ID_TASKBAR_FIRST_ACCOUNT + 1, ID_TASKBAR_LAST_ACCOUNT);
}

TaskBarIcon::~TaskBarIcon()
{
    AccountRowsCopy::LetGo(rows);
    DropMenu();
    if (popupOwner != nullptr)
        popupOwner->Destroy();
}

bool TaskBarIcon::IsShownInNotificationArea() const
{
    return wxTaskBarIcon::IsAvailable() && IsIconInstalled();
}

wxString TaskBarIcon::MenuLabel(const wxString& text)
{
    wxString label;
    label.reserve(text.length() * 2 + 1);  // room for every "&&": no grown copy is left behind
    size_t characters = 0;
    for (wxUniChar c : text) {
        if (++characters > MaxLabelLength) {
            label += wxT("\u2026");
            break;
        }
        const wxUint32 v = c.GetValue();
        if (v < 0x20 || v == 0x7f)
            label += ' ';
        else if (v == '&')
            label += wxT("&&");
        else
            label += c;
    }
    return label;
}

void TaskBarIcon::UpdateAccountList(ItemDescriptorList* list)
{
    UpdateAccountList(AccountRowsCopy::Of(list), list);
}

void TaskBarIcon::UpdateAccountList(std::shared_ptr<const AccountRowsCopy> list, const ItemDescriptorList* from)
{
    std::shared_ptr<const AccountRowsCopy> old = std::move(rows);
    rows = list ? std::move(list) : AccountRowsCopy::None();
    AccountRowsCopy::LetGo(old);
    const size_t items = ItemRows();
    icons.assign(items, wxBitmap());
    for (size_t p = 1; from != nullptr && p <= items && p < from->size(); ++p) {
        if (const ItemDescriptor* row = (*from)[p])
            icons[p - 1] = row->icon;
    }
    updated = true;
    menuStale = true;
    // The menu built from the old list names its accounts (after a sign-out, accounts nobody may see):
    // it goes now, not at the next right-click. One on screen goes once it has closed.
    if (!poppedUp)
        DropMenu();
}

size_t TaskBarIcon::ItemRows() const
{
    const size_t most = static_cast<size_t>(ID_TASKBAR_LAST_ACCOUNT - ID_TASKBAR_FIRST_ACCOUNT);
    return rows->Count() > 1 ? std::min(rows->Count() - 1, most) : 0;
}

void TaskBarIcon::DropMenu()
{
    AccountRowsCopy::LetGo(menuRows);
    if (menu == nullptr)
        return;
    if (wxMenuItem* accountsItem = menu->FindItem(ID_TASKBAR_ACCOUNTS)) {
        if (wxMenu* submenu = accountsItem->GetSubMenu()) {
            for (wxMenuItem* item : submenu->GetMenuItems())
                if (auto* account = dynamic_cast<AccountMenuItem*>(item))
                    account->WipeShownLabel();
        }
    }
    delete menu;  // the account items shred their own labels
    menu = nullptr;
    menuStale = true;
}

wxMenu* TaskBarIcon::BuildMenu(bool withAccounts) const
{
    auto* built = new wxMenu();
    const wxBitmap noPicture = Web::LoadSmallIcon(wxEmptyString);
    auto append = [built](int id, const wxString& label, const wxBitmap& picture) {
        auto* item = new wxMenuItem(built, id, label, wxEmptyString);
        if (picture.IsOk())
            item->SetBitmap(picture);
        built->Append(item);
    };
    append(ID_TASKBAR_OPEN, "Open " + wxControl::EscapeMnemonics(Global::AppTitle), Global::ApplicationBitmap);
    append(ID_TASKBAR_TOUCH_SCREEN, "Touch Screen", noPicture);
    append(ID_TASKBAR_SIGN_OUT, "Sign Out", noPicture);

    if (withAccounts && rows->Count() > 1)
        built->Insert(0, ID_TASKBAR_SEPARATOR, wxEmptyString, wxEmptyString, wxITEM_SEPARATOR);
    auto* submenu = new wxMenu();
    auto* accountsItem = new wxMenuItem(built, ID_TASKBAR_ACCOUNTS, "Online Accounts - Sign in", wxEmptyString,
                                        wxITEM_NORMAL, submenu);
    if (noPicture.IsOk())
        accountsItem->SetBitmap(noPicture);
    built->Insert(0, accountsItem);
    if (withAccounts) {
        const size_t items = ItemRows();
        wxString text, label;
        for (size_t p = 1; p <= items; ++p) {
            if (!rows->Present(p))
                continue;
            auto* item = new AccountMenuItem(submenu, ID_TASKBAR_FIRST_ACCOUNT + static_cast<int>(p));
            // A site icon decoded after the list was taken shows in its promise's place.
            const wxBitmap icon = p - 1 < icons.size() ? PictureCache::Current(icons[p - 1]) : wxBitmap();
            if (icon.IsOk())
                item->SetBitmap(icon);
            submenu->Append(item);
            // Made in place and wiped: a copied label (wxString has no move) would be freed unwiped.
            rows->TextInto(p, text);
            CryptoHelper::ReplaceString(label, MenuLabel(text));
            item->ShowLabel(label);
            CryptoHelper::ShredString(text);
            text.clear();
        }
        CryptoHelper::ShredString(label);
    }
    return built;
}

wxMenu* TaskBarIcon::GetShownMenu()
{
    if (!updated)
        return nullptr;
    // The menu on screen stays as it is until it closes.
    if (poppedUp)
        return menu;
    // Signed out, the menu names no account: whoever sits down next sees none until a sign-in.
    const bool signedIn = Global::IsSignedIn();
    if (menu == nullptr || menuStale || menuSignedIn != signedIn) {
        DropMenu();
        menu = BuildMenu(signedIn);
        menuRows = rows;
        menuStale = false;
        menuSignedIn = signedIn;
    }
    return menu;
}

wxMenu* TaskBarIcon::CreatePopupMenu()
{
    // The menu pops up on the right press (OnTaskBarRightDown); null tells the toolkit to show none.
    return nullptr;
}

void TaskBarIcon::OnTaskBarRightDown(wxTaskBarIconEvent&)
{
    if (poppedUp || Global::MainFrame == nullptr)
        return;
    wxMenu* shown = GetShownMenu();
    if (shown == nullptr)
        return;
    // While a modal dialog or question is open, the toolkit hands a menu's choice only to a menu
    // whose window is a dialog: the toolkit's own pop-up window for the icon is none, so the choice
    // went to nobody and Sign Out was lost. The menu pops up from a hidden dialog of its own instead,
    // never shown, which hands every choice to this icon.
    if (popupOwner == nullptr) {
        popupOwner = new wxDialog(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                  wxT("TaskBarMenu"));
        popupOwner->Bind(wxEVT_MENU, &TaskBarIcon::OnMenuItemClicked, this, ID_TASKBAR_TOUCH_SCREEN,
                         ID_TASKBAR_SIGN_OUT);
        popupOwner->Bind(wxEVT_MENU, &TaskBarIcon::OnMenuItemClicked, this, ID_TASKBAR_FIRST_ACCOUNT + 1,
                         ID_TASKBAR_LAST_ACCOUNT);
    }
    // Meanwhile the program answers that dialog first: Open brings it forward and Sign Out ends it, as
    // Cancel would, before signing out; a sign-in or the launcher waits until it is closed (shown
    // greyed, rather than doing nothing).
    const bool held = Closing::ModalStateOpen();
    shown->Enable(ID_TASKBAR_ACCOUNTS, !held);
    shown->Enable(ID_TASKBAR_TOUCH_SCREEN, !held);
    // The pop-up runs its own event loop until it closes; an update meanwhile waits for it.
    poppedUp = true;
    popupOwner->PopupMenu(shown);
    poppedUp = false;
    // Used, the menu goes with the texts it holds of the accounts; the next right-click builds it anew.
    // (After the choice's own event: the toolkit may hand it over once the pop-up has closed.)
    CallAfter([this] {
        if (!poppedUp)
            DropMenu();
    });
}

void TaskBarIcon::OnTaskBarLeftDown(wxTaskBarIconEvent&)
{
    int interval = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC);
    if (interval <= 0)
        interval = 400;
    const int slackX = std::max(1, wxSystemSettings::GetMetric(wxSYS_DCLICK_X));
    const int slackY = std::max(1, wxSystemSettings::GetMetric(wxSYS_DCLICK_Y));
    const wxLongLong now = wxGetUTCTimeMillis();
    const wxPoint at = wxGetMousePosition();
    const bool second = lastLeftDown != 0 && now - lastLeftDown <= interval &&
                        std::abs(at.x - lastLeftDownAt.x) <= slackX && std::abs(at.y - lastLeftDownAt.y) <= slackY;
    if (!second) {
        lastLeftDown = now;
        lastLeftDownAt = at;
        return;
    }
    lastLeftDown = 0;
    wxTaskBarIconEvent doubleClick(wxEVT_TASKBAR_LEFT_DCLICK, this);
    ProcessEvent(doubleClick);
}

void TaskBarIcon::OnMenuItemClicked(wxCommandEvent& event)
{
    if (Global::MainFrame == nullptr)
        return;
    switch (event.GetId()) {
    case ID_TASKBAR_OPEN:
        OpenMainWindow(this);
        break;
    case ID_TASKBAR_SIGN_OUT:
        QueueMainWindowCommand(ID_SIGN_OUT, 0, this);
        break;
    case ID_TASKBAR_TOUCH_SCREEN:
        OpenTouchScreen();
        break;
    default: {
        // The item names the account its copy of the rows held at its position. The page's rows may
        // have moved on since (a large list's copy comes some turns of the loop after the rows changed,
        // and a menu on screen keeps its items): an item that names another account than the page now
        // lists there sends nothing.
        const int position = event.GetId() - ID_TASKBAR_FIRST_ACCOUNT;
        if (Global::MainFrame->OtherAccountAt(static_cast<size_t>(position), menuRows ? *menuRows : *rows))
            break;
        QueueMainWindowCommand(ID_TASKBAR_DYNAMIC_MENU_ITEM, position, this);
        break;
    }
    }
}

void TaskBarIcon::OnTaskBarLeftDoubleClick(wxTaskBarIconEvent&)
{
    OpenTouchScreen();
}

void TaskBarIcon::OpenTouchScreen()
{
    TouchScreenFrame* launcher = Global::TouchScreen;
    if (launcher == nullptr || Global::MainFrame == nullptr)
        return;
    if (!launcher->IsShown() || launcher->IsIconized()) {
        launcher->Show(true);
        launcher->Iconize(false);
    }
    launcher->Raise();
}

void TaskBarIcon::Initialize()
{
    if (Instance != nullptr)
        return;
    Instance = new TaskBarIcon();
    if (wxTaskBarIcon::IsAvailable())
        Instance->SetIcon(wxBitmapBundle(Global::ApplicationIcon),
                          Global::AppTitle + "\n   right-click to open menu\n   left double-click to open the app");
}

void TaskBarIcon::UpdateMenu(ItemDescriptorList* list)
{
    if (Instance != nullptr)
        Instance->UpdateAccountList(list);
}

void TaskBarIcon::UpdateMenu(const std::shared_ptr<const AccountRowsCopy>& rows, const ItemDescriptorList* list)
{
    if (Instance != nullptr)
        Instance->UpdateAccountList(rows, list);
}

void TaskBarIcon::Release()
{
    if (Instance == nullptr)
        return;
    TaskBarIcon* icon = Instance;
    Instance = nullptr;
    icon->RemoveIcon();
    // A menu still on screen returns into the icon: it goes once that is over.
    if (icon->poppedUp && wxTheApp != nullptr)
        wxTheApp->ScheduleForDestruction(icon);
    else
        delete icon;
}
