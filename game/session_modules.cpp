#include "game/session_modules.h"

#include "game/menu.h"
#include "game/resource_files.h"

void item_load_database()
{
    menu_resources_reload();
    resource_file_index_item_models();
}

// Stand-ins: these modules have no globals yet.
void debug_text_reset_module_state() {}
void format_reset_module_state() {}
