#include "shell/signin/freedesktop.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <wx/filename.h>
#include <wx/textfile.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "shell/signin/automation.h"

namespace {

// A reply of the server, freed with the C library's free as the protocol library asks.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> Own(T* reply)
{
    return Reply<T>(reply, &std::free);
}

// The keysym a key code of Automation stands for; 0 for none.
unsigned long KeysymOf(int code)
{
    if (code == KEYBOARD_TAB)
        return XK_Tab;
    if (code == KEYBOARD_ENTER)
        return XK_Return;
    if (code == KEYBOARD_SHIFT)
        return XK_Shift_L;
    if (code == KEYBOARD_CONTROL)
        return XK_Control_L;
    if (code == KEYBOARD_ALT)
        return XK_Alt_L;
    if (code >= 'A' && code <= 'Z')
        return XK_a + static_cast<unsigned long>(code - 'A');
    if (code >= 'a' && code <= 'z')
        return XK_a + static_cast<unsigned long>(code - 'a');
    if (code >= '0' && code <= '9')
        return XK_0 + static_cast<unsigned long>(code - '0');
    return 0;
}

}  // namespace

X11Desktop::X11Desktop()
{
    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    if (connection == nullptr || xcb_connection_has_error(connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return;
    root = screens.data->root;
    const char pidName[] = "_NET_WM_PID";
    if (auto atom = Own(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof pidName - 1, pidName),
                                              nullptr)))
        pidAtom = atom->atom;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection, &xcb_test_id);
    ready = xtest != nullptr && xtest->present;
}

X11Desktop::~X11Desktop()
{
    if (connection != nullptr)
        xcb_disconnect(connection);
}

bool X11Desktop::IsReady() const
{
    return ready;
}

