#include "shell/closing.h"

#include <memory>

#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/toplevel.h>

#include "core/desktop/nativecall.h"
#include "controls/progresswindow.h"

namespace Closing {

namespace {

// The few GTK 3 calls this needs (see core/desktop/nativecall.h). Absent on other ports: then
// nothing is dismissed here and the toolkit handles close requests itself.
struct Native {
    struct List {
        void* data;
        List* next;
        List* prev;
    };
    using TypeOf = unsigned long (*)();
    using IsA = int (*)(void*, unsigned long);
    using EventFunction = void (*)(void*, void*);
    using SetEventHandler = void (*)(EventFunction, void*, void (*)(void*));
    using DoEvent = void (*)(void*);
    using WidgetWindow = void* (*)(void*);
    using Toplevels = List* (*)();
    using FreeList = void (*)(List*);
    using WidgetTest = int (*)(void*);
    using WindowType = int (*)(void*);
    using Child = void* (*)(void*);
    using Deactivate = void (*)(void*);
    using Response = void (*)(void*, int);
    using Modal = int (*)(void*);

    TypeOf menuType = nullptr, dialogType = nullptr;
    IsA isA = nullptr;
    SetEventHandler setEventHandler = nullptr;
    DoEvent doEvent = nullptr;
    WidgetWindow widgetWindow = nullptr;
    Toplevels toplevels = nullptr;
    FreeList freeList = nullptr;
    WidgetTest visible = nullptr;
    WindowType windowType = nullptr;
    Child child = nullptr;
    Deactivate deactivate = nullptr;
    Response response = nullptr;
    Modal modal = nullptr;

    Native()
    {
        FindNativeCall(menuType, "gtk_menu_get_type");
        FindNativeCall(dialogType, "gtk_dialog_get_type");
        FindNativeCall(isA, "g_type_check_instance_is_a");
        FindNativeCall(setEventHandler, "gdk_event_handler_set");
        FindNativeCall(doEvent, "gtk_main_do_event");
        FindNativeCall(widgetWindow, "gtk_widget_get_window");
        FindNativeCall(toplevels, "gtk_window_list_toplevels");
        FindNativeCall(freeList, "g_list_free");
        FindNativeCall(visible, "gtk_widget_get_visible");
        FindNativeCall(windowType, "gtk_window_get_window_type");
        FindNativeCall(child, "gtk_bin_get_child");
        FindNativeCall(deactivate, "gtk_menu_shell_deactivate");
        FindNativeCall(response, "gtk_dialog_response");
        FindNativeCall(modal, "gtk_window_get_modal");
    }


    bool CanRoute() const { return setEventHandler && doEvent && widgetWindow; }
    bool CanDismiss() const
    {
        return menuType && dialogType && isA && toplevels && freeList && visible && windowType && child &&
               deactivate && response;
    }

