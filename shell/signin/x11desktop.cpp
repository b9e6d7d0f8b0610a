#include "shell/signin/x11desktop.h"

#include <xcb/res.h>
#include <xcb/xcb.h>
// The protocol header names a member "explicit", which C++ keeps for itself.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <poll.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>

#include "shell/signin/browserprocess.h"

namespace {

// A reply of the server, freed with the C library's free as the protocol library asks.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> Own(T* reply)
{
    return Reply<T>(reply, &std::free);
}

// Where the key codes lent to characters are noted on the display, for a start of this program after
// a run that ended before it gave them back (a kill, a crash): on the root window, which lasts as long
// as the display's keyboard map does. Each entry: the lending process's id, its start time (low and
// high 32 bits), the key code and the symbol lent to it.
const char* const LentKeysProperty = "_BRIMLOCK_LENT_KEYS";
constexpr size_t LentKeyEntry = 5;

std::vector<uint32_t> ReadLentKeyEntries(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t property)
{
    std::vector<uint32_t> entries;
    auto reply = Own(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, property, XCB_ATOM_CARDINAL, 0, 1 << 16), nullptr));
    if (reply && reply->format == 32) {
        const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        const size_t count = static_cast<size_t>(xcb_get_property_value_length(reply.get())) / 4;
        entries.assign(values, values + count - count % LentKeyEntry);
    }
    return entries;
}

void WriteLentKeyEntries(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t property,
                         const std::vector<uint32_t>& entries)
{
    if (entries.empty())
        xcb_delete_property(connection, root, property);
    else
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, property, XCB_ATOM_CARDINAL, 32,
                            static_cast<uint32_t>(entries.size()), entries.data());
}

bool IsEntryOf(const uint32_t* entry, const BrowserProcess::Identity& process)
{
    return entry[0] == static_cast<uint32_t>(process.first) &&
           entry[1] == static_cast<uint32_t>(process.second & 0xffffffffu) &&
           entry[2] == static_cast<uint32_t>(process.second >> 32);
}

}  // namespace

X11Desktop::X11Desktop()
{
    // A Wayland session's own windows are no X windows: the server could say nothing of where keys go.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland != nullptr && *wayland != '\0')
        return;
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
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection, &xcb_test_id);
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(connection, &xcb_res_id);
    const bool keyboardExtension =
        xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr);
    ready = xtest != nullptr && xtest->present && res != nullptr && res->present && keyboardExtension;
    if (!ready)
        return;
    // Told of every change of the keyboard's keys (a client that uses the keyboard extension gets no
    // core notice of a new keyboard), and of the browser's answers to pings, which go to the root.
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(connection, &xcb_xkb_id);
    xkbEvents = xkb != nullptr ? xkb->first_event : 0;
    const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    const uint16_t allParts = 0xff;
    xcb_xkb_select_events(connection, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, allParts, allParts, nullptr);
    const uint32_t rootEvents[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, rootEvents);
    xcb_flush(connection);
}

X11Desktop::~X11Desktop()
{
    PutBackKeys();
    if (connection != nullptr)
        xcb_disconnect(connection);
}

bool X11Desktop::IsReady() const
{
    return ready;
}

long X11Desktop::OwnerOf(unsigned long window)
{
    if (connection == nullptr || window == 0)
        return 0;
    xcb_res_client_id_spec_t spec;
    spec.client = static_cast<uint32_t>(window);
    spec.mask = XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID;
    auto reply = Own(xcb_res_query_client_ids_reply(connection, xcb_res_query_client_ids(connection, 1, &spec),
                                                    nullptr));
    if (!reply)
        return 0;
    for (xcb_res_client_id_value_iterator_t ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem > 0;
         xcb_res_client_id_value_next(&ids)) {
        if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
            xcb_res_client_id_value_value_length(ids.data) == 1)
            return static_cast<long>(*xcb_res_client_id_value_value(ids.data));
    }
    return 0;
}

