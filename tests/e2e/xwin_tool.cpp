// xwin: the X helpers as a command for scripts.
//   xwin find TITLE        prints the window id of the mapped window TITLE (waits up to 10 s)
//   xwin drawn TITLE       prints the id of the window TITLE once it shows a frame (waits up to 60 s)
//   xwin grab WID OUT.ppm  writes the window's pixels as a binary PPM
//   xwin close WID         sends WM_DELETE_WINDOW
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "xwin.h"

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || argc < 3) {
        std::fprintf(stderr, "usage: xwin find TITLE | drawn TITLE | grab WID OUT.ppm | close WID (with DISPLAY set)\n");
        return 2;
    }
    if (std::strcmp(argv[1], "find") == 0) {
        const Window window = find_window(display, argv[2], 10000);
        if (window == 0) return 1;
        std::printf("%lu\n", window);
        return 0;
    }
    if (std::strcmp(argv[1], "drawn") == 0) {
        // A window the library replaces while it sets up is gone under the look: not an error here.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        bool drawn = false;
        const Window window = find_drawn_window(display, argv[2], 60000, &drawn);
        if (!drawn) return 1;
        std::printf("%lu\n", window);
        return 0;
    }
    const Window window = std::strtoul(argv[2], nullptr, 0);
    if (std::strcmp(argv[1], "close") == 0) {
        request_close(display, window);
        return 0;
    }
    if (std::strcmp(argv[1], "grab") == 0 && argc == 4) {
        int width = 0, height = 0;
        const std::vector<uint32_t> pixels = grab_window(display, window, &width, &height);
        FILE* out = std::fopen(argv[3], "wb");
        if (pixels.empty() || out == nullptr) return 1;
        std::fprintf(out, "P6\n%d %d\n255\n", width, height);
        for (uint32_t p : pixels) {
            const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                          static_cast<unsigned char>(p)};
            std::fwrite(rgb, 1, 3, out);
        }
        return std::fclose(out) == 0 ? 0 : 1;
    }
    return 2;
}
