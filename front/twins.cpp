// Making the twins at start-up. For a fully opaque pixel a copy and a blend
// put the same colour on the screen, and a copy is about three times faster;
// they may leave different things in the screen's unused top byte (over SDL 2
// blending sets it from the alpha and copying clears it), which is never
// shown and which no later blend reads.
#include "twins.h"

#include "assets.h"
#include "render.h"

TwinLayout fastest_twin_layout() {
    // SDL 1.2 over SDL 2 calls itself 1.2.50 or later.
    return SDL_Linked_Version()->patch >= 50 ? TWIN_AS_SCREEN : TWIN_AS_PICTURE;
}

SDL_Surface* copying_twin(SDL_Surface* picture, TwinLayout layout) {
    SDL_Surface* twin = layout == TWIN_AS_SCREEN ? SDL_DisplayFormat(picture)
                                                 : SDL_ConvertSurface(picture, picture->format, picture->flags);
    if (twin != nullptr) SDL_SetAlpha(twin, 0, SDL_ALPHA_OPAQUE);
    return twin;
}

// Drawn in the screen's own format, as a frame is, then laid out like the other twins.
static SDL_Surface* drawn_twin(TwinLayout layout, bool title) {
    SDL_Surface* drawn = SDL_DisplayFormat(background);
    if (drawn == nullptr) return nullptr;
    draw_twin(drawn, title);
    SDL_Surface* twin = layout == TWIN_AS_SCREEN ? drawn : SDL_ConvertSurface(drawn, sprites->format, sprites->flags);
    if (twin != drawn) SDL_FreeSurface(drawn);
    if (twin != nullptr) SDL_SetAlpha(twin, 0, SDL_ALPHA_OPAQUE);
    return twin;
}

void free_twins() {
    SDL_FreeSurface(twins.background);
    SDL_FreeSurface(twins.sheet);
    SDL_FreeSurface(twins.board);
    SDL_FreeSurface(twins.title);
    twins = Twins{};
}

void make_twins(TwinLayout layout) {
    free_twins();
    // Copied pixels are known to show as blended ones only on a screen of 32
    // bits a pixel, the depth the frame test draws on; another keeps the plain drawing.
    if (screen->format->BytesPerPixel != 4) return;
    twins.background = copying_twin(background, layout);
    twins.sheet = copying_twin(sprites, layout);
    twins.board = drawn_twin(layout, false);
    twins.title = drawn_twin(layout, true);
}