std::vector<DesktopWindow> X11Desktop::KeyTargets()
{
    std::vector<DesktopWindow> targets;
    if (connection == nullptr || root == 0)
        return targets;
    auto focus = Own(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return targets;
    targets.push_back({focus->focus, OwnerOf(focus->focus)});
    // The windows under the pointer, from the root down.
    std::vector<xcb_window_t> path;
    for (xcb_window_t window = root; path.size() < 64;) {
        auto pointer = Own(xcb_query_pointer_reply(connection, xcb_query_pointer(connection, window), nullptr));
        if (!pointer || !pointer->same_screen || pointer->child == XCB_NONE)
            break;
        window = pointer->child;
        path.push_back(window);
    }
    bool inside = false;
    for (xcb_window_t window : path) {
        if (inside)
            targets.push_back({window, OwnerOf(window)});
        inside = inside || window == focus->focus;
    }
    return targets;
}

StrokeResult X11Desktop::Type(const std::vector<uint32_t>& keysyms,
                              const std::function<bool(const std::vector<DesktopWindow>&)>& allows,
                              const std::vector<uint32_t>& held)
{
    if (!ready || xcb_connection_has_error(connection))
        return StrokeResult::Failed;
    xcb_grab_server(connection);
    StrokeResult result = StrokeResult::Sent;
    auto state = Own(xcb_xkb_get_state_reply(connection, xcb_xkb_get_state(connection, XCB_XKB_ID_USE_CORE_KBD),
                                             nullptr));
    // Every event from before the grab has come in with the reply: a change of the keys by another
    // program since the last stroke makes the map read again before this one.
    mapStale = KeysChangedSince() || mapStale;
    std::vector<DesktopWindow> targets;
    if (!state) {
        result = StrokeResult::Failed;
    } else if ((state->baseMods | state->latchedMods) != 0) {
        // A held Control would make a character a shortcut (Control+A selects all).
        result = StrokeResult::KeysHeld;
    } else if (targets = KeyTargets(), !allows(targets)) {
        result = StrokeResult::WrongWindow;
    } else {
        // A program with an active keyboard grab would get the keys whatever has the focus. Only a grab
        // of one's own tells: the server refuses it while another client holds one.
        auto grab = Own(xcb_grab_keyboard_reply(
            connection,
            xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr));
        if (!grab || grab->status != XCB_GRAB_STATUS_SUCCESS)
            result = StrokeResult::KeyboardTaken;
        else
            xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    }

    // The keys of every symbol, and of the modifiers to hold, before anything is sent.
    std::vector<KeyboardMap::Stroke> strokes, holds;
    const uint32_t locks = state ? state->lockedMods : 0;
    const uint32_t group = state ? state->group : 0;
    // Keys the browser is not known to have read yet (its window takes no pings) are read through the
    // map as it is when it reads them: a change since may have changed them, and nothing more is typed.
    if (result == StrokeResult::Sent && mapStale && !unconfirmed.empty())
        result = CheckUnconfirmed();
    if (result == StrokeResult::Sent && (mapStale || !keyboard.IsFor(locks, group)) && !Reload(locks, group))
        result = StrokeResult::Failed;
    std::vector<std::pair<uint8_t, uint32_t>> newlyLent;
    auto plan = [&](uint32_t keysym, KeyboardMap::Stroke& stroke) {
        for (const auto& key : lent) {
            if (key.second == keysym) {
                stroke = KeyboardMap::Stroke{key.first, {}};
                return true;
            }
        }
        if (keyboard.Find(keysym, stroke))
            return true;
        if (spare.empty())
            return false;
        // Lent for the sign-in: both levels the symbol, so Shift held by nobody changes nothing.
        const uint8_t keycode = spare.back();
        spare.pop_back();
        lent.emplace_back(keycode, keysym);
        newlyLent.emplace_back(keycode, keysym);
        stroke = KeyboardMap::Stroke{keycode, {}};
        return true;
    };
    for (uint32_t keysym : held) {
        KeyboardMap::Stroke stroke;
        if (result == StrokeResult::Sent && !keyboard.Find(keysym, stroke))
            result = StrokeResult::Failed;
        holds.push_back(stroke);
    }
    for (size_t i = 0; i < keysyms.size() && result == StrokeResult::Sent; ++i) {
        KeyboardMap::Stroke stroke;
        if (!plan(keysyms[i], stroke))
            result = StrokeResult::Untypable;
        strokes.push_back(stroke);
    }
    if (!newlyLent.empty()) {
        // Noted on the display first, so that a start of this program after it was killed meanwhile
        // gives the codes back (PutBackKeysOfEndedRuns).
        RecordLentKeys();
        for (const auto& key : newlyLent) {
            const xcb_keysym_t symbols[] = {key.second, key.second};
            xcb_change_keyboard_mapping(connection, 1, key.first, 2, symbols);
        }
    }
    std::vector<std::pair<KeyboardMap::Stroke, uint32_t>> sent;

    if (result == StrokeResult::Sent) {
        auto key = [this](uint8_t keycode, bool press) {
            xcb_test_fake_input(connection, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME,
                                XCB_NONE, 0, 0, 0);
        };
        // Caps Lock would turn every letter into its capital: off while typing, on again after.
        const bool capsLocked = (locks & XCB_MOD_MASK_LOCK) != 0;
        if (capsLocked)
            xcb_xkb_latch_lock_state(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_MOD_MASK_LOCK, 0, 0, 0, 0, 0, 0);
        for (const auto& hold : holds)
            key(hold.keycode, true);
        for (size_t i = 0; i < strokes.size(); ++i) {
            const KeyboardMap::Stroke& stroke = strokes[i];
            sent.emplace_back(stroke, keysyms[i]);
            for (uint8_t modifier : stroke.modifiers)
                key(modifier, true);
            key(stroke.keycode, true);
            key(stroke.keycode, false);
            for (auto modifier = stroke.modifiers.rbegin(); modifier != stroke.modifiers.rend(); ++modifier)
                key(*modifier, false);
        }
        for (auto hold = holds.rbegin(); hold != holds.rend(); ++hold)
            key(hold->keycode, false);
        if (capsLocked)
            xcb_xkb_latch_lock_state(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_LOCK, 0, 0,
                                     0, 0, 0);
    }
    // A round trip: the server has delivered the keys before anyone else is served again.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    // What came in meanwhile was of this stroke's own doing (a lent key code).
    KeysChangedSince();
    xcb_ungrab_server(connection);
    xcb_flush(connection);
    if (xcb_connection_has_error(connection))
        return StrokeResult::Failed;
    if (result != StrokeResult::Sent)
        return result;
    for (const auto& stroke : sent)
        if (stroke.second != 0)
            unconfirmed.push_back({stroke.first, stroke.second, locks, group});
    lastFocus = targets.empty() ? 0 : targets.front().id;
    return AwaitReading(lastFocus);
}

unsigned long X11Desktop::Atom(const char* name)
{
    auto reply = Own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

void X11Desktop::SetReadingWait(int milliseconds, std::function<bool()> stop)
{
    readingBound = milliseconds;
    stopped = std::move(stop);
}

bool X11Desktop::KeysChangedSince()
{
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_MAPPING_NOTIFY) {
            const auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
            changed = changed || mapping->request != XCB_MAPPING_POINTER;
        } else if (xkbEvents != 0 && type == xkbEvents) {
            const uint8_t kind = reinterpret_cast<const uint8_t*>(event)[1];
            changed = changed || kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY;
        }
        std::free(event);
    }
    return changed;
}

