#ifndef BRIMLOCK_SHELL_TASKBARICON_H
#define BRIMLOCK_SHELL_TASKBARICON_H

#include <wx/taskbar.h>

#include <vector>

#include "controls/itemdescriptor.h"
#include "shell/accountrowscopy.h"

class wxDialog;
class wxMenu;

enum {
    ID_TASKBAR_SEPARATOR = 14001,
    ID_TASKBAR_TOUCH_SCREEN = 14002,
    ID_TASKBAR_OPEN = 14003,
    ID_TASKBAR_SIGN_OUT = 14004,
    ID_TASKBAR_ACCOUNTS = 15000,
    // Account item p of the menu has the id ID_TASKBAR_FIRST_ACCOUNT + p; ids stop at the last one.
    ID_TASKBAR_FIRST_ACCOUNT = 16000,
    ID_TASKBAR_LAST_ACCOUNT = 31999,
};

// Queues a menu command to the main window with source as its event object; nothing while there is
// no main window (during shutdown). The main window handles it later from its event loop.
void QueueMainWindowCommand(int id, int integer, wxObject* source);
// The Open entry of the notification-area menu and of the touch launcher: raises the main window when
// it is shown and not minimised, otherwise shows and restores it; then asks it to sign in when nobody
// is signed in (its sign-in dialog comes up).
void OpenMainWindow(wxObject* source);

// The program's icon in the desktop's notification area. It never acts on the database: it shows
// the main window and queues commands to it.
//
// The menu is built from a copy of the accounts page's rows (shell/accountrowscopy.h, shared with the
// touch launcher), when it is about to show: an update only takes the copy and the rows' icons, and
// the menu never points into the page's rows, which a reload deletes.
class TaskBarIcon : public wxTaskBarIcon {
public:
    TaskBarIcon();
    ~TaskBarIcon() override;

    // Takes the accounts page's rows (row 0 carries no account) for the menu.
    void UpdateAccountList(ItemDescriptorList* list);
    // The same from a copy of the rows (the icon keeps it; the rows' icons come from the list).
    void UpdateAccountList(std::shared_ptr<const AccountRowsCopy> rows, const ItemDescriptorList* list);
    // The menu a right-click shows: the accounts while a user is signed in, none otherwise. Null
    // before the first update.
    wxMenu* GetShownMenu();
    // Brings the touch launcher up, when there is one.
    void OpenTouchScreen();

    // True only while the icon is really shown in a notification area: many desktops (and Xvfb)
    // have none, and then a hidden main window could not be reached again.
    bool IsShownInNotificationArea() const;

    // A row text as a menu item shows it: "&" as itself, control characters (a tab would start an
    // accelerator) as blanks, and at most MaxLabelLength characters, ellipsized (room enough for the
    // whole reason a damaged record gives, 84 characters).
    static wxString MenuLabel(const wxString& text);
    static constexpr size_t MaxLabelLength = 100;

    // The single icon (null before Initialize and after Release).
    static TaskBarIcon* Instance;
    // Creates the single icon and puts it into the notification area when the desktop has one.
    static void Initialize();
    // Rebuilds the single icon's menu when it exists.
    static void UpdateMenu(ItemDescriptorList* list);
    static void UpdateMenu(const std::shared_ptr<const AccountRowsCopy>& rows, const ItemDescriptorList* list);
    // Takes the single icon out of the notification area and deletes it.
    static void Release();

protected:
    wxMenu* CreatePopupMenu() override;

private:

    void OnMenuItemClicked(wxCommandEvent& event);
    void OnTaskBarRightDown(wxTaskBarIconEvent& event);
    void OnTaskBarLeftDoubleClick(wxTaskBarIconEvent& event);
    void OnTaskBarLeftDown(wxTaskBarIconEvent& event);

    wxMenu* BuildMenu(bool withAccounts) const;
    // Deletes the menu, the texts its account items gave the toolkit wiped first, and lets its rows go.
    void DropMenu();

    // The rows (never null) and the icons of those that get an item (position p at p - 1).
    std::shared_ptr<const AccountRowsCopy> rows;
    std::vector<wxBitmap> icons;
    // Positions with an item: 1 and up, while their ids stay within ID_TASKBAR_LAST_ACCOUNT.
    size_t ItemRows() const;
    // The hidden window the menu pops up from (see OnTaskBarRightDown); made at the first pop-up.
    wxDialog* popupOwner = nullptr;
    bool updated = false;
    wxMenu* menu = nullptr;
    std::shared_ptr<const AccountRowsCopy> menuRows;  // the rows menu was built from (null without one)
    bool menuStale = true;
    bool menuSignedIn = false;
    bool poppedUp = false;
    wxLongLong lastLeftDown = 0;
    wxPoint lastLeftDownAt;
};

#endif
