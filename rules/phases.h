// The tick's four phase counters. They belong to the program, not to a game:
// game_start never resets them. Exposed so that tests and benchmarks can read
// where the rhythm of the tick stands.
#pragma once

#include <cstdint>

extern int32_t gravity_phase;  // gravity passes, three ticks apart
extern int32_t hurry_phase;    // hurry checks, 71 ticks apart
extern int32_t spawn_phase;    // ticks since the last new block
extern int32_t clear_phase;    // burst-timer runs, three ticks apart
