// Exploring from the snapshot on small hand-built rooms: sight through open cells and open
// doors, walls and shut doors stopping it, the 9.5-cell reach, the map items, the bit layout and
// the explored bits kept per save slot.
#include <filesystem>
#include <vector>

#include "automap_fixture.h"
#include "host/save_storage.h"
#include "support/processes.h"

namespace {

using namespace automap_test;

class Explore : public AutomapFloor {
protected:
    static bool seen(int column, int row) { return gv::automap_seen(4, column, row); }
    static int seen_count()
    {
        int n = 0;
        for (int r = 0; r < 100; ++r)
            for (int c = 0; c < 100; ++c)
                n += seen(c, r);
        return n;
    }
};

TEST_F(Explore, WallsAndShutDoorsBlockSightOpenDoorsDoNot)
{
    // A corridor along row 50 from column 40 to 60, the player at its west end.
    for (int c = 40; c <= 60; ++c)
        open(c, 50);
    stand(40.5f, 50.5f);
    publish();
    EXPECT_TRUE(seen(49, 50)) << "nine cells along the corridor";
    EXPECT_FALSE(seen(50, 50)) << "beyond 9.5 cells";
    EXPECT_TRUE(seen(41, 51)) << "the wall beside the player";
    EXPECT_FALSE(seen(45, 53)) << "behind that wall";
    EXPECT_TRUE(seen(39, 49)) << "the 3 x 3 around the player";

    // A shut door at (44, 50) stops the view along the corridor; the door itself is seen.
    SetUp();
    for (int c = 40; c <= 60; ++c)
        open(c, 50);
    GvMapObject& door = object(0, 2, 44, 50); // class 2 quarter 1: (44, 50) and (45, 50)
    door.rotation.y = 1024;
    map_collision_grid[50][44] = 0;
    stand(40.5f, 50.5f);
    publish();
    EXPECT_EQ(code(44, 50), gv::automap_cell_door_shut);
    EXPECT_TRUE(seen(44, 50));
    EXPECT_FALSE(seen(46, 50));
    // Opened, it lets the view through.
    map_collision_grid[50][44] = 1;
    publish();
    EXPECT_EQ(code(44, 50), gv::automap_cell_door_open);
    EXPECT_TRUE(seen(46, 50));
    EXPECT_TRUE(seen(49, 50));
}

TEST_F(Explore, RaysStopAtTheCellsThatBlockThem)
{
    // An open hall with one pillar: the cell straight behind it stays unseen, the pillar not.
    room(30, 30, 50, 50);
    open(40, 44, 0);
    stand(40.5f, 40.5f);
    publish();
    EXPECT_TRUE(seen(40, 44));
    EXPECT_FALSE(seen(40, 45));
    EXPECT_FALSE(seen(40, 48));
    EXPECT_TRUE(seen(42, 48)) << "beside the shadow";
    EXPECT_TRUE(seen(48, 40));
    // Everything seen lies within 9.5 cells of the player.
    for (int r = 0; r < 100; ++r)
        for (int c = 0; c < 100; ++c)
            if (seen(c, r))
                EXPECT_LE((c + 0.5f - 40.5f) * (c + 0.5f - 40.5f) + (r + 0.5f - 40.5f) * (r + 0.5f - 40.5f), 90.25f)
                    << c << ", " << r;
}

TEST_F(Explore, ThePlayerOutsideTheGridSeesOnlyTheCellsBesideHim)
{
    room(0, 0, 20, 20);
    stand(-0.5f, 5.5f); // cell (-1, 5)
    publish();
    EXPECT_TRUE(seen(0, 4));
    EXPECT_TRUE(seen(0, 6));
    EXPECT_FALSE(seen(1, 5)) << "no rays from outside the grid";
    EXPECT_EQ(seen_count(), 3);
    stand(100.5f, 99.5f);
    publish();
    EXPECT_TRUE(seen(99, 99));
    EXPECT_TRUE(seen(99, 98));
    EXPECT_EQ(seen_count(), 5);
}

TEST_F(Explore, BitLayoutPerFloor)
{
    // Cell (c, r) is bit (c + 100 r) mod 8 of byte (c + 100 r) / 8 of its floor's block.
    player_state.floor = 3;
    stand(0.5f, 0.5f); // sees (0..1, 0..1) at least: all walls around a solid corner
    publish();
    const uint8_t* bits = gv::automap_explored_bits();
    EXPECT_EQ(bits[2 * 1250 + 0] & 0x03, 0x03) << "(0, 0) and (1, 0)";
    EXPECT_EQ(bits[2 * 1250 + 12] & 0x30, 0x30) << "(0, 1) and (1, 1): bits 100 and 101";
    EXPECT_EQ(bits[3 * 1250 + 0], 0) << "floor 4 untouched";
    EXPECT_TRUE(gv::automap_seen(3, 1, 1));
    EXPECT_FALSE(gv::automap_seen(4, 1, 1));
    EXPECT_FALSE(gv::automap_seen(0, 0, 0));
    EXPECT_FALSE(gv::automap_seen(6, 0, 0));
    EXPECT_FALSE(gv::automap_seen(3, -1, 0));
    EXPECT_FALSE(gv::automap_seen(3, 0, 100));
}

TEST_F(Explore, AMapItemExploresTheWholeFloorForGood)
{
    for (uint8_t item : {55, 73}) {
        SCOPED_TRACE(int(item));
        SetUp();
        item_stock.counts[item_stock_carried][item] = 1;
        publish();
        const uint8_t* floor4 = gv::automap_explored_bits() + 3 * 1250;
        EXPECT_EQ(std::vector<uint8_t>(floor4, floor4 + 1250), std::vector<uint8_t>(1250, 0xFF));
        EXPECT_EQ(gv::automap_explored_bits()[2 * 1250 + 1249], 0) << "floor 3 untouched";
        item_stock.counts[item_stock_carried][item] = 0;
        publish();
        EXPECT_EQ(seen_count(), 10000) << "once dropped the floor stays explored";
    }
}

TEST_F(Explore, ExploredBitsFollowTheirSaveSlot)
{
    const std::filesystem::path folder = test_support::scratch_folder("automap-slots");
    ASSERT_TRUE(gv::save_storage_start(folder.c_str()));
    room(10, 10, 90, 12);
    stand(15.5f, 11.5f);
    publish();
    gv::automap_save(1);
    stand(60.5f, 11.5f);
    publish();
    gv::automap_save(2);
    EXPECT_TRUE(seen(60, 11));
    gv::automap_load(1);
    EXPECT_TRUE(seen(15, 11));
    EXPECT_FALSE(seen(60, 11));
    gv::automap_load(2);
    EXPECT_TRUE(seen(15, 11));
    EXPECT_TRUE(seen(60, 11));
    gv::automap_load(3); // never saved: unexplored
    EXPECT_EQ(seen_count(), 0);
    gv::save_storage_shutdown();
}

} // namespace
