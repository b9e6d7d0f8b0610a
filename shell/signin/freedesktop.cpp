/*
 * Reaches the X desktop through an xcb connection of its own and finds the browser a web address
 * opens, by its window class. The constructor finds the screen's root window and the _NET_WM_PID
 * atom, and it sets ready only when the XTEST extension is present; SendStroke refuses to send
 * anything otherwise. SendStroke maps key codes to X key codes, then checks the focused top-level
 * window and that no other client holds a keyboard grab, and fakes the key events all while the
 * server is grabbed. OfferPaste puts a text on the CLIPBOARD from a hidden window of its own, and
 * ServePaste then hands it only to windows of the client that made a given window. ServePaste
 * withdraws and wipes the text itself, as does the destructor. DefaultHandlerWindowClass works
 * without the connection: it follows the freedesktop mimeapps lists, the desktop entries and
 * $BROWSER to a window class.
 */
#include "shell/signin/freedesktop.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <wx/filename.h>
#include <wx/textfile.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

#include <poll.h>
#include <unistd.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "shell/signin/automation.h"

namespace {

// A reply of the server, freed with the C library's free as the protocol library asks.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Wraps a reply pointer so that every early return frees it; a null reply (an error, or a lost
// connection) gives an empty owner that the callers test before use.
template <class T>
Reply<T> Own(T* reply)
{
    return Reply<T>(reply, &std::free);
}

// The keysym a key code of Automation stands for; 0 for none.
unsigned long KeysymOf(int code)
{
    // Upper-case and lower-case letters both give the lower-case keysym, because Keycode looks
    // only at a key's unshifted symbol and Shift is sent as its own event. For example 'C' gives
    // XK_a + 2, which is XK_c. Any other character gives 0, and SendStroke turns that into Failed.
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
    // The screen number comes from the display name in DISPLAY; a failed connection leaves root at
    // 0 and ready false, so every later call returns early or fails.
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
    // only_if_exists is 1: when no client has ever made _NET_WM_PID, pidAtom stays 0 and
    // FocusedWindow reports no pid instead of making the atom.
    if (auto atom = Own(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof pidName - 1, pidName),
                                              nullptr)))
        pidAtom = atom->atom;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection, &xcb_test_id);
    ready = xtest != nullptr && xtest->present;
}

X11Desktop::~X11Desktop()
{
    WithdrawPaste();
    if (connection != nullptr)
        xcb_disconnect(connection);
}

bool X11Desktop::IsReady() const
{
    return ready;
}

DesktopWindow X11Desktop::FocusedWindow()
{
    // A default DesktopWindow (id 0) stands for no focus at all: nothing focused, focus on the
    // pointer root, no ancestor below the root naming its class, or more than 64 levels.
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
        // The length is in 32-bit units, so up to 1024 bytes of WM_CLASS are read; the value is
        // "instance\0class\0", split at the first NUL, and the class's c_str stops at its trailing
        // NUL.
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
                // _NET_WM_PID is one 32-bit CARDINAL, so only a value of exactly 4 bytes is taken;
                // it is what the window says of itself, and found.pid stays at its default
                // otherwise.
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
    // Misses are cached too: a keysym with no key is stored as 0 and is not looked up again, so a
    // key mapping another program changes later is not seen for keysyms already looked up.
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
            // Only column 0 of each key's row is compared, so a symbol reachable only with Shift
            // or another level is not found and gives 0.
            if (keysyms[i * perKeycode] == keysym)
                keycode = static_cast<unsigned char>(setup->min_keycode + i);
        }
    }
    keycodes[keysym] = keycode;
    return keycode;
}

