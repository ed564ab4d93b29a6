// Whole games driven by action sequences: any action in any state keeps the
// record sound, and a seed plus its actions replays the same game exactly.
#include <climits>
#include <random>

#include "invariants.h"
#include "scripted_game.h"

namespace {

// The same invariants that the fuzzer and the soak check.
void expect_sound_record(const Game* game) {
    const char* fault = record_fault(game);
    // A failed ASSERT returns from this helper alone, so the calling loop has to check
    // HasFatalFailure itself.
    ASSERT_EQ(fault, nullptr) << "broken: " << fault;
}

// Only the kinds of these entries are counted later, so the state and scores are fillers.
void check_event(Game*, const GameEvent* event) {
    heard.push_back({*event, STATE_TITLE, 0, 0});
    const char* fault = event_fault(event);
    ASSERT_EQ(fault, nullptr) << "bad event: " << fault;
}

// A rough player: mostly ticks, with moves, swaps, pauses, quakes, new games and nonsense.
Action next_action(std::mt19937& pick) {
    // The board has columns 0 to 5 and rows 0 to 15, so 6 and 16 are the first values outside. The
    // draws below use % 9, the length of this list.
    const int32_t odd_values[] = {INT_MIN, -100, -1, 5, 6, 15, 16, 40, INT_MAX};
    Action action{ACT_TICK, 0, 0};
    const unsigned roll = pick() % 100;
    if (roll < 70) return action;
    if (roll < 85) action.kind = static_cast<int32_t>(ACT_UP + pick() % 5);  // moves and swap
    else if (roll < 88) action.kind = ACT_PAUSE;
    else if (roll < 90) action.kind = ACT_QUAKE;
    else if (roll < 91) action.kind = pick() % 100 == 0 ? ACT_NEW_GAME : ACT_TICK;
    else if (roll < 96) action.kind = ACT_POINT;
    else action.kind = static_cast<int32_t>(pick());
    // Half the draws land in -1 to 6 for columns and -1 to 16 for rows, one step past each edge.
    // The cast comes before the subtraction, so a draw of 0 gives -1 and does not wrap.
    action.col = pick() % 2 ? static_cast<int32_t>(pick() % 8) - 1 : odd_values[pick() % 9];
    action.row = pick() % 2 ? static_cast<int32_t>(pick() % 18) - 1 : odd_values[pick() % 9];
    return action;
}

TEST(Play, AnyActionInAnyStateKeepsTheRecordSound) {
    const GamePtr owner(game_create());
    Game* game = owner.get();
    srand(12345);
    game_set_sink(game, check_event);
    std::mt19937 pick(777);
    int states_seen[5] = {};
    for (int step = 0; step < 200000; ++step) {
        const Action action = next_action(pick);
        ASSERT_EQ(game_apply(game, &action), 0);
        expect_sound_record(game);
        states_seen[game->state] += 1;
        // A finished game lasts about 50 steps before it restarts, so actions are also tried on a
        // game that is over.
        if (game->state == STATE_OVER && pick() % 50 == 0) apply(game, ACT_NEW_GAME);
        if (HasFatalFailure()) break;
    }
    // Without these counts the test could pass on a run that never left one state.
    EXPECT_GT(states_seen[STATE_RUNNING], 0);
    EXPECT_GT(states_seen[STATE_PAUSED], 0);
    EXPECT_GT(states_seen[STATE_OVER], 0);
    EXPECT_GT(heard_count(EV_MATCH), 0);
    EXPECT_GT(heard_count(EV_QUAKE), 0);
    heard.clear();
}

struct Outcome {
    Game record;
    std::vector<Heard> events;
};

// The phase counters and rand live outside the record, so both are reset here; otherwise the
// second replay would start where the first stopped.
Outcome replay(unsigned seed, const std::vector<Action>& actions) {
    const GamePtr owner(game_create());
    Game* game = owner.get();
    srand(seed);
    set_phases(0, 0, 0, 0);
    game_set_sink(game, record_sink);
    heard.clear();
    for (const Action& action : actions) game_apply(game, &action);
    Outcome outcome{*game, heard};
    return outcome;
}

TEST(Play, ASeedAndItsActionsReplayTheSameGame) {
    std::mt19937 pick(99);
    std::vector<Action> actions{{ACT_NEW_GAME, 0, 0}};
    for (int i = 0; i < 20000; ++i) {
        Action action = next_action(pick);
        // This also catches an arbitrary kind that happens to equal one of the two.
        if (action.kind == ACT_NEW_GAME || action.kind == ACT_PAUSE) action.kind = ACT_TICK;
        actions.push_back(action);
    }
    const Outcome first = replay(2468, actions);
    const Outcome second = replay(2468, actions);
    EXPECT_EQ(record_difference(first.record, second.record), "");
    // The loop below indexes both lists by the first one's size, so unequal sizes must stop the
    // test here.
    ASSERT_EQ(first.events.size(), second.events.size());
    for (size_t i = 0; i < first.events.size(); ++i) {
        EXPECT_EQ(std::memcmp(&first.events[i].event, &second.events[i].event, sizeof(GameEvent)), 0) << i;
    }
    // Two games that never started would also be equal.
    EXPECT_GT(first.record.ticks, 0);
    // A different deal makes a different game.
    const Outcome other = replay(1357, actions);
    EXPECT_NE(record_difference(first.record, other.record), "");
}

}  // namespace
