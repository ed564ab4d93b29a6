// Tells whether an X window shows the title screen: every opaque pixel of the
// help picture (which the title screen lays over everything at the window's
// top-left corner) must be on screen in exactly its colour.
// Usage: title_shown <window id> <help picture>; status 0 yes, 1 not (yet), 2 error.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <cstdio>
#include <cstdlib>

#include <SDL_image.h>

#include "pixels.h"

namespace {

// A channel of an X pixel, scaled to 8 bits, given the visual's mask for it.
unsigned channel(unsigned long pixel, unsigned long mask) {
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const unsigned long value = (pixel & mask) >> shift;
  return bits >= 8 ? unsigned(value >> (bits - 8)) : unsigned(value << (8 - bits));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <window id> <help picture>\n", argv[0]);
    return 2;
  }
  SDL_Surface* help = IMG_Load(argv[2]);
  if (!help) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[2], IMG_GetError());
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot open the X display\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
      attributes.width < help->w || attributes.height < help->h) {
    std::printf("the window is not mapped at the help picture's size yet\n");
    return 1;
  }
  XImage* image = XGetImage(display, window, 0, 0, help->w, help->h, AllPlanes, ZPixmap);
  if (!image) {
    std::printf("the window's picture cannot be read yet\n");
    return 1;
  }
  const Visual* visual = attributes.visual;
  long opaque = 0, matching = 0, coloured = 0;
  for (int y = 0; y < help->h; ++y) {
    for (int x = 0; x < help->w; ++x) {
      const auto [r, g, b, a] = rgba_at(help, x, y);
      if (a != 255) continue;
      ++opaque;
      if (r || g || b) ++coloured;
      const unsigned long shown = XGetPixel(image, x, y);
      if (channel(shown, visual->red_mask) == r && channel(shown, visual->green_mask) == g &&
          channel(shown, visual->blue_mask) == b)
        ++matching;
    }
  }
  std::printf("%ld of the help picture's %ld opaque pixels are on screen\n", matching, opaque);
  // A help picture with hardly any opaque pixels, or only black ones, could not tell a
  // drawn title screen from an empty window.
  if (opaque < 1000 || coloured < 100) {
    std::printf("the help picture has too few opaque coloured pixels to check (%ld)\n", coloured);
    return 2;
  }
  return matching == opaque ? 0 : 1;
}
