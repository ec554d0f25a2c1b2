// Actors in-process on the kit's game files: hits and their damage, spread damage, the choice
// of actions by distance with the rolls forced, walking over drops and steps, the attack
// window, the swing's reach in height, waking rules, drops, the revival, floor 5's boss and
// floor 4's transformation. Each case runs in a forked child with a session set up to its first
// update on the free-running clock.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "game/actor_internal.h"
#include "game/effects.h"
#include "game/floors.h"
#include "game/game_settings.h"
#include "game/item_stock.h"
#include "game/map_events.h"
#include "game/map_grids.h"
#include "game/map_objects.h"
#include "game/player.h"
#include "game/player_movement.h"
#include "game/player_stats.h"
#include "game/session.h"
#include "game/session_modules.h"
#include "host/host.h"
#include "host/input.h"
#include "support/session_run.h"

namespace {

using test_support::Checks;

// Runs body through test_support::with_kit_session under the name "actors-user". Every test
// compares the returned text with the empty string, so a failing check shows up as that text in
// the gtest message.
std::string with_session(const std::function<void(Checks&)>& body)
{
    return test_support::with_kit_session("actors-user", body);
}

// The next gv::random_next() returns `value` (0..32767).
void force_next_random(int value)
{
    // a is odd, so it has an inverse modulo 2^32. Starting from a itself is already right in the
    // low 3 bits, because every odd square is 1 modulo 8.
    const uint32_t a = 1103515245u;
    uint32_t inverse = a;
    // Each Newton step inverse = inverse * (2 - a * inverse) doubles the number of correct low
    // bits: 3, 6, 12, 24, 48. Four steps therefore reach all 32 bits, and the fifth changes
    // nothing. Unsigned wrap-around keeps every product modulo 2^32.
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - a * inverse;
    // Solves state * a + 12345 = value << 16 for state by subtracting 12345 and multiplying by the
    // inverse. value must fit 0..32767 so that the shift places it in bits 16..30. Example: value
    // 0 gives state = -12345 * inverse, and that state times a plus 12345 wraps to exactly 0.
    gv::random_state = ((uint32_t(value) << 16) - 12345u) * inverse;
}

constexpr int kTestDefinition = 11; // unused by the kit's floors
constexpr int kTestActor = 120;     // beyond the kit's placements

// A plain test creature: walks, idles, melees, hurts and dies; defenses 1 so that a hit of
// striking 1 and no power totals exactly its multiplier.
GvActorDefinition& test_definition()
{
    // Returns a reference to definition slot 11 after rewriting it from zero, so each call throws
    // away whatever an earlier case changed. place_test_actor calls this too, so a test that
    // tweaks a field such as walk_clip, drop_item or flurry_clip must do it after placing its
    // actor, as the tests below do.
    GvActorDefinition& d = actor_state.definitions.definitions[kTestDefinition];
    std::memset(&d, 0, sizeof d);
    // Fills the 12 bytes starting at idle_clip with 255, the value the tests use for no clip
    // (walk_clip 255 means cannot walk). This relies on the clip fields lying one after another.
    // The five clips set next are then put back to 0..4.
    std::memset(&d.idle_clip, 255, 12); // clips 14..25 unavailable
    d.idle_clip = 0;
    d.walk_clip = 1;
    d.melee_clip = 2;
    d.hurt_clip = 3;
    d.death_clip = 4;
    // The tables below are built on these numbers. Engage range 40 becomes the movement test's
    // range 40 * 256 = 10240, and melee chance 48 with reach 1500 fixes the melee test's roll
    // thresholds.
    d.engage_range = 40;
    d.melee_chance = 48;
    d.melee_reach = 1500;
    d.walk_speed = 50;
    d.turn_rate = 48;
    d.collision_radius = 500;
    d.height = 1600;
    // max_hp equals the hp of 100 that place_test_actor gives, so damage reads as 100 minus hp.
    // Experience 33 is the amount the kill test expects exactly once.
    d.max_hp = 100;
    d.experience = 33;
    d.attack[0] = 8;
    for (uint16_t& v : d.defense)
        v = 1;
    d.death_step = 100;
    d.hurt_step = 300;
    d.melee_step = 160;
    return d;
}

// An active test creature at (x, feet y, z) facing `yaw`.
GvActor& place_test_actor(int x, int y, int z, int yaw = 0, uint8_t kind = 1)
{
    // Resets the definition first, so each placed actor starts from the same table whatever the
    // previous case left.
    test_definition();
    GvActor& a = actor_state.pool[kTestActor];
    // Slot 120 is reused by every case. Zeroing it clears the hp, phase, vertical mode and blocked
    // state left by the previous run.
    std::memset(&a, 0, sizeof a);
    a.kind = kind;
    a.definition = kTestDefinition;
    // Cells are 2000 units on a side, so the home cell is the position divided by 2000. For
    // example, x 60000 and z 48000 give column 30, row 24, inside floor 1's guard room that
    // several tests rely on. The uint8_t cast holds for columns and rows below 256.
    a.home_column = uint8_t(x / 2000);
    a.home_row = uint8_t(z / 2000);
    // 99 is the item id the drop test treats as carrying nothing: its kind-1 row with own item 99
    // places no object.
    a.drop_item = 99;
    a.state = actor_state_active;
    // y is the feet height. The eye positions given to actor_set_player_transform sit 1500 above
    // it (-6500 against -5000).
    a.position = {x, y, z, 0};
    a.rotation.y = int16_t(yaw);
    a.cell_column = int16_t(x / 2000);
    a.cell_row = int16_t(z / 2000);
    a.action = actor_action_idle;
    a.timer = 1;
    // Full health, equal to the definition's max_hp, so tests can read damage as 100 - hp.
    a.hp = 100;
    return a;
}

TEST(ActorsSession, HitsAddUpAsTheTableSays)
{
    EXPECT_EQ(with_session([](Checks& c) {
                  // One row per damage call: the seven values passed to actor_apply_damage, the
                  // action and phase the actor is put in first, and the hp and action expected
                  // afterwards.
                  struct Hit {
                      const char* what;
                      int power, cutting, striking, piercing, holy, fire, multiplier;
                      uint8_t action;
                      uint16_t phase;
                      int hp_after;
                      uint8_t action_after;
                  };
                  // Striking 1 against defense 1 and the cutting bonus of 5 total 10: T = multiplier.
                  const Hit hits[] = {
                      {"4999 is no hit", 0, 0, 1, 0, 0, 0, 4999, actor_action_idle, 0, 100, actor_action_idle},
                      {"5000 takes one", 0, 0, 1, 0, 0, 0, 5000, actor_action_idle, 0, 99, actor_action_hurt},
                      {"zero attacks", 0, 0, 0, 0, 0, 0, 5000, actor_action_idle, 0, 100, actor_action_idle},
                      {"a dead actor", 0, 0, 1, 0, 0, 0, 50000, actor_action_dead, 0, 100, actor_action_dead},
                      {"late in dying", 0, 0, 1, 0, 0, 0, 50000, actor_action_dying, 1548, 100, actor_action_dying},
                      {"early in dying", 0, 0, 1, 0, 0, 0, 50000, actor_action_dying, 1547, 90, actor_action_hurt},
                      {"a kill", 0, 0, 1, 0, 0, 0, 500000, actor_action_idle, 0, 0, actor_action_dying},
                      // (2P + 10A)^2 passes 32 bits here: a kill, never a wrapped hp.
                      {"the strongest swing", 999, 999, 999, 999, 999, 999, 5000, actor_action_idle, 0, 0,
                       actor_action_dying},
                  };
                  // With total T equal to the multiplier, the hp lost is multiplier / 5000 rounded
                  // down: 4999 loses 0, 5000 loses 1, 50000 loses 10 (the 90 of the early-dying
                  // row), and 500000 loses 100, a kill. A dying actor at phase 1548 ignores the
                  // hit, while at 1547 it is hurt and moved to the hurt action. Each row places a
                  // fresh actor, so rows never affect each other.
                  for (const Hit& h : hits) {
                      GvActor& a = place_test_actor(60000, -5000, 48000);
                      a.action = h.action;
                      a.phase = h.phase;
                      // After the index come power, cutting, striking, piercing, holy, fire, the
                      // multiplier and then the source. effect_type_hostile is a creature's
                      // effect, which the training test shows leaves the player's training
                      // untouched.
                      actor_apply_damage(kTestActor, h.power, h.cutting, h.striking, h.piercing, h.holy, h.fire,
                                         h.multiplier, effect_type_hostile);
                      c.expect_eq(int(a.hp), h.hp_after, std::string(h.what) + ": hp");
                      c.expect_eq(int(a.action), int(h.action_after), std::string(h.what) + ": action");
                  }
                  // Without hurt or death clips the actor goes on with what it did.
                  GvActor& a = place_test_actor(60000, -5000, 48000);
                  // Edited after place_test_actor, because placing rewrites the definition. This
                  // is the same slot that a refers to.
                  GvActorDefinition& d = actor_state.definitions.definitions[kTestDefinition];
                  d.hurt_clip = 255;
                  d.death_clip = 255;
                  // Multiplier 5000 costs 1 hp. With hurt_clip 255 the action stays idle instead
                  // of becoming hurt.
                  actor_apply_damage(kTestActor, 0, 0, 1, 0, 0, 0, 5000, effect_type_hostile);
                  c.expect_eq(int(a.action), int(actor_action_idle), "no hurt clip: no hurt action");
                  // 5000000 is 1000 hp of damage, far more than the 99 left. hp stops at 0 rather
                  // than going below it, and with death_clip 255 no dying action starts.
                  actor_apply_damage(kTestActor, 0, 0, 1, 0, 0, 0, 5000000, effect_type_hostile);
                  c.expect(a.hp == 0 && a.action == actor_action_idle, "no death clip: hp 0, no dying action");
              }),
              "");
}

TEST(ActorsSession, ThePlayersHitsTrainByAttackKindAndAKillGivesExperienceOnce)
{
    EXPECT_EQ(with_session([](Checks& c) {
                  // Each row is one damage call with power 10 and multiplier 5000. physical and
                  // magic are the expected rises of player_state's two training counters.
                  const struct {
                      const char* what;
                      int cutting, striking, piercing, holy;
                      uint8_t source;
                      int physical, magic;
                  } cases[] = {
                      {"cutting alone", 9, 0, 0, 0, kActorDamageSourceSwing, 0, 0},
                      {"striking", 0, 9, 0, 0, kActorDamageSourceSwing, 1, 0},
                      {"piercing with cutting", 9, 0, 9, 0, kActorDamageSourceSwing, 1, 0},
                      {"holy alone (magic)", 0, 0, 0, 9, effect_type_player_projectile, 0, 1},
                      {"a creature's effect", 0, 9, 0, 9, effect_type_hostile, 0, 0},
                  };
                  // The counters are read before and after each call, so the expected values are
                  // differences. A striking swing, or a piercing one even with cutting, adds 1 to
                  // physical. A holy player projectile adds 1 to magic. Cutting alone, or any
                  // creature's effect, adds nothing.
                  for (const auto& k : cases) {
                      place_test_actor(60000, -5000, 48000);
                      const int physical = player_state.physical_power_training;
                      const int magic = player_state.magic_training;
                      actor_apply_damage(kTestActor, 10, k.cutting, k.striking, k.piercing, k.holy, 0, 5000, k.source);
                      c.expect_eq(player_state.physical_power_training - physical, k.physical,
                                  std::string(k.what) + ": physical training");
                      c.expect_eq(player_state.magic_training - magic, k.magic, std::string(k.what) + ": magic training");
                  }
                  place_test_actor(60000, -5000, 48000);
                  const int before = player_state.experience;
                  // The first call with power 999 kills the fresh actor. The second hits the same
                  // actor, now at 0 hp, and must not add the definition's 33 a second time.
                  actor_apply_damage(kTestActor, 999, 999, 0, 0, 0, 0, 5000, kActorDamageSourceSwing);
                  actor_apply_damage(kTestActor, 999, 999, 0, 0, 0, 0, 5000, kActorDamageSourceSwing);
                  c.expect_eq(player_state.experience - before, 33, "experience once, by the definition");
              }),
              "");
}

TEST(ActorsSession, SpreadDamageFallsOffToTheRimAndARadiusOfZeroHitsTheCentreOnly)
{
    EXPECT_EQ(with_session([](Checks& c) {
                  const VECTOR centre{60000, 0xFFFF, 48000, 0};
                  const struct {
                      int radius, falloff, offset, hp_after;
                  } cases[] = {
                      {4000, 0, 0, 96},      // centre: full multiplier 20000 -> 4
                      {4000, 0, 2000, 98},   // half way: half
                      {4000, 0, 4000, 100},  // the rim: nothing
                      {4000, 0, 4001, 100},  // outside
                      {4000, 2048, 4000, 98}, // half kept at the rim
                      {4000, 4096, 3000, 96}, // no falloff
                      {0, 0, 0, 96},         // radius 0: the centre, full multiplier
                      {0, 0, 1, 100},
                  };
                  // Each row places a fresh actor moved along x only, so offset is its distance
                  // from the centre. At full strength, multiplier 20000 costs 20000 / 5000 = 4 hp.
                  // With falloff 0 the multiplier shrinks linearly to nothing at the radius: at
                  // 2000 of 4000 it is 10000, which costs 2 hp. Falloff 2048 keeps 2048 / 4096 of
                  // it at the rim (10000, again 2 hp), and 4096 keeps all of it.
                  for (const auto& k : cases) {
                      GvActor& a = place_test_actor(60000 + k.offset, -5000, 48000);
                      actor_pool_apply_radial_damage(&centre, k.radius, k.falloff, 0, 0, 1, 0, 0, 0, 20000,
                                                     effect_type_hostile);
                      c.expect_eq(int(a.hp), k.hp_after,
                                  "radius " + std::to_string(k.radius) + " falloff " + std::to_string(k.falloff)
                                      + " at " + std::to_string(k.offset));
                  }
                  // The current actor (the one whose effect it is) is spared; the height band counts.
                  GvActor& a = place_test_actor(60000, -5000, 48000);
                  // Marking the actor as current makes the call skip it even though it stands at
                  // the centre. current is cleared right after, so the next call does not skip it.
                  actor_state.current = &a;
                  actor_pool_apply_radial_damage(&centre, 4000, 0, 0, 0, 1, 0, 0, 0, 20000, effect_type_hostile);
                  actor_state.current = nullptr;
                  c.expect_eq(int(a.hp), 100, "the current actor");
                  // Only y differs from the actor, and current is already cleared. An unchanged hp
                  // of 100 can therefore come only from the height check.
                  const VECTOR high{60000, -5000 - 800 - 2000 - 801, 48000, 0};
                  actor_pool_apply_radial_damage(&high, 4000, 0, 0, 0, 1, 0, 0, 0, 20000, effect_type_hostile);
                  c.expect_eq(int(a.hp), 100, "far above the body");
              }),
              "");
}

TEST(ActorsSession, MeleeIsChosenByDistanceBandWithTheRollsForced)
{
    EXPECT_EQ(with_session([](Checks& c) {
                  // Melee chance 48 and reach 1500: x4 inside the reach, x2 up to 1.5 reach, /4
                  // beyond, /64 past four reaches; chosen when roll / 16 is below it.
                  const struct {
                      int distance, roll;
                      bool melee;
                  } cases[] = {
                      {1000, 3071, true}, {1000, 3072, false}, {2000, 1535, true}, {2000, 1536, false},
                      {3000, 191, true},  {3000, 192, false},  {6001, 0, false},
                  };
                  // Worked thresholds. Inside the reach, 48 x 4 = 192, so roll / 16 < 192 means
                  // roll below 3072. At 2000, within 1.5 x 1500 = 2250, 48 x 2 = 96 means roll
                  // below 1536. At 3000, 48 / 4 = 12 means roll below 192. Past 4 x 1500 = 6000,
                  // 48 / 64 is 0, so even roll 0 fails.
                  for (const auto& k : cases) {
                      // The player straight ahead (-z) at the distance.
                      GvActor& a = place_test_actor(60000, -5000, 48000);
                      a.action = actor_action_idle;
                      a.timer = actor_timer_finished;
                      // Yaw 0 faces -z, so an eye at z 48000 - distance is straight ahead at
                      // exactly that distance, 1500 above the feet.
                      const VECTOR eye{60000, -6500, 48000 - k.distance, 0};
                      actor_set_player_transform(&eye, nullptr);
                      // Forced after the placement and the transform, right before the call, so
                      // the roll the selection draws is the one in the row.
                      force_next_random(k.roll);
                      actor_select_next_action(a, k.distance);
                      c.expect_eq(a.action == actor_action_melee, k.melee,
                                  "distance " + std::to_string(k.distance) + " roll " + std::to_string(k.roll));
                  }
                  // A running melee cannot be interrupted.
                  GvActor& a = place_test_actor(60000, -5000, 48000);
                  a.action = actor_action_melee;
                  // With the timer locked, even distance 20000, far outside every melee band,
                  // leaves the melee running.
                  a.timer = actor_timer_locked;
                  actor_select_next_action(a, 20000);
                  c.expect_eq(int(a.action), int(actor_action_melee), "locked melee goes on");
              }),
              "");
}

TEST(ActorsSession, MovementIsChosenByDistanceBandKindAndRoll)
{
    EXPECT_EQ(with_session([](Checks& c) {
                  // The reference stays valid across the loop, because place_test_actor rewrites
                  // the same slot in place. walk_clip and idle_clip are therefore set after each
                  // placement, not before it.
                  GvActorDefinition& d = test_definition();
                  // range is engage_range 40 times 256 = 10240, and reach matches melee_reach.
                  // Both are passed to the chooser directly rather than read from the definition.
                  const int reach = 1500, range = 40 * 256;
                  const struct {
                      const char* what;
                      uint8_t kind, running;
                      int distance, roll;
                      bool can_walk, can_idle;
                      int chosen;
                  } cases[] = {
                      {"close: back away", 1, 2, 1400, 5462, true, true, actor_action_back_away},
                      {"close, roll low: approach", 1, 2, 1400, 5461, true, true, actor_action_approach},
                      {"close after an attack (2 reaches)", 1, 4, 2900, 30000, true, true, actor_action_back_away},
                      {"not close otherwise", 1, 0, 2900, 30000, true, true, actor_action_approach},
                      {"chasing keeps 6 ranges", 1, 2, 6 * range, 0, true, true, actor_action_approach},
                      {"idle beyond the range stays idle", 1, 0, range + 1, 8193, true, true, actor_action_idle},
                      {"idle beyond the range, roll low: wander", 1, 0, range + 1, 8192, true, true,
                       actor_action_wander},
                      {"kind 3 wanders home", 3, 0, range + 1, 8192, true, true, actor_action_return_home},
                      {"wandering goes idle on a low roll", 1, 1, range + 1, 1091, true, true, actor_action_idle},
                      {"wandering goes on", 1, 1, range + 1, 1092, true, true, actor_action_wander},
                      {"cannot idle: wander", 1, 0, range + 1, 0, true, false, actor_action_wander},
                      {"cannot walk: idle", 1, 2, 100, 0, false, true, actor_action_idle},
                      {"neither: none", 1, 2, 100, 0, false, false, actor_action_none},
                  };
                  // The row pairs show the roll boundaries. When close, 5462 backs away and 5461
                  // approaches. Beyond the range and idle, 8193 stays idle and 8192 wanders. While
                  // wandering, 1091 goes idle and 1092 goes on. A kind-3 actor returns home where
                  // kind 1 would wander, and with neither clip the result is actor_action_none.
                  for (const auto& k : cases) {
                      GvActor& a = place_test_actor(60000, -5000, 48000, 0, k.kind);
                      d.walk_clip = k.can_walk ? 1 : 255;
                      d.idle_clip = k.can_idle ? 0 : 255;
                      force_next_random(k.roll);
                      const int chosen = actor_choose_movement_action(a, d, k.running, k.distance, reach, range);
                      c.expect_eq(chosen, k.chosen, k.what);
                  }
              }),
              "");
}

TEST(ActorsSession, WalkingTakesSmallDropsDeepOnesByChanceAndNoHigherFloor)
{
    EXPECT_EQ(with_session([](Checks& c) {
                  // Floor 1's guard room (columns 26-34, rows 20-28) lies at height 50 (y -5000);
                  // the cell east of (30, 24) is lowered or raised for each case.
                  const struct {
                      const char* what;
                      int height, roll;
                      bool moved;
                      uint8_t mode;
                  } cases[] = {
                      {"a step of 500 down", 45, 32767, true, actor_vertical_step_down},
                      {"a drop of 2000, roll in", 30, 16384, true, actor_vertical_fall},
                      {"a drop of 2000, roll out", 30, 16385, false, actor_vertical_none},
                      {"a drop of 4000, roll in", 10, 1024, true, actor_vertical_fall},
                      {"a drop of 4000, roll out", 10, 1025, false, actor_vertical_none},
                      {"a floor 500 higher", 55, 0, false, actor_vertical_none},
                  };
                  // The cell's attribute is saved and put back after the loop, because the sliding
                  // case below uses the same room.
                  const uint8_t attribute = map_cell_attribute_grid[24][31];
                  for (const auto& k : cases) {
                      // Every other active actor is set defeated on each pass, so none can block
                      // the step.
                      for (auto& a : actor_state.pool)
                          if (a.kind != kActorFree && a.state == actor_state_active)
                              a.state = actor_state_defeated; // nobody else in the way
                      // The grids are indexed [row][column], so this is cell (31, 24), east of
                      // (30, 24). Height h means feet at y -100 * h. So 45 is -4500, a step 500
                      // below the room's -5000; 30 is a drop of 2000; 10 is a drop of 4000; 55 is
                      // a floor 500 higher.
                      map_floor_height_grid[24][31] = uint8_t(k.height);
                      map_cell_attribute_grid[24][31] = 0; // a ceiling high above any of these floors
                      // x 61990 is 10 short of the column-31 boundary at 62000, so the 20-unit
                      // move along x lands in the changed cell. z 49000 keeps the actor in row 24.
                      GvActor& a = place_test_actor(61990, -5000, 49000);
                      actor_state.current = &a;
                      // The roll decides whether a deep drop is taken. A drop of 2000 is taken for
                      // rolls up to 16384, and a drop of 4000 only up to 1024. The higher floor is
                      // refused even at roll 0.
                      force_next_random(k.roll);
                      // Returns true when the move is blocked, hence the negation before comparing
                      // with moved.
                      const bool blocked = actor_move_xz_with_collision(a, 20, 0, false);
                      actor_state.current = nullptr;
                      c.expect_eq(!blocked, k.moved, std::string(k.what) + ": moved");
                      c.expect_eq(int(a.vertical_mode), int(k.mode), std::string(k.what) + ": vertical mode");
                      if (k.moved) {
                          // Runs up to 60 updates of vertical motion, stopping once the mode is
                          // none again. The feet must then rest at the new floor height, for
                          // example -4500 for height 45.
                          for (int tick = 0; tick < 60 && a.vertical_mode != actor_vertical_none; ++tick)
                              actor_update_vertical_mode(a);
                          c.expect_eq(int(a.position.vy), -100 * k.height, std::string(k.what) + ": lands");
                      }
                  }
                  map_floor_height_grid[24][31] = 50;
                  map_cell_attribute_grid[24][31] = attribute;
                  // Sliding: blocked along x by the room's east wall, the actor slides along z.
                  GvActor& a = place_test_actor(34 * 2000 + 1990, -5000, 49000);
                  a.heading = 3072;
                  const bool blocked = actor_move_xz_with_collision(a, 20, -20, true);
                  c.expect(blocked && a.blocked == 1 && a.position.vz == 48980 && a.position.vx == 34 * 2000 + 1990,
                           "slides along the wall");
              }),
              "");
}

TEST(ActorsSession, AttacksLandOnlyInsideTheDistanceHeightAndFacingWindow)
{
    EXPECT_EQ(with_session([](Checks& c) {
                  // The actor faces -z; the player's eye stands 1500 above its feet.
                  const struct {
                      const char* what;
                      int dx, dz, eye_y, min, max, aim;
                      bool hit;
                  } cases[] = {
                      {"in reach ahead", 0, -1400, -6500, 0, 1500, 0, true},
                      {"beyond the reach", 0, -1600, -6500, 0, 1500, 0, false},
                      {"inside the minimum", 0, -7000, -6500, 8000, 11000, 0, false},
                      {"in the far band", 0, -9000, -6500, 8000, 11000, 0, true},
                      {"behind", 0, 1400, -6500, 0, 1500, 0, false},
                      {"at the side, aimed there", -1400, 0, -6500, 0, 11000, 1024, true},
                      {"at the side, aimed ahead", -1400, 0, -6500, 0, 11000, 0, false},
                      {"a floor above", 0, -1400, -9000, 0, 1500, 0, false},
                      {"a floor below", 0, -1400, -2500, 0, 1500, 0, false},
                  };
                  for (const auto& k : cases) {
                      GvActor& a = place_test_actor(60000, -5000, 48000, 0);
                      test_definition().status_flag = 0;
                      const VECTOR eye{60000 + k.dx, k.eye_y, 48000 + k.dz, 0};
                      actor_set_player_transform(&eye, nullptr);
                      // hp and reaction_state are reset before every row, so a hit in this row
                      // shows as hp below max_hp.
                      player_state.hp = player_state.max_hp;
                      player_state.reaction_state = 0;
                      // min and max bound the distance. A player 1400 ahead is hit with band
                      // 0..1500, one at 1600 is missed, and one at 7000 falls short of an 8000
                      // minimum. aim turns the blow: a player 1400 to the side is hit with aim
                      // 1024 but not with 0. Eyes at -9000 or -2500, instead of -6500, miss on
                      // height.
                      const bool hit = actor_try_attack_player(a, k.min, k.max, k.aim, 341);
                      c.expect_eq(hit, k.hit, k.what);
                      c.expect_eq(player_state.hp < player_state.max_hp, k.hit, std::string(k.what) + ": hp");
                  }
              }),
              "");
}

TEST(ActorsSession, ALevelSwingHitsACreatureOnTheSameFloorAndOnAHalfStep)
{
    EXPECT_EQ(with_session([](Checks& c) {
                  GvPlayerState& p = player_state;
                  for (int offset : {0, -300, 300}) {
                      // The player at (60000, 48000) on y -5000 looks along +z; the creature stands at
                      // the weapon's reach with its feet `offset` from the player's.
                      p.position = {60000, -6500, 48000, 0};
                      p.foot_y = -5000;
                      p.rotation = {0, 0, 0, 0};
                      const int reach = p.weapon_record->reach;
                      // Placed exactly the weapon's reach ahead along +z, with its feet at the
                      // player's height or 300 above or below it. Each pass places a fresh actor,
                      // so a.hp < 100 reflects only this pass's swing.
                      GvActor& a = place_test_actor(60000, -5000 + offset, 48000 + reach);
                      p.swing_phase = 3000; // the hit moment
                      p.swing_charge = 5000;
                      p.physical_power = 20;
                      player_update_weapon_attack();
                      c.expect(a.hp < 100, "feet offset " + std::to_string(offset) + ": hit");
                  }
                  // Far above or below the swing it misses.
                  GvActor& a = place_test_actor(60000, -5000 - 3000, 48000 + p.weapon_record->reach);
                  p.swing_phase = 3000;
                  p.swing_charge = 5000;
                  player_update_weapon_attack();
                  c.expect_eq(int(a.hp), 100, "a creature a floor above");
              }),
              "");
}

TEST(ActorsSession, AKindOneCreatureIsNotPlacedInPlainSight)
{
    EXPECT_EQ(with_session([](Checks& c) {
                  // Floor 1's guard (actor 2) waits at (30, 27): home (61000, 55000).
                  GvActor& guard = actor_state.pool[2];
                  // All other active actors go dormant, so only the guard can change state. The
                  // guard is also set dormant explicitly below.
                  for (GvActor& a : actor_state.pool)
                      if (a.kind != kActorFree && a.state == actor_state_active)
                          a.state = actor_state_dormant;
                  guard.state = actor_state_dormant;
                  // Cleared so that the distance rules apply. The last case sets it to 1.
                  player_state.placed_this_tick = 0;
                  // Puts the eye due south of the guard's home, at distance along z, and runs one
                  // pool update. The calls below must stay in this order, because each starts from
                  // the state the previous one left. That is how the test shows waiting persisting
                  // at 27000 and ending only past 32000.
                  auto stand_at = [&](int distance) {
                      const VECTOR eye{61000, -6500, 55000 - distance, 0};
                      actor_set_player_transform(&eye, nullptr);
                      actor_pool_update();
                  };
                  stand_at(27000);
                  c.expect_eq(int(guard.state), int(actor_state_active), "placed from 26000-28000");
                  guard.state = actor_state_dormant;
                  stand_at(20000);
                  c.expect_eq(int(guard.state), int(actor_state_waiting), "walked up within 26000: waits");
                  stand_at(27000);
                  c.expect_eq(int(guard.state), int(actor_state_waiting), "still waiting");
                  stand_at(32001);
                  c.expect_eq(int(guard.state), int(actor_state_dormant), "dormant beyond 32000");
                  stand_at(27000);
                  c.expect_eq(int(guard.state), int(actor_state_active), "placed on the way back");
                  // Placed on the map this update (a warp or a load), it is placed at once.
                  guard.state = actor_state_dormant;
                  player_state.placed_this_tick = 1;
                  stand_at(5000);
                  c.expect_eq(int(guard.state), int(actor_state_active), "placed with the player");
              }),
              "");
}

TEST(ActorsSession, SpawnedCreaturesApproachAndAreFreedRatherThanSentHome)
{
    EXPECT_EQ(with_session([](Checks& c) {
                  const VECTOR at{60000, -5000, 48000, 0};
                  // Returns the index of the new entry, or -1 when nothing is spawned, as the
                  // full-pool case below shows.
                  const int i = actor_pool_spawn(0, &at, nullptr);
                  c.expect(i >= 0, "spawned");
                  if (i < 0)
                      return;
                  GvActor& a = actor_state.pool[i];
                  c.expect(a.kind == 0 && a.home_column == 255 && a.spawn_chance == 0 && a.state == actor_state_active
                               && a.action == actor_action_approach && a.timer == 0,
                           "kind 0, no home, chance 0, approaching");
                  // Sent home (as floor scripts do with placed creatures), it has no home to go to.
                  actor_initialize_slot(i);
                  c.expect_eq(int(a.kind), int(kActorFree), "entry freed");
                  // A full pool spawns nothing.
                  GvActor saved[kActorPoolSize];
                  // The whole pool is copied aside, so filling every free slot for the full-pool
                  // check can be undone afterwards.
                  std::memcpy(saved, actor_state.pool, sizeof saved);
                  for (GvActor& e : actor_state.pool)
                      if (e.kind == kActorFree)
                          e.kind = 0, e.state = actor_state_defeated;
                  c.expect_eq(actor_pool_spawn(0, &at, nullptr), -1, "full pool");
                  std::memcpy(actor_state.pool, saved, sizeof saved);
              }),
              "");
}

TEST(ActorsSession, DyingDropsGoldAndItemsButNoIdBeyondTheObjects)
{
    EXPECT_EQ(with_session([](Checks& c) {
                  const struct {
                      const char* what;
                      uint8_t kind, own_item, definition_item, chance;
                      int expected; // object definition in the drop range, -1 none
                  } cases[] = {
                      {"kind 1 drops its own item", 1, 44, 99, 0, 44},
                      {"kind 1 with no item", 1, 99, 45, 255, -1},
                      {"kind 1 with an id beyond the objects", 1, 80, 99, 0, -1},
                      {"kind 0 drops the definition's item", 0, 99, 45, 255, 45},
                      {"kind 0 with an id beyond the objects", 0, 99, 200, 255, -1},
                  };
                  for (const auto& k : cases) {
                      // Clears the object pool, so any object found comes from this case's death.
                      map_object_pool_clear();
                      GvActor& a = place_test_actor(60000, -5000, 48000, 0, k.kind);
                      a.drop_item = k.own_item;
                      GvActorDefinition& d = test_definition();
                      d.drop_item = k.definition_item;
                      d.drop_chance = k.chance;
                      // No gold, so the only object the death can place is the item.
                      d.gold = 0;
                      a.hp = 0;
                      a.action = actor_action_dying;
                      a.timer = 0;
                      // Runs the dying action for up to 60 updates, until it moves on. The check
                      // below expects it to end at dead.
                      for (int tick = 0; tick < 60 && a.action == actor_action_dying; ++tick)
                          actor_run_action(a);
                      int found = -1;
                      // Scans from the first gold slot to the end of the pool and keeps the last
                      // non-empty definition. The rows show kind 1 using its own item, kind 0
                      // using the definition's item with chance 255, and ids 80 and 200 placing
                      // nothing.
                      for (int i = kMapObjectGoldFirst; i < kMapObjectPoolSize; ++i)
                          if (map_object_state.pool[i].definition != kMapObjectEmpty)
                              found = map_object_state.pool[i].definition;
                      c.expect_eq(found, k.expected, k.what);
                      c.expect_eq(int(a.action), int(actor_action_dead), std::string(k.what) + ": dead");
                  }
              }),
              "");
}

TEST(ActorsSession, DeathRevivesWithTheCharmOnceFloorOnesFlagIsSetElseANewGameBegins)
{
    EXPECT_EQ(with_session([](Checks& c) {
                  // Starts the death, then ticks the game while reaction_state stays 255, for at
                  // most 45 updates.
                  auto die = [&] {
                      player_death_begin();
                      for (int tick = 0; tick < 45 && player_state.reaction_state == 255; ++tick)
                          game_tick();
                  };
                  // Flag clear: a new game at the entry, the charm kept.
                  item_stock.counts[item_stock_carried][47] = 2;
                  player_state.level = 7;
                  die();
                  c.expect_eq(int(player_state.reaction_state), 254, "fading in");
                  c.expect(player_state.position.vx == 31000 && player_state.position.vz == 5000, "new game entry");
                  c.expect_eq(int(player_state.level), 1, "a new game");
                  // Flag set and the charm carried: revived in place of the start, one charm used.
                  for (int tick = 0; tick < 45 && player_state.reaction_state != 0; ++tick)
                      game_tick();
                  map_floor_flags(1)[3] = 1;
                  item_stock.counts[item_stock_carried][47] = 2;
                  player_state.level = 7;
                  player_state.hp = 3;
                  player_state.status_flags = 4;
                  die();
                  c.expect(player_state.position.vx == 64000 && player_state.position.vz == 20000, "revival point");
                  c.expect_eq(int(item_stock.counts[item_stock_carried][47]), 1, "one charm used");
                  c.expect_eq(int(player_state.level), 7, "the same game goes on");
                  c.expect_eq(int(player_state.hp), int(player_state.max_hp), "hp refilled");
                  c.expect_eq(int(player_state.status_flags), 0, "statuses cleared");
              }),
              "");
}

TEST(ActorsSession, TheFlurryStrikesFourTimesAheadAndOnceToEachSide)
{
    EXPECT_EQ(with_session([](Checks& c) {
                  const struct {
                      const char* what;
                      int dx, dz, hits;
                  } cases[] = {
                      {"ahead in the far band", 0, -9000, 4},
                      {"to one side", -6364, -6364, 1}, // bearing 512 from the yaw
                      {"too close", 0, -2000, 0},
                  };
                  // The ahead row stands 9000 away along -z. The side row's -6364, -6364 is also
                  // about 9000 away (6364 x 1.414), so only the bearing differs. At 2000 ahead the
                  // player draws no strike at all.
                  for (const auto& k : cases) {
                      GvActor& a = place_test_actor(60000, -5000, 48000, 0);
                      GvActorDefinition& d = actor_state.definitions.definitions[kTestDefinition];
                      d.flurry_clip = 5;
                      d.flurry_step = 64;
                      a.action = actor_action_flurry;
                      a.timer = 0;
                      const VECTOR eye{60000 + k.dx, -6500, 48000 + k.dz, 0};
                      actor_set_player_transform(&eye, nullptr);
                      int hits = 0;
                      // hp is refilled every update, so each update in which it falls counts as
                      // one strike. The loop ends when the flurry action ends, or after 80
                      // updates.
                      for (int tick = 0; tick < 80 && a.action == actor_action_flurry; ++tick) {
                          player_state.hp = player_state.max_hp;
                          actor_run_action(a);
                          hits += player_state.hp < player_state.max_hp;
                      }
                      c.expect_eq(hits, k.hits, k.what);
                  }
              }),
              "");
}

TEST(ActorsSession, ALeapLandingUnderALowCeilingFallsOnlyWithTheFix)
{
    EXPECT_EQ(with_session([](Checks& c) {
                  const uint8_t attribute = map_cell_attribute_grid[24][30];
                  map_cell_attribute_grid[24][30] = 5; // a ceiling 3000 above the floor
                  for (bool fix : {true, false}) {
                      // The fix flag is global. Both settings run on the same cell, and the flag
                      // is set back to true after the loop.
                      gv::fix_actor_ceiling_fall = fix;
                      // Landed 2000 above the floor: its head is in the ceiling.
                      GvActor& a = place_test_actor(61000, -5000 - 2000, 49000);
                      actor_state.definitions.definitions[kTestDefinition].leap_clip = 5;
                      a.action = actor_action_leap;
                      a.timer = 3;
                      a.vertical_mode = actor_vertical_none;
                      a.phase = 3500;
                      a.phase_step = 140;
                      actor_state.current = &a;
                      actor_run_action(a);
                      // One leap update, then 60 updates of vertical motion, before the height is
                      // read.
                      for (int tick = 0; tick < 60; ++tick)
                          actor_update_vertical_mode(a);
                      actor_state.current = nullptr;
                      c.expect_eq(int(a.position.vy), fix ? -5000 : -7000, fix ? "falls with the fix" : "stays without");
                  }
                  gv::fix_actor_ceiling_fall = true;
                  map_cell_attribute_grid[24][30] = attribute;
                  // The leap's height comes from the attribute's previous entry; attribute 0 has
                  // none and leaps normally.
                  const struct {
                      uint8_t attribute;
                      int speed;
                  } leaps[] = {{0, -220}, {5, -220}, {1, -300}, {20, -300}};
                  // Each row starts a leap from the floor with timer 0 and reads the first
                  // vertical speed. Attributes 0 and 5 give -220, and 1 and 20 give -300.
                  for (const auto& k : leaps) {
                      map_cell_attribute_grid[24][30] = k.attribute;
                      GvActor& a = place_test_actor(61000, -5000, 49000);
                      actor_state.definitions.definitions[kTestDefinition].leap_clip = 5;
                      a.action = actor_action_leap;
                      a.timer = 0;
                      actor_run_action(a);
                      c.expect_eq(int(a.vertical_speed), k.speed, "attribute " + std::to_string(k.attribute));
                  }
                  map_cell_attribute_grid[24][30] = attribute;
              }),
              "");
}

TEST(ActorsSession, SpellsAreAimedAtAPlayerAheadAndPairedByTheCodesHighBit)
{
    EXPECT_EQ(with_session([](Checks& c) {
                  const struct {
                      const char* what;
                      int code, dz, count;
                      bool toward_player;
                  } cases[] = {
                      {"ahead", 5, -6000, 1, true},
                      {"behind: straight ahead", 5, 6000, 1, false},
                      {"a pair", 0x25, -6000, 2, true},
                      {"no such spell", 6, -6000, 0, false},
                  };
                  for (const auto& k : cases) {
                      // Cleared so that the count sees only what this call spawns.
                      effect_pool_reset();
                      GvActor& a = place_test_actor(60000, -5000, 48000, 0);
                      // Set after placement, which rewrites the definition. Every effect must
                      // carry this multiplier of 12.
                      actor_state.definitions.definitions[kTestDefinition].effect_multiplier = 12;
                      const VECTOR eye{60000, -6500, 48000 + k.dz, 0};
                      actor_set_player_transform(&eye, nullptr);
                      // 0x25 is code 5 with 0x20 added, and it spawns two effects where 5 spawns
                      // one. Code 6 spawns none.
                      actor_spawn_action_effect(a, k.code, 0);
                      int count = 0;
                      // The creature faces -z. With the player ahead, aim and facing agree. With
                      // the player behind, the effect still travels along -z. So no row expects a
                      // positive z velocity.
                      for (const GvEffectRecord& e : effect_state.pool) {
                          if (e.type == kEffectFree)
                              continue;
                          ++count;
                          c.expect(e.type == effect_type_hostile && e.multiplier == 12,
                                   std::string(k.what) + ": a creature's effect with its multiplier");
                          // The creature faces -z; the player is at dz.
                          c.expect_eq(e.velocity.vz > 0, k.dz > 0 && k.toward_player,
                                      std::string(k.what) + ": direction");
                      }
                      c.expect_eq(count, k.count, k.what);
                  }
              }),
              "");
}

// Loads floor `floor` with the player at (column, row).
void load_floor(int floor, int column, int row)
{
    // Unloads the current floor first. The floor and the cell-centre position are set before
    // loading: for example, (39, 14) gives x 79000, z 29000.
    map_unload_floor();
    player_state.floor = floor;
    player_state.position.vx = column * 2000 + 1000;
    player_state.position.vz = row * 2000 + 1000;
    map_load_floor_wrapper();
}

GvActor* find_definition(int definition)
{
    // Returns the first occupied entry with that definition, or nullptr when the floor placed
    // none.
    for (GvActor& a : actor_state.pool)
        if (a.kind != kActorFree && a.definition == definition)
            return &a;
    return nullptr;
}

TEST(ActorsSession, FloorFivesMasterCompletesTheGameOnlyWhenItsDeathEnds)
{
    EXPECT_EQ(with_session([](Checks& c) {
                  load_floor(5, 39, 14);
                  GvActor* boss = find_definition(kActorBossDefinition);
                  if (!c.expect(boss != nullptr, "the master is placed"))
                      return;
                  const int index = int(boss - actor_state.pool);
                  actor_initialize_slot(index);
                  actor_apply_damage(index, 999, 999, 999, 999, 0, 0, 5000, kActorDamageSourceSwing);
                  c.expect_eq(int(boss->hp), int(actor_definition(*boss).max_hp), "cannot be hurt before it awakes");
                  // Floor 5's flag 2 must be set before the master can be hurt. The same lethal
                  // hit then starts its dying action.
                  map_floor_flags(5)[2] = 1;
                  actor_apply_damage(index, 999, 999, 999, 999, 0, 0, 5000, kActorDamageSourceSwing);
                  c.expect_eq(int(boss->action), int(actor_action_dying), "dying");
                  bool early = false;
                  int bursts = 0;
                  // Runs the dying action until the master leaves the active state, for at most
                  // 100 updates. It notes whether flag 3 was ever set while the phase was still
                  // below 4095.
                  for (int tick = 0; tick < 100 && boss->state == actor_state_active; ++tick) {
                      actor_state.current = boss;
                      actor_run_action(*boss);
                      actor_state.current = nullptr;
                      early = early || (boss->phase < 4095 && map_floor_flags(5)[3] != 0);
                  }
                  // Bursts are counted as player-ground effects left in the pool after the death.
                  for (const GvEffectRecord& e : effect_state.pool)
                      bursts += e.type == effect_type_player_ground;
                  c.expect(!early, "the flag waits for the end of the death");
                  c.expect_eq(int(map_floor_flags(5)[3]), 1, "the game can be completed");
                  c.expect_eq(int(boss->state), int(actor_state_defeated), "defeated");
                  c.expect(bursts > 0, "bursts around the master");
                  // Every entry with definition 0, 2, 3 or 4 must be defeated or dying by now.
                  for (GvActor& a : actor_state.pool)
                      if (a.kind != kActorFree && (a.definition == 0 || a.definition == 2 || a.definition == 3
                                                   || a.definition == 4))
                          c.expect(a.state == actor_state_defeated || a.action == actor_action_dying,
                                   "its followers fall with it");
                  // A death step of 0 never moves the phase: no bursts, no division by zero.
                  effect_pool_reset();
                  GvActor& again = *boss;
                  actor_initialize_slot(index);
                  // Changes the definition table for the rest of this child. With a step of 0 the
                  // phase stays put over the 10 updates.
                  actor_state.definitions.definitions[kActorBossDefinition].death_step = 0;
                  again.action = actor_action_dying;
                  again.timer = 0;
                  for (int tick = 0; tick < 10; ++tick)
                      actor_run_action(again);
                  int none = 0;
                  for (const GvEffectRecord& e : effect_state.pool)
                      none += e.type != kEffectFree;
                  c.expect_eq(none, 0, "no bursts with a death step of 0");
              }),
              "");
}

TEST(ActorsSession, FloorFoursCreatureTransformsWhenItDies)
{
    EXPECT_EQ(with_session([](Checks& c) {
                  load_floor(4, 38, 42);
                  GvActor* a = find_definition(kActorTransformDefinition);
                  if (!c.expect(a != nullptr, "the creature is placed"))
                      return;
                  const int index = int(a - actor_state.pool);
                  actor_initialize_slot(index);
                  actor_apply_damage(index, 999, 999, 999, 999, 0, 0, 5000, kActorDamageSourceSwing);
                  // Runs the death for up to 100 updates, until the entry's definition changes to
                  // the transformed one.
                  for (int tick = 0; tick < 100 && a->definition == kActorTransformDefinition; ++tick) {
                      actor_state.current = a;
                      actor_run_action(*a);
                      actor_state.current = nullptr;
                  }
                  c.expect_eq(int(a->definition), int(kActorTransformedDefinition), "transformed");
                  c.expect_eq(int(a->state), int(actor_state_active), "alive again");
                  c.expect_eq(int(a->hp), int(actor_definition(*a).max_hp), "with the new form's hp");
                  c.expect(map_runtime_state.events[1].kind == 3 && map_runtime_state.events[2].kind == 3,
                           "events 1 and 2 leave");
                  c.expect_eq(int(gv::host_set_input_context(gv::input_context_game)), int(gv::input_context_game),
                              "the input context is restored");
              }),
              "");
}

} // namespace