StrokeResult X11Desktop::SendStroke(const std::vector<std::pair<int, bool>>& events,
                                    const std::function<bool(const DesktopWindow&)>& allows)
{
    // Nothing is sent unless every event has a key code, so a stroke is never sent in part.
    if (!ready)
        return StrokeResult::Failed;
    // The key codes first: their lookup is no part of what must happen under the grab.
    std::vector<std::pair<unsigned char, bool>> keys;
    for (const auto& event : events) {
        const unsigned long keysym = KeysymOf(event.first);
        const unsigned char keycode = keysym != 0 ? Keycode(keysym) : 0;
        if (keycode == 0)
            return StrokeResult::Failed;
        keys.emplace_back(keycode, event.second);
    }
    // While the server is grabbed no other client is served, so the focus that allows() accepted
    // cannot change before the fake events are processed.
    xcb_grab_server(connection);
    StrokeResult result = StrokeResult::Sent;
    if (!allows(FocusedWindow())) {
        result = StrokeResult::WrongWindow;
    } else {
        // A program with an active keyboard grab would get the keys whatever has the focus. Only a grab
        // of one's own tells: the server refuses it while another client holds one.
        auto grab = Own(xcb_grab_keyboard_reply(
            connection,
            xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr));
        // A failed reply counts as KeyboardTaken as well; on success the grab is dropped at once,
        // before the keys, or the keys would go to this client's own grab.
        if (!grab || grab->status != XCB_GRAB_STATUS_SUCCESS) {
            result = StrokeResult::KeyboardTaken;
        } else {
            xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
            for (const auto& key : keys)
                xcb_test_fake_input(connection, key.second ? XCB_KEY_PRESS : XCB_KEY_RELEASE, key.first,
                                    XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
    }
    // A round trip: the server has delivered the keys before anyone else is served again.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_ungrab_server(connection);
    xcb_flush(connection);
    // A connection error overrides any earlier result, WrongWindow and KeyboardTaken included,
    // with Failed.
    if (xcb_connection_has_error(connection))
        return StrokeResult::Failed;
    return result;
}

unsigned long X11Desktop::Atom(const char* name)
{
    // Unlike the constructor's lookup, this one creates the atom when no client has made it yet,
    // so 0 comes back only on a failed request.
    auto atom = Own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return atom ? atom->atom : 0;
}

namespace {

void Wipe(std::string& text)
{
    // explicit_bzero is not removed as a dead store the way memset may be, so the bytes are zeroed
    // before clear() drops the length.
    if (!text.empty())
        explicit_bzero(&text[0], text.size());
    text.clear();
}

}  // namespace

bool X11Desktop::OfferPaste(const std::string& text)
{
    // Withdrawing first wipes any earlier text and gives up the selection, so at most one text is
    // held at a time.
    WithdrawPaste();
    if (connection == nullptr || root == 0 || xcb_connection_has_error(connection))
        return false;
    const xcb_atom_t clipboard = Atom("CLIPBOARD");
    if (owner == 0) {
        owner = xcb_generate_id(connection);
        const uint32_t values[] = {1};
        // The owner window is made once per connection and reused: input-only, override-redirect
        // and at -10,-10, so it is never drawn or managed by the window manager.
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, owner, root, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
    }
    pasteText.reserve(text.size());
    pasteText.assign(text);
    // Setting the owner has no reply; asking for the owner afterwards tells whether the server
    // took it. If it did not, offered stays false and the text is wiped at once.
    xcb_set_selection_owner(connection, owner, clipboard, XCB_CURRENT_TIME);
    auto current = Own(xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard),
                                                     nullptr));
    offered = current && current->owner == owner;
    if (!offered)
        Wipe(pasteText);
    return offered;
}

bool X11Desktop::StillOwner()
{
    auto current = Own(xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, Atom("CLIPBOARD")),
                                                     nullptr));
    return current && current->owner == owner;
}

