#include "shell/signin/keyboardmap.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> Own(T* reply)
{
    return Reply<T>(reply, &std::free);
}

}  // namespace

KeyboardMap::KeyboardMap() = default;

KeyboardMap::~KeyboardMap()
{
    Forget();
    if (context != nullptr)
        xkb_context_unref(context);
}

void KeyboardMap::Reset()
{
    Forget();
}

void KeyboardMap::Forget()
{
    if (keymap != nullptr)
        xkb_keymap_unref(keymap);
    keymap = nullptr;
    byKeysym.clear();
    byCharacter.clear();
    modifierKeys.clear();
}

uint32_t KeyboardMap::KeysymOf(char32_t character)
{
    const uint32_t c = static_cast<uint32_t>(character);
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff))
        return c;
    return 0x01000000u | c;
}

bool KeyboardMap::IsFor(uint32_t lockedModifiers, uint32_t group) const
{
    return keymap != nullptr && loadedLocks == lockedModifiers && loadedGroup == group;
}

bool KeyboardMap::Load(xcb_connection_t* connection, uint32_t lockedModifiers, uint32_t group)
{
    Forget();
    if (context == nullptr)
        context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (context == nullptr ||
        !xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return false;
    const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (device < 0)
        return false;
    keymap = xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr)
        return false;
    loadedLocks = lockedModifiers;
    loadedGroup = group;

    // The keys that modifiers use are never typed for a character, and never lent.
    if (auto mapping = Own(xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr))) {
        const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(mapping.get());
        const int count = xcb_get_modifier_mapping_keycodes_length(mapping.get());
        for (int i = 0; i < count; ++i)
            if (keys[i] != 0)
                modifierKeys.push_back(keys[i]);
    }
    const xkb_mod_index_t lockIndex = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CAPS);
    const xkb_mod_mask_t locks =
        lockIndex == XKB_MOD_INVALID ? lockedModifiers : lockedModifiers & ~(1u << lockIndex);
    typingLocks = locks;

    auto fresh = [&] {
        xkb_state* state = xkb_state_new(keymap);
        if (state != nullptr)
            xkb_state_update_mask(state, 0, 0, locks, 0, 0, group);
        return state;
    };
    const xkb_keycode_t first = xkb_keymap_min_keycode(keymap);
    const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255);
    auto isModifierKey = [this](xkb_keycode_t key) {
        return std::find(modifierKeys.begin(), modifierKeys.end(), key) != modifierKeys.end();
    };

    // The keys that give Shift and the third level, as the active layout has them.
    uint8_t shiftKey = 0, levelThreeKey = 0;
    if (xkb_state* state = fresh()) {
        for (xkb_keycode_t key = first; key <= last; ++key) {
            const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, key);
            if (shiftKey == 0 && (sym == XKB_KEY_Shift_L || sym == XKB_KEY_Shift_R) && isModifierKey(key))
                shiftKey = static_cast<uint8_t>(key);
            if (levelThreeKey == 0 && sym == XKB_KEY_ISO_Level3_Shift)
                levelThreeKey = static_cast<uint8_t>(key);
        }
        xkb_state_unref(state);
    }

    // Every symbol the keyboard gives with at most Shift and the third level held, fewest keys first.
    std::vector<std::vector<uint8_t>> holds = {{}};
    if (shiftKey != 0)
        holds.push_back({shiftKey});
    if (levelThreeKey != 0)
        holds.push_back({levelThreeKey});
    if (shiftKey != 0 && levelThreeKey != 0)
        holds.push_back({shiftKey, levelThreeKey});
    for (const std::vector<uint8_t>& held : holds) {
        xkb_state* state = fresh();
        if (state == nullptr)
            continue;
        for (uint8_t key : held)
            xkb_state_update_key(state, key, XKB_KEY_DOWN);
        for (xkb_keycode_t key = first; key <= last; ++key) {
            if (isModifierKey(key))
                continue;
            const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, key);
            if (sym == XKB_KEY_NoSymbol)
                continue;
            Stroke stroke;
            stroke.keycode = static_cast<uint8_t>(key);
            stroke.modifiers = held;
            byKeysym.emplace(sym, stroke);
            if (const uint32_t character = xkb_keysym_to_utf32(sym))
                byCharacter.emplace(character, stroke);
        }
        xkb_state_unref(state);
    }
    return true;
}

bool KeyboardMap::Find(uint32_t keysym, Stroke& stroke) const
{
    const auto bySym = byKeysym.find(keysym);
    if (bySym != byKeysym.end()) {
        stroke = bySym->second;
        return true;
    }
    const uint32_t character = xkb_keysym_to_utf32(keysym);
    const auto byChar = character != 0 ? byCharacter.find(character) : byCharacter.end();
    if (byChar == byCharacter.end())
        return false;
    stroke = byChar->second;
    return true;
}

uint32_t KeyboardMap::SymbolOf(const Stroke& stroke) const
{
    if (keymap == nullptr)
        return 0;
    xkb_state* state = xkb_state_new(keymap);
    if (state == nullptr)
        return 0;
    xkb_state_update_mask(state, 0, 0, typingLocks, 0, 0, loadedGroup);
    for (uint8_t key : stroke.modifiers)
        xkb_state_update_key(state, key, XKB_KEY_DOWN);
    const uint32_t sym = xkb_state_key_get_one_sym(state, stroke.keycode);
    xkb_state_unref(state);
    return sym;
}

std::vector<uint8_t> KeyboardMap::SpareKeycodes() const
{
    std::vector<uint8_t> spare;
    if (keymap == nullptr)
        return spare;
    const xkb_keycode_t first = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(keymap), 8);
    const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255);
    // In rising order: the caller lends the last first, the highest key codes being the least likely to
    // be keys someone presses meanwhile.
    for (xkb_keycode_t key = first; key <= last; ++key) {
        if (std::find(modifierKeys.begin(), modifierKeys.end(), key) != modifierKeys.end())
            continue;
        bool empty = true;
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, key);
        for (xkb_layout_index_t layout = 0; layout < layouts && empty; ++layout) {
            const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, key, layout);
            for (xkb_level_index_t level = 0; level < levels && empty; ++level) {
                const xkb_keysym_t* syms = nullptr;
                empty = xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &syms) == 0;
            }
        }
        if (empty)
            spare.push_back(static_cast<uint8_t>(key));
    }
    return spare;
}
