#ifndef BRIMLOCK_SHELL_TASKBARICON_H
#define BRIMLOCK_SHELL_TASKBARICON_H

#include <wx/taskbar.h>

#include "controls/itemdescriptor.h"

class wxMenu;

enum {
    ID_TASKBAR_SEPARATOR = 14001,
    ID_TASKBAR_TOUCH_SCREEN = 14002,
    ID_TASKBAR_OPEN = 14003,
    ID_TASKBAR_SIGN_OUT = 14004,
    ID_TASKBAR_ACCOUNTS = 15000,
};

// The program's icon in the desktop's notification area. It never acts on the database: it shows
// the main window and queues commands to it.
class TaskBarIcon : public wxTaskBarIcon {
public:
    TaskBarIcon();
    ~TaskBarIcon() override;

    // Rebuilds the popup menu from the accounts page's rows (row 0 carries no account).
    void UpdateAccountList(ItemDescriptorList* list);
    // The menu a right-click shows: the accounts while a user is signed in, none otherwise.
    wxMenu* GetShownMenu() const;
    // Brings the touch launcher up, when there is one.
    void OpenTouchScreen();

    // True only while the icon is really shown in a notification area: many desktops (and Xvfb)
    // have none, and then a hidden main window could not be reached again.
    bool IsShownInNotificationArea() const;

    // The single icon (null before Initialize and after Release).
    static TaskBarIcon* Instance;
    // Creates the single icon and puts it into the notification area when the desktop has one.
    static void Initialize();
    // Rebuilds the single icon's menu when it exists.
    static void UpdateMenu(ItemDescriptorList* list);
    // Takes the single icon out of the notification area and deletes it.
    static void Release();

protected:
    wxMenu* CreatePopupMenu() override;

private:
    void OnMenuItemClicked(wxCommandEvent& event);
    void OnTaskBarLeftDoubleClick(wxTaskBarIconEvent& event);

    static wxMenu* BuildMenu(ItemDescriptorList* list);

    wxMenu* menu = nullptr;
    wxMenu* signedOutMenu = nullptr;
};

#endif
