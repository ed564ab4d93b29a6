// SDL events as the library hands them to the game's loop, for the tests of
// their translation and of what the loop does with them.
#pragma once

#include <SDL.h>

#include <vector>

inline SDL_Event key(SDLKey sym, Uint8 type = SDL_KEYDOWN, Uint8 state = SDL_PRESSED) {
    SDL_Event event{};
    event.key.type = type;
    event.key.state = state;
    event.key.keysym.sym = sym;
    return event;
}

inline SDL_Event motion(int x, int y) {
    SDL_Event event{};
    event.motion.type = SDL_MOUSEMOTION;
    event.motion.x = static_cast<Uint16>(x);
    event.motion.y = static_cast<Uint16>(y);
    return event;
}

inline SDL_Event button(Uint8 which, Uint8 type = SDL_MOUSEBUTTONDOWN) {
    SDL_Event event{};
    event.button.type = type;
    event.button.button = which;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = 5;  // never used: the swap happens under the cursor
    event.button.y = 500;
    return event;
}

// Events the game takes no notice of: key releases, a key event that is not a press, a button
// released, focus lost or the window iconified (the game goes on), an expose, and a user event
// that is not the clock's.
inline std::vector<SDL_Event> events_left_alone() {
    std::vector<SDL_Event> events{key(SDLK_s, SDL_KEYUP, SDL_RELEASED), key(SDLK_s, SDL_KEYDOWN, SDL_RELEASED),
                                  button(SDL_BUTTON_LEFT, SDL_MOUSEBUTTONUP), SDL_Event{}, SDL_Event{}, SDL_Event{}};
    events[3].active.type = SDL_ACTIVEEVENT;
    events[3].active.gain = 0;
    events[3].active.state = SDL_APPINPUTFOCUS | SDL_APPACTIVE;
    events[4].type = SDL_VIDEOEXPOSE;
    events[5].type = SDL_USEREVENT + 1;
    return events;
}
