// Xlib helpers shared by the end-to-end tests and the screenshot tool.
#include "xwin.h"

#include <X11/Xutil.h>

#include <cstring>
#include <ctime>

static Window search(Display* display, Window window, const char* title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        const bool found = std::strcmp(name, title) == 0;
        XFree(name);
        XWindowAttributes attributes;
        if (found && XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable)
            return window;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window result = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
    for (unsigned i = 0; i < count && result == 0; ++i) result = search(display, children[i], title);
    if (children != nullptr) XFree(children);
    return result;
}

Window find_window(Display* display, const char* title, int timeout_ms) {
    for (int waited = 0; waited <= timeout_ms; waited += 20) {
        const Window window = search(display, DefaultRootWindow(display), title);
        if (window != 0) return window;
        const timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return 0;
}

std::vector<uint32_t> grab_window(Display* display, Window window, int* width, int* height) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    *width = attributes.width;
    *height = attributes.height;
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    pixels.reserve(static_cast<size_t>(attributes.width) * static_cast<size_t>(attributes.height));
    // Depth 24 and 8 bits a channel, whatever the server's order.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        return mask == 0 ? 0u : static_cast<uint32_t>((pixel & mask) >> __builtin_ctzl(mask)) & 0xffu;
    };
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            pixels.push_back(channel(p, image->red_mask) << 16 | channel(p, image->green_mask) << 8 |
                             channel(p, image->blue_mask));
        }
    XDestroyImage(image);
    return pixels;
}

void request_close(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}
