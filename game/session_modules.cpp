#include "game/session_modules.h"

#include "game/resource_files.h"

void item_load_database()
{
    menu_resources_reload();
    resource_file_index_item_models();
}

// Stand-in until the menu framework lands: the menu tables stay empty.
void menu_resources_reload() {}

// Stand-ins: these modules have no globals yet.
void item_reset_module_state() {}
void menu_runtime_reset_module_state() {}
void map_scripts_reset_module_state() {}
void debug_text_reset_module_state() {}
void format_reset_module_state() {}
