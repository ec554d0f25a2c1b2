/*
 * Saves or loads the automap's explored bits for a save slot.
 */
#include "host/save_storage.h"
namespace gv {
void automap_save(SaveSlot slot) { automap_save_explored(slot, automap_explored_bits()); }
void automap_load(SaveSlot slot) { automap_load_explored(slot, automap_explored_bits()); }
}
