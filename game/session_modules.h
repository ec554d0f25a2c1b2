// Modules of the session that later work completes: the item database and menu tables, and the
// reset functions of modules whose globals have not arrived yet. Each body here is the least the
// session needs now.
#pragma once

// Adds the ids of a "GV_TEST_GIVE" list to the carried items (see session.cpp).
void session_give_items(const char* text);

// Loads the menu tables (COM/STAT.DAT) and indexes the item model files.
void item_load_database();

void map_scripts_reset_module_state();
void debug_text_reset_module_state();
void format_reset_module_state();
