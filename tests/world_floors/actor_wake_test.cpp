// Waking dormant actors as the player comes near, on a flat hand-built floor.
#include "floor_fixture.h"

namespace {

using namespace floor_test;

// Home cell (50, 50); with 2000-unit cells its centre is 50 * 2000 + 1000 = 101000 on both x and
// z, the point the player's distances are measured from.
constexpr int kHomeColumn = 50, kHomeRow = 50;

// Makes every cell alike: height 50, which gives a floor y of -100 * 50 = -5000, and occupancy
// flags at zero so the single occupant taken on waking can be checked exactly.
void floor_flat()
{
    std::memset(map_collision_grid, 1, sizeof map_collision_grid);
    std::memset(map_floor_height_grid, 50, sizeof map_floor_height_grid);
    std::memset(map_cell_orientation_grid, 0, sizeof map_cell_orientation_grid);
    std::memset(map_collision_flag_grid, 0, sizeof map_collision_flag_grid);
    std::memset(map_cell_attribute_grid, 1, sizeof map_cell_attribute_grid);
}

GvActor& actor_at_home(uint8_t kind)
{
    GvActor& a = actor_state.pool[0];
    a.kind = kind;
    a.definition = 0;
    a.home_column = kHomeColumn;
    a.home_row = kHomeRow;
    a.home_x_offset = a.home_z_offset = 1000;
    // The y of -5000 is the floor height 50 times -100, the value the woken actor is expected to
    // keep.
    a.position = {kHomeColumn * 2000 + 1000, -5000, kHomeRow * 2000 + 1000, 0};
    a.state = actor_state_dormant;
    a.facing = 2;
    actor_state.definitions.definitions[0].max_hp = 40;
    actor_state.definitions.definitions[0].idle_clip = 0;
    // An idler: no walking, attacks, hurt or death clips, so a placed actor stays where it was put.
    std::memset(&actor_state.definitions.definitions[0].walk_clip, 255, 11);
    // With the overlap query's radius of 800 this gives a reach of 800 + 500 = 1300 along x.
    actor_state.definitions.definitions[0].collision_radius = 500;
    return a;
}

// One update with the player `distance` units along x from the actor's home.
void update_with_player_at(int distance, bool placed)
{
    VECTOR p = {kHomeColumn * 2000 + 1000 + distance, -6500, kHomeRow * 2000 + 1000, 0};
    actor_set_player_transform(&p, nullptr);
    player_state.placed_this_tick = placed ? 1 : 0;
    actor_pool_update();
}

// Kind 1 does not go straight to active when approached: inside 26000 it only waits, and past
// 32000 it falls back to dormant; reaching 27000 from a dormant start makes it active.
TEST(ActorWake, AKindOneActorIsNotPlacedInPlainSight)
{
    pools_empty(1);
    floor_flat();
    GvActor& a = actor_at_home(1);
    update_with_player_at(20000, false);
    EXPECT_EQ(a.state, actor_state_waiting) << "walked up within 26000";
    update_with_player_at(30000, false);
    EXPECT_EQ(a.state, actor_state_waiting) << "still within 32000";
    update_with_player_at(33000, false);
    EXPECT_EQ(a.state, actor_state_dormant) << "gone beyond 32000";
    update_with_player_at(27000, false);
    ASSERT_EQ(a.state, actor_state_active) << "back through 26000 to 28000";
    EXPECT_EQ(a.hp, 40);
    // Facing 2 becomes 2 * 1024 = 2048.
    EXPECT_EQ(a.rotation.y, 2048) << "facing in quarter turns";
    EXPECT_EQ(a.position.vy, -5000) << "feet on the floor";
    // The low five bits of the cell's flag byte count its occupants.
    EXPECT_EQ(map_collision_flag_grid[kHomeRow][kHomeColumn] & 0x1F, 1) << "occupancy taken";
    update_with_player_at(40000, false);
    EXPECT_EQ(a.state, actor_state_dormant);
}

TEST(ActorWake, APlayerPlacedThisTickSeesActorsAppear)
{
    pools_empty(1);
    floor_flat();
    GvActor& a = actor_at_home(3);
    update_with_player_at(10000, true);
    EXPECT_EQ(a.state, actor_state_active);
}

TEST(ActorWake, OverlapQueryFindsOnlyActiveActors)
{
    pools_empty(1);
    floor_flat();
    GvActor& a = actor_at_home(1);
    int x = a.position.vx, z = a.position.vz;
    // The 0xFFFF and 0 arguments are the same in every call, so only the position and the actor's
    // state decide the result.
    EXPECT_EQ(actor_pool_find_overlap(x, 0xFFFF, z, 800, 0), -1) << "dormant";
    update_with_player_at(10000, true);
    ASSERT_EQ(a.state, actor_state_active);
    EXPECT_EQ(actor_pool_find_overlap(x + 1300, 0xFFFF, z, 800, 0), 0) << "radius 800 + 500 reaches";
    EXPECT_EQ(actor_pool_find_overlap(x + 1301, 0xFFFF, z, 800, 0), -1);
    a.action = actor_action_dying;
    EXPECT_EQ(actor_pool_find_overlap(x, 0xFFFF, z, 800, 0), -1) << "dying";
}

} // namespace
