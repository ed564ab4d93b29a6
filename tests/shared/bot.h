// A simple player for long headless games: it looks for a swap that makes a
// run and plays it through the ordinary actions, like a person at the keys.
#pragma once

#include <vector>

#include "game.h"

// The actions that the bot would take now: nothing, or a pointer move to a
// pair followed by a swap. Reads the game, never changes it.
void bot_choose(const Game* game, std::vector<Action>* out);

// Plays `ticks` ticks of one game from a fresh record seeded with `seed`,
// recording every action. Starts new games when one ends.
std::vector<Action> bot_record_game(unsigned seed, int ticks);
