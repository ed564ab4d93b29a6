// Reading pixels and comparing colours, for every test that looks at a
// picture: the art as loaded, a frame the game drew, a frame composed to
// compare it with. Little-endian machines only, like the game.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

struct Rgba { Uint8 r, g, b, a; };

inline bool operator==(const Rgba& x, const Rgba& y) { return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a; }

// The pixel at (x, y) in the surface's own format, of 1 to 4 bytes.
inline Uint32 pixel_value(const SDL_Surface* s, int x, int y) {
    const auto* at = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    Uint32 value = 0;
    std::memcpy(&value, at, s->format->BytesPerPixel);
    return value;
}

// Its colour; a format without alpha gives 255.
inline Rgba rgba_at(const SDL_Surface* s, int x, int y) {
    Rgba c{};
    SDL_GetRGBA(pixel_value(s, x, y), s->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

// A pixel of a 32-bit surface, to write to.
inline Uint32& pixel32(SDL_Surface* s, int x, int y) {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x];
}

// Empty when the two surfaces, of one size, show the same R, G and B in every
// pixel, each read through its own format; else the first pixel that differs
// and how many do. Alpha, and a screen's unused top byte, never show.
inline std::string colours_differ(const SDL_Surface* got, const SDL_Surface* want) {
    if (got->w != want->w || got->h != want->h) return "sizes differ";
    std::string first;
    int count = 0;
    for (int y = 0; y < got->h; ++y) {
        for (int x = 0; x < got->w; ++x) {
            Rgba a = rgba_at(got, x, y), b = rgba_at(want, x, y);
            if (a.r == b.r && a.g == b.g && a.b == b.b) continue;
            if (count++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "pixel (%d, %d): drawn %02x%02x%02x, expected %02x%02x%02x", x, y, a.r,
                              a.g, a.b, b.r, b.g, b.b);
                first = text;
            }
        }
    }
    return count == 0 ? "" : first + ", " + std::to_string(count) + " pixels in all";
}