bool X11Desktop::Reload(uint32_t locks, uint32_t group)
{
    const bool first = !keyboard.Loaded() && lent.empty();
    if (!keyboard.Load(connection, locks, group))
        return false;
    mapStale = false;
    if (!first) {
        // A lent key code whose symbol another program replaced is that program's now: it is neither
        // typed through nor put back.
        lent.erase(std::remove_if(lent.begin(), lent.end(),
                                  [this](const std::pair<uint8_t, uint32_t>& key) {
                                      return keyboard.SymbolOf(KeyboardMap::Stroke{key.first, {}}) != key.second;
                                  }),
                   lent.end());
    }
    // The codes without symbols now (a lent one has its symbol, and is no spare).
    spare = keyboard.SpareKeycodes();
    return true;
}

unsigned long X11Desktop::PingWindow(unsigned long focus)
{
    // Only a window found is kept: a window just mapped may not say yet that it takes pings, and is
    // asked again at the next stroke.
    if (focus == pingFocus && pingTarget != 0)
        return pingTarget;
    pingFocus = focus;
    pingTarget = 0;
    const xcb_atom_t protocols = static_cast<xcb_atom_t>(Atom("WM_PROTOCOLS"));
    const xcb_atom_t ping = static_cast<xcb_atom_t>(Atom("_NET_WM_PING"));
    xcb_window_t window = static_cast<xcb_window_t>(focus);
    for (int depth = 0; depth < 32 && window != XCB_NONE && window != root; ++depth) {
        auto property = Own(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, protocols, XCB_ATOM_ATOM, 0, 64), nullptr));
        if (property && property->format == 32) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(property.get()));
            const int count = xcb_get_property_value_length(property.get()) / 4;
            if (std::find(atoms, atoms + count, ping) != atoms + count) {
                pingTarget = window;
                break;
            }
        }
        auto tree = Own(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        window = tree ? tree->parent : XCB_NONE;
    }
    return pingTarget;
}