void X11Desktop::WithdrawPaste()
{
    // The selection is cleared only while this window still owns it, so a clipboard another
    // program took meanwhile is left alone; the text is wiped in every case.
    if (offered && connection != nullptr && !xcb_connection_has_error(connection)) {
        if (StillOwner())
            xcb_set_selection_owner(connection, XCB_NONE, Atom("CLIPBOARD"), XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
    offered = false;
    Wipe(pasteText);
}

bool X11Desktop::Answer(const void* event, unsigned long window)
{
    const auto* request = static_cast<const xcb_selection_request_event_t*>(event);
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    // A notify whose property is still None refuses the request. It is sent for every request, so
    // the requestor never waits on one that got no answer.
    notify.property = XCB_NONE;  // refused unless answered below
    bool handedOver = false;

    // The program that made a window: a client's windows share the high bits the server gave it.
    const uint32_t mask = xcb_get_setup(connection)->resource_id_mask;
    // Window ids outside the resource mask share the base bits the server gave their client, so a
    // requestor passes only when the same connection made both windows. A window of 0 refuses
    // everything, as the drain in ServePaste uses it.
    const bool browser = window != 0 && (request->requestor & ~mask) == (window & ~mask);
    // A requestor that names no property gets the answer in the property named after the target.
    const xcb_atom_t property = request->property != XCB_NONE ? request->property : request->target;
    const xcb_atom_t utf8 = Atom("UTF8_STRING");
    const xcb_atom_t plain = Atom("text/plain;charset=utf-8");
    const xcb_atom_t targets = Atom("TARGETS");
    const xcb_atom_t hint = Atom("x-kde-passwordManagerHint");
    if (browser && offered && request->selection == Atom("CLIPBOARD") && request->owner == owner) {
        // Listing the targets does not count as handing the text over; only one of the three text
        // targets below sets handedOver.
        if (request->target == targets) {
            const xcb_atom_t offer[] = {targets, utf8, plain, XCB_ATOM_STRING, hint};
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32,
                                sizeof offer / sizeof offer[0], offer);
            notify.property = property;
        } else if (request->target == hint) {
            // The x-kde-passwordManagerHint target is answered with the fixed word "secret"; the
            // paste text is not written for it.
            static const char secret[] = "secret";
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, utf8, 8,
                                sizeof secret - 1, secret);
            notify.property = property;
        } else if (request->target == utf8 || request->target == plain || request->target == XCB_ATOM_STRING) {
            std::string latin1;
            bool fits = true;
            if (request->target == XCB_ATOM_STRING) {
                // Latin-1 only: a text with other characters is not offered in it.
                for (size_t i = 0; i < pasteText.size() && fits; ++i) {
                    const unsigned char c = static_cast<unsigned char>(pasteText[i]);
                    if (c < 0x80) {
                        latin1.push_back(static_cast<char>(c));
                    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < pasteText.size()) {
                        // Only the two-byte UTF-8 forms led by 0xC2 or 0xC3 (U+0080 to U+00FF) fit
                        // Latin-1. For example, C3 A9 gives ((0xC3 & 3) << 6) | (0xA9 & 0x3F) =
                        // 0xC0 | 0x29 = 0xE9. Any other byte of 0x80 or more, or a lead byte at
                        // the end, makes the text unfit, and the request is refused.
                        latin1.push_back(static_cast<char>(((c & 0x03) << 6) | (pasteText[++i] & 0x3F)));
                    } else {
                        fits = false;
                    }
                }
            }
            if (fits) {
                const std::string& data = request->target == XCB_ATOM_STRING ? latin1 : pasteText;
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property,
                                    request->target, 8, static_cast<uint32_t>(data.size()), data.data());
                notify.property = property;
                handedOver = true;
            }
            // The Latin-1 copy holds the text as well, so it is wiped whether or not it was sent.
            Wipe(latin1);
        }
    }
    xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(connection);
    return handedOver;
}

bool X11Desktop::ServePaste(unsigned long window, int milliseconds, const std::function<bool()>& stopped)
{
    bool served = false;
    bool lost = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The loop ends on the first text handed over, on losing the selection, on stopped(), at the
    // deadline or on a connection error. Each poll waits at most 10 ms, so stopped() is checked
    // that often; a bound of 0 ends after the events already queued.
    while (offered && !served && !lost && !stopped()) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection);
        if (event == nullptr) {
            if (xcb_connection_has_error(connection))
                break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd wait{xcb_get_file_descriptor(connection), POLLIN, 0};
            poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), 10)));
            continue;
        }
        // The top bit marks an event sent by another client, so it is masked off before the type
        // is compared.
        const uint8_t type = event->response_type & 0x7F;
        if (type == XCB_SELECTION_REQUEST)
            served = Answer(event, window);
        else if (type == XCB_SELECTION_CLEAR)
            lost = !StillOwner();  // not the notice of an earlier offer's end
        std::free(event);
    }
    // The text is wiped before the remaining requests are read, so a request that arrives after
    // the loop ends never gets it.
    WithdrawPaste();
    // Requests that came in meanwhile are refused: the text is gone.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        if ((event->response_type & 0x7F) == XCB_SELECTION_REQUEST)
            Answer(event, 0);
        std::free(event);
    }
    // True only when a text target was written to a window of the given window's client. Listing
    // the targets or answering the hint alone gives false.
    return served;
}

// ---- the default browser's window class ----

