// Making the copying twins at start-up. For a fully opaque pixel a copy and a
// blend put the same colour on the screen, and a copy is about three times
// faster; they may leave different things in the screen's unused top byte
// (over SDL 2 blending sets it from the alpha and copying clears it), which
// is never shown and which no later blend reads.
#include "quick.h"

#include "assets.h"
#include "render.h"

TwinLayout fastest_twin_layout() {
    // SDL 1.2 over SDL 2 calls itself 1.2.50 or later.
    return SDL_Linked_Version()->patch >= 50 ? TWIN_AS_SCREEN : TWIN_AS_PICTURE;
}

static SDL_Surface* copying_twin(SDL_Surface* picture, TwinLayout layout) {
    SDL_Surface* twin = layout == TWIN_AS_SCREEN ? SDL_DisplayFormat(picture)
                                                 : SDL_ConvertSurface(picture, picture->format, picture->flags);
    if (twin != nullptr) SDL_SetAlpha(twin, 0, SDL_ALPHA_OPAQUE);
    return twin;
}

void release_quick_frames() {
    SDL_FreeSurface(quick_frames.background);
    SDL_FreeSurface(quick_frames.sheet);
    quick_frames = QuickFrames{};
}

void decide_quick_frames(TwinLayout layout) {
    release_quick_frames();
    // Copied pixels are known to show as blended ones only on a screen of 32
    // bits a pixel, the depth the frame test draws on; another keeps the plain way.
    if (screen->format->BytesPerPixel != 4) return;
    quick_frames.background = copying_twin(background, layout);
    quick_frames.sheet = copying_twin(sprites, layout);
}