StrokeResult X11Desktop::AwaitReading(unsigned long focus)
{
    // A browser that did not answer within the bound is not waited for again: the bound is the
    // sign-in's, as the user is told.
    if (unanswered) {
        allRead = false;
        return StrokeResult::NotRead;
    }
    const xcb_window_t target = static_cast<xcb_window_t>(PingWindow(focus));
    if (target == XCB_NONE || readingBound <= 0) {
        // Nothing tells when it reads them: a change of the keys is looked for at the next stroke and
        // at the end.
        allRead = false;
        return StrokeResult::Sent;
    }
    const xcb_atom_t protocols = static_cast<xcb_atom_t>(Atom("WM_PROTOCOLS"));
    const xcb_atom_t ping = static_cast<xcb_atom_t>(Atom("_NET_WM_PING"));
    // The answer goes to the root window, where any program may send one: only an answer that carries
    // the ping's random bits, which only the window's own program received, counts. A client sends
    // the ping back whole, its free fields included.
    uint32_t secret[2] = {0, 0};
    if (getrandom(secret, sizeof secret, 0) != static_cast<ssize_t>(sizeof secret)) {
        std::random_device random;
        secret[0] = random();
        secret[1] = random();
    }
    const uint32_t token = ++pings;
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = target;
    message.type = protocols;
    message.data.data32[0] = ping;
    message.data.data32[1] = token;
    message.data.data32[2] = target;
    message.data.data32[3] = secret[0];
    message.data.data32[4] = secret[1];
    xcb_send_event(connection, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(connection);

    // The answer comes after the browser handled every event before the ping: the keys, and the
    // notices of changed keys that came before them.
    bool changed = false, answered = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(readingBound);
    while (!answered) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection);
        if (event == nullptr) {
            if (xcb_connection_has_error(connection))
                return StrokeResult::Failed;
            if (stopped && stopped()) {
                allRead = false;
                mapStale = mapStale || changed;
                return StrokeResult::Sent;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) {
                allRead = false;
                unanswered = true;
                mapStale = mapStale || changed;
                return StrokeResult::NotRead;
            }
            pollfd wait{xcb_get_file_descriptor(connection), POLLIN, 0};
            poll(&wait, 1, static_cast<int>(std::min<long long>(left, 50)));
            continue;
        }
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CLIENT_MESSAGE) {
            const auto* answer = reinterpret_cast<xcb_client_message_event_t*>(event);
            answered = answer->type == protocols && answer->format == 32 && answer->data.data32[0] == ping &&
                       answer->data.data32[1] == token && answer->data.data32[2] == target &&
                       answer->data.data32[3] == secret[0] && answer->data.data32[4] == secret[1];
        } else if (type == XCB_MAPPING_NOTIFY) {
            changed = changed || reinterpret_cast<xcb_mapping_notify_event_t*>(event)->request != XCB_MAPPING_POINTER;
        } else if (xkbEvents != 0 && type == xkbEvents) {
            const uint8_t kind = reinterpret_cast<const uint8_t*>(event)[1];
            changed = changed || kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY;
        }
        std::free(event);
    }
    explicit_bzero(secret, sizeof secret);
    // The browser handled every event before the answer: the keys of earlier strokes too, that no
    // ping could be sent after.
    allRead = true;
    StrokeResult result = StrokeResult::Sent;
    if (changed) {
        // Another program changed the keys before the browser read them: it read them through the new
        // map. What each stroke gives there tells whether it read what was meant.
        mapStale = true;
        result = CheckUnconfirmed();
    }
    unconfirmed.clear();
    return result;
}