    static const Native& Get()
    {
        static const Native native;
        return native;
    }
};

constexpr int PopupWindow = 1;            // GTK_WINDOW_POPUP
constexpr int ResponseDeleteEvent = -4;   // GTK_RESPONSE_DELETE_EVENT: the dialog's window was closed
constexpr int DeleteEvent = 0;            // GDK_DELETE

// Ends the toolkit's own pop-up menus and dialogs (message boxes run by GTK itself); with
// menusOnly, the menus alone.
bool DismissNative(bool menusOnly)
{
    const Native& gtk = Native::Get();
    if (!gtk.CanDismiss())
        return false;
    bool dismissed = false;
    Native::List* windows = gtk.toplevels();
    for (Native::List* at = windows; at != nullptr; at = at->next) {
        void* window = at->data;
        if (window == nullptr || !gtk.visible(window))
            continue;
        if (gtk.windowType(window) == PopupWindow) {
            void* inside = gtk.child(window);
            if (inside != nullptr && gtk.isA(inside, gtk.menuType()) && gtk.visible(inside)) {
                gtk.deactivate(inside);
                dismissed = true;
            }
        } else if (!menusOnly && gtk.isA(window, gtk.dialogType())) {
            gtk.response(window, ResponseDeleteEvent);
            dismissed = true;
        }
    }
    gtk.freeList(windows);
    return dismissed;
}

struct Route {
    wxTopLevelWindow* window;
    std::function<void()> request;
};

// The start of every GDK event (GdkEventAny).
struct AnyEvent {
    int type;
    void* window;
};

// Takes every event before the toolkit dispatches it. The window manager's close request arrives as
// a delete event, which the toolkit drops while a grab (a menu's, a modal dialog's) is held; taken
// here, it reaches the program in every state. Everything else goes on as the toolkit would have it.
void OnEvent(void* event, void* data)
{
    const Native& gtk = Native::Get();
    auto* route = static_cast<Route*>(data);
    const auto* any = static_cast<const AnyEvent*>(event);
    if (any->type == DeleteEvent && any->window != nullptr &&
        any->window == gtk.widgetWindow(route->window->GetHandle())) {
        // Carried out from the event loop, not from within the toolkit's dispatch.
        route->window->CallAfter(route->request);
        return;
    }
    gtk.doEvent(event);
}

// The toolkit's own dispatch, put back when the window goes.
void Dispatch(void* event, void*)
{
    Native::Get().doEvent(event);
}

void Install(Route* route)
{
    Native::Get().setEventHandler(&OnEvent, route, nullptr);
}

}  // namespace

bool DismissModalStates()
{
    bool dismissed = DismissNative(true);
    // The program's own modal dialogs end through the toolkit, which then ends their loops; a
    // chooser is one of them (its native dialog is left to it).
    bool ownDialog = false;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog != nullptr && dialog->IsModal()) {
            dialog->EndModal(wxID_CANCEL);
            ownDialog = true;
        }
    }
    // The toolkit's message boxes run without a dialog object of the program behind them.
    if (!ownDialog)
        dismissed = DismissNative(false) || dismissed;
    return dismissed || ownDialog;
}

bool KeepWaiting(int& waits)
{
    constexpr int MaxWaits = 100;
    const bool working = ProgressWindow::Current() != nullptr;
    if (DismissModalStates() && (working || waits < MaxWaits)) {
        if (!working)
            ++waits;
        return true;
    }
    waits = 0;
    return false;
}

bool ModalStateOpen()
{
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog != nullptr && dialog->IsModal())
            return true;
    }
    // The toolkit's own message boxes and choosers: a shown modal GTK dialog.
    const Native& gtk = Native::Get();
    if (!gtk.CanDismiss() || gtk.modal == nullptr)
        return false;
    bool open = false;
    Native::List* windows = gtk.toplevels();
    for (Native::List* at = windows; at != nullptr && !open; at = at->next) {
        void* window = at->data;
        open = window != nullptr && gtk.visible(window) && gtk.isA(window, gtk.dialogType()) && gtk.modal(window);
    }
    gtk.freeList(windows);
    return open;
}

void RouteCloseRequests(wxTopLevelWindow* window, std::function<void()> request)
{
    const Native& gtk = Native::Get();
    if (window == nullptr || window->GetHandle() == nullptr || !gtk.CanRoute())
        return;
    auto* route = new Route{window, std::move(request)};
    Install(route);
    // The toolkit puts its own handler back after some of its yields (a clipboard read waits so):
    // ours is put back whenever the program is idle and no such yield runs.
    window->Bind(wxEVT_IDLE, [route](wxIdleEvent& event) {
        event.Skip();
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (loop == nullptr || !loop->IsYielding())
            Install(route);
    });
    window->Bind(wxEVT_DESTROY, [route](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() != route->window)
            return;
        Native::Get().setEventHandler(&Dispatch, nullptr, nullptr);
        delete route;
    });
}

}  // namespace Closing
