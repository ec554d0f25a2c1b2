// Save records written by the kit, for tests that load a prepared game: the "GVJPSAVE" layout
// from the kit's own table of field offsets (never the game's encoder), so the two are checked
// against each other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gv::kit {

struct KitSave {
    int floor = 1;
    int column = 15, row = 2;
    int yaw = 0;
    int hp = 60, max_hp = 60, mp = 20, max_mp = 20;
    uint32_t gold = 150;
    int level = 1;
    int weapon = 0;            // 255 none
    int selected_magic = 255;  // 255 none
    uint8_t equipment[6] = {255, 255, 255, 255, 255, 255}; // slots 0..5 in slot order
    uint8_t carried[80] = {};
    uint8_t shops[2][80] = {};
    uint8_t floor_flags[5][10] = {};
    uint8_t magic_known[24] = {};
};

// A new game's carried items and shop stocks.
KitSave kit_save_new_game();
// The 8964-byte record.
std::vector<uint8_t> kit_save_record(const KitSave& save);
// Applies one command-line option ("--floor", "--cell", ...) with its value; false when unknown
// or malformed.
bool kit_save_option(KitSave& save, const std::string& name, const std::string& value);

} // namespace gv::kit