StrokeResult X11Desktop::CheckUnconfirmed()
{
    // Each stroke as it was typed: with the locks and the layout of its moment (the key event carries
    // them; only the map is read when the browser handles it).
    std::vector<std::pair<uint32_t, uint32_t>> states;
    for (const auto& stroke : unconfirmed)
        if (std::find(states.begin(), states.end(), std::make_pair(stroke.locks, stroke.group)) == states.end())
            states.emplace_back(stroke.locks, stroke.group);
    for (const auto& state : states) {
        if (!Reload(state.first, state.second))
            return StrokeResult::Failed;
        for (const auto& stroke : unconfirmed) {
            if (stroke.locks != state.first || stroke.group != state.second)
                continue;
            const uint32_t now = keyboard.SymbolOf(stroke.stroke);
            if (now != stroke.keysym && xkb_keysym_to_utf32(now) != xkb_keysym_to_utf32(stroke.keysym))
                return StrokeResult::KeyboardChanged;
        }
    }
    return StrokeResult::Sent;
}

StrokeResult X11Desktop::ConfirmRead()
{
    if (allRead || !ready || xcb_connection_has_error(connection))
        return StrokeResult::Sent;
    if (lastFocus == 0)
        return unanswered ? StrokeResult::NotRead : StrokeResult::Sent;
    // A window that takes pings is asked once more (its protocols may have been set after the first
    // keys); one that did not answer within the bound is not.
    const StrokeResult result = AwaitReading(lastFocus);
    if (result != StrokeResult::Sent || allRead)
        return result;
    // It cannot tell when it reads the keys: a change of the keys seen by now may have changed them.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    mapStale = KeysChangedSince() || mapStale;
    return mapStale && !unconfirmed.empty() ? CheckUnconfirmed() : StrokeResult::Sent;
}

void X11Desktop::StopListening()
{
    if (!ready || xcb_connection_has_error(connection))
        return;
    const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    xcb_xkb_select_events(connection, XCB_XKB_ID_USE_CORE_KBD, events, events, 0, 0xff, 0, nullptr);
    const uint32_t none[] = {XCB_EVENT_MASK_NO_EVENT};
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, none);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    KeysChangedSince();
    // Another program's change of the keys meanwhile goes unseen now.
    mapStale = true;
}

void X11Desktop::PutBackKeys()
{
    if (lent.empty() || connection == nullptr || xcb_connection_has_error(connection)) {
        lent.clear();
        return;
    }
    // Only the key codes that still give what they were lent: one another program changed is its own.
    xcb_grab_server(connection);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if ((KeysChangedSince() || mapStale) && keyboard.Loaded())
        Reload(keyboard.LoadedLocks(), keyboard.LoadedGroup());
    for (const auto& key : lent) {
        const xcb_keysym_t none[] = {XCB_NO_SYMBOL, XCB_NO_SYMBOL};
        xcb_change_keyboard_mapping(connection, 1, key.first, 2, none);
        spare.push_back(key.first);
    }
    lent.clear();
    RecordLentKeys();
    keyboard.Reset();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    KeysChangedSince();
    xcb_ungrab_server(connection);
    xcb_flush(connection);
}

