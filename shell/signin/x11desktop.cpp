#include "shell/signin/x11desktop.h"

#include <xcb/res.h>
#include <xcb/xcb.h>
// The protocol header names a member "explicit", which C++ keeps for itself.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <cstdlib>
#include <cstring>

namespace {

// A reply of the server, freed with the C library's free as the protocol library asks.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> Own(T* reply)
{
    return Reply<T>(reply, &std::free);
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
    if (!state) {
        result = StrokeResult::Failed;
    } else if ((state->baseMods | state->latchedMods) != 0) {
        // A held Control would make a character a shortcut (Control+A selects all).
        result = StrokeResult::KeysHeld;
    } else if (!allows(KeyTargets())) {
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
    if (result == StrokeResult::Sent && !keyboard.IsFor(locks, state->group)) {
        const bool first = !keyboard.Loaded() && lent.empty();
        if (!keyboard.Load(connection, locks, state->group))
            result = StrokeResult::Failed;
        else if (first)
            spare = keyboard.SpareKeycodes();
    }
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
        const xcb_keysym_t symbols[] = {keysym, keysym};
        xcb_change_keyboard_mapping(connection, 1, keycode, 2, symbols);
        lent.emplace_back(keycode, keysym);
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
        for (const KeyboardMap::Stroke& stroke : strokes) {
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
    xcb_ungrab_server(connection);
    xcb_flush(connection);
    if (xcb_connection_has_error(connection))
        return StrokeResult::Failed;
    return result;
}

void X11Desktop::PutBackKeys()
{
    if (lent.empty() || connection == nullptr || xcb_connection_has_error(connection)) {
        lent.clear();
        return;
    }
    for (const auto& key : lent) {
        const xcb_keysym_t none[] = {XCB_NO_SYMBOL, XCB_NO_SYMBOL};
        xcb_change_keyboard_mapping(connection, 1, key.first, 2, none);
        spare.push_back(key.first);
    }
    lent.clear();
    keyboard.Reset();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}
