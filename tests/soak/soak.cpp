// Long play: the bot keeps games alive while pauses, earthquakes, new games and
// stray input come in between, and the record's invariants are checked after
// every action. Usage: soak [ticks]   (default 10,000,000)
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bot.h"
#include "game.h"
#include "invariants.h"

namespace {

// Each pass of the main loop starts a game if none is running, rolls for a disturbance, applies
// the bot's choices and ends with a tick. Every action goes through one lambda, which checks the
// record and then any fault the sink has noted, and exits with status 1 at the first. The sink and
// main share these two globals.
const char* event_problem = nullptr;
long events_heard = 0;

void checking_sink(Game*, const GameEvent* event) {
    events_heard += 1;
    if (event_problem == nullptr) event_problem = event_fault(event);
}

}  // namespace

int main(int argc, char** argv) {
    const long ticks = argc > 1 ? std::atol(argv[1]) : 10000000L;
    Game* game = game_create();
    if (game == nullptr) return 1;
    srand(20261220);
    game_set_sink(game, checking_sink);
    // A fixed seed, and a generator apart from rand(), so calls to rand() elsewhere can't shift
    // the rolls below.
    std::mt19937 extra(7);
    std::vector<Action> chosen;
    long actions = 0, games = 0, longest = 0, best_score = 0;
    const Action tick{ACT_TICK, 0, 0};
    auto apply = [&](const Action& action) {
        game_apply(game, &action);
        actions += 1;
        if (const char* fault = record_fault(game)) {
            std::fprintf(stderr, "soak: broken %s after %ld actions (kind %d)\n", fault, actions, action.kind);
            std::exit(1);
        }
        if (event_problem != nullptr) {
            std::fprintf(stderr, "soak: bad event (%s) after %ld actions\n", event_problem, actions);
            std::exit(1);
        }
    };
    for (long t = 0; t < ticks; ++t) {
        if (game->state == STATE_TITLE || game->state == STATE_OVER) {
            // Read before the new game is applied; a game cut short by a roll below isn't counted
            // here.
            if (game->ticks > longest) longest = game->ticks;
            if (game->score > best_score) best_score = game->score;
            apply({ACT_NEW_GAME, 0, 0});
            games += 1;
        }
        // Out of 10000: 20 rolls pause, 5 quake, 1 restarts, 34 (26 to 59) send stray input, and
        // the other 9940 do nothing extra.
        const unsigned roll = extra() % 10000;
        if (roll < 20) {
            // A pause of a few ticks, with the clock running on meanwhile.
            apply({ACT_PAUSE, 0, 0});
            // These come on top of the loop's own count of ticks.
            for (int i = 0; i < 5; ++i) apply(tick);
            apply({ACT_PAUSE, 0, 0});
        } else if (roll < 25) {
            apply({ACT_QUAKE, 0, 0});
        } else if (roll < 26) {
            apply({ACT_NEW_GAME, 0, 0});
            games += 1;
        } else if (roll < 60) {
            // Braces evaluate left to right, so the three draws fill the fields in a fixed order.
            apply({static_cast<int32_t>(extra()), static_cast<int32_t>(extra()), static_cast<int32_t>(extra())});
        }
        chosen.clear();
        bot_choose(game, &chosen);
        for (const Action& action : chosen) apply(action);
        apply(tick);
    }
    std::printf("soak: %ld ticks, %ld actions, %ld events, %ld games, longest game %ld ticks, best score %ld\n",
                ticks, actions, events_heard, games, longest, best_score);
    std::free(game);
    return 0;
}