void X11Desktop::RecordLentKeys()
{
    if (connection == nullptr || root == 0)
        return;
    const xcb_atom_t property = static_cast<xcb_atom_t>(Atom(LentKeysProperty));
    if (property == XCB_NONE)
        return;
    const BrowserProcess::Identity self = BrowserProcess::IdentityOf(getpid());
    // The entries of other programs, and of this one's other lendings, stay.
    std::vector<uint32_t> entries;
    const std::vector<uint32_t> noted = ReadLentKeyEntries(connection, static_cast<xcb_window_t>(root), property);
    for (size_t i = 0; i < noted.size(); i += LentKeyEntry)
        if (!IsEntryOf(&noted[i], self) || recorded.count(static_cast<uint8_t>(noted[i + 3])) == 0)
            entries.insert(entries.end(), noted.begin() + static_cast<long>(i),
                           noted.begin() + static_cast<long>(i + LentKeyEntry));
    recorded.clear();
    for (const auto& key : lent) {
        const uint32_t entry[] = {static_cast<uint32_t>(self.first), static_cast<uint32_t>(self.second & 0xffffffffu),
                                  static_cast<uint32_t>(self.second >> 32), key.first, key.second};
        entries.insert(entries.end(), entry, entry + LentKeyEntry);
        recorded.insert(key.first);
    }
    WriteLentKeyEntries(connection, static_cast<xcb_window_t>(root), property, entries);
}

void X11Desktop::PutBackKeysOfEndedRuns()
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland != nullptr && *wayland != '\0')
        return;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (connection == nullptr)
        return;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> hold(connection, &xcb_disconnect);
    if (xcb_connection_has_error(connection))
        return;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return;
    const xcb_window_t root = screens.data->root;
    // Only a display where a lending was ever noted has the name.
    const char* name = LentKeysProperty;
    auto atom = Own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    if (!atom || atom->atom == XCB_NONE)
        return;
    xcb_grab_server(connection);
    const std::vector<uint32_t> noted = ReadLentKeyEntries(connection, root, atom->atom);
    std::vector<uint32_t> kept;
    for (size_t i = 0; i < noted.size(); i += LentKeyEntry) {
        const uint32_t* entry = &noted[i];
        const BrowserProcess::Identity lender{static_cast<long>(entry[0]),
                                              entry[1] | (static_cast<unsigned long long>(entry[2]) << 32)};
        // A run that still goes gives its codes back itself.
        if (BrowserProcess::IdentityOf(lender.first) == lender) {
            kept.insert(kept.end(), entry, entry + LentKeyEntry);
            continue;
        }
        const uint32_t keycode = entry[3], keysym = entry[4];
        if (keycode < setup->min_keycode || keycode > setup->max_keycode || keysym == XCB_NO_SYMBOL)
            continue;
        // Only a code that still gives what was lent to it and nothing else: one another program has
        // changed since is that program's.
        auto mapping = Own(xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, static_cast<xcb_keycode_t>(keycode), 1), nullptr));
        if (!mapping)
            continue;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
        const int count = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
        bool ours = count > 0;
        bool gives = false;
        for (int j = 0; j < count; ++j) {
            ours = ours && (symbols[j] == keysym || symbols[j] == XCB_NO_SYMBOL);
            gives = gives || symbols[j] == keysym;
        }
        if (ours && gives) {
            const xcb_keysym_t none[] = {XCB_NO_SYMBOL, XCB_NO_SYMBOL};
            xcb_change_keyboard_mapping(connection, 1, static_cast<xcb_keycode_t>(keycode), 2, none);
        }
    }
    WriteLentKeyEntries(connection, root, atom->atom, kept);
    xcb_ungrab_server(connection);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}
