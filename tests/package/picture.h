// Reading a picture's pixels as the game's loader sees them, for the package checks.
#pragma once

#include <SDL_image.h>

#include <cstring>

struct Rgba { Uint8 r, g, b, a; };

inline bool operator==(const Rgba& x, const Rgba& y) {
  return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

inline Rgba rgba_at(const SDL_Surface* s, int x, int y) {
  const auto* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
  Uint32 v = 0;
  std::memcpy(&v, p, s->format->BytesPerPixel);  // little-endian machines only, like the game
  Rgba c;
  SDL_GetRGBA(v, s->format, &c.r, &c.g, &c.b, &c.a);
  return c;
}
