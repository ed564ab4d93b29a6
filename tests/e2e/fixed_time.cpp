// Loaded into the game under test with LD_PRELOAD: the clock that seeds the
// game's random numbers always reads the same second, so every run deals the
// same boards and drops the same blocks.
#include <ctime>

extern "C" time_t time(time_t* out) {
    if (out != nullptr) *out = FIXED_TIME;
    return FIXED_TIME;
}
