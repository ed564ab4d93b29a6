// wl_keys: a keyboard and a pointer of its own on a Wayland compositor's
// seat, for the tests: one virtual keyboard, kept open for the whole run,
// with a whole evdev/pc105/us keymap, so that every key the game knows means
// what it means on a real keyboard, and one virtual pointer. It reads one
// command a line on standard input: a key name (an X keysym name such as
// "Escape", "space", "p"), which it presses and releases, or "move X Y",
// which puts the pointer at that place of the output (1280 x 1024); once the
// compositor has had it all it writes "sent" on standard output. Status 1
// when it cannot connect, the compositor offers no virtual keyboard or
// pointer, or a name is no key of the keymap.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
};

constexpr uint32_t OUTPUT_WIDTH = 1280, OUTPUT_HEIGHT = 1024;

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    Globals* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr)
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        globals->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        globals->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registry_listener{on_global, on_global_remove};

int fail(const std::string& why) {
    std::fprintf(stderr, "wl_keys: %s\n", why.c_str());
    return 1;
}

// The keycode whose first level in the first layout is this keysym, 0 if none is.
xkb_keycode_t keycode_of(xkb_keymap* keymap, xkb_keysym_t sym) {
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap); ++code) {
        const xkb_keysym_t* syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms) >= 1 && syms[0] == sym) return code;
    }
    return 0;
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return fail("no Wayland display to connect to");
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &globals);
    wl_display_roundtrip(display);
    if (globals.seat == nullptr) return fail("the compositor has no seat");
    if (globals.manager == nullptr) return fail("the compositor offers no virtual keyboard");
    if (globals.pointers == nullptr) return fail("the compositor offers no virtual pointer");

    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = context != nullptr ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    if (keymap == nullptr) return fail("no evdev/pc105/us keymap here");
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const size_t size = std::strlen(text) + 1;
    // The compositor maps the keymap from a file descriptor: one in memory, never on disk.
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != static_cast<ssize_t>(size)) return fail("cannot hold the keymap in memory");
    std::free(text);

    zwp_virtual_keyboard_v1* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.manager, globals.seat);
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
    zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.pointers, globals.seat);
    if (wl_display_roundtrip(display) < 0) return fail("the compositor refused the keyboard or the pointer");
    close(fd);

    uint32_t time = 1;
    for (std::string name; std::getline(std::cin, name);) {
        unsigned x = 0, y = 0;
        if (std::sscanf(name.c_str(), "move %u %u", &x, &y) == 2) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, time++, x, y, OUTPUT_WIDTH, OUTPUT_HEIGHT);
            zwlr_virtual_pointer_v1_frame(pointer);
            if (wl_display_roundtrip(display) < 0) return fail("the compositor went away");
            std::cout << "sent" << std::endl;
            continue;
        }
        const xkb_keysym_t sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
        const xkb_keycode_t code = sym == XKB_KEY_NoSymbol ? 0 : keycode_of(keymap, sym);
        if (code == 0) return fail("no key " + name + " in the keymap");
        // Wayland's key numbers are the kernel's, eight below X's keycodes.
        zwp_virtual_keyboard_v1_key(keyboard, time++, code - 8, WL_KEYBOARD_KEY_STATE_PRESSED);
        if (wl_display_roundtrip(display) < 0) return fail("the compositor went away");
        zwp_virtual_keyboard_v1_key(keyboard, time++, code - 8, WL_KEYBOARD_KEY_STATE_RELEASED);
        if (wl_display_roundtrip(display) < 0) return fail("the compositor went away");
        std::cout << "sent" << std::endl;
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwp_virtual_keyboard_v1_destroy(keyboard);
    wl_display_roundtrip(display);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    wl_display_disconnect(display);
    return 0;
}
