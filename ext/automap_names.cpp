// The automap's names and marker texts: the dungeon's items and people in our own English, lock
// hints and the texts shown for a pointed-at marker.
#include <cstring>

#include "ext/automap_internal.h"
#include "ext/item_descriptions.h"

namespace gv::ext {

// Only the four keys (53, 54, 60, 74) carry "Key" in their names: lock hints look for it.
const char* const item_names[80] = {
    "Short Sword",       "Broadsword",        "Warden's Blade",    "Moonlit Rapier",   // 0-3
    "Heavy Axe",         "Iron Mace",         "Spear of Dawn",     "Saint's Sword",    // 4-7
    "Ember Brand",       "Dusk Blade",        "Sage's Staff",      "Crescent Sabre",   // 8-11
    nullptr,             "Leather Cap",       "Iron Helm",         "Knight's Helm",    // 12-15
    "Bloodthirst Mail",  "Mending Mail",      nullptr,             "Chain Mail",       // 16-19
    "Plate Mail",        "Full Harness",      "Round Shield",      "Silent Shield",    // 20-23
    "Tower Shield",      nullptr,             "Leather Gloves",    "Iron Gauntlets",   // 24-27
    "Leather Boots",     "Iron Greaves",      "Traveller's Cloak", nullptr,            // 28-31
    "Silver Ring",       "Amber Amulet",      "Copper Bracelet",   "Fire Charm",       // 32-35
    "Bone Charm",        "Warding Talisman",  "Feather Cloak",     "Old Coin",         // 36-39
    "Ruby",              "Sapphire",          "Sage's Seed",       "Healing Herb",     // 40-43
    "Antidote Herb",     "Healing Potion",    "Elixir",            "Fountain Water",   // 44-47
    "Torch",             "Sight Ring",        "Ward Scroll",       "Rope",             // 48-51
    "Gatekeeper's Seal", "Bronze Key",        "Silver Key",        "Floor Map",        // 52-55
    "Temple Chalice",    "Truth Lantern",     "Return Stone",      "Seer's Lens",      // 56-59
    "Tower Key",         "Lost Letter",       "Bridge Flute",      "Seal of Earth",    // 60-63
    "Seal of Water",     nullptr,             nullptr,             "Lamp Oil",         // 64-67
    "Seal of Fire",      "Seal of Wind",      "Hermit's Diary",    nullptr,            // 68-71
    nullptr,             "Surveyor's Chart",  "Gold Key",          "Dragon Scale",     // 72-75
    "Star Fragment",     nullptr,             nullptr,             nullptr,            // 76-79
};

// Ids 6, 7 and 8 are one family of three brothers who share their name.
const char* const person_names[17] = {
    "Old Harlan", "Mira the Merchant", "Brother Osric", "Tamsin",  "Captain Dell", "the Vell Brothers",
    "the Vell Brothers", "the Vell Brothers", "Ysolde", "Gatekeeper Brum", "Nessa", "Father Aldric",
    "the Hermit", "Corin", "Lady Maren", "Pell the Scout", "the Last Knight",
};

// marker_text uses these together for a bridge marker: the label as the first line and the tooltip
// under it.
const char* const kBridgeLabel = "Flute bridge";
const char* const kBridgeTooltip = "Play the Bridge Flute nearby to raise this bridge for a short time.";

// The number is bounded to the table and null entries are skipped, so item_name(12) and
// item_name(-1) give "Item 12" and "Item -1", while item_name(53) gives "Bronze Key".
std::string item_name(int item)
{
    if (item >= 0 && item < 80 && item_names[item])
        return item_names[item];
    return "Item " + std::to_string(item);
}

// The checks run in order and the first match wins: 255 means no lock, a table item whose name
// contains "Key" names that key, the high bit means a switch, and anything else gets the last
// text. For 52, "Gatekeeper's Seal" holds no capital "Key" and 52 lacks the high bit, so it gets
// the event text; 133 lies past the table and has 0x80 set, so it gets the switch text.
std::string lock_hint(int lock)
{
    if (lock == 255)
        return {};
    if (lock >= 0 && lock < 80 && item_names[lock] && std::strstr(item_names[lock], "Key"))
        return "Needs the " + item_name(lock);
    if (lock & 0x80)
        return "Opened by a switch";
    return "Opened by an event or mechanism elsewhere";
}

// Each case builds the text from the marker's sub and data fields, joining lines with line feeds;
// a type without a case gives an empty string.
std::string marker_text(const AutomapMarker& m, bool key_hints)
{
    switch (m.type) {
    case automap_marker_door:
        return "Door";
    case automap_marker_locked_door:
        // With hints on, the lock's hint goes on a second line; for lock 255 that line is empty
        // but the line feed stays.
        return key_hints ? "Locked door\n" + lock_hint(m.sub) : "Locked door";
    case automap_marker_warp:
        if (m.sub == kAutomapWarpWayOut)
            return "The way out";
        if (m.sub == kAutomapWarpTeleporter)
            return "Teleporter (same floor)";
        return "Warp to floor " + std::to_string(m.sub);
    case automap_marker_save:
        return "Save point";
    case automap_marker_fountain:
        return m.sub == 0 ? "Fountain (dry)" : "Fountain";
    case automap_marker_person:
        // sub counts people from 1, so it is shifted down one for the table; 0 or anything above
        // 17 falls back to "Person".
        return m.sub >= 1 && m.sub <= 17 ? person_names[m.sub - 1] : "Person";
    case automap_marker_item: {
        // The item's own description, if it has one, goes under its name; otherwise only the name
        // is shown.
        const std::string description = item_description(m.data[0]);
        return description.empty() ? item_name(m.data[0]) : item_name(m.data[0]) + "\n" + description;
    }
    case automap_marker_chest: {
        std::string text = m.sub == 255 ? "Chest" : "Locked chest";
        // Each content slot that is not 255 adds an indented line, so an empty chest shows only
        // its heading.
        for (uint8_t item : m.data)
            if (item != 255)
                text += "\n  " + item_name(item);
        if (key_hints && m.sub != 255)
            text += "\n" + lock_hint(m.sub);
        return text;
    }
    case automap_marker_enemy:
        // 255 in the first data slot means no drop.
        return m.data[0] == 255 ? "Enemy" : "Enemy\nDrops: " + item_name(m.data[0]);
    case automap_marker_bridge:
        return std::string(kBridgeLabel) + "\n" + kBridgeTooltip;
    default:
        return {};
    }
}

} // namespace gv::ext
