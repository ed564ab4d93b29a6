// Xlib helpers shared by the end-to-end tests and the screenshot tool.
#include "xwin.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstring>
#include <ctime>

// Walks the window tree depth first: a window is tested before its children, and the first match
// ends the walk. A match needs the exact title and a map state of IsViewable, so a titled window
// that is unmapped, or has an unmapped ancestor, is passed over, though its children are still
// tried. Returns 0 when nothing matches. Both finders below start it afresh from the root on each
// look.
static Window search(Display* display, Window window, const char* title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        // Xlib allocated the name for us, so it is freed straight after the comparison, ahead of
        // the early return.
        const bool found = std::strcmp(name, title) == 0;
        XFree(name);
        XWindowAttributes attributes;
        if (found && XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable)
            return window;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window result = 0;
    // Zero means the query failed, as for a window destroyed during the walk. That is reached only
    // under an error handler that returns, since Xlib's default one ends the process.
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
    for (unsigned i = 0; i < count && result == 0; ++i) result = search(display, children[i], title);
    if (children != nullptr) XFree(children);
    return result;
}

Window find_window(Display* display, const char* title, int timeout_ms) {
    // Only the pauses are counted, not the time the searches take, so the real wait can be longer.
    // A timeout of 0 still looks once; 100 looks six times, at 0, 20, 40, 60, 80 and 100.
    for (int waited = 0; waited <= timeout_ms; waited += 20) {
        const Window window = search(display, DefaultRootWindow(display), title);
        if (window != 0) return window;
        const timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return 0;
}

bool window_drawn(Display* display, Window window) {
    int width = 0, height = 0;
    // grab_window leaves the top byte 0, so black is exactly 0. A failed grab gives no pixels and
    // counts as not drawn.
    for (uint32_t pixel : grab_window(display, window, &width, &height))
        if (pixel != 0) return true;
    return false;
}

Window find_drawn_window(Display* display, const char* title, int timeout_ms, bool* drawn) {
    Window window = 0;
    bool shown = false;
    for (int waited = 0; waited <= timeout_ms && !shown; waited += 20) {
        const Window found = search(display, DefaultRootWindow(display), title);
        // Keeps the last sighting even when a later look finds nothing, so a window that was seen
        // but stayed black is still returned, with *drawn false.
        if (found != 0) window = found;
        // Tests the window of this look, not the remembered one, which may have been destroyed
        // since.
        shown = found != 0 && window_drawn(display, found);
        if (!shown) {
            const timespec pause{0, 20 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    if (drawn != nullptr) *drawn = shown;
    return window;
}

std::vector<uint32_t> grab_window(Display* display, Window window, int* width, int* height) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    *width = attributes.width;
    *height = attributes.height;
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    // The size is already stored by now, so a caller must tell a failed grab by the empty vector,
    // not by the width and height.
    if (image == nullptr) return pixels;
    pixels.reserve(static_cast<size_t>(attributes.width) * static_cast<size_t>(attributes.height));
    // Depth 24 and 8 bits a channel, whatever the server's order.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        // Moves the masked bits down to bit 0: with mask 0xff0000 the shift is 16, and pixel
        // 0x123456 gives 0x12. A zero mask is answered first because __builtin_ctzl(0) is
        // undefined.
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

// The first icon of _NET_WM_ICON: width, height, then that many pixels, each in a long.
static std::vector<uint32_t> net_wm_icon(Display* display, Window window, int* width, int* height) {
    std::vector<uint32_t> pixels;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(display, "_NET_WM_ICON", False);
    // The length is in 32-bit units, so at most 1048576 values are read; False leaves the property
    // on the window.
    if (XGetWindowProperty(display, window, property, 0, 1L << 20, False, XA_CARDINAL, &type, &format, &count, &left,
                           &data) != Success || data == nullptr)
        return pixels;
    // Xlib hands over format 32 data as an array of C longs, 8 bytes each on 64-bit Linux, so
    // reading it as uint32_t would be wrong there.
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    // Testing count >= 2 first keeps count - 2 from wrapping below zero. A 32 by 32 icon needs
    // 1024 pixels, so count must be at least 1026; more is allowed, as further icons may follow.
    if (format == 32 && count >= 2 && longs[0] * longs[1] <= count - 2) {
        *width = static_cast<int>(longs[0]);
        *height = static_cast<int>(longs[1]);
        for (unsigned long i = 0; i < longs[0] * longs[1]; ++i) pixels.push_back(static_cast<uint32_t>(longs[2 + i]));
    }
    XFree(data);
    return pixels;
}

std::vector<uint32_t> window_icon(Display* display, Window window, int* width, int* height) {
    std::vector<uint32_t> pixels = net_wm_icon(display, window, width, height);
    if (!pixels.empty()) return pixels;
    // Only reached without a usable _NET_WM_ICON. If the hints hold no pixmap either, the vector
    // stays empty and the size may be left as the caller had it.
    XWMHints* hints = XGetWMHints(display, window);
    if (hints == nullptr) return pixels;
    if ((hints->flags & IconPixmapHint) != 0) {
        Window root;
        int x, y;
        unsigned w = 0, h = 0, border, depth;
        XGetGeometry(display, hints->icon_pixmap, &root, &x, &y, &w, &h, &border, &depth);
        XImage* colour = XGetImage(display, hints->icon_pixmap, 0, 0, w, h, AllPlanes, ZPixmap);
        // The mask is one bit deep, so plane 1 alone is read and XGetPixel gives 0 or 1.
        XImage* mask = (hints->flags & IconMaskHint) != 0
                           ? XGetImage(display, hints->icon_mask, 0, 0, w, h, 1, XYPixmap) : nullptr;
        auto channel = [](unsigned long pixel, unsigned long bits) {
            return bits == 0 ? 0u : static_cast<uint32_t>((pixel & bits) >> __builtin_ctzl(bits)) & 0xffu;
        };
        if (colour != nullptr) {
            // A pixmap has no visual of its own; its pixels are in the screen's.
            const Visual* visual = DefaultVisual(display, DefaultScreen(display));
            // With the masks left at zero, channel would return 0 for every colour and the icon
            // would come out black.
            if (colour->red_mask == 0) {
                colour->red_mask = visual->red_mask;
                colour->green_mask = visual->green_mask;
                colour->blue_mask = visual->blue_mask;
            }
            *width = static_cast<int>(w);
            *height = static_cast<int>(h);
            for (int j = 0; j < static_cast<int>(h); ++j)
                for (int i = 0; i < static_cast<int>(w); ++i) {
                    const unsigned long p = XGetPixel(colour, i, j);
                    // Without a mask the whole icon counts as opaque.
                    const uint32_t alpha = mask == nullptr || XGetPixel(mask, i, j) != 0 ? 0xffu : 0u;
                    pixels.push_back(alpha << 24 | channel(p, colour->red_mask) << 16 |
                                     channel(p, colour->green_mask) << 8 | channel(p, colour->blue_mask));
                }
            XDestroyImage(colour);
        }
        if (mask != nullptr) XDestroyImage(mask);
    }
    XFree(hints);
    return pixels;
}

void request_close(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 says that the data is carried as longs, which is why l is filled below.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window,
    // whatever events it has selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    // Waits until the server has handled the request, so a program that exits right after this
    // call does not lose it.
    XSync(display, False);
}