DesktopWindow X11Desktop::FocusedWindow()
{
    DesktopWindow found;
    if (connection == nullptr || root == 0)
        return found;
    auto focus = Own(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return found;
    // Up from the focus window to the first that names its class: the client's top-level window (a
    // toolkit may give the focus to a child; a window manager puts a frame above it).
    xcb_window_t window = focus->focus;
    for (int depth = 0; depth < 64 && window != XCB_NONE && window != root; ++depth) {
        auto property = Own(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
        const int length = property ? xcb_get_property_value_length(property.get()) : 0;
        if (length > 0) {
            const char* value = static_cast<const char*>(xcb_get_property_value(property.get()));
            const std::string names(value, static_cast<size_t>(length));
            const size_t end = names.find('\0');
            found.id = window;
            found.instance = wxString(names.substr(0, end).c_str(), wxConvISO8859_1);
            if (end != std::string::npos)
                found.windowClass = wxString(names.substr(end + 1).c_str(), wxConvISO8859_1);
            if (pidAtom != 0) {
                auto pid = Own(xcb_get_property_reply(
                    connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
                if (pid && xcb_get_property_value_length(pid.get()) == 4)
                    found.pid = *static_cast<const uint32_t*>(xcb_get_property_value(pid.get()));
            }
            return found;
        }
        auto tree = Own(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree)
            break;
        window = tree->parent;
    }
    return found;
}

unsigned char X11Desktop::Keycode(unsigned long keysym)
{
    const auto known = keycodes.find(keysym);
    if (known != keycodes.end())
        return known->second;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto mapping = Own(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<uint8_t>(count)), nullptr));
    unsigned char keycode = 0;
    if (mapping) {
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
        const int perKeycode = mapping->keysyms_per_keycode;
        // The key whose unshifted symbol it is: the modifiers are pressed separately.
        for (int i = 0; i < count && keycode == 0; ++i) {
            if (keysyms[i * perKeycode] == keysym)
                keycode = static_cast<unsigned char>(setup->min_keycode + i);
        }
    }
    keycodes[keysym] = keycode;
    return keycode;
}

bool X11Desktop::KeyEvent(int code, bool down)
{
    if (!ready)
        return false;
    const unsigned long keysym = KeysymOf(code);
    const unsigned char keycode = keysym != 0 ? Keycode(keysym) : 0;
    if (keycode == 0)
        return false;
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_test_fake_input_checked(connection, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode,
                                                XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0));
    std::free(error);
    return error == nullptr;
}

// ---- the default browser's window class ----

namespace {

wxString Environment(const char* name, const wxString& fallback)
{
    wxString value;
    if (!wxGetEnv(name, &value) || value.empty())
        return fallback;
    return value;
}

std::vector<wxString> Folders(const wxString& list)
{
    std::vector<wxString> folders;
    for (const wxString& folder : wxSplit(list, ':', '\0'))
        if (!folder.empty())
            folders.push_back(folder);
    return folders;
}

// The values of one key of one group of a desktop file or a mimeapps.list; false when the file does
// not hold the key there.
bool ReadKey(const wxString& path, const wxString& group, const wxString& key, wxString& value)
{
    if (!wxFileName::FileExists(path))
        return false;
    wxTextFile file;
    if (!file.Open(path, wxConvUTF8))
        return false;
    bool inGroup = false;
    for (size_t i = 0; i < file.GetLineCount(); ++i) {
        wxString line = file[i];
        line.Trim(true).Trim(false);
        if (line.StartsWith("[")) {
            inGroup = line == "[" + group + "]";
        } else if (inGroup && line.Find('=') != wxNOT_FOUND && line.BeforeFirst('=').Trim() == key) {
            value = line.AfterFirst('=').Trim(false);
            return true;
        }
    }
    return false;
}

// The class of the desktop entry with this id, looked up in the data folders' applications folders;
// false when there is no such entry or it is hidden.
bool EntryWindowClass(const std::vector<wxString>& dataFolders, const wxString& id, wxString& windowClass)
{
    if (id.empty() || id.Contains("/") || !id.EndsWith(".desktop"))
        return false;
    for (const wxString& folder : dataFolders) {
        const wxString path = folder + "/applications/" + id;
        wxString exec;
        if (!ReadKey(path, "Desktop Entry", "Exec", exec))
            continue;
        wxString hidden;
        if (ReadKey(path, "Desktop Entry", "Hidden", hidden) && hidden == "true")
            return false;
        if (ReadKey(path, "Desktop Entry", "StartupWMClass", windowClass) && !windowClass.empty())
            return true;
        // The program's file name: the first word of the command that is not "env" or a setting of it.
        wxArrayString words = wxSplit(exec, ' ', '\0');
        for (wxString word : words) {
            word.Replace("\"", "");
            if (word.empty() || word.Contains("=") || word == "env" || word.EndsWith("/env"))
                continue;
            windowClass = wxFileName(word).GetFullName();
            return !windowClass.empty();
        }
        return false;
    }
    return false;
}

}  // namespace

wxString DefaultHandlerWindowClass(const wxString& scheme)
{
    wxString home;
    wxGetEnv("HOME", &home);
    std::vector<wxString> configFolders = {Environment("XDG_CONFIG_HOME", home + "/.config")};
    for (const wxString& folder : Folders(Environment("XDG_CONFIG_DIRS", "/etc/xdg")))
        configFolders.push_back(folder);
    std::vector<wxString> dataFolders = {Environment("XDG_DATA_HOME", home + "/.local/share")};
    for (const wxString& folder : Folders(Environment("XDG_DATA_DIRS", "/usr/local/share:/usr/share")))
        dataFolders.push_back(folder);

    std::vector<wxString> desktops;
    for (const wxString& name : wxSplit(Environment("XDG_CURRENT_DESKTOP", ""), ':', '\0'))
        if (!name.empty())
            desktops.push_back(name.Lower());

    // The lists in the order the desktop reads them.
    std::vector<wxString> lists;
    auto addFolder = [&](const wxString& folder) {
        for (const wxString& desktop : desktops)
            lists.push_back(folder + "/" + desktop + "-mimeapps.list");
        lists.push_back(folder + "/mimeapps.list");
    };
    for (const wxString& folder : configFolders)
        addFolder(folder);
    for (const wxString& folder : dataFolders)
        addFolder(folder + "/applications");

    const wxString key = "x-scheme-handler/" + scheme.Lower();
    for (const char* group : {"Default Applications", "Added Associations"}) {
        for (const wxString& list : lists) {
            wxString ids;
            if (!ReadKey(list, group, key, ids))
                continue;
            for (const wxString& id : wxSplit(ids, ';', '\0')) {
                wxString windowClass;
                if (EntryWindowClass(dataFolders, id.Strip(wxString::both), windowClass))
                    return windowClass;
            }
        }
    }
    return wxString();
}