namespace {

wxString Environment(const char* name, const wxString& fallback)
{
    wxString value;
    // An empty value counts as unset, as the XDG base-directory rules say, so XDG_DATA_HOME=""
    // still gives ~/.local/share.
    if (!wxGetEnv(name, &value) || value.empty())
        return fallback;
    return value;
}

std::vector<wxString> Folders(const wxString& list)
{
    std::vector<wxString> folders;
    // Empty entries, such as those of "a::b" or a trailing colon, are dropped.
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
        // A line starting with '[' opens a group and closes any earlier one. Keys are compared
        // after trimming, so "Exec = x" matches "Exec", but a localized key such as "Exec[de]"
        // does not. The first match in the group wins.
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
    // An id holding '/' is refused, so it cannot reach a file outside an applications folder.
    if (id.empty() || id.Contains("/") || !id.EndsWith(".desktop"))
        return false;
    for (const wxString& folder : dataFolders) {
        const wxString path = folder + "/applications/" + id;
        wxString exec;
        // The first data folder whose entry has an Exec decides, so an entry in the user's data
        // folder shadows the system's; a hidden one there ends the search rather than falling
        // through to the next folder.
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

// The file name of the program a command runs, found on PATH unless it names a path, with every
// symbolic link followed (an alternative's link names the chosen program); "" when there is none.
wxString ProgramName(const wxString& command)
{
    if (command.empty())
        return wxString();
    std::vector<wxString> candidates;
    if (command.Contains("/")) {
        candidates.push_back(command);
    } else {
        // PATH falls back to the usual three folders when it is unset or empty; the first
        // candidate that is executable and resolves wins.
        for (const wxString& folder : Folders(Environment("PATH", "/usr/local/bin:/usr/bin:/bin")))
            candidates.push_back(folder + "/" + command);
    }
    for (const wxString& candidate : candidates) {
        const std::string path = candidate.ToStdString(wxConvUTF8);
        if (access(path.c_str(), X_OK) != 0)
            continue;
        // realpath follows every link, so a command such as x-www-browser linked through an
        // alternatives link gives the file name of the program chosen at the end of the chain.
        char* resolved = realpath(path.c_str(), nullptr);
        if (resolved == nullptr)
            continue;
        const wxString name = wxFileName(wxString::FromUTF8(resolved)).GetFullName();
        std::free(resolved);
        return name;
    }
    return wxString();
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
    // Desktop names are lower-cased for the file names; for example, "A:B" gives a-mimeapps.list,
    // then b-mimeapps.list, then mimeapps.list in each folder.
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
    // The config home comes first, then the config folders, then each data folder's applications
    // folder. An earlier list therefore wins over a later one.
    for (const wxString& folder : configFolders)
        addFolder(folder);
    for (const wxString& folder : dataFolders)
        addFolder(folder + "/applications");

    const wxString key = "x-scheme-handler/" + scheme.Lower();
    auto firstOf = [&](const wxString& ids, wxString& windowClass) {
        for (const wxString& id : wxSplit(ids, ';', '\0'))
            if (EntryWindowClass(dataFolders, id.Strip(wxString::both), windowClass))
                return true;
        return false;
    };
    // Each group is searched through every list before the next group is read, so a Default
    // Applications entry anywhere outranks any Added Associations entry.
    for (const char* group : {"Default Applications", "Added Associations"}) {
        for (const wxString& list : lists) {
            wxString ids, windowClass;
            // Each list's ids are tried in their own order, and the first id whose desktop entry
            // exists and is not hidden decides; a list whose ids all fail lets the search go on.
            if (ReadKey(list, group, key, ids) && firstOf(ids, windowClass))
                return windowClass;
        }
    }
    // Then the applications that say they handle it, as the desktop's cache of the entries lists them.
    for (const wxString& folder : dataFolders) {
        wxString ids, windowClass;
        if (ReadKey(folder + "/applications/mimeinfo.cache", "MIME Cache", key, ids) && firstOf(ids, windowClass))
            return windowClass;
    }
    // Then what the desktop's opener falls back to for web addresses: the programs of $BROWSER when it
    // is set, else the system's chosen browser (the x-www-browser alternative).
    if (scheme.Lower() != "http" && scheme.Lower() != "https")
        return wxString();
    // $BROWSER holds commands separated by colons; only the first word of each is resolved, and
    // the first that names an executable on PATH is returned. The result is a program file name
    // standing in for a window class; "" means nothing was found.
    const wxString browsers = Environment("BROWSER", "");
    for (const wxString& command : wxSplit(browsers.empty() ? wxString("x-www-browser") : browsers, ':', '\0')) {
        const wxString program = ProgramName(command.BeforeFirst(' '));
        if (!program.empty())
            return program;
    }
    return wxString();
}
