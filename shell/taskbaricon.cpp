#include "shell/taskbaricon.h"

#include <wx/frame.h>
#include <wx/menu.h>

#include "core/global.h"
#include "shell/mainframe.h"

TaskBarIcon* TaskBarIcon::Instance = nullptr;

namespace {
const int firstAccountId = 16000;
const int lastAccountId = 31999;

void QueueToMainFrame(int id, int integer)
{
    wxFrame* frame = Global::MainFrame;
    if (frame == nullptr)
        return;
    auto* event = new wxCommandEvent(wxEVT_MENU, id);
    event->SetInt(integer);
    frame->GetEventHandler()->QueueEvent(event);
}
}  // namespace

TaskBarIcon::TaskBarIcon()
{
    Bind(wxEVT_TASKBAR_LEFT_DCLICK, &TaskBarIcon::OnTaskBarLeftDoubleClick, this);
    // Once for every id the menus can hold, so a rebuilt menu does not send its commands twice.
    Bind(wxEVT_MENU, &TaskBarIcon::OnMenuItemClicked, this, ID_TASKBAR_TOUCH_SCREEN, ID_TASKBAR_SIGN_OUT);
    Bind(wxEVT_MENU, &TaskBarIcon::OnMenuItemClicked, this, firstAccountId + 1, lastAccountId);
}

TaskBarIcon::~TaskBarIcon()
{
    delete menu;
    delete signedOutMenu;
}

bool TaskBarIcon::IsShownInNotificationArea() const
{
    return wxTaskBarIcon::IsAvailable() && IsIconInstalled();
}

void TaskBarIcon::UpdateAccountList(ItemDescriptorList* list)
{
    delete menu;
    delete signedOutMenu;
    menu = BuildMenu(list);
    signedOutMenu = BuildMenu(nullptr);
}

wxMenu* TaskBarIcon::BuildMenu(ItemDescriptorList* list)
{
    auto* built = new wxMenu();
    const wxBitmap noPicture = Global::GetTransparentBitmap(24, 24);
    auto append = [built](int id, const wxString& label, const wxBitmap& picture) {
        auto* item = new wxMenuItem(built, id, label, wxEmptyString);
        item->SetBitmap(picture);
        built->Append(item);
    };
    append(ID_TASKBAR_OPEN, "Open " + Global::AppTitle, Global::ApplicationBitmap);
    append(ID_TASKBAR_TOUCH_SCREEN, "Touch Screen", noPicture);
    append(ID_TASKBAR_SIGN_OUT, "Sign Out", noPicture);

    const size_t count = list != nullptr ? list->GetCount() : 0;
    if (count > 1)
        built->Insert(0, ID_TASKBAR_SEPARATOR, wxEmptyString, wxEmptyString, wxITEM_SEPARATOR);
    auto* accounts = new wxMenu();
    auto* accountsItem = new wxMenuItem(built, ID_TASKBAR_ACCOUNTS, "Online Accounts - Sign in", wxEmptyString,
                                        wxITEM_NORMAL, accounts);
    accountsItem->SetBitmap(noPicture);
    built->Insert(0, accountsItem);
    for (size_t p = 1; p < count; ++p) {
        const int id = firstAccountId + static_cast<int>(p);
        if (id > lastAccountId)
            break;
        ItemDescriptor* row = list->Item(p);
        if (row == nullptr)
            continue;
        auto* item = new wxMenuItem(accounts, id, row->GetText(), wxEmptyString);
        if (row->icon.IsOk())
            item->SetBitmap(row->icon);
        accounts->Append(item);
    }
    return built;
}

wxMenu* TaskBarIcon::GetShownMenu() const
{
    // Signed out, the menu names no account: whoever sits down next sees none until a sign-in.
    return Global::IsSignedIn() ? menu : signedOutMenu;
}

wxMenu* TaskBarIcon::CreatePopupMenu()
{
    // The icon keeps its menus between pop-ups; returning null tells the toolkit not to delete them.
    if (wxMenu* shown = GetShownMenu())
        PopupMenu(shown);
    return nullptr;
}

void TaskBarIcon::OnMenuItemClicked(wxCommandEvent& event)
{
    wxFrame* frame = Global::MainFrame;
    if (frame == nullptr)
        return;
    switch (event.GetId()) {
    case ID_TASKBAR_OPEN:
        if (frame->IsShown() && !frame->IsIconized()) {
            frame->Raise();
        } else {
            frame->Show(true);
            frame->Iconize(false);
            QueueToMainFrame(10001, 0);
        }
        break;
    case ID_TASKBAR_SIGN_OUT:
        QueueToMainFrame(10002, 0);
        break;
    case ID_TASKBAR_TOUCH_SCREEN:
        OpenTouchScreen();
        break;
    default:
        QueueToMainFrame(firstAccountId, event.GetId() - firstAccountId);
        break;
    }
}

void TaskBarIcon::OnTaskBarLeftDoubleClick(wxTaskBarIconEvent&)
{
    OpenTouchScreen();
}

void TaskBarIcon::OpenTouchScreen()
{
    // Nothing to bring up until the touch launcher exists (Global::TouchScreen stays null).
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

void TaskBarIcon::Release()
{
    if (Instance == nullptr)
        return;
    Instance->RemoveIcon();
    delete Instance;
    Instance = nullptr;
}
